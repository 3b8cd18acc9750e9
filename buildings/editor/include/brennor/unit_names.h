#pragma once

// The unit names that a unit data file (export_descr_unit.txt) declares on its "type" lines, for the unit
// name box of the Capabilities page.

#include <string>
#include <string_view>
#include <vector>

namespace brennor {

// Lines end at CR, CR LF or LF. Every line is trimmed of blanks; empty lines and lines beginning with ";"
// are skipped; a line whose first word (split off at the first blank, so a tab does not end it) is exactly
// "type" gives the rest of the line, trimmed, when that is not empty. File order, duplicates kept.
std::vector<std::string> unitNamesFromText(std::string_view bytes);

} // namespace brennor
