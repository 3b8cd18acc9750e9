// Installs arbitrary bytes as a package into a small game folder on disk, through the operations the window
// and lantrix-cli use (install record, journal, switcher.ini). Whatever the bytes, an install that fails must
// leave the game folder exactly as it was, an install that succeeds must be undone by the uninstall (every
// game file back, byte for byte), recovery must then find nothing to do, and nothing may appear outside the
// game folder.
#include "lantrix/error_log.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

Tree snapshot(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // Lantrix's own folder holds the lock file and, while a package is installed, its record.
        if (relative == "lantrix" || relative.rfind("lantrix/", 0) == 0) {
            continue;
        }
        if (entry.is_directory()) {
            tree[relative] = "<dir>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[relative] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return tree;
}

void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One folder for the whole run, removed when the run ends. The path is never destroyed, so the exit handler
// (which runs after the destructors of statics made before it was registered) still has it.
const fs::path& fuzzRoot() {
    static const fs::path* const root = [] {
        std::string pattern = (fs::temp_directory_path() / "lantrix-install-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return new fs::path(pattern);
    }();
    static const bool cleanup = std::atexit([] {
                                    std::error_code ec;
                                    fs::remove_all(*root, ec);
                                }) == 0;
    (void)cleanup;
    return *root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = fuzzRoot();
    fs::remove_all(root);
    const fs::path game = root / "game";
    const unsigned variant = static_cast<unsigned>(size % 4);
    write(game / "data" / "a.txt", "game a");
    if ((variant & 1) != 0) {
        write(game / "data" / "a.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "older a");
    }
    if ((variant & 2) != 0) {
        write(root / "elsewhere" / "b.txt", "outside b");
        fs::create_symlink(root / "elsewhere", game / "data" / "sub");
    } else {
        write(game / "data" / "sub" / "b.txt", "game b");
    }
    write(root / "p.rmd", std::string_view(reinterpret_cast<const char*>(data), size));
    const Tree before = snapshot(game);
    {
        lantrix::ErrorLog log;
        const bool installable = lantrix::planInstall(game, root / "p.rmd").installable();
        const bool installed = lantrix::installIntoGame(game, root / "p.rmd", log).ok;
        if (installed != installable) {
            std::abort(); // the plan did not say what the install did
        }
        if (!installed) {
            if (snapshot(game) != before) {
                std::abort(); // a failed install left something behind
            }
        } else if (!lantrix::verifyInstalled(game).asInstalled()) {
            std::abort(); // verify does not find the install as it was made
        } else if (const Tree installedTree = snapshot(game);
                   lantrix::installIntoGame(game, root / "p.rmd", log).ok ||
                   snapshot(game) != installedTree) {
            std::abort(); // a second install of it went ahead or changed something
        } else if (lantrix::uninstallFromGame(game, root / "p.rmd", log).ok) {
            for (const auto& entry : fs::recursive_directory_iterator(game / "lantrix")) {
                if (entry.path().filename() != "lock") {
                    std::abort(); // something of Lantrix's stayed after the uninstall
                }
            }
            if (lantrix::recoverGameFolder(game, log).recovered) {
                std::abort(); // an operation that ended left work for recovery
            }
            Tree after = snapshot(game);
            after.erase("switcher.ini"); // written by the install, listing nothing after the uninstall
            for (const auto& [path, bytes] : before) {
                auto it = after.find(path);
                if (it == after.end() || it->second != bytes) {
                    std::abort(); // a game file did not come back
                }
            }
            for (const auto& [path, bytes] : after) {
                if (bytes != "<dir>" && before.count(path) == 0) {
                    std::abort(); // a file of the package stayed
                }
            }
        }
    }
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name != "game" && name != "p.rmd" && name != "elsewhere") {
            std::abort(); // something was written outside the game folder
        }
    }
    if ((variant & 2) != 0 && snapshot(root / "elsewhere") != Tree{{"b.txt", "outside b"}}) {
        std::abort(); // something was written through the symbolic link
    }
    return 0;
}
