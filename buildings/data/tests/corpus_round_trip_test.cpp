// Round trip over the game's own building data files: read, write, read again.

#include "brennor/building_edits.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brennor {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The building data file of a corpus folder; empty when the corpus is not there.
std::string corpusFile(const char* folder) {
    const fs::path path = fs::path(KIT_CORPUS_DIR) / folder / "export_descr_buildings.txt";
    return fs::exists(path) ? contents(path) : std::string();
}

// A level's faction text reads back with a blank before each word whatever its spacing was.
std::string factionWords(std::string_view text) {
    std::string words;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', i);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words += ' ';
        words += text.substr(start, end - start);
        i = end;
    }
    return words;
}

// The model as the writer's output reads back: blank complexes and levels, and empty plugins, are not
// written and so do not come back.
std::vector<Complex> asReadBack(const BuildingModel& model) {
    std::vector<Complex> complexes;
    for (const Complex& complex : model.complexes) {
        if (isBlank(complex))
            continue;
        Complex copy = complex;
        copy.plugins.clear();
        for (const Text& plugin : complex.plugins)
            if (!plugin.empty())
                copy.plugins.push_back(plugin);
        copy.plugins.emplace_back();
        copy.levels.clear();
        for (const Level& level : complex.levels) {
            if (isBlank(level) && &level != &complex.levels.back())
                continue;
            Level l = level;
            l.factions = factionWords(level.factions);
            copy.levels.push_back(std::move(l));
        }
        complexes.push_back(std::move(copy));
    }
    return complexes;
}

class CorpusRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusRoundTrip, ReadWriteReadGivesTheSameModel) {
    const std::string original = corpusFile(GetParam());
    if (original.empty())
        GTEST_SKIP() << "no corpus file";

    BuildingModel first;
    const ReadResult read = readBuildingData(original, first);
    ASSERT_TRUE(read.complete()) << "stopped at line " << read.stopLineNumber << ": " << read.stopLine;
    EXPECT_EQ(read.notKeptCount, 0) << (read.notKept.empty() ? std::string() : read.notKept[0].text);
    EXPECT_GT(first.complexes.size(), 30u);

    first.hiddenResources = trimBlanks(first.hiddenResources); // as Save Changes leaves it
    const std::string written = writeBuildingData(first);

    BuildingModel second;
    const ReadResult readBack = readBuildingData(written, second);
    ASSERT_TRUE(readBack.complete()) << "stopped at line " << readBack.stopLineNumber;
    EXPECT_EQ(readBack.notKeptCount, 0);
    EXPECT_EQ(second.hiddenResources, " " + first.hiddenResources.str());

    const std::vector<Complex> expected = asReadBack(first);
    ASSERT_EQ(second.complexes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(second.complexes[i].name, expected[i].name);
        EXPECT_EQ(second.complexes[i].levelNames, expected[i].levelNames);
        EXPECT_EQ(second.complexes[i].plugins, expected[i].plugins);
        ASSERT_EQ(second.complexes[i].levels.size(), expected[i].levels.size());
        for (std::size_t j = 0; j < expected[i].levels.size(); ++j) {
            SCOPED_TRACE(expected[i].levels[j].name);
            EXPECT_EQ(second.complexes[i].levels[j], expected[i].levels[j]);
        }
    }

    // Writing what was read back gives the same bytes again.
    second.hiddenResources = trimBlanks(second.hiddenResources);
    const std::string again = writeBuildingData(second);
    const auto [differs, unused] = std::mismatch(again.begin(), again.end(), written.begin(), written.end());
    EXPECT_TRUE(again == written) << "the texts differ from byte " << (differs - again.begin()) << ": "
                                  << again.substr(static_cast<std::size_t>(differs - again.begin()), 80);
}

TEST_P(CorpusRoundTrip, NothingOfTheCapabilityBlocksIsLost) {
    const std::string original = corpusFile(GetParam());
    if (original.empty())
        GTEST_SKIP() << "no corpus file";
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(original, model).complete());
    int kept = 0;
    int withRequirement = 0;
    int units = 0;
    for (const Complex& complex : model.complexes)
        for (const Level& level : complex.levels)
            for (const Capability& capability : level.capabilities) {
                kept += capability.kind == kKeptLine;
                withRequirement += (capability.kind == kBonus || capability.kind == kUpgrade) &&
                                   !capability.otherRequirements.empty();
                units += isUnit(capability);
            }
    EXPECT_GT(units, 500);
    EXPECT_GT(withRequirement, 0) << "stage_games 1 requires factions { roman, } keeps its requirement";
    if (std::string_view(GetParam()) == "rtw-bi") {
        EXPECT_GE(kept, 50) << "the expansion's religious_belief lines are kept";
    }
}

