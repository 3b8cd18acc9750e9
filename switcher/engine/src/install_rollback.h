#pragma once
// Rolling an install back, after a failure and in recovery: its journal's steps undone newest first, then its
// record removed and switcher.ini put back as the journal holds it. Each undo checks the disk first, so a
// rollback that is itself interrupted is finished by running it again.

#include "journal.h"
#include "lantrix/error_log.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lantrix::detail {

// Returns the failures (empty when all is back as it was; the file system is then flushed); `changed` (when
// given) is set when anything had to be undone. The journal is left for the caller to remove.
std::vector<std::string> rollBack(const std::filesystem::path& game, const Journal& journal, ErrorLog& log,
                                  bool* changed);

} // namespace lantrix::detail
