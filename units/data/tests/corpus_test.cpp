// The game's own unit data files, when the corpus is present: storing them must keep every unit as it was
// read, and storing the stored file again must give the same bytes.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include "unit_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The keyed lines of each unit block, by key, as the plain words of the line: an independent reading of the
// text, to compare the file the game ships with the file the store writes.
using BlockLines = std::map<std::string, std::vector<std::string>>;

std::vector<BlockLines> blocksOf(const std::string& text) {
    std::vector<BlockLines> blocks;
    std::string normalized = text;
    std::replace(normalized.begin(), normalized.end(), '\r', '\n');
    std::istringstream lines(normalized);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find(';'));
        if (line.empty() || line[0] == ' ' || line[0] == '\t') {
            continue;
        }
        const std::size_t keyEnd = std::min(line.find(' '), line.find('\t'));
        const std::string key = line.substr(0, keyEnd);
        std::string words;
        std::string word;
        for (std::size_t i = keyEnd == std::string::npos ? line.size() : keyEnd; i <= line.size(); ++i) {
            const char c = i < line.size() ? line[i] : ' ';
            if (c == ' ' || c == '\t' || c == ',') {
                if (!word.empty()) {
                    // Numbers compare by value: the store writes +4 as 4 and 1.0 as 1.
                    char* end = nullptr;
                    const double number = std::strtod(word.c_str(), &end);
                    if (end == word.c_str() + word.size() &&
                        (std::isdigit(static_cast<unsigned char>(word.back())) || word.back() == '.')) {
                        word = formatFloat(static_cast<float>(number));
                    }
                    words += (words.empty() ? "" : " ") + word;
                }
                word.clear();
            } else {
                word += c;
            }
        }
        if (key == "type") {
            blocks.emplace_back();
        }
        if (!blocks.empty()) {
            blocks.back()[key].push_back(words);
        }
    }
    return blocks;
}

struct CorpusFile {
    const char* edition;
    int units;         // as counted by the `type` lines of the file
    bool game = false; // the game's own file (not a mod's)
};

void PrintTo(const CorpusFile& c, std::ostream* os) {
    *os << c.edition;
}

class CorpusRewrite : public ::testing::TestWithParam<CorpusFile> {
protected:
    void SetUp() override {
        source_ = fs::path(KIT_CORPUS_DIR) / GetParam().edition / "export_descr_unit.txt";
        if (!fs::exists(source_)) {
            GTEST_SKIP() << "corpus file absent: " << source_;
        }
        // A folder of this process's own: ctest runs the cases of one edition side by side.
        std::string pattern =
            (fs::temp_directory_path() / ("ostrel-corpus-" + std::string(GetParam().edition) + "-XXXXXX"))
                .string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        folder_ = pattern;
        // The store writes beside the file it read: work on a copy, never beside the corpus.
        copy_ = folder_ / "export_descr_unit.txt";
        fs::copy_file(source_, copy_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty()) {
            fs::remove_all(folder_, ec);
        }
    }
    fs::path source_, folder_, copy_;
};

TEST_P(CorpusRewrite, EveryUnitSurvivesAndASecondStoreIsIdentical) {
    UnitData original;
    ReadResult read = readUnitFile(copy_.string(), original);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(original.units.size(), GetParam().units);
    EXPECT_TRUE(read.notKept.empty());

    WriteResult first = writeUnitFile(copy_.string(), original);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(slurp(copy_), slurp(source_));

    UnitData rewritten;
    ASSERT_TRUE(readUnitFile(first.path, rewritten).ok);
    ASSERT_EQ(rewritten.units.size(), original.units.size());
    for (std::int32_t i = 0; i < original.units.size(); ++i) {
        const auto before = testing::viewUnit(original.units.at(i), original.lists, true);
        const auto after = testing::viewUnit(rewritten.units.at(i), rewritten.lists, true);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t f = 0; f < before.size(); ++f) {
            EXPECT_EQ(before[f], after[f]) << "unit " << i << " (" << original.units.at(i).type << ")";
        }
    }

    WriteResult second = writeUnitFile(first.path, rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_TRUE(slurp(second.path) == slurp(first.path)) << "the second store differs from the first";
}