// The file's lines as the game reads them: comments cut off, tabs and runs of blanks made one blank, trimmed,
// blank lines dropped.
std::vector<std::string> meaningfulLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        line = line.substr(0, line.find(';'));
        std::string words;
        for (char c : line) {
            const bool blank = c == ' ' || c == '\t';
            if (blank && (words.empty() || words.back() == ' '))
                continue;
            words += blank ? ' ' : c;
        }
        if (!words.empty() && words.back() == ' ')
            words.pop_back();
        if (!words.empty())
            lines.push_back(std::move(words));
    }
    return lines;
}

// Read and written anew, the game's file says what it said: line for line the same words, except that a
// line without a faction requirement gets the default one.
TEST_P(CorpusRoundTrip, WrittenFileSaysWhatTheGamesFileSaid) {
    const std::string original = corpusFile(GetParam());
    if (original.empty())
        GTEST_SKIP() << "no corpus file";
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(original, model).complete());
    model.hiddenResources = trimBlanks(model.hiddenResources);
    const std::vector<std::string> before = meaningfulLines(original);
    const std::vector<std::string> after = meaningfulLines(writeBuildingData(model));
    ASSERT_EQ(after.size(), before.size());
    int defaults = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after[i] == before[i])
            continue;
        ++defaults;
        EXPECT_EQ(after[i], before[i] + " requires factions { all, }") << "line " << i + 1 << " of the words";
    }
    EXPECT_LE(defaults, 2);
}

INSTANTIATE_TEST_SUITE_P(GameFiles, CorpusRoundTrip, ::testing::Values("rtw-classic", "rtw-bi"),
                         [](const auto& info) {
                             return std::string(info.param) == "rtw-bi" ? "bi" : "classic";
                         });

} // namespace
} // namespace brennor

namespace brennor {
namespace {

// The words of each line, comments included, that a rewrite must still hold: runs of blanks and tabs are
// one blank, braces are words of their own, the writer's default requirement counts as none.
std::vector<std::string> wordsOfEachLine(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line;
        for (char c : text.substr(pos, end - pos)) {
            if (c == '{' || c == '}')
                line += std::string(" ") + c + " ";
            else
                line += c == '\t' ? ' ' : c;
        }
        pos = end + 1;
        std::string words;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ' ' && (words.empty() || words.back() == ' '))
                continue;
            words += line[i];
        }
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
        for (const std::string_view all : {" requires factions { all, }", "requires factions { all, } "})
            if (const std::size_t at = words.find(all); at != std::string::npos)
                words.erase(at, all.size());
        if (!words.empty())
            lines.push_back(std::move(words));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Published mods and the game's files of both editions: comments, Remastered blocks, "} " closing braces,
// unusual spacing. Nothing of them is lost by a rewrite, nothing needs reporting, and rewriting settles.
class CorpusKeepsEverything : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusKeepsEverything, RewriteKeepsEveryLineAndSettles) {
    const std::string original = corpusFile(GetParam());
    if (original.empty())
        GTEST_SKIP() << "no corpus file";
    BuildingModel model;
    const ReadResult read = readBuildingData(original, model);
    ASSERT_TRUE(read.complete()) << "stopped at line " << read.stopLineNumber;
    EXPECT_EQ(read.notKeptCount, 0) << (read.notKept.empty() ? std::string() : read.notKept[0].text);
    EXPECT_EQ(read.remarkCount, 0) << (read.remarks.empty() ? std::string() : read.remarks[0].text);
    const std::string first = writeBuildingData(model);

    const std::vector<std::string> before = wordsOfEachLine(original);
    const std::vector<std::string> after = wordsOfEachLine(first);
    std::vector<std::string> lost;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " lines lost, the first: " << lost.front();

