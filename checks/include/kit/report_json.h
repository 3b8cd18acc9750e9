#pragma once

// The JSON forms of a check report, as `kit-check --json` prints them. Every text goes in by the kit's one
// rule for 8-bit game text (kit/json_text.h), so the output is valid JSON whatever bytes the files hold.

#include "kit/checks.h"

#include <string>
#include <string_view>

namespace kit::checks {

// One object: folder, files, checks (id, ran, skipped_because or null), findings (file, line, severity,
// message, id), errors, warnings. Indented by two blanks, no final line end.
std::string reportJson(std::string_view folder, const Report& report);

// {"folder": ..., "error": ...} for a folder that could not be checked.
std::string folderErrorJson(std::string_view folder, std::string_view error);

} // namespace kit::checks
