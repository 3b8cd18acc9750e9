// Read + write throughput and peak memory of the building data engine on the game's largest building file
// (or the file named on the command line) repeated 10, 25 and 50 times. It prints, on one core:
// - open + save of the 50 copies as the editor does them (readBuildingDataFile, then
//   writeBuildingDataFile) on a file in a memory-backed folder (/dev/shm when there is one), MB/s of input,
//   and the peak memory of that run against the input's size;
// - in memory, for each size: the bytes handed to the reader, the model written to text, MB/s of input;
// - the save without an edit (the file as read, byte for byte) of the 50 copies against the processor time
//   of awk '{n+=NF}' over the same file, which reads every line and splits it into words: the target is a
//   save within that time, and an open + save within about as much.
// Times are processor time of the one thread (system time included), the median and the best of several
// runs, so that other programs on the machine do not make the figure.
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The largest resident size the process has had so far, in bytes.
double peakBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// The processor time this thread has taken, in seconds.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double best = 0;   // seconds
    double median = 0; // seconds
};

Timing summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return Timing{times.front(), times[times.size() / 2]};
}

fs::path scratchFolder() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    const fs::path folder = base / ("brennor-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

fs::path largestBuildingFile() {
    fs::path largest;
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(KIT_CORPUS_DIR, ec)) {
        const fs::path candidate = entry.path() / "export_descr_buildings.txt";
        const std::uintmax_t candidateSize = fs::file_size(candidate, ec);
        if (!ec && candidateSize > size) {
            size = candidateSize;
            largest = candidate;
        }
    }
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path path = argc > 1 ? fs::path(argv[1]) : largestBuildingFile();
    std::ifstream in(path, std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (one.empty()) {
        std::fprintf(stderr, "building_data_bench: no building data file to read (%s)\n", path.c_str());
        return 1;
    }
    std::printf("building data file: %s, %zu bytes\n", path.c_str(), one.size());

    const fs::path folder = scratchFolder();
    const fs::path big = folder / "export_descr_buildings.txt";
    const fs::path saved = folder / "saved.txt";
    {
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 50; ++i)
            out << one;
    }
    const double bigBytes = static_cast<double>(fs::file_size(big));

    // Open and Save of the 50 copies, measured first, while the process's peak is still theirs: the model,
    // the file's bytes it keeps, and the writing.
    const double base = peakBytes();
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        // The model is released after the time is taken, as the editor keeps it until it opens another file.
        brennor::BuildingModel model;
        const double start = threadSeconds();
        const brennor::ReadResult read = brennor::readBuildingDataFile(big, model);
        const brennor::WriteResult written = brennor::writeBuildingDataFile(saved, model);
        times.push_back(threadSeconds() - start);
        if (!read.complete() || !written) {
            std::fprintf(stderr, "building_data_bench: the open and save of %s failed\n", big.c_str());
            return 1;
        }
    }
    const double peak = peakBytes() - base;
    const Timing openSave = summary(times);

    // The save alone, and awk over the same file (its processor time, as a child process).
    std::vector<double> saves;
    {
        brennor::BuildingModel model;
        brennor::readBuildingDataFile(big, model);
        for (int run = 0; run < 7; ++run) {
            const double start = threadSeconds();
            const brennor::WriteResult written = brennor::writeBuildingDataFile(saved, model);
            saves.push_back(threadSeconds() - start);
            if (!written)
                return 1;
        }
    }
    std::vector<double> awks;
    const std::string awk = "awk '{n+=NF} END {print n}' '" + big.string() + "' >/dev/null";
    for (int run = 0; run < 3; ++run) {
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        if (std::system(awk.c_str()) != 0)
            break;
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
        };
        awks.push_back(seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                       seconds(before.ru_stime));
    }
    std::printf("open + save, 50 copies (%.1f MB): %.1f MB/s (best %.1f); peak memory %.2fx the input "
                "(targets 300 MB/s, 1.3x)\n",
                bigBytes / 1e6, bigBytes / 1e6 / openSave.median, bigBytes / 1e6 / openSave.best,
                peak / bigBytes);
    const Timing save = summary(saves);
    if (!awks.empty()) {
        const Timing awkTime = summary(awks);
        std::printf(
            "save without an edit, 50 copies: %.4f s; open + save %.4f s; awk '{n+=NF}' %.4f s: the save "
            "takes %.2fx, open + save %.2fx the time of awk (target: at most 1x)\n",
            save.median, openSave.median, awkTime.median, save.median / awkTime.median,
            openSave.median / awkTime.median);
    } else {
        std::printf("save without an edit, 50 copies: %.4f s (no awk to compare with)\n", save.median);
    }
    fs::remove_all(folder);

    std::printf("in memory: %8s %12s %10s %10s %16s %16s\n", "copies", "bytes", "read s", "write s",
                "read+write MB/s", "(best)");
    for (int copies : {10, 25, 50}) {
        std::string text;
        text.reserve(one.size() * static_cast<std::size_t>(copies));
        for (int i = 0; i < copies; ++i)
            text += one;
        std::vector<double> reads;
        std::vector<double> writes;
        std::vector<double> totals;
        for (int run = 0; run < 9; ++run) {
            std::string bytes = text; // the bytes as a file read gives them, handed to the reader
            brennor::BuildingModel model;
            const double start = threadSeconds();
            const brennor::ReadResult result = brennor::readBuildingData(std::move(bytes), model);
            const double read = threadSeconds();
            const std::string out = brennor::writeBuildingData(model);
            const double written = threadSeconds();
            if (!result.complete() || out.empty()) {
                std::fprintf(stderr, "building_data_bench: reading stopped at line %d\n",
                             result.stopLineNumber);
                return 1;
            }
            reads.push_back(read - start);
            writes.push_back(written - read);
            totals.push_back(written - start);
        }
        const double mb = static_cast<double>(text.size()) / 1e6;
        const Timing total = summary(totals);
        std::printf("           %8d %12zu %10.4f %10.4f %16.1f %16.1f\n", copies, text.size(),
                    summary(reads).median, summary(writes).median, mb / total.median, mb / total.best);
    }
    std::printf("(processor time of one thread, median of the runs; target for 50 copies: 300 MB/s)\n");
    return 0;
}
