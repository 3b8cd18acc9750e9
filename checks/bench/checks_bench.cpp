// Time to check one edition of the game's data files (the folder given, or each edition of the corpus).
// Prints the figures; run it from a release build.
#include "kit/checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Repeats the whole check and prints the best and the mean time. The first run counts too, so
// reading files that are not yet cached can raise the mean while the best stays low.
void measure(const std::filesystem::path& folder) {
    constexpr int kRuns = 10;
    // Starts far above a real run time, so the first run replaces it.
    double best = 1e9;
    double total = 0;
    kit::checks::Report report;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        report = kit::checks::checkDataFolder(folder);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds);
        total += seconds;
    }
    // The report is that of the last run, since each run overwrites it. An unreadable folder
    // prints its reason and no figures.
    if (!report.folderReadable) {
        std::printf("%s: %s\n", folder.c_str(), report.error.c_str());
        return;
    }
    std::uintmax_t bytes = 0;
    for (const std::string& file : report.filesRead) {
        std::error_code ec;
        bytes += std::filesystem::file_size(file, ec);
    }
    int ran = 0;
    for (const kit::checks::CheckRun& run : report.checks)
        ran += run.ran ? 1 : 0;
    // A megabyte is 1,000,000 bytes here, so 2,500,000 bytes print as 2.50 MB.
    std::printf("%s: %zu files, %.2f MB, %d checks ran, %d errors, %d warnings: best %.4f s, mean %.4f s "
                "(target < 0.2 s)\n",
                folder.c_str(), report.filesRead.size(), static_cast<double>(bytes) / 1e6, ran,
                report.count(kit::checks::Severity::Error), report.count(kit::checks::Severity::Warning),
                best, total / kRuns);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i)
        folders.emplace_back(argv[i]);
    // Folders on the command line replace the corpus editions rather than add to them.
    if (folders.empty())
        for (const char* edition : {"rtw-classic", "rtw-bi"})
            folders.push_back(std::filesystem::path(KIT_CORPUS_DIR) / edition);
    for (const std::filesystem::path& folder : folders)
        measure(folder);
    // The target time is only printed: a slow run or an unreadable folder does not change the exit
    // status.
    return 0;
}
