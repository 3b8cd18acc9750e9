// Reading and writing a full-size descriptions file: prints MB/s of UTF-16 input for read + write, in memory
// and through the file system. Uses the game's own file when the corpus is present, else a generated one of
// the same size and shape.
#include "brennor/descriptions_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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
        list.entries.push_back(entry);
    }
    return brennor::writeDescriptions(list);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    const std::filesystem::path corpus =
        std::filesystem::path(KIT_CORPUS_DIR) / "rtw-bi" / "export_buildings.txt";
    std::string input;
    std::string error;
    const bool real =
        std::filesystem::exists(corpus) && brennor::descriptions_io::readWholeFile(corpus, input, error);
    if (!real)
        input = generatedFile();
    std::printf("input: %s, %zu bytes\n", real ? corpus.string().c_str() : "generated file", input.size());

    const double megabytes = static_cast<double>(input.size()) / (1024.0 * 1024.0);
    constexpr int kRounds = 200;
    std::size_t sink = 0;
    brennor::DescriptionList list;

    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        sink += brennor::readDescriptions(input, list).status == brennor::DescriptionsReadStatus::Read
                    ? list.entries.size()
                    : 0;
    const double readTime = seconds(Clock::now() - start) / kRounds;

    start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        sink += brennor::writeDescriptions(list).size();
    const double writeTime = seconds(Clock::now() - start) / kRounds;

    std::printf("entries: %zu\n", list.entries.size());
    std::printf("read (memory):         %8.3f ms  %8.1f MB/s\n", readTime * 1e3, megabytes / readTime);
    std::printf("write (memory):        %8.3f ms  %8.1f MB/s\n", writeTime * 1e3, megabytes / writeTime);
    std::printf("read + write (memory): %8.3f ms  %8.1f MB/s of UTF-16 input\n", (readTime + writeTime) * 1e3,
                megabytes / (readTime + writeTime));

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "brennor-descriptions-bench";
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "in.txt";
    const std::filesystem::path out = folder / "out.txt";
    if (!brennor::descriptions_io::replaceFile(in, input).ok) {
        std::fprintf(stderr, "cannot write %s\n", in.string().c_str());
        return 1;
    }
    constexpr int kFileRounds = 50;
    start = Clock::now();
    for (int i = 0; i < kFileRounds; ++i) {
        brennor::DescriptionList fileList;
        brennor::readDescriptionsFile(in, fileList);
        sink += brennor::writeDescriptionsFile(out, fileList).ok ? 1 : 0;
    }
    const double fileTime = seconds(Clock::now() - start) / kFileRounds;
    std::printf("read + write (files):  %8.3f ms  %8.1f MB/s of UTF-16 input\n", fileTime * 1e3,
                megabytes / fileTime);
    std::filesystem::remove_all(folder);
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
