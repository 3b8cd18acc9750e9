// The formation limit, the weapon attribute boxes, the two selection dialogs, and a whole editing session
// stored and compared with the expected file.
#include "window_fixture.h"

#include "selectiondialog.h"

namespace ostrel::testing {
namespace {

// Finds a list by its dialogId property, since the dialog's widgets carry their numbers there. A
// widget without the property reads as 0, so it cannot match the nonzero ids used here.
QListWidget* listIn(SelectionDialog& dialog, int id) {
    for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
        if (list->property("dialogId").toInt() == id) {
            return list;
        }
    }
    ADD_FAILURE() << "no list " << id;
    return nullptr;
}

// Sends a real mouse click to the first button with this dialogId and returns at once, without
// touching the dialog again, as the click may have closed it.
void press(SelectionDialog& dialog, int id) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->property("dialogId").toInt() == id) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << id;
}

// Starts each test with the default unit file loaded but no unit picked, so a test that needs a
// current unit must call pickUnit first. priAttr turns the record's stored entries into words
// through the shared weapon attribute list, which makes the expectations independent of list
// positions.
class RulesTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        load();
    }
    Words priAttr(int u) const { return wordsOf(unit(u).priAttr, lists().weaponAttribute); }
    // Expects exactly one message since the last clear, then clears it, so that a later isEmpty
    // check or a second call counts only what follows.
    void expectLimitMessage() {
        ASSERT_EQ(prompts.messages().size(), 1);
        const auto message = prompts.lastMessage();
        EXPECT_TRUE(message.text.startsWith("抱歉，最多只能有两个特殊阵型。")) << message.text.toStdString();
        EXPECT_EQ(message.caption, "超出限制");
        EXPECT_EQ(message.buttons, kit::MessageButtons::Ok);
        prompts.clear();
    }
};

// A record has two formation slots. With both taken, the click on 1062 must leave the boxes and
// the slots as they were, so the refused box has to go back to unticked.
TEST_F(RulesTest, AThirdFormationIsRefusedWithTheLimitMessage) {
    pickUnit(0); // horde and wedge
    ASSERT_TRUE(isOn(1063));
    ASSERT_TRUE(isOn(1064));
    tick(1062);
    expectLimitMessage();
    EXPECT_FALSE(isOn(1062));
    EXPECT_TRUE(isOn(1063));
    EXPECT_TRUE(isOn(1064));
    EXPECT_EQ(unit(0).formationStyles, (std::array<std::int32_t, 2>{0, 1}));
}

// Starts with one slot used: testudo (1066) fills the second, phalanx (1065) is refused, and once
// square (1062) is off phalanx fits.
TEST_F(RulesTest, FormationClicksWriteTheRecordAndShowIt) {
    pickUnit(2); // square alone
    tick(1066);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(isOn(1066));
    tick(1065); // third box
    expectLimitMessage();
    EXPECT_FALSE(isOn(1065));
    tick(1062); // off again, then phalanx fits
    tick(1065);
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(isOn(1065));
    EXPECT_TRUE(isOn(1066));
    EXPECT_FALSE(isOn(1062));
    // Picking the unit again fills the boxes from the record, so the loop checks what was stored
    // and not merely what the clicks left on screen.
    pickUnit(2);
    for (int id = 1062; id <= 1066; ++id) {
        EXPECT_EQ(isOn(id), id == 1065 || id == 1066) << id;
    }
    // Phalanx comes after testudo although square, the earlier entry, was the one removed: the
    // remaining formation keeps its place ahead of the new one.
    EXPECT_EQ(wordsOf({unit(2).formationStyles.begin(), unit(2).formationStyles.end()}, lists().formation),
              (Words{"testudo", "phalanx"}));
}

