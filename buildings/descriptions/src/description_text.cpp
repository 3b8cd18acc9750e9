/*
 * Finds out which encoding a file's bytes are in and converts between that encoding and the UTF-8
 * used in memory. Detection looks at byte-order marks first, then at where 0 bytes fall, then at
 * whether the bytes are valid UTF-8, with Windows-1252 as the last resort. Big-endian text is
 * byte-swapped and takes the little-endian path. Malformed input does not stop a conversion: it
 * becomes U+FFFD, or a question mark in Windows-1252. The functions that write through a char
 * pointer check no bounds, so their callers must provide the room.
 */
#include "brennor/description_text.h"

#include <array>
#include <cstdint>

namespace brennor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves undefined map to the C1 control of the
// same number, as Windows itself converts them, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at pos, advancing pos. A malformed sequence (overlong, surrogate, beyond
// U+10FFFF, cut short) yields U+FFFD and advances by one byte; ok tells which happened.
char32_t nextUtf8(std::string_view s, std::size_t& pos, bool& ok) {
    // The caller must make sure that pos is inside s. For example, E2 82 AC gives 0x2, then 0x82,
    // then 0x20AC as each following byte adds six bits.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    ok = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only values beyond U+10FFFF,
    // so neither is accepted as a lead byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ok = false;
        ++pos;
        return kReplacement;
    }
    if (pos + length > s.size()) {
        ok = false;
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        // Advancing by one byte lets decoding resume inside the broken sequence: E2 82 41 gives
        // U+FFFD twice and then "A", so the letter is not swallowed.
        if ((b & 0xC0) != 0x80) {
            ok = false;
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out everything: E0 80 80 decodes to 0, below the minimum
    // of 0x800, and ED A0 80 to the surrogate U+D800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ok = false;
        ++pos;
        return kReplacement;
    }
    pos += length;
    return c;
}

// Writes c as UTF-8 at d and returns the position after it.
char* putUtf8(char* d, char32_t c) {
    // Unlike appendUtf8 this grows nothing: up to four bytes must be free at d.
    if (c < 0x80) {
        *d++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *d++ = static_cast<char>(0xC0 | (c >> 6));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *d++ = static_cast<char>(0xE0 | (c >> 12));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *d++ = static_cast<char>(0xF0 | (c >> 18));
        *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return d;
}

std::string decodeUtf16Le(std::string_view bytes) {
    // An odd last byte is no unit; it becomes one U+FFFD at the end, for which the three extra
    // bytes are reserved.
    const std::size_t units = bytes.size() / 2;
    // A code unit gives at most three UTF-8 bytes (a surrogate pair, two units, gives four).
    std::string out(units * 3 + 3, '\0');
    char* d = descriptions_text::decodeUtf16LeUnits(bytes.data(), units, out.data());
    if (bytes.size() % 2 != 0)
        d = putUtf8(d, kReplacement);
    out.resize(static_cast<std::size_t>(d - out.data()));
    return out;
}

} // namespace

using descriptions_text::isValidUtf8;
using descriptions_text::windows1252ToUtf8;

const char* encodingName(DescriptionsEncoding encoding) {
    switch (encoding) {
    case DescriptionsEncoding::Utf16Le:
        return "UTF-16LE";
    case DescriptionsEncoding::Utf16LeUnmarked:
        return "UTF-16LE without byte-order mark";
    case DescriptionsEncoding::Utf16Be:
        return "UTF-16BE";
    case DescriptionsEncoding::Utf16BeUnmarked:
        return "UTF-16BE without byte-order mark";
    case DescriptionsEncoding::Utf8Bom:
        return "UTF-8 with byte-order mark";
    case DescriptionsEncoding::Utf8:
        return "UTF-8";
    case DescriptionsEncoding::Windows1252:
        return "Windows-1252";
    }
    // Reached by a value that none of the cases names.
    return "";
}

