#include "ostrel/unit_reader.h"

#include "kit/files.h"
#include "unit_block.h"
#include "weapon_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {

enum class Key {
    type,
    dictionary,
    category,
    unit_class,
    voice_type,
    soldier,
    attributes,
    formation,
    stat_health,
    stat_pri,
    stat_pri_attr,
    animal,
    engine,
    ship,
    stat_pri_armour,
    stat_sec_armour,
    stat_mental,
    officer,
    mount,
    mount_effect,
    stat_cost,
    stat_sec,
    stat_sec_attr,
    ownership,
    stat_heat,
    stat_ground,
    stat_fire_delay,
    stat_charge_dist,
    stat_food,
    None,
};

struct KeyName {
    std::string_view name;
    Key key;
};

constexpr KeyName kKeyNames[] = {
    {"type", Key::type},
    {"dictionary", Key::dictionary},
    {"category", Key::category},
    {"class", Key::unit_class},
    {"voice_type", Key::voice_type},
    {"soldier", Key::soldier},
    {"attributes", Key::attributes},
    {"formation", Key::formation},
    {"stat_health", Key::stat_health},
    {"stat_pri", Key::stat_pri},
    {"stat_pri_attr", Key::stat_pri_attr},
    {"animal", Key::animal},
    {"engine", Key::engine},
    {"ship", Key::ship},
    {"stat_pri_armour", Key::stat_pri_armour},
    {"stat_sec_armour", Key::stat_sec_armour},
    {"stat_mental", Key::stat_mental},
    {"officer", Key::officer},
    {"mount", Key::mount},
    {"mount_effect", Key::mount_effect},
    {"stat_cost", Key::stat_cost},
    {"stat_sec", Key::stat_sec},
    {"stat_sec_attr", Key::stat_sec_attr},
    {"ownership", Key::ownership},
    {"stat_heat", Key::stat_heat},
    {"stat_ground", Key::stat_ground},
    {"stat_fire_delay", Key::stat_fire_delay},
    {"stat_charge_dist", Key::stat_charge_dist},
    {"stat_food", Key::stat_food},
};

// A key of 4 to 16 characters as two numbers that together hold every byte of it: the first and the last
// eight bytes (which overlap in a key shorter than sixteen), or the first and the last four bytes of a key
// of four to seven. Two texts of one length are equal exactly when their numbers are. Bytes in memory
// order, as a little-endian load gives them.
struct KeyBytes {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

constexpr std::uint64_t bytesAt(std::string_view text, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(text[at + i]);
    }
    return value;
}

constexpr KeyBytes keyBytesOf(std::string_view name) {
    const std::size_t n = name.size() >= 8 ? 8 : 4;
    return KeyBytes{bytesAt(name, 0, n), bytesAt(name, name.size() - n, n)};
}

// The known keys in a table of 256 slots found by a hash of their bytes and length: a line's key is
// compared with the one key of its slot only. The multiplier is the first that gives each key a slot of
// its own.
constexpr std::size_t kKeySlotBits = 8;

constexpr std::size_t keySlot(const KeyBytes& bytes, std::size_t length, std::uint64_t multiplier) {
    const std::uint64_t mixed = (bytes.first ^ (bytes.last * 0x9E3779B97F4A7C15ull) ^ length) * multiplier;
    return static_cast<std::size_t>(mixed >> (64 - kKeySlotBits));
}

struct KeyTable {
    std::uint64_t multiplier = 0;
    std::array<KeyBytes, 1 << kKeySlotBits> bytes{};
    std::array<std::uint8_t, 1 << kKeySlotBits> length{}; // 0: a free slot
    std::array<Key, 1 << kKeySlotBits> key{};
};

constexpr KeyTable kKeyTable = [] {
    for (std::uint64_t multiplier = 0xC4CEB9FE1A85EC53ull;; multiplier += 0x9E3779B97F4A7C16ull) {
        KeyTable table{};
        table.multiplier = multiplier;
        bool clash = false;
        for (const KeyName& entry : kKeyNames) {
            const KeyBytes bytes = keyBytesOf(entry.name);
            const std::size_t slot = keySlot(bytes, entry.name.size(), multiplier);
            clash = clash || table.length[slot] != 0;
            table.bytes[slot] = bytes;
            table.length[slot] = static_cast<std::uint8_t>(entry.name.size());
            table.key[slot] = entry.key;
        }
        if (!clash) {
            return table;
        }
    }
}();

Key findKey(std::string_view name) {
    const std::size_t length = name.size();
    if (length < 4 || length > 16) {
        return Key::None; // the keys have 4 to 16 characters
    }
    KeyBytes bytes;
    if (length >= 8) {
        std::memcpy(&bytes.first, name.data(), 8);
        std::memcpy(&bytes.last, name.data() + length - 8, 8);
    } else {
        std::uint32_t first, last;
        std::memcpy(&first, name.data(), 4);
        std::memcpy(&last, name.data() + length - 4, 4);
        bytes = KeyBytes{first, last};
    }
    if constexpr (std::endian::native != std::endian::little) {
        // The table holds the bytes in little-endian order.
        bytes = keyBytesOf(name);
    }
    const std::size_t slot = keySlot(bytes, length, kKeyTable.multiplier);
    if (kKeyTable.length[slot] == length && kKeyTable.bytes[slot].first == bytes.first &&
        kKeyTable.bytes[slot].last == bytes.last) {
        return kKeyTable.key[slot];
    }
    return Key::None;
}

UnitPiece pieceOf(Key key) {
    switch (key) {
    case Key::type:
        return UnitPiece::type;
    case Key::dictionary:
        return UnitPiece::dictionary;
    case Key::category:
        return UnitPiece::category;
    case Key::unit_class:
        return UnitPiece::unit_class;
    case Key::voice_type:
        return UnitPiece::voice_type;
    case Key::soldier:
        return UnitPiece::soldier;
    case Key::attributes:
        return UnitPiece::attributes;
    case Key::formation:
        return UnitPiece::formation;
    case Key::stat_health:
        return UnitPiece::stat_health;
    case Key::stat_pri:
        return UnitPiece::stat_pri;
    case Key::stat_pri_attr:
        return UnitPiece::stat_pri_attr;
    case Key::animal:
        return UnitPiece::animal;
    case Key::engine:
        return UnitPiece::engine;
    case Key::ship:
        return UnitPiece::ship;
    case Key::stat_pri_armour:
        return UnitPiece::stat_pri_armour;
    case Key::stat_sec_armour:
        return UnitPiece::stat_sec_armour;
    case Key::stat_mental:
        return UnitPiece::stat_mental;
    case Key::officer:
        return UnitPiece::officer;
    case Key::mount:
        return UnitPiece::mount;
    case Key::mount_effect:
        return UnitPiece::mount_effect;
    case Key::stat_cost:
        return UnitPiece::stat_cost;
    case Key::stat_sec:
        return UnitPiece::stat_sec;
    case Key::stat_sec_attr:
        return UnitPiece::stat_sec_attr;
    case Key::ownership:
        return UnitPiece::ownership;
    case Key::stat_heat:
        return UnitPiece::stat_heat;
    case Key::stat_ground:
        return UnitPiece::stat_ground;
    case Key::stat_fire_delay:
        return UnitPiece::stat_fire_delay;
    case Key::stat_charge_dist:
        return UnitPiece::stat_charge_dist;
    case Key::stat_food:
        return UnitPiece::stat_food;
    case Key::None:
        break;
    }
    return UnitPiece::End;
}