// Before a unit is picked the formation boxes take no click: there is no unit whose slots they would fill.
TEST(FormationBoxesWithoutAUnitTest, TakeNoClickBeforeAnyFileIsLoaded) {
    kit::ScriptedPrompts prompts;
    UnitEditorWindow window(prompts, QDir::currentPath());
    window.show();
    for (int id : {1064, 1066, 1062}) {
        auto* box = window.control<QCheckBox>(id);
        // The click lands near the left edge at half height, on the tick mark, wherever the label
        // ends.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
        EXPECT_FALSE(box->isChecked()) << id;
    }
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// A box stands for a word, not for one entry: it stays on while any entry with that word is left.
// Unticking takes away one entry, ticking appends one at the end, so the order of the entries
// changes when a word is taken off and put back.
TEST_F(RulesTest, AWeaponAttributeHeldTwiceIsRemovedOnceAtATime) {
    pickUnit(0); // ap, ap, prec, thrown
    ASSERT_TRUE(isOn(1133));
    tick(1133); // one "ap" goes; the other keeps the box on
    EXPECT_TRUE(isOn(1133));
    EXPECT_EQ(priAttr(0), (Words{"ap", "prec", "thrown"}));
    tick(1133);
    EXPECT_FALSE(isOn(1133));
    EXPECT_EQ(priAttr(0), (Words{"prec", "thrown"}));
    tick(1133); // on again: appended
    EXPECT_TRUE(isOn(1133));
    EXPECT_EQ(priAttr(0), (Words{"prec", "thrown", "ap"}));
    // Takes off the "ap" appended above, then 1138 takes off "prec", which leaves "thrown" alone.
    tick(1133);
    tick(1138);
    EXPECT_EQ(priAttr(0), (Words{"thrown"}));
    // A fresh pick shows that the boxes agree with the record after the whole series.
    pickUnit(0);
    EXPECT_FALSE(isOn(1133));
    EXPECT_FALSE(isOn(1138));
    EXPECT_TRUE(isOn(1139));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Two rounds click each of the nine boxes twice, so every word with a box ends as it began.
// "launching_foo" has no box and must neither vanish nor double while its neighbours come and go.
TEST_F(RulesTest, AnEntryWithoutABoxSurvivesEveryClick) {
    pickUnit(2); // prec, thrown, launching_foo
    for (int round = 0; round < 2; ++round) {
        for (int id = 1133; id <= 1141; ++id) {
            tick(id);
        }
    }
    // Count and size are compared instead of the sequence, because words taken off and put back
    // are appended: "prec" and "thrown" end up behind "launching_foo".
    Words attrs = priAttr(2);
    EXPECT_EQ(std::count(attrs.begin(), attrs.end(), "launching_foo"), 1);
    EXPECT_EQ(attrs.size(), 3u);
    EXPECT_EQ(wordsOf(unit(2).secAttr, lists().weaponAttribute), (Words{"area"}));
    tick(1169); // the last attribute off: "no"
    EXPECT_EQ(wordsOf(unit(2).secAttr, lists().weaponAttribute), (Words{"no"}));
}

TEST_F(RulesTest, ABoxWhoseWordTheFileNeverUsedAddsThatWord) {
    pickUnit(2);
    // Makes sure the tick has to extend the file's word list first; with the word already listed,
    // the test would not reach that case.
    ASSERT_EQ(lists().weaponAttribute.indexOf("short_pike"), -1);
    tick(1137);
    EXPECT_EQ(priAttr(2), (Words{"prec", "thrown", "launching_foo", "short_pike"}));
    // The second weapon's box for a word has the first weapon's number plus 28: 1137 and 1165 both
    // stand for "short_pike". This tick finds the word already listed by the first.
    tick(1165); // the second weapon shares the list
    EXPECT_EQ(wordsOf(unit(2).secAttr, lists().weaponAttribute), (Words{"area", "short_pike"}));
    pickUnit(2);
    EXPECT_TRUE(isOn(1137));
    EXPECT_TRUE(isOn(1165));
}

// Neither the record nor the shared word list may change. Box 1137 is clicked because its word is
// not listed yet, so a click that got through would show up in the list even if no record was
// written.
TEST_F(RulesTest, WeaponBoxesDoNothingBeforeAUnitIsPicked) {
    const UnitRecord before = unit(0);
    tick(1133);
    tick(1137);
    EXPECT_EQ(unit(0), before);
    EXPECT_EQ(lists().weaponAttribute.indexOf("short_pike"), -1);
}

// Moves one word each way and follows it through the dialog's two lists, the unit's record and the
// window's own list. A moved word goes to the end of the list that receives it.
TEST_F(RulesTest, TheFactionDialogMovesWordsBetweenItsLists) {
    pickUnit(2); // britons
    bool ran = false;
    // The handler is set up before the click on 1086, because it has to run while that click is
    // still being handled. The ran flag catches a dialog that never opened, where the checks
    // inside would silently be skipped.
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "派系选择");
        EXPECT_EQ(dialog.size(), QSize(279, 242));
        QListWidget* candidates = listIn(dialog, 1190);
        QListWidget* chosen = listIn(dialog, 1193);
        EXPECT_EQ(itemsOf(candidates),
                  (QStringList{"romans_julii", "romans_brutii", "romans_scipii", "greek_cities", "macedon"}));
        EXPECT_EQ(itemsOf(chosen), QStringList{"britons"});
        press(dialog, 1191); // nothing selected: nothing happens
        press(dialog, 1192);
        EXPECT_EQ(itemsOf(chosen), QStringList{"britons"});

        clickItem(candidates, 1);
        press(dialog, 1191);
        EXPECT_EQ(itemsOf(candidates),
                  (QStringList{"romans_julii", "romans_scipii", "greek_cities", "macedon"}));
        EXPECT_EQ(itemsOf(chosen), (QStringList{"britons", "romans_brutii"}));
        // The record already holds the new word while the dialog is still open: each move is
        // written at once, not on closing.
        EXPECT_EQ(wordsOf(unit(2).ownership, lists().ownership), (Words{"britons", "romans_brutii"}));

        clickItem(chosen, 0);
        press(dialog, 1192);
        EXPECT_EQ(itemsOf(candidates),
                  (QStringList{"romans_julii", "romans_scipii", "greek_cities", "macedon", "britons"}));
        EXPECT_EQ(itemsOf(chosen), (QStringList{"romans_brutii"}));
        press(dialog, 1);
    });
    click(1086);
    EXPECT_TRUE(ran);
    EXPECT_EQ(itemsOf(at<QListWidget>(1084)), QStringList{"romans_brutii"});
    EXPECT_EQ(wordsOf(unit(2).ownership, lists().ownership), (Words{"romans_brutii"}));
}

