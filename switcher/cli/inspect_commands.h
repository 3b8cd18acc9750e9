#pragma once
// lantrix-cli's commands that look at a game folder without changing it: plan (what installing a package
// would do), and the JSON forms of what the other commands print. Every JSON text is UTF-8: bytes of a
// package or a path that are not valid UTF-8 are read as Latin-1, as the window shows them.

#include <string>
#include <string_view>

namespace lantrix::cli {

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else each byte read as Latin-1.
std::string utf8Text(std::string_view bytes);

} // namespace lantrix::cli