// Keys whose repeated lines add to what the earlier ones gave rather than set the same fields again.
bool addsUp(Key key) {
    return key == Key::attributes || key == Key::ownership || key == Key::stat_pri_attr ||
           key == Key::stat_sec_attr || key == Key::officer || key == Key::mount_effect;
}

// A mount bonus: a signed or unsigned whole number ("+6", "-4", "2").
bool isBonus(std::string_view token) {
    return !token.empty() && (token[0] == '+' || token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A line of nothing but spaces and tabs (or nothing at all).
bool isBlankLine(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

// A decimal number as parseDecimalNumber() reads it; `exact` tells whether the token is that number from
// its first character to its last ("+4", "-2.5", "1e3", ".5"), within the range of a float.
double readDecimal(std::string_view text, bool& exact) {
    exact = false;
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    const bool blanks = pos > 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    {
        // Most numbers are a few digits with or without a point ("1.2", "60"): their digits as a whole number
        // of at most 15 digits and the power of ten they are divided by are both exact in a double, so the
        // quotient is the correctly rounded value that from_chars gives too.
        static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::size_t at = pos;
        std::uint64_t whole = 0;
        std::size_t digits = 0;
        std::size_t fraction = 0;
        while (digit(at)) {
            whole = whole * 10 + static_cast<std::uint64_t>(text[at++] - '0');
            ++digits;
        }
        bool simple = digits > 0 && digits <= 15;
        if (simple && at < text.size() && text[at] == '.') {
            ++at;
            while (digit(at) && digits < 16) {
                whole = whole * 10 + static_cast<std::uint64_t>(text[at++] - '0');
                ++digits;
                ++fraction;
            }
            simple = fraction > 0 && digits <= 15;
        }
        if (simple && at == text.size()) {
            const double value = static_cast<double>(whole) / kPowersOfTen[fraction];
            exact = !blanks;
            return negative ? -value : value;
        }
    }
    // Only digits or a point followed by a digit start a number (no "inf", "nan" or hexadecimal).
    if (!digit(pos) && !(pos < text.size() && text[pos] == '.' && digit(pos + 1))) {
        return 0;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: find the exponent's sign to tell which.
        const char* e = std::find_if(first, end, [](char c) { return c == 'e' || c == 'E'; });
        bool tiny = e != end && e + 1 != end && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        value = 0;
    }
    constexpr double kLargest = std::numeric_limits<float>::max();
    exact = !blanks && end == last && error == std::errc{} && value <= kLargest;
    value = std::min(value, kLargest);
    return negative ? -value : value;
}

// A whole number as parseWholeNumber() reads it; true when the token says exactly that number ("+4",
// "007" and "25.0" do, "2.5", "1e3" and "x" do not).
bool readWhole(std::string_view token, std::int32_t& value) {
    // Most tokens are a few digits with or without a sign.
    std::size_t i = token.size() > 0 && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    const std::size_t digits = i;
    std::int32_t number = 0;
    while (i < token.size() && i - digits < 9 && token[i] >= '0' && token[i] <= '9') {
        number = number * 10 + (token[i] - '0');
        ++i;
    }
    if (i == token.size() && i > digits) {
        value = token[0] == '-' ? -number : number;
        return true;
    }
    value = parseWholeNumber(token);
    bool exact = false;
    const double decimal = readDecimal(token, exact);
    return exact && decimal == value;
}

// One line cut into its key and values: a ';' starts a comment that runs to the end of the line; the key
// runs up to the first space or tab (a line that starts with one has no key); the values are the non-empty
// pieces of the rest, cut at spaces, tabs and commas. So "a, b", "a,b", "a ,b" and "a\tb" read alike.
// `comment` is the comment with the blanks before it, or empty.
struct Tokens {
    std::string_view key;
    std::vector<std::string_view> values;
    std::string_view comment;
};

// Characters that end a piece of a line: 1 for space and tab, 2 for the comma, 3 for the ';' that starts a
// comment.
constexpr std::array<unsigned char, 256> kSeparators = [] {
    std::array<unsigned char, 256> table{};
    table[static_cast<unsigned char>(' ')] = 1;
    table[static_cast<unsigned char>('\t')] = 1;
    table[static_cast<unsigned char>(',')] = 2;
    table[static_cast<unsigned char>(';')] = 3;
    return table;
}();

std::uint64_t load8(const char* p) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, 8);
    return bytes;
}

// The key of a line that starts with neither a blank nor a ';': it runs up to the first space, tab or ';'.
// Eight bytes at a time: a byte equal to one of the three gives a zero byte after the exclusive or, and the
// lowest byte flagged is the first.
std::string_view keyOf(std::string_view line) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* p = begin;
#if defined(__SSE2__)
    // Keys are short and key lines are padded to a column past them: the first sixteen bytes hold the end
    // of nearly every key.
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blanks =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const int found = _mm_movemask_epi8(_mm_or_si128(blanks, _mm_cmpeq_epi8(v, _mm_set1_epi8(';'))));
        if (found != 0) {
            return std::string_view(begin,
                                    static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found))));
        }
        p += 16;
    }
#endif
    while (std::endian::native == std::endian::little && end - p >= 8) {
        const std::uint64_t v = load8(p);
        const std::uint64_t found =
            zeroBytes(v ^ (kOnes * ' ')) | zeroBytes(v ^ (kOnes * '\t')) | zeroBytes(v ^ (kOnes * ';'));
        if (found != 0) {
            return std::string_view(begin,
                                    static_cast<std::size_t>(p - begin) + (std::countr_zero(found) >> 3));
        }
        p += 8;
    }
    while (p != end && kSeparators[static_cast<unsigned char>(*p)] != 1 &&
           kSeparators[static_cast<unsigned char>(*p)] != 3) {
        ++p;
    }
    return std::string_view(begin, static_cast<std::size_t>(p - begin));
}

// The separators among 16 bytes, one bit each (bit i for byte i): `pieces` marks the bytes that end a piece
// (space, tab, comma and ';'), `semicolons` the ';' alone.
struct SeparatorBits {
    std::uint32_t pieces;
    std::uint32_t semicolons;
};

SeparatorBits separatorBits(const char* bytes) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i semicolons = _mm_cmpeq_epi8(v, _mm_set1_epi8(';'));
    const __m128i pieces = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), semicolons));
    return SeparatorBits{static_cast<std::uint32_t>(_mm_movemask_epi8(pieces)),
                         static_cast<std::uint32_t>(_mm_movemask_epi8(semicolons))};
#else
    SeparatorBits bits{0, 0};
    for (std::uint32_t i = 0; i < 16; ++i) {
        const unsigned char kind = kSeparators[static_cast<unsigned char>(bytes[i])];
        bits.pieces |= std::uint32_t{kind != 0} << i;
        bits.semicolons |= std::uint32_t{kind == 3} << i;
    }
    return bits;
#endif
}

