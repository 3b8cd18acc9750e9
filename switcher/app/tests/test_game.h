#pragma once
// A real game folder in a temporary directory for the window tests, with helpers to lay out game files and
// mod packages in it.

#include "lantrix/error_log.h"
#include "lantrix/package.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace lantrix::testing {

// A stored path and the content the package carries for it.
using PackageFile = std::pair<std::string, std::string>;

class TestGame {
public:
    TestGame() : root_(std::filesystem::path(dir_.path().toStdString())) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path at(const std::string& relative) const { return root_ / relative; }

    void write(const std::string& relative, const std::string& bytes) const {
        writeFile(at(relative), bytes);
    }
    std::string read(const std::string& relative) const { return readFile(at(relative)); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(at(relative)); }

    // A package of file records (stored paths with '\'), written into the game folder.
    void writePackage(const std::string& fileName, const std::string& modName, float version,
                      const std::vector<PackageFile>& files) const {
        writeFile(at(fileName), packageOf(modName, version, files));
    }

    static std::string packageOf(const std::string& modName, float version,
                                 const std::vector<PackageFile>& files) {
        std::vector<Record> records;
        std::vector<std::string> contents;
        for (const auto& [stored, content] : files) {
            Record record;
            record.type = kFileRecord;
            record.path = stored;
            record.size = static_cast<std::uint32_t>(content.size());
            records.push_back(record);
            contents.push_back(content);
        }
        return packageBytes(modName, version, records, contents);
    }

    static void writeFile(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The game folder as the switcher writes it in front of every package path.
    std::string prefix() const { return root_.string() + "/"; }

private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
};

} // namespace lantrix::testing
