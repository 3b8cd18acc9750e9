/*
 * Locates test data under a folder fixed at build time, reads whole files as bytes, and provides a
 * scratch folder tied to an object's lifetime.
 */
#pragma once

#include "brennor/descriptions_file.h"
#include "kit/files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace brennor::testing {

inline std::filesystem::path dataFile(const std::string& name) {
    return std::filesystem::path(KIT_TEST_DATA_DIR) / name;
}

inline std::string fileBytes(const std::filesystem::path& path) {
    kit::files::ReadResult read = kit::files::readWholeFile(path);
    // EXPECT, unlike ASSERT, works in a function that returns a value; the test fails but carries
    // on with whatever bytes came back.
    EXPECT_TRUE(read.ok) << read.error;
    return std::move(read.bytes);
}

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device seed;
        // An existing folder is no error to create_directories, so freshness rests on these two
        // random numbers.
        path_ = std::filesystem::temp_directory_path() /
                ("brennor-descr-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ec;
        // A folder left read-only could not be emptied; the error code keeps the destructor from
        // throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace brennor::testing