// Cuts the rest of the line after its key (of `keySize` characters) into values and a comment, sixteen
// bytes at a time: the separators of a stretch are found at once, and each value is then taken from where
// a run of other bytes starts to where it ends. No byte beyond the line is read: the last stretch is taken
// from the line's last sixteen bytes, or, in a line shorter than that, copied out and padded with blanks.
void tokenize(std::string_view line, std::size_t keySize, Tokens& tokens) {
    tokens.values.clear();
    tokens.comment = {};
    const char* const begin = line.data();
    const std::size_t size = line.size();
    tokens.key = std::string_view(begin, keySize);
    std::size_t valueStart = 0;
    bool inValue = false; // a value runs up to the end of the last stretch
    for (std::size_t at = keySize; at < size; at += 16) {
        const std::size_t left = size - at;
        SeparatorBits bits;
        if (left >= 16) {
            bits = separatorBits(begin + at);
        } else if (size >= 16) {
            // The last sixteen bytes of the line, of which the stretch is the end.
            bits = separatorBits(begin + size - 16);
            const std::uint32_t shift = static_cast<std::uint32_t>(16 - left);
            bits.pieces = (bits.pieces >> shift) | (0xFFFFu << left & 0xFFFFu);
            bits.semicolons >>= shift;
        } else {
            char padded[16];
            std::memset(padded, ' ', sizeof padded);
            std::memcpy(padded, begin + at, left);
            bits = separatorBits(padded);
        }
        std::uint32_t values = ~bits.pieces & 0xFFFFu;
        if (bits.semicolons != 0) {
            // The comment starts at the first ';': the bytes from there on are no values.
            values &= (1u << std::countr_zero(bits.semicolons)) - 1;
        }
        // Where runs of value bytes start and end: a value ends at the first end after its start.
        const std::uint32_t before = (values << 1) | (inValue ? 1u : 0u);
        std::uint32_t starts = values & ~before;
        std::uint32_t ends = ~values & before & 0xFFFFu;
        if (inValue && ends != 0) {
            const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(ends));
            ends &= ends - 1;
            tokens.values.emplace_back(begin + valueStart, end - valueStart);
            inValue = false;
        }
        while (starts != 0) {
            const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(starts));
            starts &= starts - 1;
            if (ends == 0) {
                valueStart = start; // the value runs on into the next stretch
                inValue = true;
                break;
            }
            const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(ends));
            ends &= ends - 1;
            tokens.values.emplace_back(begin + start, end - start);
        }
        if (bits.semicolons != 0) {
            // The comment, with the blanks before it.
            const char* start = begin + at + static_cast<std::size_t>(std::countr_zero(bits.semicolons));
            while (start != begin && kSeparators[static_cast<unsigned char>(start[-1])] == 1) {
                --start;
            }
            tokens.comment = std::string_view(start, static_cast<std::size_t>(begin + size - start));
            return;
        }
    }
    if (inValue) {
        tokens.values.emplace_back(begin + valueStart, size - valueStart);
    }
}

void join(const std::vector<std::string_view>& values, std::size_t from, std::size_t to, char separator,
          std::string& text) {
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            text += separator;
            if (separator == ',') {
                text += ' ';
            }
        }
        text += values[i];
    }
}

std::string joined(const std::vector<std::string_view>& values) {
    std::string text;
    join(values, 0, values.size(), ' ', text);
    return text;
}

// The header the store writes at the top of every file (see unitFileText()): read back, it is not kept,
// since the store writes it again. Line 5 names the help page, whichever it was.
bool isStoreHeaderLine(std::size_t n, std::string_view line) {
    static constexpr std::string_view kLines[] = {
        ";",
        "; RTW Unit Details Ostrel Unit Editor - generated unit descriptions",
        ";",
        "",
        "",
        "",
        "; Use of this tool & generated data file is purely at the risk of the",
        "; tool operator, and no guarentee is given against loss or curruption",
        "; of data here in.",
        "",
    };
    if (n == 4) {
        constexpr std::string_view kStart = "; Visit ";
        constexpr std::string_view kEnd = " for help & support with this tool.";
        return line.size() >= kStart.size() + kEnd.size() && line.substr(0, kStart.size()) == kStart &&
               line.substr(line.size() - kEnd.size()) == kEnd;
    }
    return line == kLines[n];
}
constexpr std::size_t kStoreHeaderLines = 10;

// Lines copied out of the file, one after the other in one buffer.
class Lines {
public:
    // `offset`: where the line starts in the file.
    void add(std::string_view line, std::uint64_t offset) {
        ends_.push_back(bytes_.size() + line.size());
        offsets_.push_back(offset);
        bytes_ += line;
    }
    std::uint64_t offset(std::size_t i) const { return offsets_[i]; }
    std::size_t size() const { return ends_.size(); }
    std::string_view line(std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(start, ends_[i] - start);
    }
    void resize(std::size_t count) {
        ends_.resize(count);
        offsets_.resize(count);
        bytes_.resize(count == 0 ? 0 : ends_.back());
    }
    void clear() {
        ends_.clear();
        offsets_.clear();
        bytes_.clear();
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
    std::vector<std::uint64_t> offsets_;
};

class UnitReader {
public:
    explicit UnitReader(UnitData& data) : data_(data) {}

    // One line of the file, without its line break; `offset` is where it starts in the file.
    void line(std::string_view text, std::uint64_t offset = 0) {
        ++lineNumber_;
        lineOffset_ = offset;
        if (headerJustEnded_) {
            headerJustEnded_ = false;
            data_.source.contentStart = offset;
        }
        // A byte-order mark that a text editor may have put before the first line is not part of the line.
        if (lineNumber_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
            text.remove_prefix(3);
            lineOffset_ += 3;
            data_.source.contentStart = lineOffset_;
        }
        if (inHeader_) {
            if (header_.size() < kStoreHeaderLines && isStoreHeaderLine(header_.size(), text)) {
                header_.emplace_back(text);
                if (header_.size() == kStoreHeaderLines) {
                    // The store's own header is not part of what the store writes back after its header.
                    inHeader_ = false;
                    headerJustEnded_ = true;
                    header_.clear();
                }
                return;
            }
            inHeader_ = false;
            for (std::string& line : header_) {
                data_.headLines.push_back(std::move(line));
            }
            header_.clear();
        }
        const char first = text.empty() ? ' ' : text[0];
        if (first == ' ' || first == '\t' || first == ';') {
            // No key: a comment, a blank line or an indented line.
            if (!hasUnit_) {
                data_.headLines.emplace_back(text);
                return;
            }
            const std::size_t start = text.find_first_not_of(" \t");
            if (start == std::string_view::npos || text[start] == ';') {
                pending_.add(text,
                             lineOffset_); // placed once the next line with a key shows where it belongs
            } else {
                keepLine(text);
            }
            return;
        }
        // The values are cut out only for the lines whose key the record holds.
        const std::string_view keyText = keyOf(text);
        if (keyText == "type") {
            tokenize(text, keyText.size(), tokens_);
            finishUnit(lineOffset_);
            startUnit();
            return;
        }
        if (!hasUnit_) {
            data_.headLines.emplace_back(text);
            return;
        }
        if (rebalanced_) {
            keepLine(text);
            return;
        }
        if (keyText == "rebalance_statblock") {
            // The Remastered edition's second set of values for the unit: kept whole, after everything else.
            flushPending();
            rebalanced_ = true;
            anchor_ = UnitPiece::End;
            keepLine(text);
            return;
        }
        const Key key = findKey(keyText);
        if (key == Key::None) {
            keepLine(text);
            return;
        }
        tokenize(text, keyText.size(), tokens_);
        // The store writes an empty line before the `formation` line of a unit without attributes: that
        // line is its own, not the file's.
        if (key == Key::formation && unit_.attributes.empty() && pending_.size() > 0 &&
            isBlankLine(pending_.line(pending_.size() - 1))) {
            pending_.resize(pending_.size() - 1);
        }
        flushPending();
        const std::size_t k = static_cast<std::size_t>(key);
        if (!addsUp(key) && (seen_ & (1u << k)) != 0) {
            notKept(tokens_.key, NotKeptReason::Replaced, lastLineOf_[k]);
        }
        seen_ |= 1u << k;
        lastLineOf_[k] = lineNumber_;
        anchor_ = pieceOf(key);
        unit_.linesRead |= std::uint32_t{1} << static_cast<unsigned>(anchor_);
        checkValueCount(key);
        apply(key);
        if (!tokens_.comment.empty()) {
            keepComment(anchor_, commentRow_, tokens_.comment);
        }
    }

