#pragma once
// Uninstalling from an install record: each recorded entry undone (the installed file removed when it still
// holds the installed bytes, else kept under a changed name; the backup put back), then the package taken out
// of switcher.ini and the record and journal removed. Each entry's undo checks the disk first, so it is safe
// to run again on an entry that was (partly) done: recovery completes an interrupted uninstall this way.

#include "lantrix/error_log.h"
#include "lantrix/install_record.h"
#include "operation_tally.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lantrix::detail {

// How an installed file stands against the bytes its entry wrote.
enum class InstalledContent { Same, Differs, Unreadable };

// Undoes one recorded entry. Returns the failure's cause, or empty. `recovering`: programs are not run and
// missing backups are not reported. `known`: the target's content as the uninstall's check read it.
std::string uninstallEntry(const std::filesystem::path& game, const InstalledEntry& entry, ErrorLog& log,
                           Tally& tally, bool recovering,
                           std::optional<InstalledContent> known = std::nullopt);

// Removes the package from switcher.ini and its record: the end of an uninstall (flush point 2 first), before
// the caller removes the journal. Returns the failure, or empty.
std::string finishUninstall(const std::filesystem::path& game, const std::string& packagePath,
                            const std::string& recordName);

} // namespace lantrix::detail
