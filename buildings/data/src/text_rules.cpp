/*
 * Cuts the lines of a text file into words and turns words into numbers, reading the bytes in
 * blocks where it can. scanLine finds the end and the marks of one line, expandTabsAndTrim
 * normalizes it, and splitWords cuts it up. The block loops hand their position on to the next
 * smaller step, sixteen bytes, then eight, then one, so no load reaches past the end of the input.
 * Results are mostly views, so the input and the tab buffer must outlive them. wordToInt16 falls
 * back on leadingNumber for what its quick path cannot read.
 */
#include "text_rules.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brennor::detail {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;

// The high bit of every byte of x that is zero, and no other bit.
constexpr std::uint64_t zeroBytes(std::uint64_t x) {
    // Adding 0x7f to the low seven bits sets the high bit unless they are all zero, and the sum is
    // at most 0xfe, so nothing carries into the next byte. Or-ing x covers bytes such as 0x80,
    // whose low bits are zero. After the inversion only true zero bytes keep their high bit.
    return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The high bit of every byte of chunk that is c.
constexpr std::uint64_t bytesEqual(std::uint64_t chunk, char c) {
    // The multiplication repeats c in all eight bytes, and the xor turns equal bytes into zero.
    // Without the cast, a negative char would spread its sign over the whole word.
    return zeroBytes(chunk ^ (kOnes * static_cast<unsigned char>(c)));
}

#if defined(__SSE2__)
// The bits of the bytes of sixteen that are c.
unsigned bytesEqual16(__m128i chunk, char c) {
    // Bit k of the result stands for byte k, so the lowest set bit is the first match in the text.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(c))));
}

__m128i load16(const char* data) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}
#endif

} // namespace

LineScan scanLine(std::string_view input, std::size_t from) {
    LineScan scan;
    const char* const data = input.data();
    const std::size_t size = input.size();
    std::size_t i = from;
    scan.first = std::string_view::npos;
    bool ended = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the indentation first, then the rest of the line.
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = load16(data + i);
        // CR and LF count as text here, so this loop cannot run on into the next line. The
        // inversion also sets the upper sixteen bits, and the mask removes them; otherwise a block
        // of blanks would look as if it held text.
        const unsigned text = ~(bytesEqual16(chunk, ' ') | bytesEqual16(chunk, '\t')) & 0xffffu;
        if (text) {
            scan.first = i + static_cast<std::size_t>(std::countr_zero(text));
            // Leaves i at the start of this block, so that the next loop looks at the same bytes
            // again for line ends, semicolons and tabs.
            break;
        }
    }
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = load16(data + i);
        const unsigned ends = bytesEqual16(chunk, '\r') | bytesEqual16(chunk, '\n');
        unsigned semicolons = bytesEqual16(chunk, ';');
        unsigned tabs = bytesEqual16(chunk, '\t');
        if ((ends | semicolons | tabs) == 0)
            continue;
        // Only the bytes before the line end count.
        const unsigned before = ends ? (ends & (~ends + 1)) - 1 : ~0u;
        semicolons &= before;
        tabs &= before;
        if (semicolons && scan.semicolon == std::string_view::npos)
            scan.semicolon = i + static_cast<std::size_t>(std::countr_zero(semicolons));
        if (tabs && scan.tab == std::string_view::npos)
            scan.tab = i + static_cast<std::size_t>(std::countr_zero(tabs));
        if (ends) {
            scan.end = i + static_cast<std::size_t>(std::countr_zero(ends));
            scan.first = std::min(scan.first, scan.end);
            return scan;
        }
    }
#endif
    // The first byte in memory must be the lowest of the integer for countr_zero to find the first
    // match. On other machines the loop over single bytes does this work.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the line ends, semicolons and tabs among them.
        for (; i + 8 <= size; i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + i, 8);
            const std::uint64_t ends = bytesEqual(chunk, '\r') | bytesEqual(chunk, '\n');
            // Only the bytes before the line end count.
            const std::uint64_t before = ends ? (ends & (~ends + 1)) - 1 : ~std::uint64_t{0};
            const std::uint64_t semicolons = bytesEqual(chunk, ';') & before;
            const std::uint64_t tabs = bytesEqual(chunk, '\t') & before;
            if (semicolons && scan.semicolon == std::string_view::npos)
                scan.semicolon = i + static_cast<std::size_t>(std::countr_zero(semicolons)) / 8;
            if (tabs && scan.tab == std::string_view::npos)
                scan.tab = i + static_cast<std::size_t>(std::countr_zero(tabs)) / 8;
            if (ends) {
                scan.end = i + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
                ended = true;
                break;
            }
        }
    }
    if (!ended) {
        for (; i < size; ++i) {
            const char c = data[i];
            if (c == '\r' || c == '\n')
                break;
            if (c == ';' && scan.semicolon == std::string_view::npos)
                scan.semicolon = i;
            if (c == '\t' && scan.tab == std::string_view::npos)
                scan.tab = i;
        }
        // Without a CR or LF the loop stops at size, so a last line with no line end is closed by
        // the end of the input.
        scan.end = i;
    }
    // The indentation, when the line ends before sixteen bytes were looked at together.
    if (scan.first == std::string_view::npos) {
        // Starts again at from, because the block loops may have passed over blanks without noting
        // where the text begins.
        scan.first = from;
        while (scan.first < scan.end && (data[scan.first] == ' ' || data[scan.first] == '\t'))
            ++scan.first;
    }
    scan.first = std::min(scan.first, scan.end);
    return scan;
}