    // `size`: the number of bytes read.
    ReadResult finish(std::uint64_t size = 0) {
        if (inHeader_) {
            for (std::string& line : header_) {
                data_.headLines.push_back(std::move(line));
            }
            header_.clear();
        }
        if (headerJustEnded_) {
            data_.source.contentStart = size;
        }
        finishUnit(size);
        data_.source.size = size;
        data_.source.present = true;
        data_.source.tailStart = leading_.size() > 0 ? leading_.offset(0) : size;
        if (data_.units.empty()) {
            data_.source.headEnd = size;
            data_.source.tailStart = size;
        }
        for (std::size_t i = 0; i < leading_.size(); ++i) {
            data_.tailLines.emplace_back(leading_.line(i));
        }
        ReadResult result;
        result.ok = true;
        result.missing = std::move(missing_);
        result.missingCount = missingCount_;
        result.notKept = std::move(notKept_);
        result.notKeptKeys = static_cast<std::int32_t>(notKeptIndex_.size());
        result.notKeptCount = notKeptLines_;
        return result;
    }

private:
    void startUnit() {
        // The record being read is reused from unit to unit, so its lists and texts keep their room (a copy
        // of an empty list or text into one empties it and keeps its room); a finished unit is copied into
        // the collection at its exact size.
        static const UnitRecord kFresh;
        unit_ = kFresh;
        join(tokens_.values, 0, count(), ' ', unit_.type);
        unit_.linesRead = std::uint32_t{1} << static_cast<unsigned>(UnitPiece::type);
        unitLine_ = lineNumber_;
        UnitSpan span;
        span.start = leading_.size() > 0 ? leading_.offset(0) : lineOffset_;
        if (data_.source.spans.empty()) {
            data_.source.headEnd = span.start;
        }
        data_.source.spans.push_back(span);
        hasUnit_ = true;
        rebalanced_ = false;
        anchor_ = UnitPiece::type;
        seen_ = 0;
        extraOfficers_ = 0;
        for (std::size_t i = 0; i < leading_.size(); ++i) {
            keep(UnitPiece::Leading, KeptKind::Line, 0, leading_.line(i));
        }
        leading_.clear();
        if (!tokens_.comment.empty()) {
            keepComment(UnitPiece::type, 0, tokens_.comment);
        }
    }

    // Ends the current unit. Of the comments and blank lines at its end, those after the last blank line
    // stand above the next unit; the rest stay with this one, and the blank lines between are dropped
    // (the store writes two of its own).
    // `next`: where the line that ends the unit starts (the next `type` line, or the end of the file).
    void finishUnit(std::uint64_t next) {
        if (!hasUnit_) {
            return;
        }
        std::size_t blankEnd = pending_.size();
        while (blankEnd > 0 && !isBlankLine(pending_.line(blankEnd - 1))) {
            --blankEnd;
        }
        leading_.clear();
        if (blankEnd == 0) {
            std::swap(leading_, pending_);
        } else {
            std::size_t blankStart = blankEnd - 1;
            while (blankStart > 0 && isBlankLine(pending_.line(blankStart - 1))) {
                --blankStart;
            }
            for (std::size_t i = blankEnd; i < pending_.size(); ++i) {
                leading_.add(pending_.line(i), pending_.offset(i));
            }
            pending_.resize(blankStart);
            flushPending();
        }
        pending_.clear();
        checkLines();
        if (!unit_.hasSecondary && !unit_.secAttr.empty()) {
            notKept("stat_sec_attr", NotKeptReason::NotWritten,
                    lastLineOf_[static_cast<std::size_t>(Key::stat_sec_attr)]);
        }
        // The values and comments gathered for the lines of the record go with their pieces.
        // Only the pieces that have some, in the order of the pieces.
        for (std::uint64_t set = valuesSet_ | commentsSet_; set != 0; set &= set - 1) {
            const auto p = static_cast<std::size_t>(std::countr_zero(set));
            if ((valuesSet_ >> p & 1) != 0 && !values_[p].empty()) {
                keep(static_cast<UnitPiece>(p), KeptKind::Values, 0, values_[p]);
            }
            if ((commentsSet_ >> p & 1) != 0) {
                keep(static_cast<UnitPiece>(p), KeptKind::Comment, 0, comments_[p]);
            }
        }
        for (const auto& [row, text] : officerComments_) {
            keep(UnitPiece::officer, KeptKind::Comment, row, text);
        }
        valuesSet_ = 0;
        commentsSet_ = 0;
        officerComments_.clear();
        std::vector<KeptText>& kept = unit_.kept;
        auto byPiece = [](const KeptText& a, const KeptText& b) { return a.piece < b.piece; };
        if (kept.size() <= 64) {
            // The few texts of a unit are put in order in place (a stable insertion), without the buffer a
            // stable sort takes.
            for (std::size_t i = 1; i < kept.size(); ++i) {
                const KeptText text = kept[i];
                std::size_t j = i;
                for (; j > 0 && byPiece(text, kept[j - 1]); --j) {
                    kept[j] = kept[j - 1];
                }
                kept[j] = text;
            }
        } else if (!std::is_sorted(kept.begin(), kept.end(), byPiece)) {
            std::stable_sort(kept.begin(), kept.end(), byPiece);
        }
        if (rebalanced_) {
            readRebalancedBlock();
        }
        UnitSpan& span = data_.source.spans.back();
        span.end = leading_.size() > 0 ? leading_.offset(0) : next;
        span.digest = unitDigest(unit_);
        data_.units.append(unit_);
        hasUnit_ = false;
    }

