/*
 * Gives a test its own temporary folder, fills it with files and scripts, and turns a folder into
 * a map that can be compared. A test builds paths with TempDir, writes through writeFile or
 * writeScript, and takes a snapshot before and after the work under test; equal maps mean equal
 * names and bytes. Permissions and times are not part of the map. The folder lives exactly as long
 * as its TempDir object.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lantrix::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lantrix-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string, and pattern holds the
    // real name only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders made read-only by a test must become writable again to be removed.
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which the loop condition tests: one entry whose mode cannot be
        // changed does not end the walk.
        std::error_code permEc;
        if (it->is_directory(permEc)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, permEc);
        }
    }
    // The walk visits only what lies below path_, so the top folder gets its permissions here.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string readFile(const fs::path& file) {
    // Opened at the end so that tellg gives the size. A file that cannot be opened reads as an
    // empty string, just like an empty file.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeScript(const fs::path& file, const std::string& body) {
    writeFile(file, "#!/bin/sh\n" + body + "\n");
    // Replaces the whole mode, giving 0750: without the execute bits the script could not be
    // started directly.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

Tree snapshot(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            tree[relative] = "<dir>";
        } else {
            tree[relative] = readFile(entry.path());
        }
    }
    return tree;
}

} // namespace lantrix::testing
