// The recruit-name hint in the real form: marks in the units selector and the warning before Save, when a
// unit data file lies beside the opened building data file.
#include "brennor/form1.h"
#include "kit/scripted_prompts.h"

#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kit::ScriptedPrompts;

// Each test gets a temporary folder with its own copy of the building file and a new form, so a
// unit file written by one test cannot reach another. Members are destroyed in reverse order, so
// the form goes before the prompts it was given and before the folder.
class RecruitNameHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<brennor::Form1>(prompts, dir.path());
        form->show();
        buildings = dir.filePath("export_descr_buildings.txt");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIT_TEST_DATA_DIR "/two_complexes.txt"), buildings));
        // QFile::copy carries over the permissions of the source, so a read-only test file would
        // otherwise give a read-only copy.
        QFile::setPermissions(buildings, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Opening with WriteOnly truncates, so a second call replaces the whole file. The file is
    // closed on return, so the form then finds the full text on disk.
    void writeUnits(const char* text) {
        QFile file(dir.filePath("export_descr_unit.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The name must be the objectName of a child of type T: findChild returns null otherwise, and
    // the helpers use the result straight away.
    template <typename T> T* w(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }
    void click(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
    // Types the keys as a user would, so that the box's own key handling runs. The old text is
    // cleared first, as the keys would otherwise be added to it, and Return then commits the
    // entry.
    void select(const char* selector, const QString& keys) {
        QComboBox* box = w<QComboBox>(selector);
        box->lineEdit()->clear();
        QTest::keyClicks(box, keys);
        box->hidePopup();
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The answer is queued before the click because the open dialog is asked for during it. The
    // building is chosen before the level.
    void openAndSelect(const QString& level) {
        prompts.answerOpenFile(buildings);
        click("btnOpen");
        select("cmbBuilding", "barracks");
        select("cmbLevel", level);
    }
    // The units selector's items with a mark: "*" before each marked one.
    QStringList marked() {
        QStringList items;
        QComboBox* units = w<QComboBox>("cmbUnits");
        for (int i = 0; i < units->count(); ++i) {
            // An item without a foreground brush yields a default QBrush, which is black, so it
            // counts as unmarked.
            const bool mark = units->itemData(i, Qt::ForegroundRole).value<QBrush>().color() == Qt::red;
            // Colour, bold font and tooltip must agree on each item. EXPECT lets the loop go on
            // after a mismatch, and the index printed with it tells which item failed.
            EXPECT_EQ(mark, units->itemData(i, Qt::FontRole).value<QFont>().bold()) << i;
            EXPECT_EQ(mark, !units->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << i;
            items << (mark ? "*" : "") + units->itemText(i);
        }
        return items;
    }
    // Counts over everything the prompts have recorded, so a test that wants the dialogs of one
    // click has to clear them first.
    int saveDialogs() const {
        int count = 0;
        for (const ScriptedPrompts::Shown& shown : prompts.shown())
            count += shown.kind == ScriptedPrompts::Kind::SaveFile ? 1 : 0;
        return count;
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<brennor::Form1> form;
    QString buildings;
};

// Leaves out carthaginian town militia on purpose: of the two recruits of militia_barracks, one is
// then known and one is not.
constexpr const char* kUnits = "type roman hastati\ndictionary roman_hastati\n\n"
                               "type roman princeps\ndictionary roman_princeps\n";

TEST_F(RecruitNameHintTest, RecruitsTheUnitFileDoesNotDefineAreMarked) {
    writeUnits(kUnits);
    openAndSelect("militia_barracks");
    EXPECT_EQ(marked().join(", ").toStdString(), "roman hastati, *carthaginian town militia");
    // An agent is no unit of the unit file and is never marked.
    select("cmbLevel", "city_barracks");
    EXPECT_EQ(marked().join(", ").toStdString(), "roman princeps, diplomat");
}

TEST_F(RecruitNameHintTest, SaveNamesTheUnknownUnitsAndCancelWritesNothing) {
    writeUnits(kUnits);
    openAndSelect("militia_barracks");
    click("btnSaveChanges");
    // Drops what was recorded so far, so the count of messages below covers the click on btnSave
    // alone.
    prompts.clear();
    click("btnSave"); // the warning is answered as a cancel
    ASSERT_EQ(prompts.messages().size(), 1);
    const ScriptedPrompts::Shown warning = prompts.lastMessage();
    EXPECT_EQ(warning.buttons, kit::MessageButtons::OkCancel);
    EXPECT_EQ(warning.icon, kit::MessageIcon::Warning);
    EXPECT_TRUE(warning.text.contains("\"carthaginian town militia\"")) << warning.text.toStdString();
    EXPECT_FALSE(warning.text.contains("\"roman hastati\"")) << warning.text.toStdString();
    EXPECT_TRUE(warning.text.contains(dir.filePath("export_descr_unit.txt"))) << warning.text.toStdString();
    // The cancel has to take effect before a target file is even asked for.
    EXPECT_EQ(saveDialogs(), 0);
    EXPECT_TRUE(w<QPushButton>("btnSave")->isEnabled());

    // Saving anyway goes on to the dialog and writes the file.
    const QString out = dir.filePath("out.txt");
    // Both answers are queued up front, since the warning and the save dialog come up within the
    // same click.
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerSaveFile(out);
    click("btnSave");
    // Nothing was cleared since the cancelled attempt, so a total of 1 also confirms that the
    // first click opened no dialog.
    EXPECT_EQ(saveDialogs(), 1);
    EXPECT_TRUE(QFile::exists(out));
}

// The unit file changes after the form has opened it. Names kept from the opening would still lack
// carthaginian town militia and bring up the warning.
TEST_F(RecruitNameHintTest, TheUnitFileIsReadAgainBeforeSave) {
    writeUnits(kUnits);
    openAndSelect("militia_barracks");
    click("btnSaveChanges");
    // Every recruit of the file is a unit now.
    writeUnits("type roman hastati\ntype roman princeps\ntype carthaginian town militia\ntype roman triarii\n"
               "type roman praetorians\n");
    prompts.clear();
    prompts.answerSaveFile(dir.filePath("out.txt"));
    click("btnSave");
    // The streamed text is evaluated only on failure, so lastMessage is not called when there is
    // no message.
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(saveDialogs(), 1);
}

// A missing unit file means that nothing can be judged, not that each recruit is unknown:
// carthaginian town militia, starred with kUnits, stays plain here.
TEST_F(RecruitNameHintTest, WithoutAUnitFileBesideNothingIsMarkedOrAsked) {
    openAndSelect("militia_barracks");
    EXPECT_EQ(marked().join(", ").toStdString(), "roman hastati, carthaginian town militia");
    click("btnSaveChanges");
    prompts.clear();
    prompts.answerSaveFile(dir.filePath("out.txt"));
    click("btnSave");
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(saveDialogs(), 1);
}

TEST_F(RecruitNameHintTest, Screenshots) {
    const QString folder = qEnvironmentVariable("BRENNOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set BRENNOR_SCREENSHOT_DIR to save pictures of the marks and the warning";
    writeUnits(kUnits);
    openAndSelect("militia_barracks");
    QTabBar* bar = w<QTabWidget>("TabStrip1")->tabBar();
    // Tab indexes start at 0, so this clicks the third tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    w<QComboBox>("cmbUnits")->showPopup();
    // Runs the event loop for a moment so that the popup gets painted.
    QTest::qWait(100);
    form->grab().save(QDir(folder).filePath(QStringLiteral("brennor-recruit-marks.png")));
    // The value is in milliseconds, and text that is no number counts as 0. The popup stays open
    // on the screen meanwhile.
    if (qEnvironmentVariableIsSet("BRENNOR_SCREENSHOT_WAIT"))
        QTest::qWait(qEnvironmentVariableIntValue("BRENNOR_SCREENSHOT_WAIT"));
    w<QComboBox>("cmbUnits")->hidePopup();
}

} // namespace