namespace descriptions_text {

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII are the common case; skip them eight bytes at a time.
        while (pos + 8 <= bytes.size()) {
            // Built by shifts, the word needs no aligned read. One byte of 0x80 or more sets a bit
            // of the mask, and the sequence at pos is then decoded singly before the eight-byte
            // steps are tried again.
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i)
                word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            pos += 8;
        }
        // The eight-byte steps can end exactly at the end of the bytes, where nextUtf8 would read
        // past them.
        if (pos >= bytes.size())
            break;
        bool ok = true;
        nextUtf8(bytes, pos, ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace descriptions_text

bool isUtf16(DescriptionsEncoding encoding) {
    return encoding == DescriptionsEncoding::Utf16Le || encoding == DescriptionsEncoding::Utf16LeUnmarked ||
           encoding == DescriptionsEncoding::Utf16Be || encoding == DescriptionsEncoding::Utf16BeUnmarked;
}

// The marks are tested before the 0 bytes are counted, so a marked file is never judged by its
// content. Empty input has neither and is reported as UTF-8.
DescriptionsEncoding detectDescriptionsEncoding(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return DescriptionsEncoding::Utf16Le;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return DescriptionsEncoding::Utf16Be;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return DescriptionsEncoding::Utf8Bom;
    // An ASCII character in UTF-16 has its 0 byte second when the low byte comes first, at an odd
    // offset, and at an even offset in big-endian text.
    std::size_t oddZeros = 0;
    std::size_t evenZeros = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? oddZeros : evenZeros);
    // ASCII text in UTF-16 is half 0 bytes; a stray 0 byte in 8-bit text is no UTF-16.
    if (4 * oddZeros >= bytes.size() && oddZeros > 0 && oddZeros >= 8 * evenZeros)
        return DescriptionsEncoding::Utf16LeUnmarked;
    // Of 100 bytes, 30 even zeros and 3 odd ones pass, as 120 >= 100 and 30 >= 24; with 4 odd ones
    // 30 < 32 fails. The test for more than none keeps empty input out.
    if (4 * evenZeros >= bytes.size() && evenZeros > 0 && evenZeros >= 8 * oddZeros)
        return DescriptionsEncoding::Utf16BeUnmarked;
    return isValidUtf8(bytes) ? DescriptionsEncoding::Utf8 : DescriptionsEncoding::Windows1252;
}

namespace descriptions_text {
// Swapping twice restores the input, so this serves for reading and for writing. An odd last byte
// stays in place, where decodeUtf16Le still finds it.
std::string swappedUnits(std::string_view bytes) {
    std::string swapped(bytes);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}
} // namespace descriptions_text

std::string decodeDescriptionsText(std::string_view fileBytes, DescriptionsEncoding* encoding) {
    DescriptionsEncoding found = detectDescriptionsEncoding(fileBytes);
    std::string text;
    if (found == DescriptionsEncoding::Utf16Le) {
        text = decodeUtf16Le(fileBytes.substr(2));
    } else if (found == DescriptionsEncoding::Utf16LeUnmarked) {
        text = decodeUtf16Le(fileBytes);
    } else if (found == DescriptionsEncoding::Utf16Be || found == DescriptionsEncoding::Utf16BeUnmarked) {
        // Only a marked file has two bytes to skip. The mark is cut off before the swap, so it
        // does not turn up in the text as U+FEFF.
        text = decodeUtf16Le(descriptions_text::swappedUnits(
            fileBytes.substr(found == DescriptionsEncoding::Utf16Be ? 2 : 0)));
    } else if (fileBytes.size() >= 3 && fileBytes.substr(0, 3) == "\xEF\xBB\xBF") {
        found = DescriptionsEncoding::Utf8Bom;
        const std::string_view rest = fileBytes.substr(3);
        // A marked file with broken sequences is still UTF-8: the broken bytes become U+FFFD.
        if (isValidUtf8(rest)) {
            text.assign(rest);
        } else {
            // ok is not looked at here, since nextUtf8 already returns the replacement. The
            // reserve is only a first guess: one broken byte grows to three.
            text.reserve(rest.size());
            std::size_t pos = 0;
            bool ok = true;
            while (pos < rest.size())
                appendUtf8(text, nextUtf8(rest, pos, ok));
        }
    } else if (isValidUtf8(fileBytes)) {
        found = DescriptionsEncoding::Utf8;
        text.assign(fileBytes);
    } else {
        // Without a mark, a single malformed sequence makes the whole file Windows-1252, a
        // conversion in which each byte has a character.
        found = DescriptionsEncoding::Windows1252;
        text = windows1252ToUtf8(fileBytes);
    }
    // A caller that does not need the encoding may pass null.
    if (encoding)
        *encoding = found;
    return text;
}