// The same word may stand twice among the chosen ones. Removing one copy leaves the other, and the
// candidates do not gain the word, whereas a word that is no longer chosen at all does return
// there, as "britons" does in the faction test.
TEST_F(RulesTest, TheAbilityDialogRemovesTheFirstOfTwoEqualWords) {
    pickUnit(1); // hide_improved_forest twice, frighten_foot
    bool ran = false;
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "兵种属性");
        EXPECT_EQ(dialog.size(), QSize(279, 244));
        QListWidget* candidates = listIn(dialog, 1190);
        QListWidget* chosen = listIn(dialog, 1193);
        EXPECT_EQ(itemsOf(chosen),
                  (QStringList{"hide_improved_forest", "hide_improved_forest", "frighten_foot"}));
        EXPECT_EQ(itemsOf(candidates), (QStringList{"sea_faring", "hide_forest", "can_sap"}));
        clickItem(chosen, 1);
        press(dialog, 1192);
        EXPECT_EQ(itemsOf(chosen), (QStringList{"hide_improved_forest", "frighten_foot"}));
        EXPECT_EQ(itemsOf(candidates), (QStringList{"sea_faring", "hide_forest", "can_sap"}));
        clickItem(candidates, 2);
        press(dialog, 1191);
        EXPECT_EQ(itemsOf(chosen), (QStringList{"hide_improved_forest", "frighten_foot", "can_sap"}));
        QTest::keyClick(&dialog, Qt::Key_Escape); // nothing to cancel: the changes stay
    });
    click(1053);
    EXPECT_TRUE(ran);
    EXPECT_EQ(wordsOf(unit(1).attributes, lists().attribute),
              (Words{"hide_improved_forest", "frighten_foot", "can_sap"}));
    // The window's list shows the words in alphabetical order, while the record above keeps the
    // order in which they were stored and added.
    EXPECT_EQ(itemsOf(at<QListWidget>(1051)),
              (QStringList{"can_sap", "frighten_foot", "hide_improved_forest"}));
}

