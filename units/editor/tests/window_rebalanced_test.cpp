// The Remastered edition's rebalanced stat block (`rebalance_statblock`) is shown and edited beside the
// unit's own values, and the window says which blocks a unit has.
#include "window_fixture.h"

#include <QLabel>

namespace ostrel::testing {
namespace {

class RebalancedTest : public EditorWindowTest {
protected:
    QCheckBox* toggle() const { return window->findChild<QCheckBox*>("rebalancedCheck"); }
    QString blockText() const { return window->findChild<QLabel*>("blockLabel")->text(); }
    void showBlock(bool on) {
        if (toggle()->isChecked() != on) {
            QTest::mouseClick(toggle(), Qt::LeftButton, {}, QPoint(7, toggle()->height() / 2));
        }
        ASSERT_EQ(toggle()->isChecked(), on);
    }
};

TEST_F(RebalancedTest, TheWindowSaysWhichBlocksAUnitHas) {
    ASSERT_NE(toggle(), nullptr);
    EXPECT_FALSE(toggle()->isEnabled());
    load("rebalanced.txt");
    pickUnit(1);
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_EQ(blockText(), "此兵种只有经典数值");
    pickUnit(0);
    EXPECT_TRUE(toggle()->isEnabled());
    EXPECT_TRUE(blockText().contains("另有重平衡数值")) << blockText().toStdString();
    EXPECT_EQ(text(1114), "5");
    showBlock(true);
    EXPECT_TRUE(blockText().startsWith("显示重平衡数值")) << blockText().toStdString();
    // The block's values where it has a line; the unit's own where it has none (stat_heat, stat_ground),
    // and the lines a block never holds (officer, category...) take no edit.
    EXPECT_EQ(text(1114), "9");
    EXPECT_EQ(text(1018), "60");
    EXPECT_EQ(text(1074), "220");
    EXPECT_EQ(text(1091), "4");
    EXPECT_EQ(itemsOf(at<QListWidget>(1051)), (QStringList{"hide_forest", "hide_long_grass", "sea_faring"}));
    EXPECT_EQ(text(1177), "2");
    EXPECT_FALSE(at<QWidget>(1177)->isEnabled());
    EXPECT_FALSE(at<QWidget>(1183)->isEnabled());
    for (int id : {1010, 1012, 1014, 1024, 1042, 1033, 1086}) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(at<QWidget>(1114)->isEnabled());
    EXPECT_TRUE(at<QWidget>(1053)->isEnabled());
    // Another unit without a block shows its own values; back on the first, the block is shown again.
    pickUnit(1);
    EXPECT_EQ(text(1114), "5");
    EXPECT_TRUE(at<QWidget>(1177)->isEnabled());
    pickUnit(0);
    EXPECT_EQ(text(1114), "9");
}

TEST_F(RebalancedTest, EditsOfTheBlockChangeTheBlockOnlyAndAreStoredAndUndone) {
    const QString path = load("rebalanced.txt");
    pickUnit(0);
    showBlock(true);
    type(1114, "11");
    type(1074, "250");
    const UnitRecord& edited = unit(0);
    ASSERT_NE(edited.rebalancedBlock(), nullptr);
    EXPECT_EQ(edited.rebalancedBlock()->priAttack, 11);
    EXPECT_EQ(edited.rebalancedBlock()->cost[1], 250);
    EXPECT_EQ(edited.priAttack, 5); // the classic block keeps its value
    EXPECT_EQ(edited.cost[1], 200);
    showBlock(false);
    EXPECT_EQ(text(1114), "5");
    type(1114, "6");
    EXPECT_EQ(unit(0).priAttack, 6);
    EXPECT_EQ(unit(0).rebalancedBlock()->priAttack, 11);
    click(1008);
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("stat_pri         6, 2, javelin, 55, 4,")) << written.toStdString();
    EXPECT_TRUE(written.contains("stat_pri         11, 4, javelin, 65, 6,")) << written.toStdString();
    EXPECT_TRUE(written.contains("stat_cost        1, 250, 130, 30, 40, 220")) << written.toStdString();
    EXPECT_TRUE(written.contains("stat_cost        1, 200, 100, 20, 30, 200")) << written.toStdString();
    // Undo steps back through both blocks.
    QTest::mouseClick(window->findChild<QPushButton*>("undoButton"), Qt::LeftButton);
    EXPECT_EQ(unit(0).priAttack, 5);
    QTest::mouseClick(window->findChild<QPushButton*>("undoButton"), Qt::LeftButton);
    EXPECT_EQ(unit(0).rebalancedBlock()->cost[1], 220);
}

} // namespace
} // namespace ostrel::testing
