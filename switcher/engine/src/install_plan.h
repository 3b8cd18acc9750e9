#pragma once
// An install's plan, made under the lock before anything changes: each record of the package resolved to its
// target in the game folder (an existing name in any case, the folders it needs made), the backup name for
// each game file it sets aside, and the journal's steps in the order they are done. Also the conflict check
// an install runs first, against every installed package.

#include "game_folder_access.h"
#include "journal.h"
#include "lantrix/error_log.h"
#include "lantrix/game_operations.h"
#include "lantrix/install_record.h"
#include "lantrix/package.h"
#include "lantrix/state.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace lantrix::detail {

struct Planned {
    InstallRecord record;
    Journal journal;
    std::vector<std::size_t> entryOfStep; // the record each step belongs to
    std::string refusal;                  // why the plan cannot be carried out (nothing changed), the first
    std::string refusalStoredPath;        // the stored path of the record that met it
};

// The plan of installing `package` (stored in switcher.ini as `packagePath`, its record named `recordName`)
// into the game folder whose switcher.ini is `state`. A plan with a refusal changes nothing.
Planned planInstallSteps(const std::filesystem::path& game, const Package& package,
                         const std::string& packagePath, const std::string& recordName,
                         const StateRead& state);

// The conflict check under the lock. `known` is the package as the caller read it already (install), else it
// is read here.
ConflictResult conflictsUnderLock(const std::filesystem::path& game, const std::filesystem::path& packagePath,
                                  const SwitcherState& state, ErrorLog& log,
                                  const PackageRead* known = nullptr);

} // namespace lantrix::detail
