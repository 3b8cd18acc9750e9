// The game's own unit data files in the window, when the corpus is present.
#include "window_fixture.h"

#include <QCheckBox>
#include <QFileInfo>

namespace ostrel::testing {
namespace {

class CorpusWindowTest : public EditorWindowTest, public ::testing::WithParamInterface<const char*> {};

// Showing every unit of a real file, one after the other, changes no record; storing writes the file.
TEST_P(CorpusWindowTest, ShowingEveryUnitChangesNothing) {
    const QString source = QStringLiteral(KIT_CORPUS_DIR "/%1/export_descr_unit.txt").arg(GetParam());
    if (!QFileInfo::exists(source)) {
        GTEST_SKIP() << "corpus file absent: " << source.toStdString();
    }
    const QString path = dir.filePath(QStringLiteral("export_descr_unit.txt"));
    ASSERT_TRUE(QFile::copy(source, path));
    prompts.answerOpenFile(path);
    click(1003);
    const UnitCollection& units = window->unitData().units;
    ASSERT_GT(units.size(), 100);
    QComboBox* unitList = at<QComboBox>(1006);
    ASSERT_EQ(unitList->count(), units.size());
    const std::vector<UnitRecord> before(units.begin(), units.end());
    prompts.clear();

    pickUnit(0);
    for (int position = 1; position < units.size(); ++position) {
        QTest::keyClick(unitList, Qt::Key_Down);
        ASSERT_EQ(window->currentUnit(), &units.at(position));
    }
    EXPECT_EQ(shown(1006), unitList->itemText(units.size() - 1));
    const std::vector<UnitRecord> after(units.begin(), units.end());
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(prompts.messages().isEmpty());

    click(1008);
    EXPECT_TRUE(prompts.messages().isEmpty());
    // Nothing was edited: the store writes its header and then the file as read.
    const QByteArray input = fileBytes(path);
    const QByteArray output = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(output.endsWith(input));
    EXPECT_LT(output.size() - input.size(), 400);
}

INSTANTIATE_TEST_SUITE_P(Editions, CorpusWindowTest, ::testing::Values("rtw-classic", "rtw-bi"));

// A Remastered mod: every unit with a rebalanced block shows it; showing them changes nothing, and the
// store writes the file as read.
TEST_F(EditorWindowTest, RemasteredUnitsShowTheirBlocksAndChangeNothing) {
    const QString source = QStringLiteral(KIT_CORPUS_DIR "/rr-mve/export_descr_unit.txt");
    if (!QFileInfo::exists(source)) {
        GTEST_SKIP() << "corpus file absent: " << source.toStdString();
    }
    const QString path = dir.filePath(QStringLiteral("export_descr_unit.txt"));
    ASSERT_TRUE(QFile::copy(source, path));
    prompts.answerOpenFile(path);
    click(1003);
    const UnitCollection& units = window->unitData().units;
    ASSERT_GT(units.size(), 700);
    const std::vector<UnitRecord> before(units.begin(), units.end());
    auto* toggle = window->findChild<QCheckBox*>("rebalancedCheck");
    ASSERT_NE(toggle, nullptr);
    QComboBox* unitList = at<QComboBox>(1006);
    pickUnit(0);
    int withBlock = 0;
    for (int position = 0; position < units.size(); ++position) {
        if (position > 0) {
            QTest::keyClick(unitList, Qt::Key_Down);
        }
        ASSERT_EQ(window->currentUnit(), &units.at(position));
        const bool hasBlock = units.at(position).rebalancedBlock() != nullptr;
        EXPECT_EQ(toggle->isEnabled(), hasBlock) << position;
        if (hasBlock && !toggle->isChecked()) {
            toggle->click();
        }
        if (hasBlock) {
            ++withBlock;
            EXPECT_EQ(text(1114).toInt(), units.at(position).rebalancedBlock()->priAttack) << position;
        }
    }
    EXPECT_GT(withBlock, 50);
    const std::vector<UnitRecord> after(units.begin(), units.end());
    EXPECT_TRUE(after == before);
    prompts.clear();
    click(1008);
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_TRUE(fileBytes(path + ".OSTREL").endsWith(fileBytes(path)));
}

} // namespace
} // namespace ostrel::testing
