#pragma once
// lantrix-cli's part of stacked installs that other commands call: what `plan PKG --on-top` prints.

#include <filesystem>

namespace lantrix::cli {

// Prints, for each path the package shares with an installed one, which package's file it replaces (or
// where it puts back a file another removed); as one JSON object with `asJson`. Returns the exit status: 0
// when it could go on top, 1 when it would be refused.
int printLayerPlan(const std::filesystem::path& gameFolder, const std::filesystem::path& package,
                   bool asJson);

} // namespace lantrix::cli
