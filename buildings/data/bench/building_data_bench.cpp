// Read + write speed of the building data engine on the game's own file repeated many times.
// Prints the figures; run it from a release build.
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

// The largest resident size the process has had so far, in bytes.
double peakBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Timing {
    double read = 1e9;
    double write = 1e9;
    std::size_t outputBytes = 0;
};

// The best of a few runs, so a busy machine does not make the figure.
Timing measure(const std::string& text, int runs) {
    Timing best;
    for (int i = 0; i < runs; ++i) {
        brennor::BuildingModel model;
        const auto start = Clock::now();
        const brennor::ReadResult result = brennor::readBuildingData(text, model);
        const auto read = Clock::now();
        const std::string out = brennor::writeBuildingData(model);
        const auto written = Clock::now();
        if (!result.complete())
            std::fprintf(stderr, "reading stopped at line %d\n", result.stopLineNumber);
        best.read = std::min(best.read, seconds(read - start));
        best.write = std::min(best.write, seconds(written - read));
        best.outputBytes = out.size();
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path path =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::path(KIT_CORPUS_DIR) / "mod-ivory-fever" / "export_descr_buildings.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "building_data_bench: cannot read %s (pass a building data file)\n",
                     path.c_str());
        return 1;
    }
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("building data file: %s, %zu bytes\n", path.c_str(), one.size());

    // Open and Save of the file repeated 50 times, as the editor does them: the file read whole, the model
    // filled, the text streamed to a new file. Measured first, while the process's peak is still its own.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::filesystem::path big = folder / "brennor_bench_in.txt";
    const std::filesystem::path saved = folder / "brennor_bench_out.txt";
    {
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 50; ++i)
            out << one;
    }
    const double bigBytes = static_cast<double>(std::filesystem::file_size(big));
    const double base = peakBytes();
    double openSave = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        brennor::BuildingModel model;
        const brennor::ReadResult read = brennor::readBuildingDataFile(big, model);
        const brennor::WriteResult written = brennor::writeBuildingDataFile(saved, model);
        openSave = std::min(openSave, seconds(Clock::now() - start));
        if (!read.complete() || !written) {
            std::fprintf(stderr, "building_data_bench: the open and save of %s failed\n", big.c_str());
            return 1;
        }
    }
    const double peak = peakBytes() - base;
    std::printf("open + save, 50 copies (%.1f MB): %.1f MB/s; peak memory %.2fx the input (target 1.5x)\n",
                bigBytes / 1e6, bigBytes / 1e6 / openSave, peak / bigBytes);
    std::filesystem::remove(big);
    std::filesystem::remove(saved);

    std::printf("%8s %12s %10s %10s %12s %12s\n", "copies", "bytes", "read s", "write s", "read MB/s",
                "read+write MB/s");
    for (int copies : {10, 25, 50}) {
        std::string text;
        text.reserve(one.size() * static_cast<std::size_t>(copies));
        for (int i = 0; i < copies; ++i)
            text += one;
        const Timing t = measure(text, 15);
        const double mb = static_cast<double>(text.size()) / 1e6;
        std::printf("%8d %12zu %10.4f %10.4f %12.1f %12.1f\n", copies, text.size(), t.read, t.write,
                    mb / t.read, mb / (t.read + t.write));
    }
    std::printf("(read + write in memory, one core; target for 50 copies: 300 MB/s)\n");
    return 0;
}
