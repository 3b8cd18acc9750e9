// Undo and redo of every edit since the file was read, "还原此兵种", and "另存为…".
#include "window_fixture.h"

#include "selectiondialog.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace ostrel::testing {
namespace {

class UndoTest : public EditorWindowTest {
protected:
    std::vector<UnitRecord> units() const {
        return {window->unitData().units.begin(), window->unitData().units.end()};
    }
    QPushButton* button(const char* name) const {
        auto* found = window->findChild<QPushButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void press(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Runs the selection dialog that `id` opens, moving the first candidate to the chosen list.
    void chooseFirstCandidate(int id) {
        whenModalOpens<SelectionDialog>([](SelectionDialog& dialog) {
            for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
                if (list->property("dialogId").toInt() == 1190) {
                    clickItem(list, 0);
                }
            }
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                if (b->property("dialogId").toInt() == 1191) {
                    QTest::mouseClick(b, Qt::LeftButton);
                }
            }
            dialog.accept();
        });
        click(id);
    }
};

TEST_F(UndoTest, UndoStepsBackThroughEveryEditSinceOpenAndRedoForward) {
    EXPECT_FALSE(button("undoButton")->isEnabled());
    const QString path = load();
    const std::vector<UnitRecord> read = units();
    pickUnit(0);
    std::vector<std::vector<UnitRecord>> states{units()};
    auto step = [&](const std::function<void()>& edit) {
        edit();
        ASSERT_NE(units(), states.back());
        states.push_back(units());
    };
    step([&] { type(1114, "15"); }); // two keys, one step
    step([&] { pick(1010, 1); });
    step([&] { tick(1133); });
    step([&] { tick(1063); });
    step([&] { chooseFirstCandidate(1053); });
    step([&] { chooseFirstCandidate(1086); });
    step([&] { typeWord(1016, "new_model"); });
    step([&] {
        pickUnit(1);
        type(1021, "2.5");
    });
    step([&] { type(1098, "3"); });
    EXPECT_TRUE(button("undoButton")->isEnabled());
    EXPECT_FALSE(button("redoButton")->isEnabled());
    click(1008);
    const QByteArray stored = fileBytes(path + ".OSTREL");
    EXPECT_FALSE(window->hasUnstoredChanges());

    for (std::size_t n = states.size() - 1; n > 0; --n) {
        press("undoButton");
        EXPECT_EQ(units(), states[n - 1]) << "after undoing step " << n;
        EXPECT_TRUE(window->hasUnstoredChanges());
    }
    EXPECT_EQ(units()[0], read[0]);
    EXPECT_EQ(units()[1], read[1]);
    EXPECT_FALSE(button("undoButton")->isEnabled());
    // The unit the step acted on is shown, with what it holds now.
    EXPECT_EQ(window->currentUnit(), &unit(0));
    EXPECT_EQ(text(1114), "9");
    EXPECT_EQ(shown(1010), "infantry");
    EXPECT_TRUE(isOn(1063));

    for (std::size_t n = 1; n < states.size(); ++n) {
        press("redoButton");
        EXPECT_EQ(units(), states[n]) << "after redoing step " << n;
    }
    EXPECT_FALSE(window->hasUnstoredChanges()); // back where the store was
    EXPECT_EQ(window->currentUnit(), &unit(1));
    EXPECT_EQ(text(1098), "3");
    click(1008);
    EXPECT_EQ(fileBytes(path + ".OSTREL"), stored);
    // A new edit after undoing drops the steps undone.
    press("undoButton");
    type(1114, "1");
    EXPECT_FALSE(button("redoButton")->isEnabled());
}

// A word typed into a combo joins its list where the extra "None" stood; undoing and redoing an earlier
// pick of that "None" still gives "None", not the new word.
TEST_F(UndoTest, StepsPutBackBeforeANewWordStillNameWhatTheyNamed) {
    load();
    pickUnit(0);
    pick(1122, 2); // the extra "None" after thrown, melee
    EXPECT_EQ(shown(1122), "None");
    pickUnit(1);
    typeWord(1122, "siege_missile"); // joins the list as its third word
    EXPECT_EQ(lists().weaponType.size(), 3);
    press("undoButton"); // unit 1's word
    EXPECT_EQ(window->currentUnit(), &unit(1));
    EXPECT_EQ(shown(1122), "melee");
    press("undoButton"); // unit 0's "None"
    EXPECT_EQ(window->currentUnit(), &unit(0));
    EXPECT_EQ(shown(1122), "thrown");
    press("redoButton");
    EXPECT_EQ(shown(1122), "None");
    EXPECT_EQ(unit(0).priWeaponType, lists().weaponType.size());
    press("redoButton");
    EXPECT_EQ(shown(1122), "siege_missile");
}

TEST_F(UndoTest, CtrlZInABoxUndoesTheWindowsLastStep) {
    load();
    pickUnit(0);
    type(1114, "15");
    pick(1010, 1);
    QLineEdit* attack = at<QLineEdit>(1114);
    attack->setFocus();
    QTest::keyClick(attack, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(unit(0).category, 0);
    EXPECT_EQ(unit(0).priAttack, 15);
    QTest::keyClick(attack, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(unit(0).priAttack, 9);
    EXPECT_EQ(text(1114), "9");
    QTest::keyClick(attack, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(unit(0).priAttack, 15);
    EXPECT_EQ(text(1114), "15");
    // Text typed but never taken goes first.
    clear(1114);
    QTest::keyClick(attack, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(1114), "15");
    EXPECT_TRUE(attack->toolTip().isEmpty());
    EXPECT_EQ(unit(0).priAttack, 15);
}

TEST_F(UndoTest, RevertGivesTheUnitTheFilesValuesAndCanBeUndone) {
    load();
    pickUnit(2);
    const UnitRecord read = unit(2);
    type(1114, "44");
    pick(1045, 0); // the first bonus goes, with its value
    tick(1062);
    chooseFirstCandidate(1086);
    pickUnit(0);
    type(1114, "1");
    const UnitRecord other = unit(0);
    pickUnit(2);
    const UnitRecord edited = unit(2);
    ASSERT_NE(edited, read);
    press("revertButton");
    EXPECT_EQ(unit(2), read);
    EXPECT_EQ(unit(0), other); // only the unit shown
    EXPECT_EQ(text(1114), "5");
    EXPECT_EQ(shown(1045), "elephant");
    EXPECT_TRUE(at<QWidget>(1046)->isEnabled());
    press("undoButton");
    EXPECT_EQ(unit(2), edited);
    EXPECT_EQ(text(1114), "44");
}

TEST_F(UndoTest, StoreAsWritesWhatTheStoreWritesWhereTheUserChooses) {
    const QString path = load();
    EXPECT_TRUE(button("storeAsButton")->isEnabled());
    pickUnit(0);
    type(1114, "12");
    const QString other = dir.filePath("elsewhere/units.OSTREL");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
    prompts.answerSaveFile(other);
    press("storeAsButton");
    const auto dialog = prompts.shown().last();
    EXPECT_EQ(dialog.kind, kit::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(dialog.request.title, "另存为");
    EXPECT_EQ(dialog.request.fileName, "export_descr_unit.txt.OSTREL");
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_FALSE(window->hasUnstoredChanges());
    EXPECT_TRUE(window->storeStatus().contains(other));
    click(1008);
    EXPECT_EQ(fileBytes(other), fileBytes(path + ".OSTREL"));
    EXPECT_TRUE(fileBytes(other).contains("stat_pri         12, 4, pilum"));
    // The file that was read is never the target.
    const QByteArray before = fileBytes(path);
    prompts.answerSaveFile(path);
    press("storeAsButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("不会被改写"));
    EXPECT_EQ(fileBytes(path), before);
    // A cancelled dialog writes nothing.
    prompts.clear();
    press("storeAsButton");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

} // namespace
} // namespace ostrel::testing
