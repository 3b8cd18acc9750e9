// Faults a modder met in the window: boxes that took input before a unit was picked, a category box that
// took any word, and what a unit holds beyond the boxes (officers past the fourth, mount bonuses past the
// third, a `shield_wall` formation) left invisible, so that the limit of two formations looked wrong.
#include "window_fixture.h"

#include "selectiondialog.h"

#include <QDir>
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

// A store before any file was read wrote a header alone, named ".OSTREL", into the folder the program was
// started from.
TEST_F(EditorWindowTest, AStoreBeforeAnyFileIsReadWritesNothing) {
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    click(1008);
    QDir::setCurrent(before);
    EXPECT_FALSE(QFile::exists(dir.filePath(".OSTREL")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("还没有读入兵种文件"));
}

TEST_F(EditorWindowTest, TheCategoryBoxOffersTheGamesWordsAndTakesNoOther) {
    const QString path = load();
    const QStringList items = itemsOf(at<QComboBox>(1010));
    // The file's words keep their positions; the game's others follow.
    EXPECT_EQ(items, (QStringList{"infantry", "cavalry", "siege", "handler", "ship", "non_combatant"}));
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
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("category         siege\n"));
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
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains(", square, phalanx\n"))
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

// Types a word into a selection dialog's box for a new word and presses Enter.
void typeNewWord(SelectionDialog& dialog, const QString& word) {
    auto* box = dialog.findChild<QLineEdit*>("newWordEdit");
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, word);
    QTest::keyClick(box, Qt::Key_Return);
}

QStringList chosenOf(SelectionDialog& dialog) {
    for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
        if (list->property("dialogId").toInt() == 1193) {
            return itemsOf(list);
        }
    }
    return {};
}

// The faction dialog takes a faction the file has not used yet, when descr_sm_factions.txt beside the unit
// file names it (a faction or a culture), and refuses others, naming that file.
TEST_F(EditorWindowTest, TheFactionDialogTakesANewFactionThatTheFactionsFileNames) {
    {
        QFile factions(dir.filePath("descr_sm_factions.txt"));
        ASSERT_TRUE(factions.open(QIODevice::WriteOnly));
        factions.write("faction\t\t\tseleucid\r\nculture\t\t\tgreek\r\n\r\nfaction\t\t\tbritons, "
                       "spawns_on_revolt x\r\n");
    }
    const QString path = load();
    pickUnit(2); // britons
    bool ran = false;
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        ran = true;
        typeNewWord(dialog, "seleucid");
        EXPECT_TRUE(dialog.isVisible()); // Enter adds, and closes nothing
        EXPECT_EQ(chosenOf(dialog), (QStringList{"britons", "seleucid"}));
        typeNewWord(dialog, "greek");
        EXPECT_EQ(chosenOf(dialog), (QStringList{"britons", "seleucid", "greek"}));
        EXPECT_TRUE(prompts.messages().isEmpty());
        typeNewWord(dialog, "atlantis");
        ASSERT_EQ(prompts.messages().size(), 1);
        EXPECT_TRUE(prompts.lastMessage().text.contains("atlantis"));
        EXPECT_TRUE(prompts.lastMessage().text.contains("descr_sm_factions.txt"));
        EXPECT_EQ(chosenOf(dialog).size(), 3);
        // A word the file already uses is chosen as with ">".
        typeNewWord(dialog, "macedon");
        EXPECT_EQ(chosenOf(dialog).last(), "macedon");
        dialog.accept();
    });
    click(1086);
    ASSERT_TRUE(ran);
    EXPECT_EQ(wordsOf(unit(2).ownership, lists().ownership),
              (Words{"britons", "seleucid", "greek", "macedon"}));
    EXPECT_EQ(lists().ownership.indexOf("atlantis"), -1);
    click(1008);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("ownership        britons, seleucid, greek, macedon\n"));
}

// Without descr_sm_factions.txt beside, any word the file can hold is taken; the ability dialog likewise.
TEST_F(EditorWindowTest, TheDialogsTakeANewWordTheFileCanHold) {
    const QString path = load();
    pickUnit(0);
    for (int button : {1086, 1053}) {
        SCOPED_TRACE(button);
        prompts.clear();
        bool ran = false;
        whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
            ran = true;
            typeNewWord(dialog, "two words");
            typeNewWord(dialog, "a,b");
            EXPECT_EQ(prompts.messages().size(), 2);
            typeNewWord(dialog, "new_word");
            EXPECT_EQ(chosenOf(dialog).last(), "new_word");
            dialog.accept();
        });
        click(button);
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(wordsOf(unit(0).ownership, lists().ownership).back(), "new_word");
    EXPECT_EQ(wordsOf(unit(0).attributes, lists().attribute).back(), "new_word");
    click(1008);
    const QByteArray written = fileBytes(path + ".OSTREL");
    EXPECT_TRUE(written.contains("romans_scipii, new_word\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("can_sap, new_word")) << written.toStdString();
}

} // namespace
} // namespace ostrel::testing