    // The lines after the unit's `rebalance_statblock` line, kept as read, are read again as a record of
    // their own: the unit's rebalanced values.
    void readRebalancedBlock() {
        std::string block = "type\n";
        bool after = false;
        for (const KeptText& text : unit_.kept) {
            if (text.piece != UnitPiece::End || text.kind != KeptKind::Line) {
                continue;
            }
            const std::string_view line = unit_.textOf(text);
            if (!after) {
                after = keyOf(line) == "rebalance_statblock";
                continue;
            }
            block += line;
            block += '\n';
        }
        UnitData nested;
        nested.lists = std::move(data_.lists);
        {
            UnitReader reader(nested);
            reader.nested_ = true;
            std::size_t start = 0;
            while (start < block.size()) {
                const std::size_t end = block.find('\n', start);
                reader.line(std::string_view(block).substr(start, end - start));
                start = end + 1;
            }
            reader.finish();
        }
        data_.lists = std::move(nested.lists);
        if (!nested.units.empty()) {
            UnitRecord record = std::move(nested.units.at(0));
            record.type.clear();
            unit_.rebalanced.set(std::move(record));
        }
    }

    void keep(UnitPiece piece, KeptKind kind, std::uint32_t row, std::string_view text) {
        if (unit_.keptBytes.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
            notKept("", NotKeptReason::NotWritten, lineNumber_); // a unit block of 4 GiB or more
            return;
        }
        unit_.keep(piece, kind, row, text);
    }

    // The comments and blank lines met since the last line with a key are kept after that line.
    void flushPending() {
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            keep(anchor_, KeptKind::Line, 0, pending_.line(i));
        }
        pending_.clear();
    }

    void keepLine(std::string_view text) {
        flushPending();
        keep(anchor_, KeptKind::Line, 0, text);
    }

    // A repeated line's comment joins the first one's.
    void keepComment(UnitPiece piece, std::uint32_t row, std::string_view text) {
        if (piece == UnitPiece::officer) {
            if (officerComments_.empty() || officerComments_.back().first != row) {
                officerComments_.emplace_back(row, std::string());
            }
            officerComments_.back().second += text;
            return;
        }
        const std::size_t p = static_cast<std::size_t>(piece);
        if ((commentsSet_ >> p & 1) == 0) {
            comments_[p].clear();
            commentsSet_ |= std::uint64_t{1} << p;
        }
        comments_[p] += text;
    }

    // The values kept after the record's own on the line of `piece`, as a repeated line sets them again.
    std::string& valuesOf(UnitPiece piece) {
        const std::size_t p = static_cast<std::size_t>(piece);
        if ((valuesSet_ >> p & 1) == 0) {
            values_[p].clear();
            valuesSet_ |= std::uint64_t{1} << p;
        }
        return values_[p];
    }

    // Sets the values kept after the record's own on the line of `piece`: the line's values from `from` on.
    void keepValues(UnitPiece piece, std::size_t from) {
        std::string& text = valuesOf(piece);
        text.clear();
        if (from < count()) {
            join(tokens_.values, from, count(), ',', text);
        }
    }

    void addKeptValue(UnitPiece piece, std::string_view text) {
        std::string& values = valuesOf(piece);
        if (!values.empty()) {
            values += ", ";
        }
        values += text;
    }

    // How many values the fields of a key's line take (0: any number).
    static std::size_t valuesTaken(Key key) {
        switch (key) {
        case Key::dictionary:
        case Key::category:
        case Key::unit_class:
        case Key::voice_type:
        case Key::stat_heat:
        case Key::stat_charge_dist:
        case Key::stat_fire_delay:
        case Key::stat_pri_attr:
        case Key::ownership:
            return 1;
        case Key::soldier:
            return 4;
        case Key::formation:
            return 6;
        case Key::stat_health:
        case Key::stat_food:
            return 2;
        case Key::stat_pri:
        case Key::stat_sec:
            return 10;
        case Key::stat_pri_armour:
        case Key::stat_ground:
            return 4;
        case Key::stat_sec_armour:
        case Key::stat_mental:
            return 3;
        case Key::stat_cost:
            return 6;
        default:
            return 0;
        }
    }

    void missing(std::string_view key, std::int32_t line, std::int32_t values, std::int32_t expected) {
        ++missingCount_;
        if (missing_.size() < ReadResult::kMissingListed) {
            missing_.push_back(MissingPart{unit_.type, std::string(key), line, values, expected});
        }
    }

    // A line with fewer values than its fields take.
    void checkValueCount(Key key) {
        const std::size_t taken = valuesTaken(key);
        if (nested_ || count() >= taken) {
            return;
        }
        missing(tokens_.key, lineNumber_, static_cast<std::int32_t>(count()),
                static_cast<std::int32_t>(taken));
    }

    // The lines every unit of the game's files has; `soldier` but for a unit whose men a `soldiers` block
    // names. (`attributes`, `stat_sec` and `stat_sec_attr` are the unit's to leave out: a ship has none.)
    void checkLines() {
        if (nested_) {
            return;
        }
        static constexpr Key kRequired[] = {
            Key::dictionary,    Key::category,        Key::unit_class,       Key::voice_type,
            Key::soldier,       Key::formation,       Key::stat_health,      Key::stat_pri,
            Key::stat_pri_attr, Key::stat_pri_armour, Key::stat_sec_armour,  Key::stat_heat,
            Key::stat_ground,   Key::stat_mental,     Key::stat_charge_dist, Key::stat_fire_delay,
            Key::stat_food,     Key::stat_cost,       Key::ownership,
        };
        for (const Key key : kRequired) {
            if ((seen_ & (1u << static_cast<std::size_t>(key))) != 0) {
                continue;
            }
            if (key == Key::soldier && hasSoldiersBlock()) {
                continue;
            }
            missing(kKeyNames[keyNameIndex(key)].name, unitLine_, -1,
                    static_cast<std::int32_t>(valuesTaken(key)));
        }
    }

    static std::size_t keyNameIndex(Key key) {
        for (std::size_t i = 0; i < std::size(kKeyNames); ++i) {
            if (kKeyNames[i].key == key) {
                return i;
            }
        }
        return 0;
    }

    bool hasSoldiersBlock() const {
        for (const KeptText& text : unit_.kept) {
            if (text.kind == KeptKind::Line && keyOf(unit_.textOf(text)) == "soldiers") {
                return true;
            }
        }
        return false;
    }

    void notKept(std::string_view key, NotKeptReason reason, std::int32_t line) {
        if (linesCounted_.insert(line).second) {
            ++notKeptLines_;
        }
        std::string name(key);
        name += '\0';
        name += static_cast<char>(reason);
        auto [found, added] = notKeptIndex_.try_emplace(std::move(name), notKept_.size());
        if (added) {
            if (notKept_.size() < ReadResult::kNotKeptListed) {
                notKept_.push_back(NotKeptKey{std::string(key), 1, reason, line});
                lastLineListed_.push_back(line);
            }
        } else if (found->second < notKept_.size() && lastLineListed_[found->second] != line) {
            lastLineListed_[found->second] = line;
            ++notKept_[found->second].lines;
        }
    }
    void valueNotKept() { notKept(tokens_.key, NotKeptReason::Value, lineNumber_); }

    std::size_t count() const { return tokens_.values.size(); }

