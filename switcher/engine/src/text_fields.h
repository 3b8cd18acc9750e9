#pragma once
// The text fields of Lantrix's own files (install records, the journal): one line per entry, fields
// separated by TAB, '%', TAB, CR, LF and other bytes below 0x20 written as '%' + two hex digits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix {

std::string escapeField(std::string_view text);
// Nothing when a '%' is not followed by two hex digits.
std::optional<std::string> unescapeField(std::string_view text);
std::vector<std::string_view> splitFields(std::string_view line);

} // namespace lantrix
