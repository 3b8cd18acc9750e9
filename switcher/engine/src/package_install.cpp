#include "lantrix/package_install.h"

#include "lantrix/inspection.h"

#include <vector>

namespace lantrix {

namespace fs = std::filesystem;

bool tablesConflict(const std::vector<Record>& a, const std::vector<Record>& b, std::string* sharedPath) {
    // The one rule of what two packages share lives with the plan, which lists every shared path.
    const std::vector<std::string> shared = sharedStoredPaths(a, b);
    if (shared.empty()) {
        return false;
    }
    if (sharedPath != nullptr) {
        *sharedPath = shared.front();
    }
    return true;
}

bool packagesConflict(const fs::path& packageA, const fs::path& packageB, ErrorLog& log,
                      std::string* sharedPath) {
    std::optional<Package> packages[2];
    const fs::path* paths[2] = {&packageA, &packageB};
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(*paths[i], ec) || fs::file_size(*paths[i], ec) == 0 || ec) {
            log.error(kBadHeaderFp);
            return true;
        }
    }
    for (int i = 0; i < 2; ++i) {
        PackageRead read = readPackageFile(*paths[i], ReadChecks::TableOnly);
        if (!read) {
            // An unreadable table answers conflict; a refused path is worth its own line.
            if (read.error.rfind(kUnsafePath, 0) == 0 || read.error.rfind(kDuplicatePath, 0) == 0 ||
                read.error == kBadHeaderFp) {
                log.error(read.error);
            }
            return true;
        }
        packages[i] = std::move(read.package);
    }
    return tablesConflict(packages[0]->records, packages[1]->records, sharedPath);
}

} // namespace lantrix
