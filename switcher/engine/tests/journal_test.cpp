// The journal's text: what is written reads back the same, a journal cut short reads as "nothing changed
// yet", and a damaged one is refused with the line that does not read.
#include "journal.h"

#include <gtest/gtest.h>

#include <string>

namespace lantrix::detail {
namespace {

Journal sample() {
    Journal j;
    j.operation = "install";
    j.packagePath = "C:\\Games\\Rome\\mod 1.rmd";
    j.recordName = "record-0123456789abcdef.txt";
    j.stateBefore = std::string("GameExe=RomeTW.exe\r\nInstalled=1\r\n\tx%\n");
    j.steps.push_back({StepKind::MakeFolder, "data/new", {}, {}});
    j.steps.push_back({StepKind::Create, "data/new/a.txt", {}, {}});
    // A step's fields are kind, target, temporary and backup, in that order. Replace is the one
    // step here that fills both of the last two; Move fills the backup alone.
    j.steps.push_back(
        {StepKind::Replace, "data/b\tc.txt", "data/.lantrix-1-0.part", "data/b\tc.txt.RMBACKUP"});
    j.steps.push_back({StepKind::Move, "data/gone.txt", {}, "data/gone.txt.RMBACKUP"});
    j.steps.push_back({StepKind::Run, "setup.exe", {}, {}});
    return j;
}

// Compares field by field, so that a failure names the field, and for a step its index too.
void expectSame(const Journal& a, const Journal& b) {
    EXPECT_EQ(a.operation, b.operation);
    EXPECT_EQ(a.packagePath, b.packagePath);
    EXPECT_EQ(a.recordName, b.recordName);
    EXPECT_EQ(a.stateBefore, b.stateBefore);
    // Different lengths end the comparison here, before the loop could index past the shorter
    // list.
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        EXPECT_EQ(a.steps[i].kind, b.steps[i].kind) << i;
        EXPECT_EQ(a.steps[i].target, b.steps[i].target) << i;
        EXPECT_EQ(a.steps[i].temporary, b.steps[i].temporary) << i;
        EXPECT_EQ(a.steps[i].backup, b.steps[i].backup) << i;
    }
    EXPECT_EQ(a.committed, b.committed);
}

TEST(JournalText, WhatIsWrittenReadsBack) {
    // Variant 0 is the sample as it stands, 1 an uninstall with neither saved state nor steps, 2 a
    // committed install.
    for (int variant : {0, 1, 2}) {
        Journal j = sample();
        if (variant == 1) {
            // No saved state at all must read back as none, which is not equal to an empty one.
            j.stateBefore.reset();
            j.operation = "uninstall";
            j.steps.clear();
        }
        j.committed = variant == 2;
        const JournalRead read = parseJournal(formatJournal(j));
        EXPECT_TRUE(read.present);
        EXPECT_TRUE(read.complete);
        EXPECT_EQ(read.error, "");
        expectSame(read.journal, j);
    }
}

TEST(JournalText, CutShortAnywhereIsIncompleteWithoutAnError) {
    const std::string text = formatJournal(sample());
    // Every cut before the last line's end: "plan-end" and its LF were not both written.
    for (std::size_t size = std::string("lantrix journal 1\n").size(); size < text.size(); ++size) {
        // A cut inside a line, such as after "step\tcre", must count as unfinished writing and not
        // as a line that does not read.
        const JournalRead read = parseJournal(std::string_view(text).substr(0, size));
        EXPECT_FALSE(read.complete) << size;
        EXPECT_EQ(read.error, "") << size;
    }
}

// One edit to the sample's text. Only the first place where the piece occurs is changed, so it has
// to be long enough to hit the intended line.
struct DamageRow {
    const char* what;
    std::string from; // a piece of the sample's text
    std::string to;   // what it is replaced by
    std::string error;
};

// The committed mark is a line after "plan-end"; a journal cut before it is an install to roll back.
TEST(JournalText, TheCommittedMarkIsReadOnlyWhole) {
    Journal j = sample();
    j.committed = true;
    const std::string text = formatJournal(j);
    // The 19 characters are "plan-end" and "committed" with their line ends, 9 and 10.
    ASSERT_EQ(text.substr(text.size() - 19), "plan-end\ncommitted\n");
    EXPECT_TRUE(parseJournal(text).journal.committed);
    // Cut 1 takes only the last LF and cut 10 the whole mark. The plan stays complete in each
    // case, but the mark does not count without its LF.
    for (std::size_t cut = 1; cut <= 10; ++cut) {
        const JournalRead read = parseJournal(std::string_view(text).substr(0, text.size() - cut));
        EXPECT_TRUE(read.complete) << cut;
        EXPECT_FALSE(read.journal.committed) << cut;
    }
    // Formatting does not refuse this combination; reading does.
    j.operation = "uninstall";
    EXPECT_EQ(parseJournal(formatJournal(j)).error, "the journal of an uninstall is marked committed");
}

TEST(JournalText, DamagedJournalsAreRefusedNamingTheLine) {
    const std::string text = formatJournal(sample());
    const DamageRow rows[] = {
        {"first line", "lantrix journal 1", "lantrix journal 9",
         "the journal's first line is not \"lantrix journal 1\""},
        {"unknown operation", "operation\tinstall", "operation\treinstall",
         "the journal's line 2 does not read"},
        {"bad escape", "state\t", "state\t%G", "the journal's line 3 does not read"},
        {"unknown step", "step\tmkdir", "step\tdelete", "the journal's line 4 does not read"},
        {"absolute path", "step\tcreate\tdata/new/a.txt", "step\tcreate\t/etc/passwd",
         "the journal's line 5 does not read"},
        {"path out of the game folder", "step\tcreate\tdata/new/a.txt", "step\tcreate\tdata/../../x",
         "the journal's line 5 does not read"},
        {"replace short of a field", "\tdata/.lantrix-1-0.part", "", "the journal's line 6 does not read"},
        {"move with a backup outside", "\tdata/gone.txt.RMBACKUP", "\t../gone",
         "the journal's line 7 does not read"},
        {"unknown line", "step\trun", "stop\trun", "the journal's line 8 does not read"},
        {"record name with a folder", "record-0123456789abcdef.txt", "../record.txt",
         "the journal names no operation"},
    };
    for (const DamageRow& row : rows) {
        std::string damaged = text;
        const std::size_t at = damaged.find(row.from);
        // A piece that is not in the text stops the test with the row's name, where replace()
        // would throw.
        ASSERT_NE(at, std::string::npos) << row.what;
        damaged.replace(at, row.from.size(), row.to);
        const JournalRead read = parseJournal(damaged);
        EXPECT_FALSE(read.complete) << row.what;
        // The whole message is compared, line number included. The last row's line splits well but
        // its record name is refused, so its message gives no line.
        EXPECT_EQ(read.error, row.error) << row.what;
    }
}

} // namespace
} // namespace lantrix::detail
