#pragma once
// lantrix-cli's commands that look at a game folder without changing it: plan (what installing a package
// would do), verify (whether installed files are as installed), owner (which package put a file there), and
// the JSON forms of what list and info print. Every JSON text is UTF-8: bytes of a
// package or a path that are not valid UTF-8 are read as Latin-1, as the window shows them (kit::jsonText).

#include "lantrix/game_operations.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace lantrix::cli {

// The bytes as UTF-8 text for JSON, by the kit's one rule for 8-bit text (kit::jsonText): unchanged when
// they are valid UTF-8, else each byte read as Latin-1.
std::string utf8Text(std::string_view bytes);

// `lantrix-cli list --json`: prints the listing as one JSON object; returns the exit status.
int printListJson(const GameListing& listing, const std::filesystem::path& gameFolder);
// `lantrix-cli info PKG --json`: prints the package's header and table as one JSON object; returns the exit
// status (1 when the package cannot be read or fails the data-length check).
int printInfoJson(const std::filesystem::path& file);

} // namespace lantrix::cli
