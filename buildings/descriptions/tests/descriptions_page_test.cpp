/*
 * Drives the descriptions page as a user would, by clicking its buttons and list items and typing
 * into its boxes. The fixture shows a page in a temporary folder, finds widgets by object name and
 * answers file dialogs from a script. An answer must be queued before the click that opens its
 * dialog, and a dialog without an answer counts as cancelled. Results are read from the visible
 * list and boxes, from the page's own entries, from the recorded prompts and from the bytes of the
 * files written.
 */
#include "brennor/descriptions_page.h"

#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"
#include "kit/scripted_prompts.h"
#include "kit/text.h"
#include "test_files.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace brennor {
namespace {

using testing::fileBytes;
using testing::TemporaryFolder;
using Kind = kit::ScriptedPrompts::Kind;

// Stands in an unnamed namespace, so it does not clash with a helper of the same name in another
// test file linked into the same program.
DescriptionEntry entry(std::string key, std::string title = {}, std::string description = {}) {
    return DescriptionEntry{std::move(key), std::move(title), std::move(description)};
}

// GoogleTest builds a new fixture for each test, so no test sees the entries, prompts or files of
// another.
class DescriptionsPageTest : public ::testing::Test {
protected:
    // The page must be on screen before a test sends mouse clicks, as item positions come from the
    // laid-out list. The check is an EXPECT because an ASSERT returns from its function, which a
    // constructor does not allow.
    DescriptionsPageTest() : page(prompts) {
        page.setStartFolder(kit::fromPath(folder.path()));
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // Looks a widget up by object name and type, so renaming a control in the page breaks the
    // tests that use it. A miss is reported with the name and gives null.
    template <typename T> T* control(const char* name) {
        T* widget = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QListWidget* list() { return control<QListWidget>("lstDescrs"); }
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    QStringList listed() {
        QStringList items;
        for (int i = 0; i < list()->count(); ++i)
            items << list()->item(i)->text();
        return items;
    }
    // The row counts the items now listed, not the entries of the file, so it shifts when the
    // level changes or an entry is removed. The click goes to the viewport because the item's
    // rectangle is given in its coordinates.
    void clickItem(int row) {
        QListWidgetItem* item = list()->item(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // Clears the box first, so the text replaces what was there, and typing an empty string just
    // empties the box.
    void type(const char* box, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(box);
        edit->clear();
        // Typed one character at a time, as key events carrying their text (QTest's own key clicks know
        // only Latin-1 characters).
        for (const QChar c : text) {
            // The line edit inserts the text carried by the event, so the key code does not matter
            // and Cyrillic letters work like any other.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
    }
    QString boxText(const char* box) { return control<QLineEdit>(box)->text(); }

    // Uses the program's own writer, so the page opens files in the layout it also saves.
    std::filesystem::path writeFile(const std::string& name, const std::vector<DescriptionEntry>& entries) {
        DescriptionList file;
        file.entries = entries;
        const auto path = folder / name;
        EXPECT_TRUE(writeDescriptionsFile(path, file).ok);
        return path;
    }
    // The answer is queued first, because the dialog is asked for while the click is being
    // handled.
    void open(const std::filesystem::path& path) {
        prompts.answerOpenFile(kit::fromPath(path));
        click("btnOpenText");
    }

    // The order of these members matters: the page is built with the prompts, so it comes after
    // them and is destroyed before them.
    TemporaryFolder folder;
    kit::ScriptedPrompts prompts;
    DescriptionsPage page;
};

const std::vector<DescriptionEntry> kBarracks = {
    entry("{barracks}", "Barracks"),
    entry("{barracks_desc}", "", "Soldiers sleep here."),
    entry("{barracks2}", "Barracks II", "More soldiers."),
    entry("{temple}", "Temple", "Prayers."),
};

TEST_F(DescriptionsPageTest, StartsWithTheControlsInPlace) {
    struct Control {
        const char* name;
        // Position and size in twips, 15 to a pixel. The list's {120, 480, 3975, 2985} becomes {8,
        // 32, 265, 199}. The values are multiples of 15, so the integer division loses nothing.
        QRect twips;
        const char* text; // empty for boxes and lists
        bool enabled;
    };
    const Control controls[] = {
        {"lstDescrs", {120, 480, 3975, 2985}, "", true},
        {"btnADescr", {4200, 600, 375, 375}, "A", false},
        {"btnEDescr", {4200, 1080, 375, 375}, "E", false},
        {"btnRDescr", {4200, 1560, 375, 375}, "R", false},
        {"txtDscr", {120, 3720, 3975, 285}, "", true},
        {"txtTitle", {120, 4320, 7215, 285}, "", true},
        {"txtDescr", {120, 4920, 7215, 285}, "", true},
        {"btnOpenText", {5760, 240, 1575, 615}, "Open Descr", true},
        {"btnSaveDescr", {5760, 960, 1575, 615}, "Save Descr", false},
        {"cmbDescrFill", {5760, 3600, 1575, 615}, "Generate Names", false},
        {"btnOpenEnums", {5760, 6600, 1575, 615}, "Build Enums", false},
    };
    for (const Control& c : controls) {
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(),
                  QRect(c.twips.x() / 15, c.twips.y() / 15, c.twips.width() / 15, c.twips.height() / 15))
            << c.name;
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
        // Only buttons have their text compared. For boxes and the list the cast gives null and
        // the check is passed over.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromLatin1(c.text)) << c.name;
        }
    }
    QStringList labels;
    for (const QLabel* label : page.findChildren<QLabel*>())
        labels << label->text();
    // Sorted so that the check does not depend on the order in which the labels were created.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Description:", "Descriptions:", "Name:", "Title:"}));
    EXPECT_EQ(page.startFolder(), kit::fromPath(folder.path()));
    // A page that was never given a start folder falls back to the current directory.
    EXPECT_EQ(DescriptionsPage(prompts).startFolder(), QDir::currentPath());
}

TEST_F(DescriptionsPageTest, ListsNothingUntilAFileIsOpened) {
    // A level can be chosen before a file is open, and the page must cope with having no entries
    // to filter.
    page.setSelectedLevel("barracks");
    EXPECT_EQ(list()->count(), 0);

    click("btnOpenText"); // cancelled
    // The dialog did appear, so it was the cancelling that left the page unloaded and Save
    // disabled.
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_FALSE(page.descriptionsLoaded());
    EXPECT_FALSE(control<QPushButton>("btnSaveDescr")->isEnabled());
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(DescriptionsPageTest, OpenListsTheSelectedLevelsEntries) {
    const auto path = writeFile("export_buildings.txt", kBarracks);
    // The level is chosen before the file is opened, so opening must fill the list by itself,
    // without waiting for another change of level.
    page.setSelectedLevel("barracks");
    open(path);

    ASSERT_EQ(prompts.shown().size(), 1);
    const kit::FileDialogRequest& request = prompts.shown().front().request;
    EXPECT_EQ(prompts.shown().front().kind, Kind::OpenFile);
    EXPECT_EQ(request.filter, "RTW Data Files (export_buildings.txt);;All Files (*.*)");
    EXPECT_EQ(request.defaultSuffix, "txt");
    EXPECT_EQ(request.folder, kit::fromPath(folder.path()));
    EXPECT_FALSE(request.mustExist) << "a typed name of a new file is accepted";

    EXPECT_TRUE(page.descriptionsLoaded());
    for (const char* name :
         {"btnSaveDescr", "cmbDescrFill", "btnOpenEnums", "btnADescr", "btnEDescr", "btnRDescr"})
        EXPECT_TRUE(control<QPushButton>(name)->isEnabled()) << name;
    // Entries are matched by the start of the key, "{" followed by the level name, so "barracks"
    // also brings up {barracks2}, while "barracks2" below leaves only that one.
    EXPECT_EQ(listed(), (QStringList{"{barracks}", "{barracks_desc}", "{barracks2}"}));

    page.setSelectedLevel("barracks2");
    EXPECT_EQ(listed(), QStringList{"{barracks2}"});
    page.setSelectedLevel(std::nullopt);
    EXPECT_EQ(listed(), QStringList{});
    // Level names are 8-bit text of the game's code page.
    page.setSelectedLevel("Barracks");
    // The capital letter makes the difference: matching is case-sensitive.
    EXPECT_EQ(listed(), QStringList{});
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(DescriptionsPageTest, LevelNamesAreReadInTheGamesCodePage) {
    const auto path = writeFile("export_buildings.txt", {entry("{caf\u00E9_\u20AC}"), entry("{cafe}")});
    open(path);
    // In Windows-1252 the byte E9 is é and 80 is the euro sign, while the entries hold UTF-8. The
    // name must be converted before comparing. {cafe} stays out, so an accent is not treated as
    // its plain letter.
    page.setSelectedLevel("caf\xE9_\x80");
    EXPECT_EQ(listed(), QStringList{QString::fromUtf8("{caf\u00E9_\u20AC}")});
}

TEST_F(DescriptionsPageTest, OpeningWhatCannotBeReadKeepsTheList) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("temple");
    ASSERT_EQ(listed(), QStringList{"{temple}"});

    open(folder / "new_file.txt"); // not there yet: nothing to read, nothing to say
    EXPECT_TRUE(prompts.messages().isEmpty());
    // A file that does not exist yet leaves the open list as it was, so it is not taken for an
    // empty file.
    EXPECT_EQ(page.descriptions().entries, kBarracks);

    std::filesystem::create_directory(folder / "a_folder");
    open(folder / "a_folder");
    // A path that exists but cannot be read is reported, unlike the missing file above, and the
    // message names it.
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_TRUE(prompts.lastMessage().text.contains("a_folder")) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(page.descriptions().entries, kBarracks);
    EXPECT_EQ(listed(), QStringList{"{temple}"});
}

// Two entries share the key {barracks}. The list shows both, but a click finds an entry by its key
// and settles on the last match, so clicking row 0 shows entry 2.
TEST_F(DescriptionsPageTest, ClickingAnItemShowsTheLastEntryWithItsKey) {
    open(writeFile("export_buildings.txt",
                   {entry("{barracks}", "First", "first text"), entry("{barracks_desc}", "", "desc text"),
                    entry("{barracks}", "Second", "second text")}));
    page.setSelectedLevel("barracks");
    ASSERT_EQ(listed(), (QStringList{"{barracks}", "{barracks_desc}", "{barracks}"}));

    clickItem(0);
    EXPECT_EQ(boxText("txtDscr"), "{barracks}");
    EXPECT_EQ(boxText("txtTitle"), "Second");
    EXPECT_EQ(boxText("txtDescr"), "second text");
    EXPECT_EQ(page.descriptions().currentIndex, 2);

    clickItem(1);
    EXPECT_EQ(boxText("txtTitle"), "");
    EXPECT_EQ(boxText("txtDescr"), "desc text");

    // Edit and Remove act on the later of two equal keys.
    clickItem(0);
    // Row 0 is selected, yet the new title goes to entry 2. Entry 0 must stay as it was.
    type("txtTitle", "Edited");
    click("btnEDescr");
    EXPECT_EQ(page.descriptions().entries[0], entry("{barracks}", "First", "first text"));
    EXPECT_EQ(page.descriptions().entries[2], entry("{barracks}", "Edited", "second text"));
    EXPECT_TRUE(list()->selectedItems().isEmpty()) << "Edit refreshes the list";
    EXPECT_EQ(boxText("txtTitle"), "Edited") << "no removed entry: the boxes show the edited one";

    clickItem(2);
    click("btnRDescr");
    // Removing blanks the entry in place and does not erase it, so the count stays at 3 and the
    // indexes of the other entries hold. Only the visible list gets shorter.
    EXPECT_EQ(page.descriptions().entries.size(), 3u);
    EXPECT_TRUE(page.descriptions().entries[2].isRemoved());
    EXPECT_EQ(listed(), (QStringList{"{barracks}", "{barracks_desc}"}));
    EXPECT_EQ(boxText("txtDscr"), "{barracks}") << "Remove leaves the boxes as they were";
}

TEST_F(DescriptionsPageTest, EditAndRemoveNeedASelectedItem) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("barracks");

    // A key is typed but no item is selected, so neither button has an entry to act on.
    type("txtDscr", "{barracks_new}");
    click("btnEDescr");
    click("btnRDescr");
    EXPECT_EQ(page.descriptions().entries, kBarracks);

    // Editing with an empty key box changes nothing, but the list is refreshed and the selection lost.
    clickItem(1);
    control<QLineEdit>("txtDscr")->clear();
    type("txtTitle", "ignored");
    click("btnEDescr");
    EXPECT_EQ(page.descriptions().entries, kBarracks);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    // The key box was emptied above, and the refresh after Edit fills it again from the entry that
    // was clicked.
    EXPECT_EQ(boxText("txtDscr"), "{barracks_desc}");

    // After a removal, Edit's closing show finds the removed entry and empties the boxes.
    clickItem(0);
    // Entry 0 becomes a blank slot and drops out of the list, so row 0 is entry 1 from here on.
    click("btnRDescr");
    clickItem(0); // now {barracks_desc}
    type("txtDescr", "  edited  ");
    click("btnEDescr");
    EXPECT_EQ(page.descriptions().entries[1], entry("{barracks_desc}", "", "  edited  "));
    // The edit itself went to entry 1, blanks included. Index 0 is the removed slot, which the
    // show at the end of Edit moved to.
    EXPECT_EQ(page.descriptions().currentIndex, 0);
    EXPECT_EQ(boxText("txtDscr"), "");
    EXPECT_EQ(boxText("txtDescr"), "");
}

TEST_F(DescriptionsPageTest, AddAppendsWhatTheBoxesHold) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("temple");

    click("btnADescr"); // empty key box
    // A key of blanks only is refused just like an empty one, without a message, even though the
    // description holds text.
    type("txtDscr", "  ");
    type("txtDescr", "text of a blank key");
    click("btnADescr");
    EXPECT_EQ(page.descriptions().entries.size(), kBarracks.size());
    EXPECT_TRUE(prompts.messages().isEmpty());

    type("txtDscr", "{temple_desc} ");
    type("txtTitle", " Temple ");
    // The sign ¬ starts a comment only at the beginning of a line, so inside a description it is
    // ordinary text and must be kept.
    type("txtDescr", "Where \u00AC gods live.");
    click("btnADescr");
    ASSERT_EQ(page.descriptions().entries.size(), kBarracks.size() + 1);
    EXPECT_EQ(page.descriptions().entries.back(),
              entry("{temple_desc} ", " Temple ", "Where \u00AC gods live."));
    EXPECT_EQ(listed(), (QStringList{"{temple}", "{temple_desc} "}));
    EXPECT_EQ(boxText("txtTitle"), " Temple ") << "Add leaves the boxes as they are";

    // The key is stored as typed, with no brace added. It joins the entries but cannot match a
    // level, because matching starts with the brace.
    type("txtDscr", "temple_no_brace");
    click("btnADescr");
    EXPECT_EQ(page.descriptions().entries.back().key, "temple_no_brace");
    EXPECT_EQ(listed().size(), 2) << "a key without its brace is under no level";
}

TEST_F(DescriptionsPageTest, PastedLineBreaksDoNotSplitTheEntry) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("temple");
    // Holds all three kinds of line break. Each must become one blank, with \r\n counting as a
    // single break. If one survived, the saved file would have a line starting with {temple_x},
    // which the reader would take for a new key.
    QApplication::clipboard()->setText(QStringLiteral("first line\r\n{temple_x}\rthird\nfourth"));
    type("txtDscr", "{temple_desc}");
    control<QLineEdit>("txtDescr")->clear();
    control<QLineEdit>("txtDescr")->paste();
    click("btnADescr");
    // Row 0 is {temple}, entry 3 of the file. Clicking it fills the boxes, so only the title
    // pasted next differs when Edit stores them.
    clickItem(0);
    control<QLineEdit>("txtTitle")->clear();
    control<QLineEdit>("txtTitle")->paste();
    click("btnEDescr");

    std::vector<DescriptionEntry> expected = kBarracks;
    expected[3].title = "first line {temple_x} third fourth";
    expected.push_back(entry("{temple_desc}", "", "first line {temple_x} third fourth"));
    EXPECT_EQ(page.descriptions().entries, expected);
    DescriptionList reread;
    // Saving and reading back proves that neither pasted text was split into more lines or
    // entries.
    ASSERT_EQ(readDescriptions(writeDescriptions(page.descriptions()), reread).status,
              DescriptionsReadStatus::Read);
    EXPECT_EQ(reread.entries, expected);
}

TEST_F(DescriptionsPageTest, GenerateNamesAddsTheMissingKeysAndSaysHowMany) {
    open(writeFile("export_buildings.txt", kBarracks));
    click("cmbDescrFill"); // no level selected
    EXPECT_EQ(page.descriptions().entries.size(), kBarracks.size());
    EXPECT_TRUE(prompts.messages().isEmpty());

    page.setSelectedLevel("temple");
    click("cmbDescrFill");
    // A level has 24 standard keys and {temple} is already in the file, so 23 are added.
    ASSERT_EQ(page.descriptions().entries.size(), kBarracks.size() + 23);
    QStringList expected;
    // The list follows the order of the entries. The old {temple} precedes the 23 appended keys,
    // which agrees with the suffix order because the bare key comes first there too.
    for (std::string_view suffix : standardKeySuffixes())
        expected << QString::fromStdString("{temple" + std::string(suffix) + "}");
    EXPECT_EQ(listed(), expected) << "the {temple} already there is not added again";
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Information);
    EXPECT_EQ(prompts.lastMessage().text,
              "23 keys added for temple; 1 of its 24 standard keys was there already.");