    void whole(std::size_t n, std::int32_t& field) {
        if (n < count()) {
            if (!readWhole(tokens_.values[n], field)) {
                valueNotKept();
            }
        }
    }
    void decimal(std::size_t n, float& field) {
        if (n < count()) {
            bool exact = false;
            const double value = readDecimal(tokens_.values[n], exact);
            field = static_cast<float>(value);
            if (!exact || (value != 0 && field == 0)) {
                valueNotKept();
            }
        }
    }
    // A decimal number cut toward zero (`stat_fire_delay`, `stat_food`); kept when it is whole.
    double cutDecimal(std::size_t n) {
        bool exact = false;
        const double read = readDecimal(tokens_.values[n], exact);
        const double value = std::trunc(read);
        if (!exact || read != value) {
            valueNotKept();
        }
        return value;
    }
    void word(std::size_t n, ValueList& list, std::int32_t& field) const {
        if (n < count()) {
            field = list.add(tokens_.values[n]);
        }
    }
    // The whole rest of the line as one name: the game's mounts and ships have blanks in their names. In
    // the lists seeded with "None" the word "None" names nothing and is not written.
    void name(ValueList& list, std::int32_t& field, bool noneIsNothing = false) {
        if (count() == 1) {
            field = list.add(tokens_.values[0]);
        } else if (count() > 1) {
            field = list.add(joined(tokens_.values));
        } else {
            return;
        }
        if (noneIsNothing && field == 0) {
            notKept(tokens_.key, NotKeptReason::NotWritten, lineNumber_);
        }
    }
    // Every value a word of its own, but a quoted argument belongs to the word before it when only blanks
    // stand between them (`general_unit_upgrade "marian_reforms"` of the Remastered edition is one
    // attribute), and a quoted text runs to its closing quote.
    void appendWords(ValueList& list, std::vector<std::int32_t>& field) const {
        const std::vector<std::string_view>& values = tokens_.values;
        if (values.empty()) {
            return;
        }
        const char* const first = values.front().data();
        const char* const last = values.back().data() + values.back().size();
        if (std::memchr(first, '"', static_cast<std::size_t>(last - first)) == nullptr) {
            // No quote on the line: every value is a word of its own.
            for (const std::string_view value : values) {
                field.push_back(list.add(value));
            }
            return;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const char* start = values[i].data();
            std::size_t quotes =
                static_cast<std::size_t>(std::count(values[i].begin(), values[i].end(), '"'));
            std::size_t j = i;
            while (j + 1 < values.size()) {
                const std::string_view next = values[j + 1];
                const char* gap = values[j].data() + values[j].size();
                const bool comma =
                    std::memchr(gap, ',', static_cast<std::size_t>(next.data() - gap)) != nullptr;
                if (comma || (quotes % 2 == 0 && next.front() != '"')) {
                    break;
                }
                quotes += static_cast<std::size_t>(std::count(next.begin(), next.end(), '"'));
                ++j;
            }
            const char* end = values[j].data() + values[j].size();
            field.push_back(list.add(std::string_view(start, static_cast<std::size_t>(end - start))));
            i = j;
        }
    }

    void weapon(const WeaponFields& w, UnitPiece piece) {
        ValueLists& lists = data_.lists;
        UnitRecord& u = unit_;
        whole(0, u.*w.attack);
        whole(1, u.*w.charge);
        word(2, lists.missile, u.*w.missile);
        whole(3, u.*w.range);
        whole(4, u.*w.ammo);
        word(5, lists.weaponType, u.*w.weaponType);
        word(6, lists.techType, u.*w.techType);
        word(7, lists.damageType, u.*w.damageType);
        word(8, lists.hitSound, u.*w.sound);
        whole(9, u.*w.attackDelay);
        keepValues(piece, 10);
    }

    void officers() {
        // The game's files give one officer per line: each line fills the next free slots, and officers
        // beyond the four slots are kept. A comment belongs to the line's first officer.
        UnitRecord& u = unit_;
        bool first = true;
        for (std::string_view value : tokens_.values) {
            auto freeSlot = std::find(u.officers.begin(), u.officers.end(), 0);
            const std::uint32_t row = freeSlot != u.officers.end()
                                          ? static_cast<std::uint32_t>(freeSlot - u.officers.begin())
                                          : static_cast<std::uint32_t>(u.officers.size() + extraOfficers_);
            if (first) {
                commentRow_ = row;
                first = false;
            }
            if (freeSlot == u.officers.end()) {
                keep(UnitPiece::officer, KeptKind::Values, 0, value);
                ++extraOfficers_;
                continue;
            }
            *freeSlot = data_.lists.officer.add(value);
            if (*freeSlot == 0) {
                notKept(tokens_.key, NotKeptReason::NotWritten, lineNumber_);
            }
        }
        if (first) { // no value: the comment goes with the next officer's row
            const auto freeSlot = std::find(u.officers.begin(), u.officers.end(), 0);
            commentRow_ = freeSlot != u.officers.end()
                              ? static_cast<std::uint32_t>(freeSlot - u.officers.begin())
                              : static_cast<std::uint32_t>(u.officers.size() + extraOfficers_);
        }
    }

    void mountEffects() {
        // Opponents and their bonuses ("elephant +6, chariot +6"). An opponent may be a mount type whose
        // name has blanks ("heavy horse +2"), so an opponent's name runs up to the number after it; an
        // opponent at the end of the line without a number gets 0. Each line fills the next free slots;
        // bonuses beyond the three slots, and a bonus without an opponent, are kept as values.
        UnitRecord& u = unit_;
        std::size_t nameStart = 0;
        for (std::size_t i = 0; i <= count(); ++i) {
            const bool atEnd = i == count();
            const bool bonus = !atEnd && isBonus(tokens_.values[i]);
            if (!atEnd && !bonus) {
                continue; // part of the opponent's name
            }
            const std::size_t entryEnd = bonus ? i + 1 : i;
            if (entryEnd == nameStart) {
                break; // nothing after the last entry
            }
            auto freeSlot = std::find(u.mountEffectMount.begin(), u.mountEffectMount.end(), 0);
            if (i == nameStart || freeSlot == u.mountEffectMount.end()) {
                std::string entry;
                join(tokens_.values, nameStart, entryEnd, ' ', entry);
                if (!bonus) {
                    entry += " 0"; // as in a slot: the bonus of an opponent without one, so that the entry
                                   // does not run into the next when the line is read again
                }
                addKeptValue(UnitPiece::mount_effect, entry);
            } else {
                const std::size_t slot = static_cast<std::size_t>(freeSlot - u.mountEffectMount.begin());
                std::string opponent;
                join(tokens_.values, nameStart, i, ' ', opponent);
                u.mountEffectMount[slot] = data_.lists.mount.add(opponent);
                u.mountEffectValue[slot] = 0;
                if (bonus) {
                    whole(i, u.mountEffectValue[slot]);
                }
                if (u.mountEffectMount[slot] == 0) {
                    notKept(tokens_.key, NotKeptReason::NotWritten, lineNumber_);
                }
            }
            nameStart = i + 1;
        }
    }

