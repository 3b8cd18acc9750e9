// Read + write throughput and peak memory of the unit data engine on a large file: the largest unit file of
// the corpus (or the file named on the command line) repeated 10, 25 and 50 times, to show that the work
// grows linearly with the size. For each size it prints, on one core:
// - in memory: reading the bytes into units and writing the units to text, MB/s of input;
// - files: readUnitFile() and writeUnitFile() on a file in a memory-backed folder (/dev/shm when there
//   is one): the store without an edit (the file as read) and the store in the writer's full layout, MB/s
//   of input, and the peak of heap memory the store without an edit takes, against the size of the input;
// - awk '{n+=NF}' over the same file, in wall time, as a yardstick for a pass over every field.
// Best and median of several runs, in processor time of the one thread (system time included).
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Heap bytes in use and their peak, counted by the replaced operator new and delete below.
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

// Counting is on only for the run that measures memory, so it costs the timed runs nothing.
bool counting = false;

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (!counting) {
        return p;
    }
    const std::size_t now = heapInUse += malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) {
    if (p != nullptr) {
        if (counting) {
            heapInUse -= malloc_usable_size(p);
        }
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Timing {
    double best = 0;   // seconds
    double median = 0; // seconds
};

// The processor time this thread has taken, in seconds: on a busy machine it counts only the work of the
// run, not the time other programs had the core.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times each run; the units a run read are released after its time is taken, as a program that reads,
// edits and stores a file keeps them until it ends.
template <class Run> Timing timeRuns(int runs, Run run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::optional<ostrel::UnitData> data;
        const double start = threadSeconds();
        run(data.emplace());
        times.push_back(threadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return Timing{times.front(), times[times.size() / 2]};
}

fs::path scratchFolder() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    const fs::path folder = base / ("ostrel-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    fs::path source;
    if (argc > 1) {
        source = argv[1];
    } else {
        // The largest unit file of the corpus.
        std::error_code ec;
        std::uintmax_t largest = 0;
        for (const auto& entry : fs::directory_iterator(KIT_CORPUS_DIR, ec)) {
            const fs::path candidate = entry.path() / "export_descr_unit.txt";
            const std::uintmax_t size = fs::file_size(candidate, ec);
            if (!ec && size > largest) {
                largest = size;
                source = candidate;
            }
        }
    }
    const std::string one = source.empty() ? std::string() : slurp(source);
    if (one.empty()) {
        std::fprintf(stderr, "ostrel_data_bench: no unit data file to read (%s)\n", source.string().c_str());
        return 1;
    }
    std::printf("unit data file: %s (%zu bytes)\n", source.string().c_str(), one.size());
    const fs::path folder = scratchFolder();
    const fs::path file = folder / "export_descr_unit.txt";
    for (int repeat : {10, 25, 50}) {
        std::size_t inputSize = 0;
        {
            std::string text;
            text.reserve(one.size() * static_cast<std::size_t>(repeat));
            for (int i = 0; i < repeat; ++i) {
                text += one;
            }
            inputSize = text.size();
            std::size_t written = 0;
            int units = 0;
            const Timing memory = timeRuns(7, [&](ostrel::UnitData& data) {
                ostrel::readUnitText(text, data);
                const std::string out = ostrel::unitFileText(data);
                written = out.size();
                units = data.units.size();
            });
            std::printf("x%-3d %6.2f MB in, %6.2f MB out, %6d units\n", repeat, inputSize / 1e6,
                        written / 1e6, units);
            std::printf(
                "     in memory: read+write best %7.2f ms = %6.1f MB/s, median %7.2f ms = %6.1f MB/s\n",
                memory.best * 1e3, inputSize / 1e6 / memory.best, memory.median * 1e3,
                inputSize / 1e6 / memory.median);
            std::ofstream(file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        bool ok = true;
        const Timing files = timeRuns(7, [&](ostrel::UnitData& data) {
            ok = ostrel::readUnitFile(file.string(), data).ok && ok;
            ok = ostrel::writeUnitFile(file.string(), data).ok && ok;
        });
        const Timing canonical = timeRuns(7, [&](ostrel::UnitData& data) {
            ok = ostrel::readUnitFile(file.string(), data).ok && ok;
            ok = ostrel::writeUnitFile(file.string(), data, ostrel::StoreLayout::Canonical).ok && ok;
        });
        std::vector<double> awkTimes;
        const std::string awk = "awk '{n+=NF}' '" + file.string() + "' >/dev/null";
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(awk.c_str()) != 0) {
                break;
            }
            awkTimes.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(awkTimes.begin(), awkTimes.end());
        std::size_t peak = 0;
        {
            // Memory: the heap taken by one read and write beyond what was in use before.
            counting = true;
            heapInUse = 0;
            heapPeak = 0;
            ostrel::UnitData data;
            ok = ostrel::readUnitFile(file.string(), data).ok && ok;
            ok = ostrel::writeUnitFile(file.string(), data).ok && ok;
            peak = heapPeak.load();
        }
        counting = false;
        if (!ok) {
            std::fprintf(stderr, "ostrel_data_bench: reading or writing %s failed\n", file.string().c_str());
            return 1;
        }
        std::printf(
            "     files:     read+store as read best %7.2f ms = %6.1f MB/s, median %7.2f ms = %6.1f MB/s; "
            "peak heap %6.2f MB = %.2fx the input\n",
            files.best * 1e3, inputSize / 1e6 / files.best, files.median * 1e3,
            inputSize / 1e6 / files.median, peak / 1e6, double(peak) / double(inputSize));
        std::printf("     files:     read+store in full layout best %7.2f ms, median %7.2f ms\n",
                    canonical.best * 1e3, canonical.median * 1e3);
        if (!awkTimes.empty()) {
            std::printf(
                "     awk '{n+=NF}' over the file: best %7.2f ms (wall); store as read / awk = %.2f\n",
                awkTimes.front() * 1e3, files.best / awkTimes.front());
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