    // A second click finds the 24 keys in place, adds nothing and says so in different words.
    click("cmbDescrFill");
    EXPECT_EQ(page.descriptions().entries.size(), kBarracks.size() + 23);
    EXPECT_EQ(prompts.lastMessage().text, "No keys added: the 24 standard keys of temple are there already.");

    // No entry exists for this level, so the full set is added and the message leaves out the part
    // about keys already there.
    page.setSelectedLevel("stables");
    click("cmbDescrFill");
    EXPECT_EQ(listed().size(), 24);
    EXPECT_EQ(prompts.lastMessage().text, "24 keys added for stables.");
}

TEST_F(DescriptionsPageTest, SaveWritesTheWholeList) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("barracks");
    clickItem(1);
    click("btnRDescr");

    click("btnSaveDescr"); // cancelled
    // Only the opened file is in the folder, so a cancelled save created nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    const auto saved = folder / "saved.txt";
    prompts.answerSaveFile(kit::fromPath(saved));
    click("btnSaveDescr");
    const kit::FileDialogRequest& request = prompts.shown().back().request;
    EXPECT_EQ(prompts.shown().back().kind, Kind::SaveFile);
    EXPECT_EQ(request.filter, "RTW Data Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(request.defaultSuffix, "txt");
    EXPECT_EQ(request.folder, kit::fromPath(folder.path()));
    EXPECT_TRUE(request.confirmOverwrite);

    std::vector<DescriptionEntry> expected = kBarracks;
    // A removed entry is written like a default-constructed one. Its slot still takes part in the
    // writing, and the entries of the other levels are saved too, although only "barracks" is
    // selected.
    expected[1] = DescriptionEntry{};
    DescriptionList written;
    written.entries = expected;
    EXPECT_EQ(fileBytes(saved), writeDescriptions(written)) << "the removed entry is an empty line";
    EXPECT_TRUE(prompts.messages().isEmpty());

    // The parent folder does not exist, so the write fails, and the system's reason must reach the
    // user in the message.
    prompts.answerSaveFile(kit::fromPath(folder / "missing" / "saved.txt"));
    click("btnSaveDescr");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_TRUE(prompts.lastMessage().text.contains("No such file or directory"))
        << prompts.lastMessage().text.toStdString();
}

TEST_F(DescriptionsPageTest, BuildEnumsWritesEveryKeyWithoutBraces) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("barracks");
    clickItem(0);
    click("btnRDescr");