// Words are the file's 8-bit bytes: shown through Latin-1, picked by their text and written back unchanged.
TEST_F(EditorWindowTest, WordsWithBytesAboveAsciiRoundTripThroughTheDialog) {
    // Latin-1 maps each byte to the character of the same number, so byte e9 survives the way to
    // the screen and back. In these literals a hex escape takes every hex digit that follows; the
    // "s" and "m" after the escapes end them.
    const QString path = load("latin1_words.txt");
    EXPECT_EQ(unitTags(at<QComboBox>(1006)),
              (QStringList{"gallic_warband", QString::fromLatin1("gallic_nobl\xe9")}));
    pickUnit(1);
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        EXPECT_EQ(itemsOf(listIn(dialog, 1190)), QStringList{QString::fromLatin1("r\xf4me")});
        clickItem(listIn(dialog, 1190), 0);
        press(dialog, 1191);
        press(dialog, 1);
    });
    click(1086);
    EXPECT_EQ(wordsOf(unit(1).ownership, lists().ownership), (Words{"gaul\xe9s", "r\xf4me"}));
    click(1008);
    EXPECT_TRUE(fileBytes(path + ".OSTREL").contains("ownership        gaul\xe9s, r\xf4me\n"));
}

TEST_F(RulesTest, TheDialogButtonsDoNothingBeforeAUnitIsPicked) {
    bool opened = false;
    // The timer fires in the event loop of a dialog, should one open, then notes and closes it, so
    // that the test fails instead of hanging.
    QTimer::singleShot(0, window.get(), [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = true;
            dialog->close();
        }
    });
    click(1053);
    click(1086);
    // Lets the timer run while the flag it refers to still exists, also when no dialog opened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

// A whole session: boxes, combos, weapon attributes and both dialogs on two units, then "存储修改"; the
// written file holds exactly these changes.
TEST_F(RulesTest, AStoredSessionWritesTheExpectedFile) {
    pickUnit(0);
    type(1120, "40");
    pick(1010, 1);
    // Takes one of this unit's two "ap" entries off; the next tick appends "short_pike".
    tick(1133);
    tick(1137);
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        clickItem(listIn(dialog, 1190), 1); // frighten_foot
        press(dialog, 1191);
        press(dialog, 1);
    });
    click(1053);

    pickUnit(2);
    whenModalOpens<SelectionDialog>([&](SelectionDialog& dialog) {
        // Adds before removing, so the unit has an owner at every moment.
        clickItem(listIn(dialog, 1190), 0); // romans_julii
        press(dialog, 1191);
        clickItem(listIn(dialog, 1193), 0); // britons
        press(dialog, 1192);
        press(dialog, 1);
    });
    click(1086);
    type(1021, "2.5");
    type(1018, "30");
    pick(1045, 3);
    // Merely showing a unit must not mark or alter it, which the comparison of the whole file
    // would reveal.
    pickUnit(1); // looked at, not changed

    click(1008);
    EXPECT_TRUE(prompts.messages().isEmpty());
    const QString read = dir.filePath("export_descr_unit.txt");
    // Compared byte by byte, so untouched lines must come out exactly as read. The store goes to a
    // file beside the one read, which the next check expects to be unchanged.
    EXPECT_EQ(fileBytes(read + ".OSTREL"), fileBytes(KIT_TEST_DATA_DIR "/units_edited.OSTREL"));
    EXPECT_EQ(fileBytes(read), fileBytes(KIT_TEST_DATA_DIR "/units.txt"));
}

} // namespace
} // namespace ostrel::testing
