// Read + write speed of the descriptions engine, in MB/s of UTF-16 input, on the expansion's own file (once,
// and ten times over: as many entries as the list can hold, nearly), in memory and streamed to a file, with
// the peak memory. Uses a generated file of the same size and shape when the corpus is absent. Run it from a
// release build; pass another descriptions file to measure that one.
#include "brennor/descriptions_file.h"
#include "kit/files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

std::string generatedFile() {
    brennor::DescriptionList list;
    const std::string text =
        "\xD0\x9A\xD0\xB0\xD0\xB7\xD0\xB0\xD1\x80\xD0\xBC\xD1\x8B - a place where soldiers "
        "are trained and housed, \xD0\xBF\xD0\xB5\xD1\x85\xD0\xBE\xD1\x82\xD0\xB0";
    for (int i = 0; i < 2800; ++i) {
        brennor::DescriptionEntry entry;
        entry.key = "{building_level_" + std::to_string(i) + "_desc}";
        if (i % 4 == 0)
            entry.title = "Title " + std::to_string(i);
        else
            entry.description = text + text;
        if (i % 8 == 0)
            entry.linesBefore.push_back("\xC2\xAC*** section " + std::to_string(i));
        list.entries.push_back(entry);
    }
    return brennor::writeDescriptions(list);
}

// The file repeated: the copies after the first lose their byte-order mark.
std::string repeated(const std::string& file, int copies) {
    std::string text;
    text.reserve(file.size() * static_cast<std::size_t>(copies));
    for (int i = 0; i < copies; ++i)
        text.append(i == 0 ? std::string_view(file) : std::string_view(file).substr(2));
    return text;
}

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
};

// In memory: the bytes read into a list, the list written to bytes. The best of the runs, so a busy machine
// does not make the figure.
Timing measureInMemory(const std::string& input, int runs) {
    Timing best;
    std::size_t checksum = 0;
    for (int i = 0; i < runs; ++i) {
        brennor::DescriptionList list;
        const auto start = Clock::now();
        if (brennor::readDescriptions(input, list).status != brennor::DescriptionsReadStatus::Read)
            std::fprintf(stderr, "the input could not be read\n");
        const auto read = Clock::now();
        checksum += brennor::writeDescriptions(list).size();
        const auto written = Clock::now();
        best.read = std::min(best.read, seconds(read - start));
        best.write = std::min(best.write, seconds(written - read));
    }
    if (checksum == 0)
        std::fprintf(stderr, "nothing was written\n");
    return best;
}

// As Open Descr and Save Descr do it: read from one file, streamed to another through a temporary file that
// is flushed to disk and renamed.
double measureFiles(const std::filesystem::path& in, const std::filesystem::path& out, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        brennor::DescriptionList list;
        brennor::readDescriptionsFile(in, list);
        if (!brennor::writeDescriptionsFile(out, list).ok)
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path path =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::path(KIT_CORPUS_DIR) / "rtw-bi" / "export_buildings.txt";
    kit::files::ReadResult file = kit::files::readWholeFile(path);
    if (!file.ok && argc > 1) {
        std::fprintf(stderr, "descriptions_bench: %s\n", file.error.c_str());
        return 1;
    }
    const std::string one = file.ok ? std::move(file.bytes) : generatedFile();
    std::printf("descriptions file: %s, %zu bytes\n", file.ok ? path.c_str() : "generated", one.size());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "brennor-descriptions-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "in.txt";
    const std::filesystem::path out = folder / "out.txt";

    // Memory first, while nothing else has used any: the peak of reading the ten copies from their file and
    // writing them to another, beyond what the process held before.
    // The file is written a copy at a time, so that the process never held the ten copies.
    const bool made = kit::files::replaceFileWith(in, [&one](kit::files::OutputSink& sink) {
                          for (int i = 0; i < 10; ++i)
                              sink.write(i == 0 ? std::string_view(one) : std::string_view(one).substr(2));
                      }).ok;
    if (!made) {
        std::fprintf(stderr, "cannot write %s\n", in.c_str());
        return 1;
    }
    const double before = peakBytes();
    measureFiles(in, out, 1);
    const double peak = peakBytes() - before;
    const double tenCopies = static_cast<double>(std::filesystem::file_size(in));
    std::printf("peak memory of reading and writing the ten copies' file: %.1f MB, %.2fx its %.1f MB\n",
                peak / 1e6, peak / tenCopies, tenCopies / 1e6);

    std::printf("%7s %10s %9s %9s %12s %18s %18s\n", "copies", "bytes", "read ms", "write ms", "read MB/s",
                "read+write MB/s", "via files MB/s");
    for (int copies : {1, 10}) {
        const std::string input = repeated(one, copies);
        if (!kit::files::replaceFile(in, input).ok) {
            std::fprintf(stderr, "cannot write %s\n", in.c_str());
            return 1;
        }
        const int runs = copies == 1 ? 200 : 20;
        const Timing t = measureInMemory(input, runs);
        const double files = measureFiles(in, out, runs);
        const double mb = static_cast<double>(input.size()) / 1e6;
        std::printf("%7d %10zu %9.3f %9.3f %12.1f %18.1f %18.1f\n", copies, input.size(), t.read * 1e3,
                    t.write * 1e3, mb / t.read, mb / (t.read + t.write), mb / files);
    }
    std::printf(
        "(read+write: in memory, one core; via files: from a file to another, through a temporary file "
        "flushed to disk, in %s)\n",
        folder.c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