TEST_P(CorpusRewrite, NamesWithBlanksAndTheGamesOwnExtraValuesAreWritten) {
    if (!GetParam().game) {
        GTEST_SKIP() << "the game's own files only";
    }
    UnitData data;
    ASSERT_TRUE(readUnitFile(copy_.string(), data).ok);
    const std::string text = unitFileText(data);
    // Every cavalry unit of the game rides a mount whose name has a blank in it.
    EXPECT_NE(text.find("\r\nmount            generals horse\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nmount            generals\r\n"), std::string::npos);
    // The game's own weapon lines hold 0.73 and 0.87 after the tenth value for some units.
    EXPECT_NE(text.find(", 25, 0.73\r\n"), std::string::npos);
    // The game's officers stand on lines of their own.
    EXPECT_NE(text.find("\r\nofficer          "), std::string::npos);
    EXPECT_EQ(text.find("officer          roman_standard, "), std::string::npos);
}

TEST_P(CorpusRewrite, WrittenFileHoldsTheGamesLinesValueForValue) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(copy_.string(), data).ok);
    const std::vector<BlockLines> game = blocksOf(slurp(source_));
    const std::vector<BlockLines> written = blocksOf(unitFileText(data));
    ASSERT_EQ(game.size(), written.size());
    for (std::size_t i = 0; i < game.size(); ++i) {
        EXPECT_EQ(game[i], written[i]) << "unit " << i << " (" << game[i].at("type").front() << ")";
    }
}

// The comments of a text in file order, from their ';' on.
std::vector<std::string> commentsOf(const std::string& text) {
    std::vector<std::string> comments;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(';');
        if (at != std::string::npos) {
            std::string comment = line.substr(at);
            comment.erase(comment.find_last_not_of(" \t\r") + 1);
            comments.push_back(comment);
        }
    }
    return comments;
}

TEST_P(CorpusRewrite, EveryCommentIsWrittenInItsOrder) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(copy_.string(), data).ok);
    const std::vector<std::string> game = commentsOf(slurp(source_));
    const std::vector<std::string> written = commentsOf(unitFileText(data));
    // The store's header holds seven comment lines of its own.
    ASSERT_EQ(written.size(), game.size() + 7);
    EXPECT_TRUE(std::equal(game.begin(), game.end(), written.begin() + 7));
}

TEST_P(CorpusRewrite, EveryUnitHasItsEnglishNameWhenItsDictionaryLineGivesOne) {
    UnitData data;
    ASSERT_TRUE(readUnitFile(copy_.string(), data).ok);
    std::size_t named = 0;
    for (const UnitRecord& unit : data.units) {
        named += unit.englishName().empty() ? 0 : 1;
    }
    std::size_t commented = 0; // dictionary lines with a comment that is not empty
    std::istringstream lines(slurp(source_));
    std::string line;
    while (std::getline(lines, line)) {
        commented += line.rfind("dictionary", 0) == 0 && line.find(';') != std::string::npos &&
                             line.find_first_not_of(" \t\r", line.find(';') + 1) != std::string::npos
                         ? 1
                         : 0;
    }
    EXPECT_EQ(named, commented);
}

INSTANTIATE_TEST_SUITE_P(Editions, CorpusRewrite,
                         ::testing::Values(CorpusFile{"rtw-classic", 265, true},
                                           CorpusFile{"rtw-bi", 210, true},
                                           CorpusFile{"mod-ivory-fever", 510}, CorpusFile{"mod-darth", 304},
                                           CorpusFile{"rr-mve", 776}),
                         [](const ::testing::TestParamInfo<CorpusFile>& info) {
                             std::string name = info.param.edition;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace ostrel
