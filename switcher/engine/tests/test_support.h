#pragma once
// Helpers for tests that work on real temporary folders.

#include <filesystem>
#include <map>
#include <string>

namespace lantrix::testing {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
// Writes the bytes, creating missing folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// A shell script that the installer can start directly.
void writeScript(const std::filesystem::path& file, const std::string& body);

// Every entry below a folder: relative path -> file bytes, or "<dir>" for folders.
using Tree = std::map<std::string, std::string>;
Tree snapshot(const std::filesystem::path& folder);

} // namespace lantrix::testing
