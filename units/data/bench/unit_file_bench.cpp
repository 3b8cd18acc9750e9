// Read + write throughput of the unit data engine on a large file: the game's own unit file repeated 50
// times (or the file named on the command line). Prints MB/s of input on one core, and the time for
// 10, 25 and 50 repetitions to show that the work grows linearly with the size.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Best of several runs of read + write, in seconds.
double read_and_write(const std::string& text, std::size_t* written_size, int* units) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ostrel::UnitData data;
        ostrel::read_unit_text(text, data);
        const std::string out = ostrel::unit_file_text(data);
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
        *written_size = out.size();
        *units = data.units.size();
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path source =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::path(KIT_CORPUS_DIR) / "rtw-classic" / "export_descr_unit.txt";
    const std::string one = slurp(source);
    if (one.empty()) {
        std::fprintf(stderr, "ostrel_data_bench: cannot read %s\n", source.string().c_str());
        return 1;
    }
    std::printf("unit data file: %s (%zu bytes)\n", source.string().c_str(), one.size());
    for (int repeat : {10, 25, 50}) {
        std::string text;
        text.reserve(one.size() * static_cast<std::size_t>(repeat));
        for (int i = 0; i < repeat; ++i) {
            text += one;
        }
        std::size_t written = 0;
        int units = 0;
        const double seconds = read_and_write(text, &written, &units);
        std::printf("x%-3d %8.2f MB in, %8.2f MB out, %6d units: %8.2f ms read+write, %7.1f MB/s\n", repeat,
                    text.size() / 1e6, written / 1e6, units, seconds * 1e3, text.size() / 1e6 / seconds);
    }
    return 0;
}
