// The store's file beside the unit file is never replaced unasked: an earlier run's output is asked about
// after Browse (go on from it, replace it keeping "<name>.OSTREL.bak", or load nothing), and an output
// changed outside this run is asked about before the store.
#include "window_fixture.h"

#include <QDir>

namespace ostrel::testing {
namespace {

enum Answer { Continue, Replace, Cancel };

class OutputTest : public EditorWindowTest {
protected:
    // An earlier run's output beside the unit file: the test units with the first one's category edited.
    QString earlierRun() {
        const QString path = copyFixture(QStringLiteral("units.txt"));
        QFile::remove(path + ".OSTREL");
        EXPECT_TRUE(QFile::copy(QStringLiteral(KIT_TEST_DATA_DIR "/units_edited.OSTREL"), path + ".OSTREL"));
        earlier = fileBytes(path + ".OSTREL");
        return path;
    }
    void browse(const QString& path) {
        prompts.answerOpenFile(path);
        click(1003);
    }
    QByteArray earlier;
};

TEST_F(OutputTest, AnEarlierRunsOutputIsAskedAboutAfterBrowse) {
    const QString path = earlierRun();
    prompts.answerChoice(Cancel);
    browse(path);
    ASSERT_EQ(prompts.questions().size(), 1);
    const auto question = prompts.questions()[0];
    EXPECT_EQ(question.choices, (QStringList{"从它继续", "替换它（保留 .bak）", "取消"}));
    EXPECT_TRUE(question.text.contains("export_descr_unit.txt.OSTREL"));
    // Cancelled: nothing is loaded, and Browse can be used again.
    EXPECT_EQ(at<QComboBox>(1006)->count(), 0);
    EXPECT_TRUE(at<QWidget>(1003)->isEnabled());
    EXPECT_TRUE(text(1002).isEmpty());
    EXPECT_EQ(fileBytes(path + ".OSTREL"), earlier);
    click(1008);
    EXPECT_EQ(fileBytes(path + ".OSTREL"), earlier);
}

TEST_F(OutputTest, GoingOnFromTheEarlierOutputEditsItsUnits) {
    const QString path = earlierRun();
    prompts.answerChoice(Continue);
    browse(path);
    ASSERT_EQ(at<QComboBox>(1006)->count(), 3);
    pickUnit(0);
    EXPECT_EQ(shown(1010), "cavalry"); // the earlier run's edit
    EXPECT_TRUE(text(1002).contains("继续"));
    type(1114, "13");
    prompts.clear();
    click(1008);
    EXPECT_TRUE(prompts.shown().isEmpty()); // it was read, so it is written back without a question
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("category         cavalry\n"));
    EXPECT_TRUE(written.contains("stat_pri         13, 4, pilum"));
    EXPECT_FALSE(QFile::exists(path + ".OSTREL.bak"));
    EXPECT_EQ(fileBytes(path), fileBytes(KIT_TEST_DATA_DIR "/units.txt"));
}

TEST_F(OutputTest, ReplacingTheEarlierOutputKeepsItAsBak) {
    const QString path = earlierRun();
    prompts.answerChoice(Replace);
    browse(path);
    pickUnit(0);
    EXPECT_EQ(shown(1010), "infantry");              // the file's own units
    EXPECT_EQ(fileBytes(path + ".OSTREL"), earlier); // nothing replaced before the store
    type(1114, "13");
    click(1008);
    EXPECT_EQ(fileBytes(path + ".OSTREL.bak"), earlier);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("category         infantry\n"));
    // The second store replaces what the first wrote; the backup stays the earlier run's.
    type(1114, "14");
    click(1008);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("stat_pri         14, 4, pilum"));
    EXPECT_EQ(fileBytes(path + ".OSTREL.bak"), earlier);
    EXPECT_EQ(prompts.questions().size(), 1);
}

TEST_F(OutputTest, AnOutputThatHoldsNoEditIsNotAskedAbout) {
    const QString path = load();
    click(1008); // a store without an edit
    ASSERT_TRUE(prompts.questions().isEmpty());
    window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    browse(path);
    EXPECT_TRUE(prompts.questions().isEmpty());
    EXPECT_EQ(at<QComboBox>(1006)->count(), 3);
}

TEST_F(OutputTest, AnOutputChangedDuringTheRunIsAskedAboutBeforeTheStore) {
    const QString path = load();
    pickUnit(0);
    type(1114, "13");
    click(1008);
    {
        QFile other(path + ".OSTREL");
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("; written by another program\r\n");
    }
    const QByteArray changed = fileBytes(path + ".OSTREL");
    type(1114, "14");
    prompts.answerChoice(2); // cancel
    click(1008);
    ASSERT_EQ(prompts.questions().size(), 1);
    EXPECT_EQ(prompts.questions()[0].choices, (QStringList{"替换它（保留 .bak）", "另存为…", "取消"}));
    EXPECT_EQ(fileBytes(path + ".OSTREL"), changed);
    EXPECT_TRUE(window->hasUnstoredChanges());
    prompts.answerChoice(0); // replace, keeping it
    click(1008);
    EXPECT_EQ(fileBytes(path + ".OSTREL.bak"), changed);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("stat_pri         14, 4, pilum"));
    EXPECT_FALSE(window->hasUnstoredChanges());
}

} // namespace
} // namespace ostrel::testing
