// Checking a whole data folder against reading the same files with awk, and its peak memory against their
// size. For each folder (those given, else every whole data folder of the corpus and the game's editions'
// files) it prints the files read and their size, the check's time (best of several runs, in the process)
// beside `awk '{n+=NF}'` over the same files, and the peak resident memory of a process that checks the
// folder once, over what that process held before. Then a folder made of the largest one's files
// repeated 10, 25 and 50 times (each building and unit is then defined again, which the checks report)
// shows whether time and memory grow linearly, and a building file of blank lines shows the memory per line.
// Run it from a release build.
#include "kit/checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A figure of /proc/self/status in bytes ("VmRSS", the resident memory now, or "VmHWM", its peak since
// the program started: the figure of this program alone, unlike the rusage of a process made by fork).
long long statusFigure(const char* name) {
    long long kilobytes = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(name);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, name, length) == 0 && line[length] == ':')
                kilobytes = std::atoll(line + length + 1);
        std::fclose(status);
    }
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// In a new process of this program (`--peak FOLDER`): checks the folder once and prints how far the peak
// resident memory rose over what the process held before.
int peakMain(const char* folder) {
    const long long before = statusFigure("VmRSS");
    (void)kit::checks::checkDataFolder(folder);
    std::printf("%lld\n", statusFigure("VmHWM") - before);
    return 0;
}

// The peak memory of checking the folder once, in a process of its own.
long long peakOfCheck(const fs::path& folder) {
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/proc/self/exe", "kit_checks_bench", "--peak", folder.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text.empty() ? -1 : std::atoll(text.c_str());
}

// The best time of `awk '{n+=NF}'` over the files.
double awkSeconds(const std::vector<std::string>& files, int runs) {
    std::vector<char*> argv;
    static std::string awk = "awk";
    static std::string program = "{n+=NF} END{print n > \"/dev/null\"}";
    argv.push_back(awk.data());
    argv.push_back(program.data());
    std::vector<std::string> copies = files;
    for (std::string& file : copies)
        argv.push_back(file.data());
    argv.push_back(nullptr);
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::execvp("awk", argv.data());
            std::_Exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        best = std::min(best, seconds(start));
    }
    return best;
}

struct Figures {
    std::size_t files = 0;
    double megabytes = 0;
    std::size_t findings = 0;
    double checkSeconds = 0;
    double awk = 0;
    long long peak = 0;
};

Figures measure(const fs::path& folder, int runs) {
    Figures f;
    f.peak = peakOfCheck(folder);
    kit::checks::Report report;
    f.checkSeconds = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        report = kit::checks::checkDataFolder(folder);
        f.checkSeconds = std::min(f.checkSeconds, seconds(start));
    }
    std::uintmax_t bytes = 0;
    for (const std::string& file : report.filesRead) {
        std::error_code ec;
        bytes += fs::file_size(file, ec);
    }
    f.files = report.filesRead.size();
    f.megabytes = static_cast<double>(bytes) / 1e6;
    f.findings = report.findings.size();
    f.awk = awkSeconds(report.filesRead, runs);
    return f;
}

void print(const std::string& name, const Figures& f) {
    std::printf(
        "%-44s %3zu files %8.2f MB %7zu findings: check %.4f s, awk %.4f s, ratio %.2f (target <= 1.5); "
        "peak %.1f MB = %.2f x the files (target <= 1.5)\n",
        name.c_str(), f.files, f.megabytes, f.findings, f.checkSeconds, f.awk,
        f.awk > 0 ? f.checkSeconds / f.awk : 0.0, static_cast<double>(f.peak) / 1e6,
        f.megabytes > 0 ? static_cast<double>(f.peak) / 1e6 / f.megabytes : 0.0);
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder's files read by the checks, each repeated `times` times (a UTF-16 file's byte-order mark
// once) into a new folder.
void repeatFolder(const fs::path& from, const fs::path& to, int times) {
    fs::remove_all(to);
    for (const std::string& file : kit::checks::checkDataFolder(from).filesRead) {
        const fs::path target = to / fs::relative(file, from);
        fs::create_directories(target.parent_path());
        const std::string bytes = bytesOf(file);
        const bool mark = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        std::ofstream out(target, std::ios::binary);
        out << bytes;
        for (int i = 1; i < times; ++i)
            out << (mark ? std::string_view(bytes).substr(2) : std::string_view(bytes));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--peak")
        return peakMain(argv[2]);
    std::vector<fs::path> folders;
    for (int i = 1; i < argc; ++i)
        folders.emplace_back(argv[i]);
    const fs::path corpus = KIT_CORPUS_DIR;
    if (folders.empty()) {
        std::error_code ec;
        for (fs::directory_iterator it(corpus / "folders", ec), end; !ec && it != end; it.increment(ec))
            if (fs::is_directory(it->path() / "data"))
                folders.push_back(it->path() / "data");
        std::sort(folders.begin(), folders.end());
        for (const char* edition : {"rtw-classic", "rtw-bi"})
            if (fs::is_directory(corpus / edition))
                folders.push_back(corpus / edition);
    }
    if (folders.empty()) {
        std::printf("kit_checks_bench: no data folder (give one, or put the corpus at %s)\n", corpus.c_str());
        return 0;
    }
    fs::path largest;
    double largestSize = 0;
    for (const fs::path& folder : folders) {
        const Figures f = measure(folder, 5);
        print(fs::relative(folder, corpus).string(), f);
        if (f.megabytes > largestSize) {
            largestSize = f.megabytes;
            largest = folder;
        }
    }
    const fs::path scratch = fs::temp_directory_path() / ("kit_checks_bench_" + std::to_string(::getpid()));
    for (int times : {10, 25, 50}) {
        repeatFolder(largest, scratch, times);
        print(fs::relative(largest, corpus).string() + " x" + std::to_string(times), measure(scratch, 3));
    }
    fs::remove_all(scratch);
    // Blank lines after one building: the memory each line costs.
    fs::create_directories(scratch);
    for (int megabytes : {10, 40}) {
        std::ofstream(scratch / "export_descr_buildings.txt", std::ios::binary)
            << "hidden_resources\nbuilding farms\n{\n    levels farm\n    {\n        farm requires factions "
               "{ all, }\n"
               "        {\n        }\n    }\n}\n"
            << std::string(static_cast<std::size_t>(megabytes) << 20, '\n');
        const Figures f = measure(scratch, 1);
        std::printf(
            "%d MB of blank lines in export_descr_buildings.txt: check %.3f s, awk %.3f s, peak %.1f MB "
            "(%.1f bytes per line)\n",
            megabytes, f.checkSeconds, f.awk, static_cast<double>(f.peak) / 1e6,
            static_cast<double>(f.peak) / static_cast<double>(std::size_t(megabytes) << 20));
    }
    fs::remove_all(scratch);
    return 0;
}
