#pragma once

// How the building data file's lines are cut into words and its numbers are read.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brennor::detail {

// Whether the word is exactly the keyword. Inlined with a keyword known when compiling, the comparison needs
// no library call.
inline bool is(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() && std::memcmp(word.data(), keyword.data(), keyword.size()) == 0;
}

// Every tab becomes eight blanks; blanks are trimmed at both ends. The result lies in line itself, or in
// buffer when there were tabs to expand.
std::string_view expandTabsAndTrim(std::string_view line, std::string& buffer);

// Where a line of the input that starts at `from` ends (at its first CR or LF, or the end of the input),
// where its first byte that is no blank or tab stands (its end when there is none), where its first ';'
// stands, and where a tab stands: the first after the indentation, or one in it (npos when there is none).
struct LineScan {
    std::size_t end = 0;
    std::size_t first = 0;
    std::size_t semicolon = std::string_view::npos;
    std::size_t tab = std::string_view::npos;
};
LineScan scanLine(std::string_view input, std::size_t from);

// Splits at every blank and every '|': a run of n blanks gives n - 1 empty words. Always one word at least.
void splitWords(std::string_view line, std::vector<std::string_view>& words);

// The longest leading part of the word that reads as a decimal number (sign, digits, decimal point,
// exponent); 0 when the word does not start like a number. Infinite when it is too large for a double.
double leadingNumber(std::string_view word);

// leadingNumber rounded to the nearest whole number, halves to the even neighbour; none when the result
// does not fit 16 bits.
std::optional<std::int16_t> wordToInt16(std::string_view word);

// The shortest decimal text that reads back as the number ("12", "2.5").
std::string shortestDecimal(double number);

} // namespace brennor::detail
