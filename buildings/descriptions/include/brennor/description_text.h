#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text conversions of the descriptions file and the enum list. The description list holds UTF-8; the file is
// UTF-16LE on disk (or UTF-8, or 8-bit text in the Windows-1252 code page when it comes from elsewhere) and
// the enum list is 8-bit text in Windows-1252, the game's code page.
namespace brennor {

enum class DescriptionsEncoding {
    Utf16Le,         // byte-order mark FF FE: the game's own files and everything Brennor writes
    Utf16LeUnmarked, // no mark, and the bytes are UTF-16LE (ASCII text gives a 0 byte after each character)
    Utf16Be,         // byte-order mark FE FF
    Utf16BeUnmarked, // no mark, and the bytes are UTF-16BE (a 0 byte before each ASCII character)
    Utf8Bom,         // byte-order mark EF BB BF
    Utf8,            // no mark, and the bytes are valid UTF-8
    Windows1252,     // no mark, and the bytes are not valid UTF-8
};

const char* encodingName(DescriptionsEncoding encoding);

// The encoding the file's bytes are in, by its byte-order mark or, without one, by its bytes: UTF-16 when
// the file holds 0 bytes and nearly all of them stand at odd places (little end first) or at even places
// (big end first); else UTF-8 when the bytes are valid UTF-8; else Windows-1252.
DescriptionsEncoding detectDescriptionsEncoding(std::string_view fileBytes);
bool isUtf16(DescriptionsEncoding encoding);

// Decodes a whole file to UTF-8, dropping its byte-order mark. Never fails: malformed UTF-16 (a lone
// surrogate, an odd last byte) decodes to U+FFFD.
std::string decodeDescriptionsText(std::string_view fileBytes, DescriptionsEncoding* encoding = nullptr);

namespace descriptions_text {

bool isValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16LE code units, appended to out (no byte-order mark). Malformed UTF-8 becomes U+FFFD.
void appendUtf16Le(std::string& out, std::string_view utf8);
// The same into d, which has room for 2 * utf8.size() bytes; gives the end of what was written.
char* encodeUtf16Le(std::string_view utf8, char* d);

// UTF-16LE code units to UTF-8 into d, which has room for 3 * units bytes; gives the end of what was written.
// A lone surrogate becomes U+FFFD.
char* decodeUtf16LeUnits(const char* bytes, std::size_t units, char* d);
// U+FFFD into d (three bytes).
char* appendReplacement(char* d);

std::string windows1252ToUtf8(std::string_view bytes);

// UTF-16 code units with their two bytes swapped (big end first to little end first and back).
std::string swappedUnits(std::string_view bytes);

// Characters that Windows-1252 cannot hold become '?'; replaced counts them when given.
std::string utf8ToWindows1252(std::string_view utf8, std::size_t* replaced = nullptr);

} // namespace descriptions_text
} // namespace brennor
