// Faults a modder met in the window: boxes that took input before a unit was picked, a category box that
// took any word, and what a unit holds beyond the boxes (officers past the fourth, mount bonuses past the
// third, a `shield_wall` formation) left invisible, so that the limit of two formations looked wrong.
#include "window_fixture.h"

#include <QLabel>

namespace ostrel::testing {
namespace {

std::vector<int> unitBoxIds() {
    std::vector<int> ids;
    for (const EditField& field : editFields()) {
        ids.push_back(field.id);
    }
    for (const ComboField& field : comboFields()) {
        ids.push_back(field.id);
    }
    for (CheckGroup group : {CheckGroup::FormationStyles, CheckGroup::PriAttr, CheckGroup::SecAttr}) {
        for (const CheckField& box : checkFields(group)) {
            ids.push_back(box.id);
        }
    }
    for (int id : {1051, 1053, 1084, 1086}) {
        ids.push_back(id);
    }
    return ids;
}

TEST_F(EditorWindowTest, NoBoxTakesInputBeforeAUnitIsPicked) {
    for (int id : unitBoxIds()) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << "before loading: " << id;
    }
    const QString path = load();
    for (int id : unitBoxIds()) {
        EXPECT_FALSE(at<QWidget>(id)->isEnabled()) << "before picking: " << id;
    }
    // What is typed then goes nowhere, and nothing is unstored.
    QTest::keyClicks(at<QLineEdit>(1114), "77");
    EXPECT_EQ(text(1114), "0");
    EXPECT_FALSE(window->hasUnstoredChanges());
    EXPECT_TRUE(at<QWidget>(1006)->isEnabled());
    EXPECT_TRUE(at<QWidget>(1008)->isEnabled());

    pickUnit(0); // a unit with a second weapon and a `soldier` line: every box takes input
    for (int id : unitBoxIds()) {
        if (id != 1046 && id != 1048 && id != 1050) { // the unit has no mount bonus
            EXPECT_TRUE(at<QWidget>(id)->isEnabled()) << "unit picked: " << id;
        }
    }
    EXPECT_FALSE(at<QWidget>(1187)->isEnabled()); // display only
    type(1114, "77");
    EXPECT_EQ(unit(0).priAttack, 77);
    (void)path;
}

TEST_F(EditorWindowTest, TheCategoryBoxOffersTheGamesWordsAndTakesNoOther) {
    const QString path = load();
    const QStringList items = itemsOf(at<QComboBox>(1010));
    // The file's words keep their positions; the game's others follow.
    EXPECT_EQ(items, (QStringList{"infantry", "cavalry", "siege", "handler", "non_combatant", "ship"}));
    pickUnit(0);
    typeWord(1010, "wizards");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("wizards"));
    EXPECT_TRUE(prompts.lastMessage().text.contains("non_combatant"));
    EXPECT_EQ(shown(1010), "infantry");
    EXPECT_EQ(unit(0).category, 0);
    EXPECT_EQ(itemsOf(at<QComboBox>(1010)), items);
    typeWord(1010, "siege");
    EXPECT_EQ(shown(1010), "siege");
    prompts.clear();
    click(1008);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("category         siege\r\n"));
    EXPECT_FALSE(fileBytes(path + ".OSTREL").contains("wizards"));
}

TEST_F(EditorWindowTest, AFormationWordOfNoBoxIsShownAndCounted) {
    const QString path = load("extras.txt");
    pickUnit(0);
    QCheckBox* other = window->findChild<QCheckBox*>("otherFormationCheck");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(other->text(), "盾墙阵");
    EXPECT_EQ(other->toolTip(), "shield_wall");
    EXPECT_TRUE(isOn(1062));
    // Two formations already: a third is refused, and the message names the two.
    prompts.clear();
    tick(1065);
    EXPECT_FALSE(isOn(1065));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("square、shield_wall"))
        << prompts.lastMessage().text.toStdString();
    // Taking shield_wall off frees its slot.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(7, other->height() / 2));
    EXPECT_FALSE(other->isChecked());
    EXPECT_TRUE(other->isVisible());
    tick(1065);
    EXPECT_TRUE(isOn(1065));
    EXPECT_EQ(prompts.messages().size(), 1);
    click(1008);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains(", square, phalanx\r\n"))
        << fileBytes(path + ".OSTREL").toStdString();
    // A unit without such a word shows no such box, nor more officers or bonuses.
    pickUnit(1);
    EXPECT_FALSE(other->isVisible());
    EXPECT_FALSE(window->findChild<QLabel*>("extraOfficersLabel")->isVisible());
    EXPECT_FALSE(window->findChild<QLabel*>("extraMountBonusesLabel")->isVisible());
}

TEST_F(EditorWindowTest, OfficersAndMountBonusesBeyondTheBoxesAreShown) {
    const QString path = load("extras.txt");
    auto* officers = window->findChild<QLabel*>("extraOfficersLabel");
    auto* bonuses = window->findChild<QLabel*>("extraMountBonusesLabel");
    ASSERT_NE(officers, nullptr);
    ASSERT_NE(bonuses, nullptr);
    EXPECT_FALSE(officers->isVisible());
    pickUnit(0);
    EXPECT_EQ(shown(1030), "roman_officer_d");
    EXPECT_TRUE(officers->isVisible());
    EXPECT_TRUE(officers->toolTip().contains("roman_officer_e\nroman_officer_f"))
        << officers->toolTip().toStdString();
    EXPECT_TRUE(officers->text().startsWith("另有：roman_")) << officers->text().toStdString();
    EXPECT_TRUE(bonuses->isVisible());
    EXPECT_TRUE(bonuses->toolTip().contains("horse +3")) << bonuses->toolTip().toStdString();
    // Both lie on their group's title row, inside the window.
    EXPECT_TRUE(window->rect().contains(officers->geometry()));
    EXPECT_TRUE(window->rect().contains(bonuses->geometry()));
    (void)path;
}

} // namespace
} // namespace ostrel::testing