    click("btnOpenEnums"); // cancelled
    EXPECT_FALSE(std::filesystem::exists(folder / "enums.txt"));

    prompts.answerSaveFile(kit::fromPath(folder / "enums.txt"));
    click("btnOpenEnums");
    EXPECT_EQ(prompts.shown().back().request.filter, "RTW Data Files (*.txt);;All Files (*.*)");
    // The keys of each level are listed, not just those of the selected one. The removed
    // {barracks} gives no line at all, unlike in the saved descriptions, where it leaves an empty
    // one.
    EXPECT_EQ(fileBytes(folder / "enums.txt"), "barracks_desc\r\nbarracks2\r\ntemple\r\n");
    EXPECT_TRUE(prompts.messages().isEmpty());

    // Four Cyrillic letters, which the enum file cannot hold. Each becomes a question mark, and
    // the message counts one such key among four: the three left after the removal and this one.
    type("txtDscr", "{\u0445\u0440\u0430\u043C}");
    click("btnADescr");
    prompts.answerSaveFile(kit::fromPath(folder / "enums.txt"));
    click("btnOpenEnums");
    EXPECT_EQ(fileBytes(folder / "enums.txt"), "barracks_desc\r\nbarracks2\r\ntemple\r\n????\r\n");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_TRUE(prompts.lastMessage().text.startsWith("1 of 4 keys"))
        << prompts.lastMessage().text.toStdString();

