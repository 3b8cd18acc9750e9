// "招募此兵种的建筑": the building levels that recruit the unit shown, when a building data file lies beside
// the unit file.
#include "window_fixture.h"

#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

namespace ostrel::testing {
namespace {

// Checks the strip in the window that names the building levels able to recruit the unit shown. A
// test writes a building data file into the temporary folder, calls load(), then picks units and
// reads the rows of the strip's list. The building file is written first, so that it lies beside
// the unit file when that is loaded. Further tests cover the strip's place among the other
// controls, its sideways scrolling and the case with no building file.
class RecruitingBuildingsTest : public EditorWindowTest {
protected:
    void writeBuildings(const char* text) {
        // The QFile closes when it goes out of scope, so the text is on disk before the caller
        // goes on to load().
        QFile file(dir.filePath(QStringLiteral("export_descr_buildings.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QWidget* strip() const { return window->findChild<QWidget*>(QStringLiteral("recruitingBuildings")); }
    QListWidget* list() const {
        return window->findChild<QListWidget*>(QStringLiteral("recruitingBuildingsList"));
    }
    // The position of the unit of this type in the unit selector.
    int row(const char* type) const {
        for (int i = 0; i < window->unitData().units.size(); ++i)
            if (window->unitData().units.at(i).type == type)
                return i;
        // ASSERT macros need a void function, so a missing type is recorded as a failure here and
        // row 0 lets the test run on.
        ADD_FAILURE() << "no unit " << type;
        return 0;
    }
};

// roman hastati has two recruit lines in militia_barracks and one in city_barracks, greek hoplite
// one in city_barracks and one in stables. That covers a level naming a unit twice, a level shared
// by two units and a unit recruited in two buildings.
constexpr const char* kBuildings =
    "hidden_resources\n"
    "building barracks\n"
    "{\n"
    "    levels militia_barracks city_barracks\n"
    "    {\n"
    "        militia_barracks requires factions { all, }\n"
    "        {\n"
    "            capability\n"
    "            {\n"
    "                recruit \"roman hastati\"  0  requires factions { roman, }\n"
    "                recruit \"roman hastati\"  1  requires factions { greek, }\n"
    "            }\n"
    "        }\n"
    "        city_barracks requires factions { all, }\n"
    "        {\n"
    "            capability\n"
    "            {\n"
    "                recruit \"roman hastati\"  0  requires factions { roman, }\n"
    "                recruit \"greek hoplite\"  0  requires factions { greek, }\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "}\n"
    "building stables\n"
    "{\n"
    "    levels stables\n"
    "    {\n"
    "        stables requires factions { all, }\n"
    "        {\n"
    "            capability\n"
    "            {\n"
    "                recruit \"greek hoplite\"  0  requires factions { greek, }\n"
    "            }\n"
    "        }\n"
    "    }\n"
    "}\n";

TEST_F(RecruitingBuildingsTest, ListsTheLevelsThatRecruitTheUnitShown) {
    writeBuildings(kBuildings);
    load();
    ASSERT_NE(list(), nullptr);
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_EQ(strip()->findChild<QLabel*>()->text(), QStringLiteral("招募此兵种的建筑:"));
    EXPECT_TRUE(itemsOf(list()).isEmpty()); // no unit picked yet
    pickUnit(row("roman hastati"));
    // Three recruit lines give two rows: the two in militia_barracks differ in number and faction
    // but belong to one level.
    EXPECT_EQ(itemsOf(list()), QStringList({"barracks / militia_barracks", "barracks / city_barracks"}));
    pickUnit(row("greek hoplite"));
    EXPECT_EQ(itemsOf(list()), QStringList({"barracks / city_barracks", "stables / stables"}));
    EXPECT_EQ(list()->toolTip(), "barracks / city_barracks\nstables / stables");
    pickUnit(row("barb chariot"));
    EXPECT_TRUE(itemsOf(list()).isEmpty());
}

TEST_F(RecruitingBuildingsTest, IsReadOnlyAndOutOfTheTabOrder) {
    writeBuildings(kBuildings);
    load();
    pickUnit(row("roman hastati"));
    EXPECT_EQ(list()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(list()->focusPolicy(), Qt::NoFocus);
    clickItem(list(), 0);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_EQ(window->currentUnit()->type, "roman hastati");
}

TEST_F(RecruitingBuildingsTest, LiesInTheFreeStripBetweenTheBottomButtons) {
    writeBuildings(kBuildings);
    load();
    const QRect strip = this->strip()->geometry();
    EXPECT_TRUE(window->rect().contains(strip));
    // The store and close buttons keep their places; no control is covered.
    EXPECT_EQ(at(1008)->geometry(), QRect(10, 609, 197, 23));
    // The store button ends at x = 10 + 197 = 207 and this one starts at 783, which leaves 576
    // pixels between them.
    EXPECT_EQ(at(1)->geometry(), QRect(783, 609, 197, 23));
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // geometry() is relative to the parent, so only direct children of the window can be
        // compared with the strip.
        if (child->parentWidget() == window.get() && child != this->strip() && child->isVisible()) {
            EXPECT_FALSE(strip.intersects(child->geometry())) << child->objectName().toStdString();
        }
    }
}

TEST_F(RecruitingBuildingsTest, TheWheelScrollsAFullRowSideways) {
    std::string buildings = "hidden_resources\nbuilding barracks\n{\n    levels";
    // Twelve long names make the row wider than the strip; without that the scroll bar would have
    // no range to move in.
    for (int i = 0; i < 12; ++i)
        buildings += " a_long_level_name_" + std::to_string(i);
    buildings += "\n    {\n";
    for (int i = 0; i < 12; ++i)
        buildings += "        a_long_level_name_" + std::to_string(i) +
                     " requires factions { all, }\n        {\n            capability\n            {\n"
                     "                recruit \"roman hastati\"  0\n            }\n        }\n";
    buildings += "    }\n}\n";
    writeBuildings(buildings.c_str());
    load();
    pickUnit(row("roman hastati"));
    ASSERT_EQ(list()->count(), 12);
    QScrollBar* bar = list()->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximum() > 0; })); // items are laid out later
    EXPECT_EQ(bar->value(), 0);
    // One wheel notch with a vertical delta only: the horizontal bar moves only if the list turns
    // it into sideways scrolling.
    QWheelEvent wheel(QPointF(10, 5), list()->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(list()->toolTip().endsWith("barracks / a_long_level_name_11"));
}

TEST_F(RecruitingBuildingsTest, IsHiddenWithoutABuildingFileBeside) {
    load();
    // The strip exists even without the file and is merely hidden, so its list can still be read
    // below.
    ASSERT_NE(strip(), nullptr);
    EXPECT_FALSE(strip()->isVisible());
    pickUnit(row("roman hastati"));
    EXPECT_TRUE(itemsOf(list()).isEmpty());
}

// A picture of the window with the list filled; OSTREL_SCREENSHOT_WAIT keeps it open for a look on a display.
TEST_F(RecruitingBuildingsTest, Screenshot) {
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set OSTREL_SCREENSHOT_DIR to save a picture of the window";
    writeBuildings(kBuildings);
    load();
    pickUnit(row("greek hoplite"));
    // Runs the event loop for a moment, since the items are laid out later than they are added.
    QTest::qWait(100);
    window->grab().save(QDir(folder).filePath(QStringLiteral("ostrel-recruiting-buildings.png")));
    if (qEnvironmentVariableIsSet("OSTREL_SCREENSHOT_WAIT"))
        QTest::qWait(qEnvironmentVariableIntValue("OSTREL_SCREENSHOT_WAIT"));
}

} // namespace
} // namespace ostrel::testing