namespace descriptions_text {

// Reads 2 * units bytes and needs room for three bytes per unit at d. Returns the position after
// the last byte written and adds no terminator.
char* decodeUtf16LeUnits(const char* bytes, std::size_t units, char* d) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < units) {
        const char32_t u = static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
        ++i;
        if (u < 0x80) {
            *d++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<char>(0xC0 | (u >> 6));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = U+1F600. If another unit follows, it is not consumed, so only the lone surrogate
            // becomes U+FFFD and that unit is decoded in its own right.
            if (i < units) {
                const char32_t v = static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    d = putUtf8(d, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    ++i;
                    continue;
                }
            }
            d = putUtf8(d, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            d = putUtf8(d, kReplacement);
        } else {
            d = putUtf8(d, u);
        }
    }
    return d;
}

char* appendReplacement(char* d) {
    return putUtf8(d, kReplacement);
}

// Needs room for twice the bytes of utf8 at d. Malformed bytes are written as U+FFFD, and the
// caller is not told.
char* encodeUtf16Le(std::string_view utf8, char* d) {
    auto put = [&d](char32_t unit) {
        *d++ = static_cast<char>(unit & 0xFF);
        *d++ = static_cast<char>(unit >> 8);
    };
    std::size_t pos = 0;
    bool ok = true;
    while (pos < utf8.size()) {
        const char ch = utf8[pos];
        if (static_cast<unsigned char>(ch) < 0x80) {
            *d++ = ch;
            *d++ = '\0';
            ++pos;
            continue;
        }
        // Two-byte sequences (Latin, Greek, Cyrillic letters) are most of the non-ASCII text of the game.
        const auto lead = static_cast<unsigned char>(ch);
        // The same lead range as in nextUtf8 keeps overlong forms out; a sequence that fails this
        // test goes on to nextUtf8, which replaces it.
        if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[pos + 1]) & 0xC0) == 0x80) {
            put(static_cast<char32_t>(((lead & 0x1F) << 6) |
                                      (static_cast<unsigned char>(utf8[pos + 1]) & 0x3F)));
            pos += 2;
            continue;
        }
        const char32_t c = nextUtf8(utf8, pos, ok);
        if (c >= 0x10000) {
            // The reverse of the pairing in decodeUtf16LeUnits: U+1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return d;
}

void appendUtf16Le(std::string& out, std::string_view utf8) {
    // Every UTF-8 byte gives at most two bytes of UTF-16.
    const std::size_t start = out.size();
    // Resized to the upper bound, then cut to what was written. utf8 must not point into out, as
    // the resize can move its storage.
    out.resize(start + 2 * utf8.size());
    char* d = encodeUtf16Le(utf8, out.data() + start);
    out.resize(static_cast<std::size_t>(d - out.data()));
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // From 0xA0 on, the code page agrees with Unicode, so only the 32 bytes from 0x80 need the
        // table: 0x80 becomes U+20AC, three bytes in UTF-8.
        if (b < 0x80)
            out.push_back(ch);
        else if (b < 0xA0)
            appendUtf8(out, kHigh1252[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string utf8ToWindows1252(std::string_view utf8, std::size_t* replaced) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t count = 0;
    std::size_t pos = 0;
    bool ok = true;
    while (pos < utf8.size()) {
        const char32_t c = nextUtf8(utf8, pos, ok);
        char byte = '?';
        bool found = false;
        // U+0080 to U+009F are left to the table, which holds just the five controls that the code
        // page has no character for. U+0081 therefore goes back to byte 0x81, while U+0080 becomes
        // a question mark.
        if (ok && (c < 0x80 || (c >= 0xA0 && c <= 0xFF))) {
            byte = static_cast<char>(c);
            found = true;
        } else if (ok) {
            for (std::size_t i = 0; i < kHigh1252.size(); ++i) {
                if (kHigh1252[i] == c) {
                    byte = static_cast<char>(0x80 + i);
                    found = true;
                    break;
                }
            }
        }
        // Counts each character without a byte and each malformed byte. A genuine question mark is
        // found and not counted, so the count, not the output, tells whether text was lost.
        if (!found)
            ++count;
        out.push_back(byte);
    }
    // The count replaces the caller's value and is not added to it; null is accepted.
    if (replaced)
        *replaced = count;
    return out;
}

} // namespace descriptions_text
} // namespace brennor