    void apply(Key key) {
        ValueLists& lists = data_.lists;
        UnitRecord& u = unit_;
        commentRow_ = 0;
        switch (key) {
        case Key::type:
        case Key::None:
            break;
        case Key::dictionary:
            if (count() > 0) {
                u.dictionary = joined(tokens_.values);
            }
            break;
        case Key::category:
            name(lists.category, u.category);
            break;
        case Key::unit_class:
            name(lists.unit_class, u.unit_class);
            break;
        case Key::voice_type:
            name(lists.voice_type, u.voice_type);
            break;
        case Key::soldier:
            u.hasSoldier = true;
            word(0, lists.soldierModel, u.soldierModel);
            whole(1, u.soldierCount);
            whole(2, u.soldierUnitCount);
            decimal(3, u.soldierMass);
            keepValues(UnitPiece::soldier, 4);
            break;
        case Key::attributes:
            appendWords(lists.attribute, u.attributes);
            break;
        case Key::formation:
            decimal(0, u.formationTightWidth);
            decimal(1, u.formationTightDepth);
            decimal(2, u.formationLooseWidth);
            decimal(3, u.formationLooseDepth);
            whole(4, u.formationRanks);
            word(5, lists.formation, u.formationStyles[0]);
            word(6, lists.formation, u.formationStyles[1]);
            keepValues(UnitPiece::formation, 7);
            break;
        case Key::stat_health:
            whole(0, u.healthSoldier);
            whole(1, u.healthMount);
            keepValues(UnitPiece::stat_health, 2);
            break;
        case Key::stat_pri:
            weapon(kPrimaryWeapon, UnitPiece::stat_pri);
            break;
        case Key::stat_sec:
            u.hasSecondary = true;
            weapon(kSecondaryWeapon, UnitPiece::stat_sec);
            break;
        case Key::stat_pri_attr:
            appendWords(lists.weaponAttribute, u.priAttr);
            break;
        case Key::stat_sec_attr:
            appendWords(lists.weaponAttribute, u.secAttr);
            break;
        case Key::animal:
            name(lists.animal, u.animal, true);
            break;
        case Key::engine:
            name(lists.engine, u.engine, true);
            break;
        case Key::ship:
            name(lists.ship, u.ship, true);
            break;
        case Key::mount:
            name(lists.mount, u.mount, true);
            break;
        case Key::stat_pri_armour:
            whole(0, u.priArmour);
            whole(1, u.priSkill);
            whole(2, u.priShield);
            word(3, lists.defenceType, u.priDefenceType);
            keepValues(UnitPiece::stat_pri_armour, 4);
            break;
        case Key::stat_sec_armour:
            whole(0, u.secArmour);
            whole(1, u.secSkill);
            word(2, lists.defenceType, u.secDefenceType);
            keepValues(UnitPiece::stat_sec_armour, 3);
            break;
        case Key::stat_mental:
            whole(0, u.morale);
            word(1, lists.discipline, u.discipline);
            word(2, lists.training, u.training);
            keepValues(UnitPiece::stat_mental, 3);
            break;
        case Key::officer:
            officers();
            break;
        case Key::mount_effect:
            mountEffects();
            break;
        case Key::stat_cost:
            for (std::size_t i = 0; i < u.cost.size(); ++i) {
                whole(i, u.cost[i]);
            }
            keepValues(UnitPiece::stat_cost, u.cost.size());
            break;
        case Key::ownership:
            appendWords(lists.ownership, u.ownership);
            break;
        case Key::stat_heat:
            whole(0, u.heat);
            keepValues(UnitPiece::stat_heat, 1);
            break;
        case Key::stat_ground:
            for (std::size_t i = 0; i < u.ground.size(); ++i) {
                whole(i, u.ground[i]);
            }
            keepValues(UnitPiece::stat_ground, u.ground.size());
            break;
        case Key::stat_fire_delay:
            if (count() > 0) {
                const double value =
                    std::clamp(cutDecimal(0), double(std::numeric_limits<std::int32_t>::min()),
                               double(std::numeric_limits<std::int32_t>::max()));
                u.fireDelay = static_cast<std::int32_t>(value);
            }
            keepValues(UnitPiece::stat_fire_delay, 1);
            break;
        case Key::stat_charge_dist:
            whole(0, u.chargeDist);
            keepValues(UnitPiece::stat_charge_dist, 1);
            break;
        case Key::stat_food:
            // Whole numbers held as floats: 60.5 reads as 60. They are read as decimals cut toward zero so
            // that a value of a million or more, which the store writes in exponent form (1.23457e+06),
            // reads back as that number and not as 1.
            for (std::size_t i = 0; i < u.food.size(); ++i) {
                if (i < count()) {
                    // + 0.0 turns the -0 that cutting -0.5 gives into 0, as a whole number reads it.
                    u.food[i] = static_cast<float>(cutDecimal(i) + 0.0);
                }
            }
            keepValues(UnitPiece::stat_food, u.food.size());
            break;
        }
    }

    UnitData& data_;
    Tokens tokens_;
    std::int32_t lineNumber_ = 0;
    std::uint64_t lineOffset_ = 0;
    std::int32_t unitLine_ = 0; // the unit's `type` line
    bool nested_ = false;       // reading a rebalanced block
    std::vector<MissingPart> missing_;
    std::int32_t missingCount_ = 0;
    bool headerJustEnded_ = false;
    bool inHeader_ = true;
    std::vector<std::string> header_; // the lines that match the store's header so far

    UnitRecord unit_;
    bool hasUnit_ = false;
    bool rebalanced_ = false;                   // a `rebalance_statblock` line was met in the unit
    UnitPiece anchor_ = UnitPiece::type;        // the piece of the last line with a key the record holds
    std::uint32_t seen_ = 0;                    // the keys met in the unit, one bit each
    std::array<std::int32_t, 32> lastLineOf_{}; // the number of each key's last line
    // The values kept after the record's own and the comments at the end of the lines of each piece,
    // gathered while the unit is read (a repeated line sets its values again and adds to its comment).
    std::array<std::string, kUnitPieceCount> values_;
    std::array<std::string, kUnitPieceCount> comments_;
    std::uint64_t valuesSet_ = 0;
    std::uint64_t commentsSet_ = 0;
    std::vector<std::pair<std::uint32_t, std::string>> officerComments_; // by officer row
    std::uint32_t extraOfficers_ = 0;
    std::uint32_t commentRow_ = 0;
    Lines pending_; // comments and blank lines not yet given a place
    Lines leading_; // the comments above the next unit

    std::vector<NotKeptKey> notKept_;
    std::vector<std::int32_t> lastLineListed_; // the last line counted in each entry of notKept_
    std::unordered_map<std::string, std::size_t> notKeptIndex_; // key and reason: position in notKept_
    std::int32_t notKeptLines_ = 0;
    std::unordered_set<std::int32_t> linesCounted_;
};

} // namespace

void UnitRecord::keep(UnitPiece piece, KeptKind kind, std::uint32_t row, std::string_view text) {
    kept.push_back(KeptText{piece, kind, row, static_cast<std::uint32_t>(keptBytes.size()),
                            static_cast<std::uint32_t>(text.size())});
    keptBytes += text;
}

std::string_view UnitRecord::englishName() const {
    for (const KeptText& text : kept) {
        if (text.piece == UnitPiece::dictionary && text.kind == KeptKind::Comment) {
            std::string_view name = textOf(text);
            const std::size_t start = name.find_first_not_of(" \t;");
            if (start == std::string_view::npos) {
                return {};
            }
            name.remove_prefix(start);
            return name.substr(0, name.find_last_not_of(" \t") + 1);
        }
    }
    return {};
}

