// The game's own unit data files in the window, when the corpus is present.
#include "window_fixture.h"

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
    EXPECT_GT(fileBytes(path + ".OSTREL").size(), fileBytes(path).size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Editions, CorpusWindowTest, ::testing::Values("rtw-classic", "rtw-bi"));

} // namespace
} // namespace ostrel::testing