std::string_view expandTabsAndTrim(std::string_view line, std::string& buffer) {
    // Trimming first is the same as trimming after the tabs became blanks.
    std::size_t first = 0;
    std::size_t end = line.size();
    // Indentation eight blanks at a time first.
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    // All eight bytes are equal, so the comparison works in either byte order. A tab in the
    // indentation stops this loop, and the next one goes on byte by byte.
    for (std::uint64_t chunk; first + 8 <= end; first += 8) {
        std::memcpy(&chunk, line.data() + first, 8);
        if (chunk != kBlanks)
            break;
    }
    while (first < end && (line[first] == ' ' || line[first] == '\t'))
        ++first;
    while (end > first && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    line = line.substr(first, end - first);
    // Without tabs the result is a view of the input and buffer stays untouched. Otherwise it is a
    // view of buffer and holds only until buffer changes, so line itself must not lie in buffer.
    if (line.find('\t') == std::string_view::npos)
        return line;
    buffer.clear();
    for (char c : line) {
        // A tab counts as eight blanks wherever it stands, with no tab stops: a, tab, b becomes
        // ten characters.
        if (c == '\t')
            buffer.append(8, ' ');
        else
            buffer.push_back(c);
    }
    return buffer;
}

void splitWords(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    const char* const data = line.data();
    const std::size_t size = line.size();
    std::size_t start = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = load16(data + i);
        unsigned separators = bytesEqual16(chunk, ' ') | bytesEqual16(chunk, '|');
        while (separators) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(separators));
            words.emplace_back(data + start, at - start);
            // start is kept from block to block and loop to loop, so a word may begin in one block
            // and end in another. Two separators side by side give an empty word: "a  b|c" splits
            // into "a", "", "b" and "c".
            start = at + 1;
            separators &= separators - 1;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a mask of the bytes that are a blank or a bar.
        for (; i + 8 <= size; i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + i, 8);
            std::uint64_t separators = bytesEqual(chunk, ' ') | bytesEqual(chunk, '|');
            while (separators) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(separators)) / 8;
                words.emplace_back(data + start, at - start);
                start = at + 1;
                separators &= separators - 1;
            }
        }
    }
    for (; i < size; ++i) {
        if (data[i] == ' ' || data[i] == '|') {
            words.emplace_back(data + start, i - start);
            start = i + 1;
        }
    }
    // The rest after the last separator is a word even when it is empty, so "a " gives "a" and "".
    words.emplace_back(data + start, size - start);
}

double leadingNumber(std::string_view word) {
    // Most numbers of the file are a few plain digits.
    if (!word.empty() && word.size() <= 9) {
        std::uint32_t value = 0;
        std::size_t i = 0;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            value = value * 10 + static_cast<std::uint32_t>(word[i++] - '0');
        if (i == word.size())
            return value;
    }
    std::size_t i = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts a minus but no plus.
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    const std::size_t start = i;
    bool digits = false;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
        ++i;
        digits = true;
    }
    // The point counts only with a digit on either side: "5." and ".5" are numbers, "." alone
    // gives 0.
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
    // An exponent needs at least one digit; "2e+" is read as 2 and the rest is ignored.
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
    // from_chars leaves value unchanged on this error, so the result is set by hand: "1e400"
    // becomes infinite and "1e-400" becomes 0.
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
    // Most numbers of the file are a few plain digits, maybe after a minus: whole already.
    if (!word.empty() && word.size() <= 6) {
        const bool negative = word[0] == '-';
        std::size_t i = negative ? 1 : 0;
        std::int32_t value = 0;
        const std::size_t digits = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            value = value * 10 + (word[i++] - '0');
        if (i == word.size() && i > digits) {
            value = negative ? -value : value;
            if (value < std::numeric_limits<std::int16_t>::min() ||
                value > std::numeric_limits<std::int16_t>::max())
                return std::nullopt;
            return static_cast<std::int16_t>(value);
        }
    }
    const double number = leadingNumber(word);
    // Infinity is how leadingNumber reports a number too large for a double.
    if (!std::isfinite(number))
        return std::nullopt;
    const double rounded = std::nearbyint(number); // the default rounding mode: half to even
    // The range is checked after rounding, since 32767.5 rounds to 32768 and no longer fits.
    // Converting a double outside the range would be undefined.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::string shortestDecimal(double number) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the two pointers.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
}

} // namespace brennor::detail