    BuildingModel again;
    ASSERT_TRUE(readBuildingData(first, again).complete());
    const std::string second = writeBuildingData(again);
    BuildingModel third;
    ASSERT_TRUE(readBuildingData(second, third).complete());
    EXPECT_TRUE(writeBuildingData(third) == second) << "the second and third writes differ";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusKeepsEverything,
                         ::testing::Values("rtw-classic", "rtw-bi", "mod-ivory-fever", "mod-darth", "rr-mve",
                                           "rr-example-requirements"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A save keeps the file as read: without an edit it is the file byte for byte; a value set changes that one
// line and nothing else, and what "Review changes" lists is what the save changed; undone, the file comes
// back whole.
class CorpusSavesOnlyEdits : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusSavesOnlyEdits, EachEditChangesItsLineOnly) {
    const std::string original = corpusFile(GetParam());
    if (original.empty())
        GTEST_SKIP() << "no corpus file";
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(original, model).complete());
    ASSERT_TRUE(saveBuildingData(model) == original) << "a save without an edit changed the file";
    EXPECT_TRUE(changedLinesOfSave(model).empty());

    int tried = 0;
    std::vector<std::pair<Index, Index>> levels;
    forEachLiveLevel(model, [&](Index c, Index l, const Complex&, const Level& level) {
        if (!level.cost.empty() && levels.size() < 400)
            levels.emplace_back(c, l);
    });
    for (std::size_t i = 0; i < levels.size(); i += 13) {
        const ValueAddress at{levels[i].first, levels[i].second, *parseValueKey("cost")};
        const std::string was = *valueAt(model, at);
        ModelEditHistory history;
        auto step = recordEdit(model, "Set cost",
                               [&] { return setValue(model, at, std::to_string(std::stoll(was) + 7)).ok; },
                               {at.complex});
        ASSERT_TRUE(step);
        history.push(std::move(*step));
        const std::string saved = saveBuildingData(model);
        const std::vector<LineChange> changes = lineChanges(original, saved);
        ASSERT_EQ(changes.size(), 2u) << "level " << levels[i].second << " of complex " << levels[i].first;
        EXPECT_EQ(changes[0].kind, LineChange::Kind::Removed);
        EXPECT_NE(changes[0].text.find("cost"), std::string::npos) << changes[0].text;
        EXPECT_EQ(changes[1].text, "            cost  " + std::to_string(std::stoll(was) + 7));
        const std::vector<LineChange> reviewed = changedLinesOfSave(model);
        ASSERT_EQ(reviewed.size(), 2u);
        EXPECT_EQ(reviewed[0].lineNumber, changes[0].lineNumber);
        EXPECT_EQ(reviewed[1], changes[1]);
        history.undo(model);
        EXPECT_TRUE(saveBuildingData(model) == original);
        ++tried;
    }
    EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSavesOnlyEdits,
                         ::testing::Values("rtw-classic", "rtw-bi", "mod-ivory-fever", "mod-darth", "rr-mve",
                                           "rr-example-requirements"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace brennor

namespace brennor {
namespace {

std::size_t count(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The mod closes 13 of its buildings with "} ": each is a building of its own, not a part of the one above.
TEST(CorpusFaults, BlankAfterTheClosingBraceEndsTheBuilding) {
    const std::string text = corpusFile("mod-ivory-fever");
    if (text.empty())
        GTEST_SKIP() << "no corpus file";
    BuildingModel model;
    ASSERT_TRUE(readBuildingData(text, model).complete());
    EXPECT_EQ(model.complexes.size(), 73u);
    for (const Complex& complex : model.complexes) {
        if (complex.name != "smith")
            continue;
        EXPECT_EQ(complex.levelNames, (std::vector<Text>{"blacksmith", "smiths_workshop", "foundry", ""}));
        EXPECT_EQ(complex.levels.size(), 4u) << "three levels and the spare entry";
    }
}

// The Remastered files' alias blocks (402 in the mod) and their tags block survive a save, so the
// requirements that name them still find them.
TEST(CorpusFaults, RemasteredBlocksSurviveASave) {
    for (const char* folder : {"rr-mve", "rr-example-requirements"}) {
        SCOPED_TRACE(folder);
        const std::string text = corpusFile(folder);
        if (text.empty())
            GTEST_SKIP() << "no corpus file";
        BuildingModel model;
        ASSERT_TRUE(readBuildingData(text, model).complete());
        const std::string written = writeBuildingData(model);
        EXPECT_EQ(count(written, "\nalias "), count(text, "\nalias "));
        EXPECT_EQ(count(written, "\ntags"), count(text, "\ntags"));
        EXPECT_EQ(count(written, "ai_destruction_hint"), count(text, "ai_destruction_hint"));
        EXPECT_EQ(count(written, ";"), count(text, ";")) << "every comment";
    }
}

} // namespace
} // namespace brennor
