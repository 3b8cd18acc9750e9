#include "text_rules.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace brennor::detail {

void expandTabsAndTrim(std::string_view line, std::string& out) {
    out.clear();
    for (char c : line) {
        if (c == '\t')
            out.append(8, ' ');
        else
            out.push_back(c);
    }
    const std::size_t last = out.find_last_not_of(' ');
    if (last == std::string::npos) {
        out.clear();
        return;
    }
    out.resize(last + 1);
    const std::size_t first = out.find_first_not_of(' ');
    out.erase(0, first);
}

void splitWords(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' || line[i] == '|') {
            words.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    words.push_back(line.substr(start));
}

double leadingNumber(std::string_view word) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    const std::size_t start = i;
    bool digits = false;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < word.size() && word[i] == '.') {
        std::size_t j = i + 1;
        while (j < word.size() && word[j] >= '0' && word[j] <= '9') {
            ++j;
            digits = true;
        }
        if (digits)
            i = j;
    }
    if (!digits)
        return 0;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < word.size() && (word[j] == '+' || word[j] == '-'))
            ++j;
        const std::size_t exponentDigits = j;
        while (j < word.size() && word[j] >= '0' && word[j] <= '9')
            ++j;
        if (j > exponentDigits)
            i = j;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data() + start, word.data() + i, value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: tell the two apart by the exponent's sign or the digits.
        const std::string_view number = word.substr(start, i - start);
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

std::optional<std::int16_t> wordToInt16(std::string_view word) {
    const double number = leadingNumber(word);
    if (!std::isfinite(number))
        return std::nullopt;
    const double rounded = std::nearbyint(number); // the default rounding mode: half to even
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::string shortestDecimal(double number) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
}

} // namespace brennor::detail
