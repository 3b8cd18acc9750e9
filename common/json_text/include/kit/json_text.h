#pragma once
// Game text is 8-bit: names, paths and lines of the game's data files are bytes in the game's code page, or
// UTF-8 when a tool wrote them so. JSON carries UTF-8 only, so every command-line tool of the kit puts such
// text into its JSON through this one rule:
// - bytes that are valid UTF-8 (shortest forms, no surrogates U+D800..U+DFFF, nothing past U+10FFFF) are
//   kept as they are;
// - any other bytes are read as Latin-1, each byte the character of its value, so every byte is carried and
//   a reader of the JSON can give it back (latin1FromUtf8 undoes it).
// The result is always text the JSON library accepts.

#include <string>
#include <string_view>

namespace kit {

// True when the bytes are well-formed UTF-8 as above.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text for JSON: unchanged when valid UTF-8, else each byte read as Latin-1.
std::string jsonText(std::string_view bytes);

// Undoes the Latin-1 reading: each character U+0000..U+00FF of valid UTF-8 text back to its byte. False
// (and out left partial) when the text holds a character past U+00FF or is not valid UTF-8.
bool latin1FromUtf8(std::string_view utf8, std::string& out);

} // namespace kit