std::string_view UnitRecord::keptValues(UnitPiece piece) const {
    for (const KeptText& text : kept) {
        if (text.piece == piece && text.kind == KeptKind::Values) {
            return textOf(text);
        }
    }
    return {};
}

UnitPiece pieceOfKey(std::string_view key) {
    return pieceOf(findKey(key));
}

std::string_view lineKey(std::string_view line) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';') {
        return {};
    }
    return keyOf(line);
}

UnitRecord readUnitBlock(std::string_view text, ValueLists& lists) {
    UnitData data;
    data.lists = std::move(lists);
    readUnitText(text, data);
    lists = std::move(data.lists);
    if (data.units.empty()) {
        return UnitRecord{};
    }
    return std::move(data.units.at(0));
}

std::optional<UnitSource::Identity> fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    UnitSource::Identity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

const std::vector<std::string_view>& unitKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> names;
        for (const KeyName& entry : kKeyNames) {
            names.push_back(entry.name);
        }
        return names;
    }();
    return keys;
}

std::int32_t parseWholeNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min(value * 10 + (text[pos] - '0'), kLimit);
        ++pos;
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double parseDecimalNumber(std::string_view text) {
    bool exact = false;
    return readDecimal(text, exact);
}

namespace {

// The first CR or LF in [from, end), or end.
const char* nextBreak(const char* from, const char* end) {
#if defined(__SSE2__)
    for (; end - from >= 16; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        if (found != 0) {
            return from + std::countr_zero(static_cast<unsigned>(found));
        }
    }
#endif
    while (from != end && *from != '\n' && *from != '\r') {
        ++from;
    }
    return from;
}

// Cuts bytes into lines for the reader: CR LF, CR alone and LF alone each end a line, and lines are read
// whole, whatever their length. The bytes may come in pieces: a line that runs across pieces is gathered
// in a buffer, the others are handed on where they stand. Each byte is looked at once on the way to the
// next line break, sixteen at a time.
class LineSplitter {
public:
    explicit LineSplitter(UnitReader& reader) : reader_(reader) {}

    void feed(std::string_view piece) {
        if (piece.empty()) {
            return;
        }
        const char* const begin = piece.data();
        const char* p = begin;
        const char* const end = p + piece.size();
        auto offsetOf = [this, begin](const char* at) {
            return base_ + static_cast<std::uint64_t>(at - begin);
        };
        if (skipLf_ && p != end) {
            skipLf_ = false;
            if (*p == '\n') {
                ++p; // the LF of a CR LF cut between two pieces
                if (firstBreakOpen_) {
                    firstBreak_ = "\r\n";
                }
            }
        }
        firstBreakOpen_ = false;
        while (p != end) {
            const char* lineEnd = nextBreak(p, end);
            if (lineEnd == end) {
                if (carry_.empty()) {
                    carryStart_ = offsetOf(p);
                }
                carry_.append(p, end);
                break;
            }
            if (carry_.empty()) {
                reader_.line(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), offsetOf(p));
            } else {
                carry_.append(p, lineEnd);
                reader_.line(carry_, carryStart_);
                carry_.clear();
            }
            p = lineEnd + 1;
            const bool first = firstBreak_.empty();
            if (*lineEnd == '\r') {
                if (p == end) {
                    skipLf_ = true;
                    if (first) {
                        firstBreak_ = "\r";
                        firstBreakOpen_ = true;
                    }
                } else if (*p == '\n') {
                    ++p;
                    if (first) {
                        firstBreak_ = "\r\n";
                    }
                } else if (first) {
                    firstBreak_ = "\r";
                }
            } else if (first) {
                firstBreak_ = "\n";
            }
        }
        base_ += piece.size();
    }

    // The last line, when the bytes do not end with a line break. Returns the number of bytes read.
    std::uint64_t finish() {
        if (!carry_.empty()) {
            reader_.line(carry_, carryStart_);
            carry_.clear();
        }
        return base_;
    }

    // The break that ends the first line ("\r\n", "\n" or "\r"), or empty when there is none.
    const std::string& firstBreak() const { return firstBreak_; }

private:
    UnitReader& reader_;
    std::string carry_;
    std::uint64_t base_ = 0;       // where the next piece starts in the file
    std::uint64_t carryStart_ = 0; // where the line in carry_ starts
    std::string firstBreak_;
    bool firstBreakOpen_ = false;
    bool skipLf_ = false;
};

// The size of the pieces a file is read in: small enough that the bytes of a piece are still in the
// processor's cache when the lines are cut from them.
constexpr std::size_t kFilePieceSize = 1 << 17;

} // namespace

ReadResult readUnitText(std::string_view text, UnitData& data) {
    data.lists.seedNone();
    UnitReader reader(data);
    LineSplitter lines(reader);
    lines.feed(text);
    ReadResult result = reader.finish(lines.finish());
    if (!lines.firstBreak().empty()) {
        data.source.lineBreak = lines.firstBreak();
    }
    data.source.text = std::string(text);
    return result;
}

ReadResult readUnitFile(const std::string& path, UnitData& data) {
    data.lists.seedNone();
    UnitReader reader(data);
    LineSplitter lines(reader);
    const std::optional<UnitSource::Identity> before = fileIdentity(path);
    // UTF-16 text (marked by its byte-order mark) and bytes with NUL in them are no 8-bit text: read as one,
    // they would give units made of garbage, so they are not read at all.
    ReadProblem refused = ReadProblem::None;
    bool first = true;
    kit::files::StreamResult file =
        kit::files::readFileInPieces(path, kFilePieceSize, [&](std::string_view piece) {
            if (first && piece.size() >= 2 &&
                ((piece[0] == '\xFF' && piece[1] == '\xFE') || (piece[0] == '\xFE' && piece[1] == '\xFF'))) {
                refused = ReadProblem::Utf16;
            }
            first = false;
            if (refused == ReadProblem::None && std::memchr(piece.data(), '\0', piece.size()) != nullptr) {
                refused = ReadProblem::Binary;
            }
            if (refused == ReadProblem::None) {
                lines.feed(piece);
            }
        });
    ReadResult result = reader.finish(lines.finish());
    if (!lines.firstBreak().empty()) {
        data.source.lineBreak = lines.firstBreak();
    }
    data.source.path = path;
    const std::optional<UnitSource::Identity> after = fileIdentity(path);
    ReadProblem problem = file.ok ? ReadProblem::None : ReadProblem::CannotRead;
    if (file.ok && refused != ReadProblem::None) {
        file.ok = false;
        problem = refused;
        file.error =
            refused == ReadProblem::Utf16
                ? "cannot read " + path + ": it is UTF-16 text; the game reads its unit file as 8-bit text"
                : "cannot read " + path + ": it holds NUL bytes, so it is no unit data file";
    } else if (file.ok && (!before || !after || *before != *after || after->size != data.source.size)) {
        file.ok = false;
        problem = ReadProblem::Changed;
        file.error = "cannot read " + path + ": the file changed while it was read";
    }
    if (file.ok) {
        data.source.identity = *after;
    }
    if (!file.ok) {
        // Nothing of a file that could not be read whole is taken.
        data = UnitData{};
        data.lists.seedNone();
        result = ReadResult{};
        result.error = file.error;
        result.problem = problem;
    }
    return result;
}

} // namespace ostrel
