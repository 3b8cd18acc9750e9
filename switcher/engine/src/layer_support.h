#pragma once
// What the layered changes and the profiles share inside the engine.

#include <filesystem>
#include <string>

namespace lantrix::layer_support {

// The text stored for a package: game folder + name for a package of the game folder, else its full path.
std::string storedPackagePath(const std::filesystem::path& gameFolder,
                              const std::filesystem::path& packagePath);
// Two package paths (as switcher.ini holds them, or as given) name one package file.
bool samePackageFile(const std::filesystem::path& gameFolder, const std::string& a, const std::string& b);

} // namespace lantrix::layer_support