    prompts.answerSaveFile(kit::fromPath(folder / "missing" / "enums.txt"));
    click("btnOpenEnums");
    // The failed write adds one message to the warning from before, and its text says which kind
    // of file could not be written.
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.lastMessage().text.contains("enum list")) << prompts.lastMessage().text.toStdString();
}

// A modder's session end to end: open the game's file, fill in a new level, save, list the keys.
TEST_F(DescriptionsPageTest, OpenEditGenerateSaveAndBuildEnums) {
    open(writeFile("export_buildings.txt", kBarracks));
    page.setSelectedLevel("stables");
    EXPECT_EQ(listed(), QStringList{});
    click("cmbDescrFill");
    ASSERT_EQ(listed().size(), 24);

    clickItem(1); // {stables_desc}
    type("txtTitle", "Stables");
    type("txtDescr", "Horses are kept here.");
    click("btnEDescr");
    // Rows count from zero, so 23 is the last of the 24 generated keys.
    clickItem(23); // {stables_roman_desc_short}
    click("btnRDescr");
    type("txtDscr", "{stables_extra}");
    // Remove leaves the boxes filled, so the title and description are emptied here to keep the
    // old text out of the new entry.
    type("txtTitle", "");
    type("txtDescr", "");
    click("btnADescr");

    prompts.answerSaveFile(kit::fromPath(folder / "export_buildings.txt"));
    click("btnSaveDescr");
    prompts.answerSaveFile(kit::fromPath(folder / "enums.txt"));
    click("btnOpenEnums");
    // This one message comes from generating the names. Saving and building the enums succeeded
    // and stayed silent.
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text, "24 keys added for stables.") << "and nothing else to say";

    DescriptionList saved;
    ASSERT_EQ(readDescriptionsFile(folder / "export_buildings.txt", saved).status,
              DescriptionsReadStatus::Read);
    // Four entries from the file, 24 generated, one removed and one added make 28. The removed
    // entry was saved as an empty line, which the reader skips.
    ASSERT_EQ(saved.entries.size(), kBarracks.size() + 24);
    // The generated keys follow the four original entries, so {stables} is at index 4 and
    // {stables_desc} at 5.
    EXPECT_EQ(saved.entries[kBarracks.size() + 1],
              entry("{stables_desc}", "Stables", "Horses are kept here."));
    EXPECT_EQ(saved.entries.back().key, "{stables_extra}");
    for (const DescriptionEntry& e : saved.entries)
        EXPECT_NE(e.key, "{stables_roman_desc_short}");

    const std::string enums = fileBytes(folder / "enums.txt");
    // The first four lines with their line ends take 10, 15, 11 and 8 characters, 44 in all, and
    // four letters of the next key make 48.
    EXPECT_EQ(enums.substr(0, 48), "barracks\r\nbarracks_desc\r\nbarracks2\r\ntemple\r\nstab");
    // {stables_roman_desc_short} stood between these two keys, so finding them on neighbouring
    // lines shows that its removal left no gap.
    EXPECT_NE(enums.find("\r\nstables_roman_desc\r\nstables_extra\r\n"), std::string::npos);

    // The file saved over the one opened reads back into the page as it was.
    open(folder / "export_buildings.txt");
    page.setSelectedLevel("stables");
    // 23 generated keys remain after the removal, and {stables_extra} makes 24.
    EXPECT_EQ(listed().size(), 24);
}

} // namespace
} // namespace brennor
