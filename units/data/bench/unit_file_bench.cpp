// Read + write throughput of the unit data engine on a large file: the game's own unit file repeated 50
// times (or the file named on the command line). Prints MB/s of input on one core (best and median of nine
// runs), for 10, 25 and 50 repetitions to show that the work grows linearly with the size.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Timing {
    double best = 0;   // seconds
    double median = 0; // seconds
};

// Several runs of read + write: the best and the median time.
Timing read_and_write(const std::string& text, std::size_t* written_size, int* units) {
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ostrel::UnitData data;
        ostrel::read_unit_text(text, data);
        const std::string out = ostrel::unit_file_text(data);
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(stop - start).count());
        *written_size = out.size();
        *units = data.units.size();
    }
    std::sort(times.begin(), times.end());
    return Timing{times.front(), times[times.size() / 2]};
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
        const Timing time = read_and_write(text, &written, &units);
        std::printf("x%-3d %6.2f MB in, %6.2f MB out, %6d units: read+write best %7.2f ms = %6.1f MB/s, "
                    "median %7.2f ms = %6.1f MB/s\n",
                    repeat, text.size() / 1e6, written / 1e6, units, time.best * 1e3,
                    text.size() / 1e6 / time.best, time.median * 1e3, text.size() / 1e6 / time.median);
    }
    return 0;
}
