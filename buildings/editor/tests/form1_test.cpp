// Window tests: the real editor form, offscreen, driven by clicks and key presses, with its prompts answered
// by a script and its files real files in a temporary folder.
#include "brennor/building_reader.h"
#include "brennor/descriptions_page.h"
#include "brennor/form1.h"
#include "kit/scripted_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

// Texts of the window in failure messages as text, not as bytes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{ ";
    for (const QString& text : texts)
        *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}

namespace {

using brennor::Form1;

// Reads without the text flag, so "\r\n" reaches the comparison unchanged. A file that cannot be
// opened comes back as a marker text with its path, which then shows up in the output of a failed
// comparison.
std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read " + path.toStdString() + ")";
    return file.readAll().toStdString();
}

// Writes the bytes as given, so mixed line ends reach the disk exactly as the test spells them. A
// failed ASSERT_TRUE leaves this helper, not the test that called it.
void writeAll(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string crlfLines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Gives each test a temporary folder, scripted prompts and a shown form of its own. The helpers
// find widgets by object name and drive them with mouse and key events. Answers to dialogs are
// queued before the click that opens them, and level() and form->model() tell what has been
// committed as opposed to what the pages show.
class Form1Test : public ::testing::Test {
protected:
    // The temporary folder is also the form's start folder, which the file dialog tests compare
    // with. The sample is a copy, so a test can save over it and leave the source data as it was.
    // A fatal failure in here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<Form1>(prompts, dir.path());
        form->show();
        sample = dir.filePath("export_descr_buildings.txt");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIT_TEST_DATA_DIR "/two_complexes.txt"), sample));
    }

    // The widget type is part of the search: a right name on a widget of another class is not
    // found either. The failure message carries the name that was looked for.
    template <typename T> T* w(const char* name) {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* combo(const char* name) { return w<QComboBox>(name); }
    QListWidget* list(const char* name) { return w<QListWidget>(name); }
    QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }
    // isEnabled takes the parents into account, so a control inside a disabled frame counts as
    // disabled.
    bool enabled(const char* name) { return w<QWidget>(name)->isEnabled(); }

    // A disabled button ignores the mouse events it gets, so a click can also show that a command
    // is out of reach.
    void click(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }

    // Index n brings frame fraTab(n+1) to the front: tab(0) shows fraTab1 and tab(3) shows
    // fraTab4. It clicks the tab bar, so a disabled strip keeps the page it has.
    void tab(int index) {
        QTabBar* bar = w<QTabWidget>("TabStrip1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The answer has to be queued before the click, because the dialog is asked for while the
    // click is being handled. An empty path is the dialog's Cancel.
    void open(const QString& path) {
        prompts.answerOpenFile(path);
        click("btnOpen");
    }

    // Types into a selector, then closes its list as a click elsewhere would.
    void type(const char* selector, const QString& keys) {
        // Typing goes on from what the box holds. With "bar" completed to "barracks", a further
        // "x" replaces the selected "racks" and gives "barx". A test that wants another item
        // clears the edit box first.
        QComboBox* box = combo(selector);
        QTest::keyClicks(box, keys);
        box->hidePopup();
    }
    // Enter keeps the text and ends the completion's selection, so characters typed next go behind
    // the whole item and not over its completed part.
    void enter(const char* selector) { QTest::keyClick(combo(selector), Qt::Key_Return); }

    // The old text is cleared in code and the new one arrives as key events, so the box also
    // reports it as an edit by the user, which an assignment to its text would not do.
    void setText(const char* name, const QString& text) {
        QLineEdit* box = edit(name);
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Works on editable combo boxes alone, since others have no inner edit box. The keys go to
    // that edit box directly.
    void setComboText(const char* name, const QString& text) {
        QLineEdit* box = combo(name)->lineEdit();
        box->clear();
        QTest::keyClicks(box, text);
    }

    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. A failed ASSERT_LT leaves the helper and the test goes on.
    void clickItem(const char* name, int row) {
        QListWidget* box = list(name);
        ASSERT_LT(row, box->count()) << name;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(row)).center());
    }
    // Where several items have the same text, the first one found is clicked; a later one has to
    // be reached by its row.
    void clickItem(const char* name, const QString& text) {
        QListWidget* box = list(name);
        const auto found = box->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name << ": " << text.toStdString();
        clickItem(name, box->row(found.first()));
    }

    // Looks the name up as a list and as a combo box, so one helper serves both. A name that is
    // neither gives an empty list, the same result as an empty box.
    QStringList items(const char* name) {
        QStringList texts;
        if (auto* box = form->findChild<QListWidget*>(QString::fromLatin1(name)))
            for (int i = 0; i < box->count(); ++i)
                texts << box->item(i)->text();
        if (auto* box = form->findChild<QComboBox*>(QString::fromLatin1(name)))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        return texts;
    }

    // Opens the sample and selects a complex and a level by typing into the selectors.
    void openAndSelect(const QString& complexKeys, const QString& levelKeys) {
        // The order is needed: the level selector stays disabled until a complex is selected, and
        // selecting one fills it. The keys need only be enough to complete to the wanted item, so
        // "b" gives barracks and then "ci" gives city_barracks.
        open(sample);
        type("cmbBuilding", complexKeys);
        enter("cmbBuilding");
        type("cmbLevel", levelKeys);
        enter("cmbLevel");
    }

    // The name is joined to the temporary folder and the full path is returned for reading the
    // file back. Save must be enabled by then, since a disabled button would not ask for the
    // queued path.
    QString saveTo(const QString& name) {
        const QString path = dir.filePath(name);
        prompts.answerSaveFile(path);
        click("btnSave");
        return path;
    }

    // Returns a reference into the model, not a copy. Take it anew after a command that may add
    // levels, because a growing container can move its elements. An index out of range throws and
    // so fails the test.
    const brennor::Level& level(int complex, int index) {
        return form->model()
            .complexes.at(static_cast<std::size_t>(complex))
            .levels.at(static_cast<std::size_t>(index));
    }

    // Members are destroyed in reverse order: the form goes before the prompts it was built with,
    // and the folder is deleted from disk last.
    QTemporaryDir dir;
    kit::ScriptedPrompts prompts;
    std::unique_ptr<Form1> form;
    QString sample;
};

// --- start, open, states ---------------------------------------------------------------------------

TEST_F(Form1Test, StartsWithOnlyOpenAndExit) {
    // fraTab1 is disabled as a whole, which closes the controls inside it without a check for
    // each.
    for (const char* name : {"cmbBuilding", "cmbLevel", "fraTab1", "btnSaveChanges", "btnSave"})
        EXPECT_FALSE(enabled(name)) << name;
    for (const char* name : {"btnOpen", "btnExit"})
        EXPECT_TRUE(enabled(name)) << name;
    for (const char* name : {"Command1", "lbldebug1", "lbldebug2"})
        EXPECT_FALSE(w<QWidget>(name)->isVisible()) << name;
    // The descriptions page works without a building data file, so its tab can be reached.
    tab(3);
    EXPECT_TRUE(w<QWidget>("fraTab4")->isVisible());
    EXPECT_FALSE(w<QWidget>("fraTab1")->isVisible());
}

// After Open the complexes are offered but none is chosen. The complex selector and its page are
// open, while the level selector, Save Changes and the tab strip wait for a selection.
TEST_F(Form1Test, OpenFillsTheComplexSelectorAndWaitsForAComplex) {
    open(sample);
    // shown() records file dialogs and message boxes alike, in the order they came up; messages()
    // holds the message boxes alone.
    const auto& request = prompts.shown().at(0).request;
    EXPECT_EQ(request.folder, dir.path());
    EXPECT_TRUE(request.filter.startsWith("RTW Data Files (export_descr_buildings.txt)"));

    EXPECT_EQ(items("cmbBuilding"), QStringList({"barracks", "temple_of_jupiter"}));
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "");
    // The blank after the keyword is shown as it was read. Save Changes trims it, so the model
    // then holds "rome italy".
    EXPECT_EQ(edit("txtHResources")->text(), " rome italy");
    EXPECT_TRUE(enabled("cmbBuilding"));
    EXPECT_TRUE(enabled("fraTab1"));
    EXPECT_FALSE(enabled("cmbLevel"));
    EXPECT_FALSE(enabled("btnSaveChanges"));
    EXPECT_FALSE(enabled("TabStrip1"));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// The model, the level selection and a text of the level page are all checked, so state cleared
// before the dialog is answered would show up here.
TEST_F(Form1Test, CancelledOpenChangesNothing) {
    openAndSelect("t", "s");
    prompts.answerOpenFile(QString());
    click("btnOpen");
    EXPECT_EQ(form->model().complexes.size(), 2u);
    EXPECT_TRUE(enabled("TabStrip1"));
    EXPECT_EQ(edit("txtLName")->text(), "shrine_of_jupiter");
}

TEST_F(Form1Test, ReadingThatStopsNamesTheLineAndKeepsWhatWasRead) {
    const QString path = dir.filePath("stops.txt");
    std::string names = "    levels";
    for (int i = 0; i < brennor::kMaxEntries; ++i)
        names += " n" + std::to_string(i);
    writeAll(path, crlfLines({"hidden_resources rome", "building first", "{", "    levels only ", "    {",
                              "        only requires factions { roman, } ", "        {", "        }", "    }",
                              "}", "building second", "{", names.c_str(), "    {", "    }", "}"}));
    open(path);
    ASSERT_EQ(prompts.messages().size(), 1);
    const auto message = prompts.lastMessage();
    EXPECT_EQ(message.caption, "Brennor");
    EXPECT_TRUE(message.text.contains("line 13")) << message.text.left(200).toStdString();
    // The first item is what counts. Whether the half-read second complex is listed as well is
    // left open, so the size is checked with "at least".
    ASSERT_GE(items("cmbBuilding").size(), 1);
    EXPECT_EQ(items("cmbBuilding").at(0), "first");
    EXPECT_TRUE(enabled("cmbBuilding"));
}

// Lines the editor does not interpret are kept without a word; lines it read in a way the user should know
// of are listed.
TEST_F(Form1Test, LinesToLookAtAreCountedAndShown) {
    const QString path = dir.filePath("odd.txt");
    writeAll(path, crlfLines({"hidden_resources rome", "alias_of_something 1", "building first", "{",
                              "    levels only ", "    {", "        cost 5",
                              "        only requires factions { roman, } ", "        {",
                              "            frobnicate 3", "        }", "    }", "}"}));
    open(path);
    ASSERT_EQ(prompts.messages().size(), 1);
    const QString text = prompts.lastMessage().text;
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_TRUE(text.startsWith("1 line(s)")) << text.toStdString();
    // The reported line keeps its own indent: one blank after the colon, then the eight blanks
    // from the file.
    EXPECT_TRUE(text.contains("line 7:         cost 5")) << text.toStdString();
    EXPECT_FALSE(text.contains("alias_of_something")) << text.toStdString();
    EXPECT_EQ(items("cmbBuilding"), QStringList({"first"}));
}

// A failed read leaves one item with an empty name. That differs from a file that was read and has
// no complexes, where the selector stays without items.
TEST_F(Form1Test, FileThatCannotBeReadLeavesOneEmptyComplex) {
    open(dir.filePath("missing.txt"));
    EXPECT_EQ(items("cmbBuilding"), QStringList({""}));
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("missing.txt"));
}

// --- selecting ---------------------------------------------------------------------------------------

TEST_F(Form1Test, SelectingAComplexShowsItsPageAndOffersItsLevels) {
    open(sample);
    // No Enter follows: each key already selects, so the page is filled as soon as the completion
    // names a complex.
    type("cmbBuilding", "bar");
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "barracks");
    EXPECT_EQ(edit("txtBName")->text(), "barracks");
    EXPECT_EQ(items("lstLevels"),
              QStringList({"militia_barracks", "city_barracks", "army_barracks", "royal_barracks"}));
    EXPECT_EQ(items("cmbLevel"), items("lstLevels"));
    EXPECT_TRUE(items("lstPlugins").isEmpty());
    EXPECT_TRUE(enabled("cmbLevel"));
    EXPECT_TRUE(enabled("btnSaveChanges"));
    // A complex without a level is selected at this point. Save Changes is open for the complex
    // page, but the strip to the level pages is not.
    EXPECT_FALSE(enabled("TabStrip1"));

    // Typing on past the completion selects by the text typed.
    type("cmbBuilding", "x");
    // The "x" replaces the selected "racks". "barx" names no complex, and a text without a match
    // falls back to index 0, which here is barracks again.
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "barx");
    EXPECT_EQ(form->model().currentComplexIndex, 0);

    // Ctrl+V is swallowed.
    combo("cmbBuilding")->lineEdit()->clear();
    type("cmbBuilding", "t");
    // The completed name must survive the key, and the page must follow that whole name and not
    // the typed "t".
    QTest::keyClick(combo("cmbBuilding"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "temple_of_jupiter");
    EXPECT_EQ(edit("txtBName")->text(), "temple_of_jupiter");
    EXPECT_EQ(items("lstPlugins"), QStringList({"temple_plugin"}));
}

TEST_F(Form1Test, SelectingALevelShowsTheBuildingAndCapabilitiesPages) {
    openAndSelect("b", "ci");
    EXPECT_EQ(combo("cmbLevel")->currentText(), "city_barracks");
    EXPECT_TRUE(enabled("TabStrip1"));
    EXPECT_EQ(edit("txtLName")->text(), "city_barracks");
    EXPECT_EQ(edit("txtCost")->text(), "800");
    EXPECT_EQ(edit("txtTime")->text(), "3");
    EXPECT_EQ(combo("cmbTownLevel")->currentText(), "large_town");
    EXPECT_EQ(edit("txtBOReqs")->text(), "");
    // The empty last item is what stands behind the closing comma of the faction list, so two
    // factions give three items.
    EXPECT_EQ(items("lstBFReqs"), QStringList({"romans_julii", "carthage", ""}));
    EXPECT_EQ(items("lstUpgrades"), QStringList({"army_barracks"}));
    EXPECT_EQ(combo("cmbABUpgrade")->currentText(), "city_barracks");
    // Recruit lines and agent lines both count as units. The recruitment_slots line between them
    // appears in none of these lists, yet the written file in the save test below still has it.
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman princeps", "diplomat"}));
    EXPECT_EQ(combo("cmbUnits")->currentText(), "");
    // The file line reads "law_bonus bonus 2"; the item leaves the second word out, and writing
    // puts it back.
    EXPECT_EQ(items("lstBonus"), QStringList({"law_bonus 2"}));
    EXPECT_EQ(items("lstOther"), QStringList({"wall_level 1"}));

    // The tab strip brings each page to the front.
    const char* frames[] = {"fraTab1", "fraTab2", "fraTab3", "fraTab4"};
    // Each page is compared with each tab, so a page that stays visible behind the one in front
    // fails too.
    for (int page = 0; page < 4; ++page) {
        tab(page);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(w<QWidget>(frames[other])->isVisible(), other == page) << page << " " << other;
    }
}

TEST_F(Form1Test, BonusAndUpgradeItemsCarryTheirRequirement) {
    // "temple_" completes to temple_of_jupiter, the second level. Its stage_games line is one item
    // with the requirement inside the text, and the bonus line without a requirement is shown by
    // name and number alone.
    openAndSelect("t", "temple_");
    EXPECT_EQ(items("lstBonus"), QStringList({"happiness_bonus 2"}));
    EXPECT_EQ(items("lstOther"), QStringList({"stage_games 1 requires factions { romans_julii, }"}));
}

TEST_F(Form1Test, ChoosingAnotherComplexEndsTheLevelSelection) {
    openAndSelect("b", "m");
    ASSERT_TRUE(enabled("TabStrip1"));
    // The same complex again keeps the level.
    combo("cmbBuilding")->lineEdit()->clear();
    // Each key completes to barracks, the complex already current, so no step counts as a change.
    // Clearing the edit box in between must not end the level selection either.
    type("cmbBuilding", "barr");
    EXPECT_TRUE(enabled("TabStrip1"));
    combo("cmbBuilding")->lineEdit()->clear();
    type("cmbBuilding", "te");
    EXPECT_FALSE(enabled("TabStrip1"));
    // The level pages keep showing the earlier level.
    EXPECT_EQ(edit("txtLName")->text(), "militia_barracks");
}

TEST_F(Form1Test, LevelTextThatMatchesNoLevelShowsTheFirstLevel) {
    // "zz" matches no level and falls back to the first one. The selector keeps the typed text,
    // and the fallback counts as a selection, since the tab strip opens.
    openAndSelect("b", "zz");
    EXPECT_EQ(combo("cmbLevel")->currentText(), "zz");
    EXPECT_EQ(edit("txtLName")->text(), "militia_barracks");
    EXPECT_TRUE(enabled("TabStrip1"));
}

// --- list editing and Save Changes ---------------------------------------------------------------

TEST_F(Form1Test, ListFamilyAddEditRemove) {
    openAndSelect("b", "m");
    tab(1);
    // A click shows the item in the edit box.
    clickItem("lstBFReqs", "carthage");
    EXPECT_EQ(edit("txtAFreqs")->text(), "carthage");
    // Edit replaces the clicked item where it stands, at index 1. Add appends behind the empty
    // last item and takes the text as typed: its leading blank stays, and a second click adds a
    // duplicate.
    setText("txtAFreqs", "macedon");
    click("btnEFreqs");
    setText("txtAFreqs", " seleucid");
    click("btnAFReqs");
    click("btnAFReqs");
    EXPECT_EQ(items("lstBFReqs"), QStringList({"romans_julii", "macedon", "", " seleucid", " seleucid"}));
    // Removing the item must also leave the list without a selection; the second Remove below
    // depends on that to do nothing.
    clickItem("lstBFReqs", 0);
    click("btnRFreqs");
    EXPECT_EQ(items("lstBFReqs"), QStringList({"macedon", "", " seleucid", " seleucid"}));
    // Nothing selected: edit and remove do nothing; an empty edit box adds nothing.
    click("btnRFreqs");
    setText("txtAFreqs", "x");
    click("btnEFreqs");
    edit("txtAFreqs")->clear();
    click("btnAFReqs");
    EXPECT_EQ(items("lstBFReqs"), QStringList({"macedon", "", " seleucid", " seleucid"}));
    // The upgrades list is edited through its combo box.
    clickItem("lstUpgrades", 0);
    EXPECT_EQ(combo("cmbABUpgrade")->currentText(), "city_barracks");
    // The upgrade typed here is appended to the list and does not replace the item clicked before,
    // because the Add button is used.
    setComboText("cmbABUpgrade", "army_barracks");
    click("btnAUpgrade");
    EXPECT_EQ(items("lstUpgrades"), QStringList({"city_barracks", "army_barracks"}));
    // None of it reaches the model before Save Changes.
    EXPECT_EQ(level(0, 0).factions, " romans_julii, carthage,");
}

TEST_F(Form1Test, OpenSelectEditSaveChangesSave) {
    openAndSelect("bar", "c");
    ASSERT_EQ(edit("txtLName")->text(), "city_barracks");
    EXPECT_FALSE(enabled("btnSave"));

    tab(1);
    setText("txtCost", "900");
    setText("txtAFreqs", "macedon");
    click("btnAFReqs");
    tab(2);
    clickItem("lstOther", "wall_level 1");
    setText("txtAOther", "wall_level 2");
    click("btnEOther");
    setText("txtABonus", "trade_base_income_bonus 3");
    click("btnABonus");
    tab(0);
    setText("txtHResources", "  rome italy greece ");
    click("btnSaveChanges");
    EXPECT_TRUE(enabled("btnSave"));
    EXPECT_TRUE(enabled("TabStrip1")) << "the level stays selected";
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "barracks");
    EXPECT_EQ(combo("cmbLevel")->currentText(), "");

    const QString out = saveTo("saved.txt");
    EXPECT_FALSE(enabled("btnSave"));
    EXPECT_TRUE(prompts.messages().isEmpty());
    const auto& request = prompts.shown().last().request;
    EXPECT_EQ(request.folder, dir.path());
    EXPECT_TRUE(request.confirmOverwrite);

    // Save changes only the lines the edits changed, each written in the editor's layout; every other line
    // keeps its bytes.
    std::string expected = readAll(QStringLiteral(KIT_TEST_DATA_DIR "/two_complexes.txt"));
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("hidden_resources rome italy\r\n", "hidden_resources rome italy greece\r\n");
    replace("        city_barracks requires factions { romans_julii, carthage, } \r\n",
            "        city_barracks requires factions { romans_julii, carthage, macedon,  } \r\n");
    replace(
        "                wall_level 1\r\n            }\r\n            construction  3 \r\n            cost  "
        "800 \r\n",
        "                trade_base_income_bonus bonus 3\r\n                wall_level 2\r\n            }\r\n"
        "            construction  3 \r\n            cost  900\r\n");
    EXPECT_EQ(readAll(out), expected);

    // A second save needs another Save Changes; a further Save Changes writes the same level again.
    setText("txtTime", "6");
    click("btnSaveChanges");
    EXPECT_EQ(level(0, 1).construction, "6");
    EXPECT_TRUE(enabled("btnSave"));
}

TEST_F(Form1Test, SaveChangesWithoutALevelCommitsTheComplexOnly) {
    open(sample);
    // No level is chosen, so the level pages hold nothing of this complex. Committing them as well
    // would overwrite shrine_of_jupiter; the checks of its name and cost at the end watch for
    // that.
    type("cmbBuilding", "t");
    tab(0);
    setText("txtBName", "temple_of_mars");
    setText("txtAPlugin", "shrine_plugin");
    click("btnAPlugin");
    click("btnSaveChanges");
    EXPECT_EQ(items("cmbBuilding"), QStringList({"barracks", "temple_of_mars"}));
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "temple_of_mars");
    // The stored list ends with one empty entry behind the added plugin.
    EXPECT_EQ(form->model().complexes[1].plugins,
              (std::vector<brennor::Text>{"temple_plugin", "shrine_plugin", ""}));
    // Nobody edited the hidden resources, yet the blank in front is gone: Save Changes commits
    // that box each time and trims it.
    EXPECT_EQ(form->model().hiddenResources, "rome italy");
    EXPECT_EQ(level(1, 0).name, "shrine_of_jupiter");
    EXPECT_EQ(level(1, 0).cost, "400");
}

TEST_F(Form1Test, NameWithBlanksIsStoredTrimmedAndSelectsTheFirstComplex) {
    open(sample);
    type("cmbBuilding", "t");
    setText("txtBName", " temple_of_mars ");
    click("btnSaveChanges");
    EXPECT_EQ(form->model().complexes[1].name, "temple_of_mars");
    // The selector gets the box's text with its blanks while the stored name is trimmed. The two
    // do not match, so the selection falls back to index 0 and the page shows barracks.
    EXPECT_EQ(combo("cmbBuilding")->currentText(), " temple_of_mars ");
    EXPECT_EQ(form->model().currentComplexIndex, 0);
    EXPECT_EQ(edit("txtBName")->text(), "barracks");
}

TEST_F(Form1Test, OpenAgainKeepsTheComplexPageUntilAComplexIsSelected) {
    openAndSelect("t", "s");
    // Nothing was committed since the first Open, so this one asks no question about unsaved
    // changes and goes straight to its dialog.
    open(sample);
    EXPECT_EQ(edit("txtBName")->text(), "temple_of_jupiter");
    EXPECT_EQ(items("lstPlugins"), QStringList({"temple_plugin"}));
    EXPECT_FALSE(enabled("TabStrip1"));
    EXPECT_FALSE(enabled("cmbLevel"));
}

// Save Changes is all or nothing: one item that cannot be read holds back the valid edits of the
// other pages too.
TEST_F(Form1Test, RefusedBonusItemCommitsNothing) {
    openAndSelect("b", "m");
    tab(0);
    setText("txtBName", "renamed");
    tab(2);
    clickItem("lstBonus", "law_bonus 1");
    // The doubled blank makes this item unreadable, and the other list gets a number that is too
    // large. Both have to be quoted in one message, so checking must go on past the first bad
    // item.
    setText("txtABonus", "law_bonus  1");
    click("btnEBonus");
    setText("txtAOther", "wall_level 99999");
    click("btnAOther");
    click("btnSaveChanges");

    ASSERT_EQ(prompts.messages().size(), 1);
    const auto message = prompts.lastMessage();
    EXPECT_EQ(message.caption, "Brennor");
    EXPECT_TRUE(message.text.contains("\"law_bonus  1\"")) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains("\"wall_level 99999\"")) << message.text.toStdString();
    // The rename is valid by itself and stands on another page, which makes it the sign that
    // nothing was committed.
    EXPECT_EQ(form->model().complexes[0].name, "barracks");
    EXPECT_FALSE(enabled("btnSave"));
    // The form keeps the edits so they can be put right.
    EXPECT_EQ(items("lstBonus"), QStringList({"law_bonus  1"}));

    clickItem("lstBonus", 0);
    setText("txtABonus", "law_bonus 1");
    click("btnEBonus");
    // Row 1 is the item added above; row 0 is the wall_level 1 that came from the file.
    clickItem("lstOther", 1);
    click("btnROther");
    click("btnSaveChanges");
    // Still the one message from before: the corrected commit raises none.
    EXPECT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(form->model().complexes[0].name, "renamed");
    EXPECT_TRUE(enabled("btnSave"));
}

TEST_F(Form1Test, FileWithoutComplexesGetsANewOne) {
    const QString path = dir.filePath("empty.txt");
    writeAll(path, "hidden_resources rome\r\n");
    open(path);
    EXPECT_TRUE(items("cmbBuilding").isEmpty());
    // With no complex in the file there is nothing to select. Add New creates one and makes it
    // current, which opens Save Changes without any choice in the selector.
    click("btnAddNew");
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "NewComplex");
    EXPECT_TRUE(enabled("btnSaveChanges"));
    click("btnSaveChanges");
    // A complex without levels still gets its levels and plugins blocks. The brace that closes the
    // levels block is indented by eight blanks, as in the full file compared above.
    EXPECT_EQ(readAll(saveTo("out.txt")),
              crlfLines({"hidden_resources rome", "building NewComplex", "{", "    levels ", "    {",
                         "        }", "    plugins", "    {", "    }", "}"}));
}

TEST_F(Form1Test, FailedSaveSaysWhyAndKeepsSaveEnabled) {
    openAndSelect("b", "m");
    click("btnSaveChanges");
    // The folder does not exist, so the file cannot be created. The changes are then still
    // unsaved, and Save has to stay open for another try.
    saveTo("no such folder/out.txt");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().caption, "Brennor");
    EXPECT_TRUE(prompts.lastMessage().text.contains("could not be saved"));
    EXPECT_TRUE(enabled("btnSave"));
    // Cancelling the dialog changes nothing either.
    prompts.answerSaveFile(QString());
    click("btnSave");
    EXPECT_TRUE(enabled("btnSave"));
    // The same commit is written at last, without another Save Changes in between.
    saveTo("out.txt");
    EXPECT_FALSE(enabled("btnSave"));
    EXPECT_TRUE(QFile::exists(dir.filePath("out.txt")));
}

// --- complex and level commands ------------------------------------------------------------------

TEST_F(Form1Test, AddAndRemoveLevels) {
    openAndSelect("b", "m");
    tab(0);
    setText("txtALevel", "  siege_works  ");
    click("btnALevel");
    EXPECT_EQ(items("lstLevels").last(), "siege_works");
    const auto& levels = form->model().complexes[0].levels;
    EXPECT_EQ(levels.back().name, "siege_works");
    EXPECT_EQ(form->model().currentLevelIndex, static_cast<int>(levels.size()) - 1);
    EXPECT_EQ(edit("txtLName")->text(), "siege_works") << "the new level is shown";
    // It takes the values the game needs from the level before it.
    EXPECT_EQ(edit("txtCost")->text(), "3200");
    EXPECT_EQ(edit("txtTime")->text(), "5");
    EXPECT_EQ(combo("cmbTownLevel")->currentText(), "large_city");
    EXPECT_EQ(levels.back().cost, "3200");
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_TRUE(items("cmbUnits").isEmpty());
    EXPECT_TRUE(items("lstBonus").isEmpty());
    EXPECT_EQ(combo("cmbLevel")->currentText(), "siege_works");

    clickItem("lstLevels", "army_barracks");
    click("btnRLevel");
    EXPECT_FALSE(items("lstLevels").contains("army_barracks"));
    EXPECT_EQ(level(0, 2).name, "");
    EXPECT_FALSE(items("cmbLevel").contains("army_barracks")) << "the levels line loses the name at once";
    EXPECT_EQ(form->model().complexes[0].levelNames.size(), 5u);
    EXPECT_TRUE(enabled("TabStrip1")) << "the level shown is another one";

    // Removing the level shown ends the level selection, so Save Changes cannot bring its block back.
    clickItem("lstLevels", "siege_works");
    click("btnRLevel");
    EXPECT_FALSE(enabled("TabStrip1"));
    click("btnSaveChanges");
    EXPECT_EQ(levels.back().name, "");
    EXPECT_EQ(readAll(saveTo("out.txt")).find("siege_works"), std::string::npos);

    setText("txtALevel", "   ");
    click("btnALevel");
    EXPECT_EQ(items("lstLevels").size(), 3);
}

// The descriptions page works on the name of the Level at the current level index, which Save Changes (a
// renamed level) and Add Level (a new current level) change without a level selection.
TEST_F(Form1Test, GenerateNamesUsesTheCurrentLevelsName) {
    openAndSelect("b", "m");
    prompts.answerOpenFile(dir.filePath("export_buildings.txt")); // not there yet: an empty list
    tab(3);
    click("btnOpenText");
    const auto* page = form->findChild<brennor::DescriptionsPage*>();
    ASSERT_NE(page, nullptr);
    // New entries are appended, so the one at index before is the first that the press added. The
    // text for none makes a missing entry readable in the failure.
    const auto firstNewKey = [&](std::size_t before) {
        const auto& entries = page->descriptions().entries;
        return entries.size() > before ? entries[before].key : std::string("(none added)");
    };

    tab(1);
    // The level is renamed and not selected again, so the key generated next must come from the
    // model's new name and not from the text the selector had.
    setText("txtLName", "militia_camp");
    click("btnSaveChanges");
    tab(3);
    click("cmbDescrFill");
    EXPECT_EQ(firstNewKey(0), "{militia_camp}");
    EXPECT_EQ(items("lstDescrs").size(), 24);

    tab(0);
    setText("txtALevel", "siege_works");
    click("btnALevel");
    tab(3);
    click("cmbDescrFill");
    // The first press added 24 entries, at indexes 0 to 23, so the new level's first key stands at
    // index 24. The list shows one level's keys at a time and therefore stays at 24 items.
    EXPECT_EQ(firstNewKey(24), "{siege_works}");
    EXPECT_EQ(items("lstDescrs").size(), 24) << "the list shows the new level's keys";
}

TEST_F(Form1Test, AddNewComplexAndRemoveComplex) {
    open(sample);
    type("cmbBuilding", "b");
    // This commit enables Save, which the end of the test needs.
    click("btnSaveChanges");
    click("btnAddNew");
    EXPECT_EQ(items("cmbBuilding"), QStringList({"barracks", "temple_of_jupiter", "NewComplex"}));
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "NewComplex");
    EXPECT_EQ(edit("txtBName")->text(), "NewComplex");
    // The new complex is appended behind the two of the file and becomes current at once.
    EXPECT_EQ(form->model().currentComplexIndex, 2);

    // Without clearing, the "t" would be added to the text "NewComplex" and match nothing.
    combo("cmbBuilding")->lineEdit()->clear();
    type("cmbBuilding", "t");
    click("btnRemove");
    // Remove blanks the name at index 1 and keeps the entry, so NewComplex stays at index 2. The
    // page goes on showing the removed complex.
    EXPECT_EQ(items("cmbBuilding"), QStringList({"barracks", "", "NewComplex"}));
    EXPECT_EQ(edit("txtBName")->text(), "temple_of_jupiter");

    const std::string text = readAll(saveTo("out.txt"));
    // A complex with an empty name is left out of the file. This name is also that of one of its
    // levels, so the search shows that its blocks are gone as well.
    EXPECT_EQ(text.find("temple_of_jupiter"), std::string::npos);
    EXPECT_NE(text.find("building NewComplex\r\n{\r\n    levels \r\n    {\r\n        }\r\n    plugins\r\n    "
                        "{\r\n    }\r\n}\r\n"),
              std::string::npos)
        << text;
}

// A new level with no level before it in its complex has nothing to take its values from: the window says
// so, shows the Building page, and Save asks while the level lacks a value the game needs.
TEST_F(Form1Test, NewLevelWithoutALevelBeforeItIsAskedForItsValues) {
    open(sample);
    type("cmbBuilding", "b");
    click("btnAddNew");
    setText("txtALevel", "outpost");
    click("btnALevel");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("outpost")) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(w<QTabWidget>("TabStrip1")->currentIndex(), 1);
    EXPECT_EQ(edit("txtLName")->text(), "outpost");
    EXPECT_EQ(edit("txtCost")->text(), "");

    prompts.clear();
    click("btnSave"); // unanswered: No
    ASSERT_EQ(prompts.shown().size(), 1) << "no Save dialog after No";
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("outpost (NewComplex)"));

    setText("txtCost", "600");
    setText("txtTime", "2");
    setComboText("cmbTownLevel", "town");
    click("btnSaveChanges");
    prompts.clear();
    const std::string text = readAll(saveTo("out.txt"));
    EXPECT_EQ(prompts.shown().size(), 1) << "only the Save dialog";
    EXPECT_NE(text.find("cost  600"), std::string::npos) << text;
    EXPECT_NE(text.find("settlement_min town"), std::string::npos);
}

// Remove Complex empties the complex selector's text. A Remove Level after it refills the level selector
// from the complex being edited; it must not move the editing to another removed complex (whose name is
// empty too), where the next Save Changes would write this complex's pages.
TEST_F(Form1Test, RemoveLevelAfterRemoveComplexKeepsEditingThatComplex) {
    open(sample);
    type("cmbBuilding", "t");
    click("btnRemove"); // temple_of_jupiter, the last complex
    // Remove left the selector's text empty, so "b" needs no clearing first. The level chosen next
    // gives Save Changes a level to commit besides the complex.
    type("cmbBuilding", "b");
    type("cmbLevel", "m");
    tab(0);
    click("btnRemove"); // barracks
    clickItem("lstLevels", "army_barracks");
    click("btnRLevel");
    EXPECT_EQ(form->model().currentComplexIndex, 0);
    EXPECT_EQ(items("cmbLevel"), QStringList({"militia_barracks", "city_barracks", "royal_barracks"}))
        << "the levels line loses the name at once";
    // A full copy taken before Save Changes, so the comparison at the end catches a change in any
    // part of the other removed complex.
    const brennor::Complex temple = form->model().complexes.at(1);

    click("btnSaveChanges");
    // The page still shows the name, and Save Changes commits the name box, so the removed
    // barracks gets its name back.
    EXPECT_EQ(form->model().complexes.at(0).name, "barracks");
    EXPECT_EQ(form->model().complexes.at(0).levelNames,
              std::vector<brennor::Text>({"militia_barracks", "city_barracks", "royal_barracks", ""}));
    EXPECT_EQ(form->model().complexes.at(1), temple) << "the removed temple stays as it was";
}

// Every text of the form is one line of the file: a line break pasted into a box must not end that line
// early when the file is written.
TEST_F(Form1Test, PastedLineBreaksStayInTheirLine) {
    openAndSelect("b", "m");
    // The text has each kind of line break: "\r\n", a lone "\r" and a lone "\n". Written as it is,
    // its second line would read as a cost line of its own.
    QApplication::clipboard()->setText(
        QStringLiteral("and hidden_resource rome\r\n            cost  1\rx\ny"));
    tab(1);
    edit("txtBOReqs")->clear();
    edit("txtBOReqs")->paste();
    tab(0);
    edit("txtAPlugin")->clear();
    edit("txtAPlugin")->paste();
    click("btnAPlugin");
    click("btnSaveChanges");
    const std::string text = readAll(saveTo("out.txt"));

    // The saved text is read again, because a break that got through would show there as a shorter
    // requirement or an extra line.
    brennor::BuildingModel reread;
    ASSERT_TRUE(brennor::readBuildingData(text, reread).complete());
    const brennor::Level& field = reread.complexes.at(0).levels.at(0);
    // Each break has become a blank. The requirement also comes back with its runs of blanks
    // reduced to one, while the plugin, compared below, keeps the indent that was pasted with it.
    EXPECT_EQ(field.otherRequirements, " and hidden_resource rome cost 1 x y");
    EXPECT_EQ(field.cost, "400");
    EXPECT_EQ(reread.complexes.at(0).plugins,
              std::vector<brennor::Text>({"and hidden_resource rome             cost  1 x y", ""}));
}

// --- the unit panel ----------------------------------------------------------------------------------

TEST_F(Form1Test, ShowUnitFillsThePanel) {
    openAndSelect("b", "c");
    tab(2);
    type("cmbUnits", "r");
    // "r" completes to the recruit unit, and the panel takes its parts from the line: name, kind,
    // number, further requirements and factions.
    EXPECT_EQ(combo("cmbUnits")->currentText(), "roman princeps");
    EXPECT_EQ(combo("txtUName")->currentText(), "roman princeps");
    EXPECT_EQ(combo("txtUType")->currentText(), "recruit");
    EXPECT_EQ(edit("txtUNum")->text(), "1");
    // The requirement text keeps the blank that ends it; the boxes show what was read, and
    // trimming happens when the unit is stored.
    EXPECT_EQ(edit("txtOReqs")->text(), "and marius_reforms ");
    EXPECT_EQ(items("lstUFReqs"), QStringList({"romans_julii", ""}));
    // The "x" makes the text "rx", which names no unit. Complexes and levels fall back to the
    // first one in such a case, but here the panel is emptied.
    type("cmbUnits", "x");
    EXPECT_EQ(combo("txtUName")->currentText(), "");
    EXPECT_TRUE(items("lstUFReqs").isEmpty());
}

TEST_F(Form1Test, AddEditRemoveUnits) {
    openAndSelect("b", "m");
    tab(2);
    // Name and requirement are typed with blanks around them and the number with a fraction. The
    // unit is stored with both texts trimmed and the value 2, and the panel then shows it as
    // stored.
    setComboText("txtUName", " roman velites ");
    setComboText("txtUType", "recruit");
    setText("txtUNum", "2.5");
    setText("txtOReqs", " and marius_reforms ");
    setText("txtAUFReq", "romans_julii");
    click("btnAUFReq");
    click("btnAUnit");
    EXPECT_EQ(items("cmbUnits"),
              QStringList({"roman hastati", "carthaginian town militia", "roman velites"}));
    EXPECT_EQ(combo("cmbUnits")->currentText(), "roman velites");
    EXPECT_EQ(edit("txtUNum")->text(), "2");
    EXPECT_EQ(items("lstUFReqs"), QStringList({"romans_julii", ""}));
    {
        // Entries 0 to 3 are the two recruits, law_bonus and wall_level from the file, followed by
        // an empty last entry. The new unit stands at index 4 with the empty entry behind it, so
        // the size goes from 5 to 6.
        const auto& caps = level(0, 0).capabilities;
        ASSERT_EQ(caps.size(), 6u);
        EXPECT_EQ(caps[4].kind, "recruit");
        EXPECT_EQ(caps[4].name, "roman velites");
        EXPECT_EQ(caps[4].value, 2);
        // Each faction is stored with a comma and a blank behind it. Splitting that text again
        // gives the faction and an empty item, as the list above shows.
        EXPECT_EQ(caps[4].factions, "romans_julii, ");
        EXPECT_EQ(caps[4].otherRequirements, "and marius_reforms");
        EXPECT_EQ(caps[5].kind, "");
    }

    // Edit renames the unit and shows it under its new name.
    combo("cmbUnits")->lineEdit()->clear();
    // "roman" alone would complete to the first unit that begins with it; the "h" makes plain that
    // roman hastati is meant and not the new roman velites.
    type("cmbUnits", "roman h");
    ASSERT_EQ(combo("txtUName")->currentText(), "roman hastati");
    setComboText("txtUName", "roman hastati veterans");
    // "&H10" is read as a hexadecimal number and stored as 16.
    setText("txtUNum", "&H10");
    click("btnEUnit");
    EXPECT_EQ(combo("cmbUnits")->currentText(), "roman hastati veterans");
    EXPECT_EQ(combo("txtUName")->currentText(), "roman hastati veterans");
    EXPECT_EQ(edit("txtUNum")->text(), "16");
    EXPECT_EQ(level(0, 0).capabilities[0].name, "roman hastati veterans");

    // A value that does not fit is refused with a message.
    setText("txtUNum", "40000");
    click("btnEUnit");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("-32768 to 32767"));
    // The refused 40000 leaves the value from the edit before. Add checks the number the same way,
    // so it raises a second message and the size stays at 6.
    EXPECT_EQ(level(0, 0).capabilities[0].value, 16);
    click("btnAUnit");
    EXPECT_EQ(prompts.messages().size(), 2);
    EXPECT_EQ(level(0, 0).capabilities.size(), 6u);

    // Remove blanks the unit.
    combo("cmbUnits")->lineEdit()->clear();
    type("cmbUnits", "c");
    click("btnRUnit");
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman hastati veterans", "roman velites"}));
    // The entry keeps its index with an empty kind, so the later entries do not move. The selector
    // leaves it out because it is no longer a unit.
    EXPECT_EQ(level(0, 0).capabilities[1].kind, "");

    // A type with a capital letter makes no unit; an empty name adds nothing.
    setComboText("txtUName", "roman archers");
    setComboText("txtUType", "Recruit");
    click("btnAUnit");
    EXPECT_EQ(items("cmbUnits").size(), 2);
    // The line is stored as a capability, so the count rises from 6 to 7, but the kind is compared
    // with its case and "Recruit" does not appear in the unit selector.
    EXPECT_EQ(level(0, 0).capabilities.size(), 7u);
    setComboText("txtUType", "recruit");
    setComboText("txtUName", "  ");
    click("btnAUnit");
    EXPECT_EQ(level(0, 0).capabilities.size(), 7u);
}

// The game's militia_barracks recruits "carthaginian city militia" twice, for spain and for carthage: each
// command acts on the line picked, never on the other one of that name.
TEST_F(Form1Test, TwoUnitsOfOneNameAreEditedAndRemovedOneByOne) {
    const QString path = dir.filePath("militia.txt");
    writeAll(path, crlfLines({"hidden_resources rome",
                              "building barracks",
                              "{",
                              "    levels militia_barracks ",
                              "    {",
                              "        militia_barracks requires factions { spain, carthage, } ",
                              "        {",
                              "            capability",
                              "            {",
                              "                recruit \"carthaginian city militia\"  0  requires factions { "
                              "spain, } ",
                              "                recruit \"carthaginian city militia\"  0  requires factions { "
                              "carthage, } ",
                              "            }",
                              "            construction  1 ",
                              "            cost  400 ",
                              "            settlement_min town",
                              "            upgrades",
                              "            {",
                              "            }",
                              "        }",
                              "    }",
                              "    plugins",
                              "    {",
                              "    }",
                              "}"}));
    open(path);
    type("cmbBuilding", "b");
    enter("cmbBuilding");
    type("cmbLevel", "m");
    enter("cmbLevel");
    tab(2);
    ASSERT_EQ(items("cmbUnits"), QStringList({"carthaginian city militia", "carthaginian city militia"}));
    // A reference into the model, so one variable shows the state after each command below.
    const auto& caps = form->model().complexes.at(0).levels.at(0).capabilities;

    struct Pick {
        int item;
        const char* factions;
    };
    // The items are picked by index, because typing the name completes to the first of the two.
    // Item 1 goes first: a command that looked the unit up by name would put its change on entry
    // 0, and the panel would then show spain.
    for (const Pick pick : {Pick{1, "carthage"}, Pick{0, "spain"}}) {
        SCOPED_TRACE(pick.item);
        combo("cmbUnits")->setCurrentIndex(pick.item);
        ASSERT_EQ(items("lstUFReqs").value(0), pick.factions) << "the panel shows the item picked";
        // The two lines get different numbers, so an edit that landed on the wrong one shows in
        // the values checked after the loop.
        setText("txtUNum", pick.item == 1 ? "3" : "1");
        click("btnEUnit");
        EXPECT_EQ(combo("cmbUnits")->currentIndex(), pick.item) << "the edited unit stays picked";
        EXPECT_EQ(items("lstUFReqs").value(0), pick.factions);
    }
    // The panel's items, the faction and an empty one, are joined again on Edit, which gives the
    // text with a comma and a blank at its end.
    EXPECT_EQ(caps[0].factions, "spain, ");
    EXPECT_EQ(caps[0].value, 1);
    EXPECT_EQ(caps[1].factions, "carthage, ");
    EXPECT_EQ(caps[1].value, 3);

    combo("cmbUnits")->setCurrentIndex(1);
    click("btnRUnit");
    EXPECT_EQ(caps[0].kind, "recruit") << "spain's line stays";
    EXPECT_EQ(caps[1].kind, "") << "carthage's line goes";
    const std::string text = readAll(saveTo("out.txt"));
    EXPECT_NE(text.find("recruit \"carthaginian city militia\"  1  requires factions { spain, }"),
              std::string::npos)
        << text;
    // The level head names carthage too, but after spain, so the text searched for could come from
    // the recruit line alone.
    EXPECT_EQ(text.find("requires factions { carthage, }"), std::string::npos) << text;
}

// Add Level makes the new level current with empty pages and a block of its own; renaming a level (in the
// Building page's name box, or with the level list's Edit) renames it on the levels line and in its block;
// a name another level has is refused. The file written reads back with every level and its lines.
TEST_F(Form1Test, AddedAndRenamedLevelsReadBackAfterSave) {
    openAndSelect("b", "m");
    tab(0);
    setText("txtALevel", "siege_works");
    click("btnALevel");
    tab(1);
    ASSERT_EQ(edit("txtLName")->text(), "siege_works");
    // These two values mark the new level's block. They are looked for after the file has been
    // read again, to show that the block kept its own name.
    setText("txtCost", "300");
    setText("txtTime", "2");
    click("btnSaveChanges");

    combo("cmbLevel")->lineEdit()->clear();
    type("cmbLevel", "m");
    enter("cmbLevel");
    // The rename is typed into the Building page's box and takes effect with Save Changes, unlike
    // the level list's Edit further down, which acts at once.
    setText("txtLName", "militia_camp");
    click("btnSaveChanges");
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();

    // A clash is refused, in either box, and changes nothing.
    combo("cmbLevel")->lineEdit()->clear();
    type("cmbLevel", "militia_c");
    enter("cmbLevel");
    ASSERT_EQ(edit("txtLName")->text(), "militia_camp");
    // A copy of all complexes. Comparing the whole shows that a refused rename changed neither the
    // levels line nor a block nor an upgrade that names the level.
    const auto before = form->model().complexes;
    setText("txtLName", "army_barracks");
    click("btnSaveChanges");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("army_barracks"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(form->model().complexes, before);
    tab(0);
    clickItem("lstLevels", "city_barracks");
    // siege_works is the level added above, so the check for a clash has to know levels made in
    // the editor as well as those from the file.
    setText("txtALevel", "siege_works");
    click("btnELevel");
    EXPECT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(items("lstLevels").contains("city_barracks"));
    EXPECT_EQ(form->model().complexes, before);

    setText("txtALevel", "town_barracks");
    click("btnELevel");
    EXPECT_EQ(items("lstLevels"), QStringList({"militia_camp", "town_barracks", "army_barracks",
                                               "royal_barracks", "siege_works"}));
    // Puts the level's own name back into the box after the refused one, so this Save Changes
    // meets no clash and the message count stays at 2.
    setText("txtLName", "militia_camp");
    click("btnSaveChanges");
    EXPECT_EQ(prompts.messages().size(), 2);

    const QString out = saveTo("out.txt");
    const std::string text = readAll(out);
    EXPECT_NE(text.find("    levels militia_camp town_barracks army_barracks royal_barracks siege_works"),
              std::string::npos)
        << text;
    // The old name must be gone from each place that held it: the levels line and the head of the
    // block.
    EXPECT_EQ(text.find("militia_barracks"), std::string::npos) << text;

    brennor::BuildingModel reread;
    ASSERT_TRUE(brennor::readBuildingDataFile(out.toStdString(), reread).complete());
    const brennor::Complex& barracks = reread.complexes.at(0);
    std::vector<std::string> names;
    // The model can hold levels with an empty name, such as a spare one at the end, and those are
    // left out of the comparison.
    for (const brennor::Level& lvl : barracks.levels)
        if (!lvl.name.empty())
            names.push_back(lvl.name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"militia_camp", "town_barracks", "army_barracks",
                                               "royal_barracks", "siege_works"}));
    // Each block is recognised by its content: cost 400 and roman hastati belong to the former
    // militia_barracks, 800 to the former city_barracks, 300 to the added level. A name that had
    // come apart from its block would show here.
    for (const brennor::Level& lvl : barracks.levels) {
        SCOPED_TRACE(lvl.name);
        if (lvl.name == "militia_camp") {
            EXPECT_EQ(lvl.cost, "400");
            EXPECT_EQ(lvl.upgrades, std::vector<brennor::Text>{"town_barracks"})
                << "the upgrade follows the rename";
            EXPECT_EQ(lvl.capabilities.at(0).name, "roman hastati");
        } else if (lvl.name == "town_barracks") {
            EXPECT_EQ(lvl.cost, "800");
            EXPECT_EQ(lvl.upgrades, std::vector<brennor::Text>{"army_barracks"});
        } else if (lvl.name == "siege_works") {
            EXPECT_EQ(lvl.cost, "300");
            EXPECT_EQ(lvl.construction, "2");
        }
    }
}

TEST_F(Form1Test, CascadeReachesALevelAddedInTheEditor) {
    openAndSelect("b", "r");
    tab(0);
    // Adding the level makes it current, so royal_barracks has to be selected again before its
    // unit can be cascaded. The new level stands behind it and is the one later level with a name.
    setText("txtALevel", "siege_works");
    click("btnALevel");
    combo("cmbLevel")->lineEdit()->clear();
    type("cmbLevel", "ro");
    enter("cmbLevel");
    tab(2);
    type("cmbUnits", "roman");
    setText("txtUNum", "4");
    click("btnCascadeUnit");
    const auto& levels = form->model().complexes.at(0).levels;
    const brennor::Level& added = levels.back();
    ASSERT_EQ(added.name, "siege_works");
    // The cascaded unit and the empty last entry.
    ASSERT_EQ(added.capabilities.size(), 2u);
    EXPECT_EQ(added.capabilities[0].name, "roman praetorians");
    EXPECT_EQ(added.capabilities[0].value, 4);
    EXPECT_TRUE(enabled("btnSave")) << "a cascade is a change to save";
    const std::string text = readAll(saveTo("out.txt"));
    // No factions were entered for the added level, and its head is written with "{ all, }". The
    // recruit line carries the 4 typed into the panel.
    EXPECT_NE(
        text.find("        siege_works requires factions { all, } \r\n        {\r\n            capability\r\n"
                  "            {\r\n                recruit \"roman praetorians\"  4"),
        std::string::npos)
        << text;
}

// What a level's capability block holds that no page can show is listed, read-only, under "Kept as written".
TEST_F(Form1Test, KeptCapabilityLinesAreListedReadOnly) {
    const QString path = dir.filePath("kept.txt");
    writeAll(path, crlfLines({"building temples",
                              "{",
                              "    levels shrine ",
                              "    {",
                              "        shrine requires factions { all, } ",
                              "        {",
                              "            capability",
                              "            {",
                              "                ; the shrine's units",
                              "                recruit \"roman hastati\"  0  requires factions { all, } ",
                              "                religious_belief christianity 5",
                              "                law_bonus bonus 1 ; a trailing comment stays on its line",
                              "                ; end of the list",
                              "            }",
                              "            construction  1 ",
                              "            cost  400 ",
                              "            settlement_min town",
                              "            upgrades",
                              "            {",
                              "            }",
                              "        }",
                              "    }",
                              "    plugins",
                              "    {",
                              "    }",
                              "}"}));
    open(path);
    type("cmbBuilding", "t");
    enter("cmbBuilding");
    type("cmbLevel", "s");
    enter("cmbLevel");
    tab(2);
    EXPECT_EQ(w<QLabel>("lblKept")->text(), "Kept as written:");
    // The items are in file order and without their indent. The law_bonus line is not among them:
    // it is read as a bonus, and the comment behind it stays with it.
    EXPECT_EQ(items("lstKept"),
              QStringList({"; the shrine's units", "religious_belief christianity 5", "; end of the list"}));
    EXPECT_EQ(list("lstKept")->selectionMode(), QAbstractItemView::NoSelection);
    // The comment line before the recruit line must not take a place in the unit selector.
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman hastati"}));
}

// --- saving safely ---------------------------------------------------------------------------------

// The title names the file and shows unsaved changes; Save asks before it replaces a file and keeps the
// replaced file once as "<file>.bak".
TEST_F(Form1Test, SaveKeepsTheReplacedFileOnceAndTheTitleShowsUnsavedChanges) {
    EXPECT_EQ(form->windowTitle(), "Brennor");
    // Taken before the first save, since both later comparisons with the ".bak" file need the
    // bytes from before this run.
    const std::string original = readAll(sample);
    openAndSelect("b", "m");
    // "[*]" is Qt's placeholder for the mark of a modified window. windowTitle() returns it as it
    // was set, so whether the mark shows has to be asked with isWindowModified.
    EXPECT_EQ(form->windowTitle(), "export_descr_buildings.txt[*] - Brennor");
    EXPECT_FALSE(form->isWindowModified());
    tab(1);
    setText("txtCost", "450");
    click("btnSaveChanges");
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_TRUE(form->hasUnsavedChanges());

    // Saves over the file that is open, the case in which a copy of the replaced file has to be
    // made.
    saveTo("export_descr_buildings.txt");
    const auto& request = prompts.shown().last().request;
    EXPECT_TRUE(request.confirmOverwrite) << "the dialog asks before it replaces a file";
    EXPECT_EQ(request.fileName, "export_descr_buildings.txt");
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(readAll(sample + ".bak"), original);
    EXPECT_NE(readAll(sample).find("cost  450"), std::string::npos);

    // The level is still selected after the save, so the pages can be edited and committed again
    // at once. The second save must not replace the copy with the file holding cost 450.
    setText("txtCost", "500");
    click("btnSaveChanges");
    saveTo("export_descr_buildings.txt");
    EXPECT_EQ(readAll(sample + ".bak"), original)
        << "the copy is made once, of the file before this run's saves";
    EXPECT_NE(readAll(sample).find("cost  500"), std::string::npos);
    EXPECT_TRUE(prompts.messages().isEmpty());

    // A new file has no copy; saving elsewhere names that file in the title.
    setText("txtCost", "550");
    click("btnSaveChanges");
    saveTo("other.txt");
    EXPECT_FALSE(QFile::exists(dir.filePath("other.txt.bak")));
    EXPECT_EQ(form->windowTitle(), "other.txt[*] - Brennor");
}

// After reading stopped, Save says how much of the file was not read and writes only when told to (No is the
// default).
TEST_F(Form1Test, SaveAfterReadingStoppedAsksAndDefaultsToNo) {
    const QString path = dir.filePath("stops.txt");
    std::string names = "    levels";
    for (int i = 0; i < brennor::kMaxEntries; ++i)
        names += " n" + std::to_string(i);
    writeAll(path, crlfLines({"hidden_resources rome", "building first", "{", "    levels only ", "    {",
                              "        only requires factions { roman, } ", "        {", "        }", "    }",
                              "}", "building second", "{", names.c_str(), "    {", "    }", "}"}));
    const std::string original = readAll(path);
    open(path);
    ASSERT_EQ(prompts.messages().size(), 1);
    type("cmbBuilding", "f");
    // Commits the complex unchanged, to enable Save. The recorded prompts are cleared next, so the
    // message of Open does not count in the checks below.
    click("btnSaveChanges");
    prompts.clear();

    click("btnSave"); // unanswered: No
    ASSERT_EQ(prompts.shown().size(), 1) << "no Save dialog after No";
    const auto question = prompts.lastMessage();
    EXPECT_EQ(question.buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(question.text.contains("line 13")) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains("lines 13 to 16 of its 16 lines (4 lines)"))
        << question.text.toStdString();
    EXPECT_EQ(readAll(path), original);
    EXPECT_TRUE(enabled("btnSave"));

    // The question comes before the Save dialog, so a Yes needs a path as well. Saving over the
    // file then leaves the unread lines in its ".bak" copy.
    prompts.answerMessage(kit::MessageAnswer::Yes);
    prompts.answerSaveFile(path);
    click("btnSave");
    EXPECT_EQ(readAll(path + ".bak"), original);
    EXPECT_NE(readAll(path).find("        only requires"), std::string::npos);
}

// Exit, closing the window and Open ask about unsaved changes: Save, Discard or Cancel.
TEST_F(Form1Test, UnsavedChangesAreSavedDiscardedOrKeptOnExitCloseAndOpen) {
    click("btnExit");
    EXPECT_FALSE(form->isVisible()) << "nothing to ask without changes";
    // Closing hides the form and does not delete it, so the same object can be shown again and
    // used for the rest of the test.
    form->show();
    openAndSelect("b", "m");
    // Save Changes counts as a change even when no text was edited, which is enough for the
    // questions below.
    click("btnSaveChanges");
    prompts.clear();

    // Cancel (also the answer when the box is closed) keeps everything.
    click("btnExit");
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::SaveDiscardCancel);
    EXPECT_TRUE(prompts.lastMessage().text.contains("export_descr_buildings.txt"));
    // No answer is queued, and a message box with these buttons then gets Cancel. The window has
    // to stay open.
    form->close();
    EXPECT_TRUE(form->isVisible());
    click("btnOpen");
    // One question each for Exit, close and Open; a file dialog after the third would make four.
    EXPECT_EQ(prompts.shown().size(), 3) << "no Open dialog after Cancel";
    EXPECT_TRUE(form->hasUnsavedChanges());

    // Save, then open: the file is written first.
    prompts.clear();
    // Three prompts follow one click: the question, the Save dialog and the Open dialog. Each
    // needs its answer in place before the click.
    prompts.answerMessage(kit::MessageAnswer::Save);
    prompts.answerSaveFile(dir.filePath("saved.txt"));
    prompts.answerOpenFile(sample);
    click("btnOpen");
    ASSERT_EQ(prompts.shown().size(), 3);
    EXPECT_EQ(prompts.shown()[1].kind, kit::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(prompts.shown()[2].kind, kit::ScriptedPrompts::Kind::OpenFile);
    EXPECT_TRUE(QFile::exists(dir.filePath("saved.txt")));
    // The flag belongs to the file that is open now, and that one was just read.
    EXPECT_FALSE(form->hasUnsavedChanges());

    // A save that is cancelled keeps the window open.
    type("cmbBuilding", "b");
    click("btnSaveChanges");
    // The question is answered, but the Save dialog that follows has no answer and counts as
    // cancelled. Closing has to be called off then, or the changes would be lost.
    prompts.answerMessage(kit::MessageAnswer::Save);
    form->close();
    EXPECT_TRUE(form->isVisible());

    // Discard closes without writing.
    prompts.answerMessage(kit::MessageAnswer::Discard);
    // The file's bytes are read before Exit, to show that Discard wrote nothing to it.
    const std::string before = readAll(sample);
    click("btnExit");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(readAll(sample), before);
}

// --- undo and redo ---------------------------------------------------------------------------------

// Ctrl+Z steps back through every edit since Open, Ctrl+Shift+Z does them again, and whether the file holds
// what the window holds follows the steps: undoing every edit since a save leaves nothing unsaved.
TEST_F(Form1Test, UndoAndRedoStepThroughEveryEditSinceOpen) {
    openAndSelect("b", "m");
    EXPECT_FALSE(enabled("btnUndo"));
    EXPECT_FALSE(enabled("btnRedo"));
    const brennor::Complex opened = form->model().complexes[0];
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The keys go to a button: a text box with the focus undoes its own typing.
    const auto undoKeys = [this] {
        QTest::keyClick(w<QPushButton>("btnOpen"), Qt::Key_Z, Qt::ControlModifier);
    };
    const auto redoKeys = [this] {
        QTest::keyClick(w<QPushButton>("btnOpen"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    };

    // One edit of each kind: Save Changes of a level, a unit added, a cascade, a level added and renamed.
    tab(1);
    setText("txtCost", "450");
    click("btnSaveChanges");
    tab(2);
    setComboText("txtUName", "roman velites");
    setComboText("txtUType", "recruit");
    click("btnAUnit");
    type("cmbUnits", "roman h");
    click("btnCascadeUnit");
    tab(0);
    setText("txtALevel", "siege_works");
    click("btnALevel");
    clickItem("lstLevels", "siege_works");
    setText("txtALevel", "siege_camp");
    click("btnELevel");
    const brennor::Complex edited = form->model().complexes[0];
    EXPECT_EQ(w<QPushButton>("btnUndo")->toolTip(), "Undo Rename Level (Ctrl+Z)");
    EXPECT_TRUE(form->hasUnsavedChanges());

    undoKeys(); // the rename
    EXPECT_EQ(form->model().complexes[0].levels.back().name, "siege_works");
    EXPECT_TRUE(items("lstLevels").contains("siege_works"));
    undoKeys(); // the level
    EXPECT_EQ(items("lstLevels"),
              QStringList({"militia_barracks", "city_barracks", "army_barracks", "royal_barracks"}));
    EXPECT_EQ(form->model().complexes[0].levelNames, opened.levelNames);
    EXPECT_EQ(edit("txtLName")->text(), "militia_barracks") << "the level current before is shown again";
    undoKeys(); // the cascade
    for (int index = 1; index < 4; ++index)
        EXPECT_EQ(level(0, index), opened.levels[static_cast<std::size_t>(index)]) << index;
    undoKeys(); // the unit
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman hastati", "carthaginian town militia"}));
    click("btnUndo"); // Save Changes
    EXPECT_EQ(level(0, 0).cost, "400");
    EXPECT_EQ(edit("txtCost")->text(), "400");
    EXPECT_EQ(form->model().complexes[0], opened);
    EXPECT_FALSE(form->hasUnsavedChanges()) << "every edit since Open is undone";
    click("btnReview");
    if (auto* review = form->findChild<QDialog*>("dlgReview")) {
        EXPECT_TRUE(review->findChild<QPlainTextEdit*>("txtChanges")->toPlainText().isEmpty())
            << "a save now gives the file back byte for byte";
        review->close();
    }
    EXPECT_FALSE(enabled("btnSave"));
    EXPECT_FALSE(enabled("btnUndo"));
    EXPECT_FALSE(form->isWindowModified());

    for (int step = 0; step < 4; ++step)
        redoKeys();
    click("btnRedo");
    EXPECT_FALSE(enabled("btnRedo"));
    EXPECT_EQ(form->model().complexes[0], edited);
    EXPECT_TRUE(items("lstLevels").contains("siege_camp"));
    EXPECT_TRUE(form->hasUnsavedChanges());

    // After a save, undo makes the window differ from the file again; redo brings back the saved state.
    const QString saved = saveTo("saved.txt");
    EXPECT_FALSE(form->hasUnsavedChanges());
    undoKeys();
    EXPECT_TRUE(form->hasUnsavedChanges());
    EXPECT_TRUE(enabled("btnSave"));
    redoKeys();
    EXPECT_FALSE(form->hasUnsavedChanges());

    // A new edit after an undo ends what could be redone; the saved state cannot come back by undo then.
    undoKeys();
    tab(1);
    setText("txtCost", "999");
    click("btnSaveChanges");
    EXPECT_FALSE(enabled("btnRedo"));
    undoKeys();
    EXPECT_TRUE(form->hasUnsavedChanges()) << "the saved file holds the rename, the window does not";
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Remove Complex, Add New Complex and Remove Level are undone too, with the complex they acted on shown
// again.
TEST_F(Form1Test, UndoBringsBackRemovedAndAddedComplexesAndLevels) {
    openAndSelect("t", "s");
    const brennor::BuildingModel opened = form->model();
    tab(0);
    click("btnRemove");
    EXPECT_EQ(form->model().complexes[1].name, "");
    click("btnUndo");
    EXPECT_EQ(form->model().complexes[1].name, "temple_of_jupiter");
    EXPECT_EQ(items("cmbBuilding"), QStringList({"barracks", "temple_of_jupiter"}));
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "temple_of_jupiter");
    EXPECT_EQ(edit("txtBName")->text(), "temple_of_jupiter");

    click("btnAddNew");
    ASSERT_EQ(form->model().complexes.size(), opened.complexes.size() + 1);
    EXPECT_EQ(edit("txtBName")->text(), "NewComplex");
    click("btnUndo");
    EXPECT_EQ(form->model().complexes.size(), opened.complexes.size());
    EXPECT_EQ(edit("txtBName")->text(), "temple_of_jupiter");
    EXPECT_FALSE(items("cmbBuilding").contains("NewComplex"));
    click("btnRedo");
    EXPECT_EQ(form->model().complexes.back().name, "NewComplex");
    EXPECT_EQ(combo("cmbBuilding")->currentText(), "NewComplex");
    click("btnUndo");

    clickItem("lstLevels", "shrine_of_jupiter");
    click("btnRLevel");
    EXPECT_FALSE(enabled("TabStrip1"));
    click("btnUndo");
    EXPECT_EQ(form->model().complexes, opened.complexes);
    EXPECT_TRUE(enabled("TabStrip1")) << "the level shown before is selected again";
    EXPECT_EQ(edit("txtLName")->text(), "shrine_of_jupiter");
    EXPECT_FALSE(form->hasUnsavedChanges());

    // What the undo gave back is what Save writes.
    click("btnRedo");
    click("btnUndo");
    click("btnSaveChanges");
    const QString path = saveTo("out.txt");
    brennor::BuildingModel back;
    ASSERT_TRUE(brennor::readBuildingDataFile(path.toStdString(), back).complete());
    EXPECT_EQ(back.complexes[1].levels[0].name, "shrine_of_jupiter");
    EXPECT_EQ(back.complexes[1].name, "temple_of_jupiter");
}

// The descriptions page's edits, Generate Names among them, join the same history; the descriptions file has
// an unsaved state of its own that Exit and Open Descr ask about.
TEST_F(Form1Test, DescriptionEditsAreUndoneAndAskedAboutOnExit) {
    openAndSelect("b", "m");
    tab(3);
    prompts.answerOpenFile(dir.filePath("export_buildings.txt")); // not there: an empty list
    click("btnOpenText");
    const auto* page = form->findChild<brennor::DescriptionsPage*>();
    ASSERT_NE(page, nullptr);
    click("cmbDescrFill");
    prompts.clear();
    EXPECT_EQ(page->descriptions().entries.size(), 24u);
    EXPECT_TRUE(page->hasUnsavedChanges());
    EXPECT_FALSE(form->hasUnsavedChanges()) << "the building data file is not touched";
    EXPECT_EQ(w<QPushButton>("btnUndo")->toolTip(), "Undo Generate Names (Ctrl+Z)");

    // Exit asks; Cancel keeps the window.
    click("btnExit");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::SaveDiscardCancel);
    EXPECT_TRUE(prompts.lastMessage().text.contains("export_buildings.txt"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_TRUE(form->isVisible());

    // An edit of an entry and its removal are undone one by one, with Generate Names last.
    clickItem("lstDescrs", "{militia_barracks_desc}");
    w<QLineEdit>("txtTitle")->setText("Militia barracks");
    click("btnEDescr");
    EXPECT_EQ(page->descriptions().entries[1].title, "Militia barracks");
    clickItem("lstDescrs", "{militia_barracks}");
    click("btnRDescr");
    EXPECT_TRUE(page->descriptions().entries[0].isRemoved());
    EXPECT_EQ(items("lstDescrs").size(), 23);
    click("btnUndo");
    EXPECT_EQ(page->descriptions().entries[0].key, "{militia_barracks}");
    EXPECT_EQ(items("lstDescrs").size(), 24);
    click("btnUndo");
    EXPECT_EQ(page->descriptions().entries[1].title, "");
    click("btnUndo");
    EXPECT_TRUE(page->descriptions().entries.empty());
    EXPECT_TRUE(items("lstDescrs").isEmpty());
    EXPECT_FALSE(page->hasUnsavedChanges());
    click("btnRedo");
    EXPECT_EQ(page->descriptions().entries.size(), 24u);

    // Save from the Exit question writes the file, and then the window closes.
    prompts.clear();
    prompts.answerMessage(kit::MessageAnswer::Save);
    prompts.answerSaveFile(dir.filePath("export_buildings.txt"));
    click("btnExit");
    EXPECT_FALSE(form->isVisible());
    EXPECT_NE(readAll(dir.filePath("export_buildings.txt")).size(), 0u);
    EXPECT_EQ(prompts.shown().at(1).request.fileName, "export_buildings.txt");
}

// Text typed into the descriptions page's boxes is not an entry until Add or Edit: closing asks first.
TEST_F(Form1Test, TypedDescriptionTextIsAskedAboutOnExit) {
    openAndSelect("b", "m");
    tab(3);
    prompts.answerOpenFile(dir.filePath("export_buildings.txt"));
    click("btnOpenText");
    prompts.clear();
    w<QLineEdit>("txtDscr")->setText("{militia_barracks}");
    w<QLineEdit>("txtTitle")->setText("Militia barracks");
    click("btnExit"); // unanswered: No
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("Name, Title"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_TRUE(form->isVisible());

    // Added, the text is an entry: Exit asks about the unsaved descriptions instead.
    click("btnADescr");
    prompts.clear();
    prompts.answerMessage(kit::MessageAnswer::Discard);
    click("btnExit");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::SaveDiscardCancel);
    EXPECT_FALSE(form->isVisible());
}

// Save Descr keeps the file it replaces as "<file>.bak", once per run, as Save does.
TEST_F(Form1Test, SaveDescrKeepsTheReplacedFileOnce) {
    const QString path = dir.filePath("export_buildings.txt");
    const std::string original = std::string("\xff\xfe", 2) + std::string("{\0a\0}\0\r\0\n\0", 10);
    writeAll(path, original);
    openAndSelect("b", "m");
    tab(3);
    prompts.answerOpenFile(path);
    click("btnOpenText");
    click("cmbDescrFill");
    prompts.answerSaveFile(path);
    click("btnSaveDescr");
    EXPECT_EQ(readAll(path + ".bak"), original);
    const std::string first = readAll(path);
    EXPECT_NE(first, original);
    click("btnUndo");
    prompts.answerSaveFile(path);
    click("btnSaveDescr");
    EXPECT_EQ(readAll(path + ".bak"), original) << "the copy is of the file before this run's saves";
    EXPECT_NE(readAll(path), first);
}

// Review changes… shows the lines of the opened file that Save would change: those taken out with their
// number in the file on disk, the new ones with their number as written; Save… in it saves.
TEST_F(Form1Test, ReviewChangesShowsTheLinesSaveWillChange) {
    EXPECT_FALSE(enabled("btnReview"));
    openAndSelect("b", "m");
    EXPECT_TRUE(enabled("btnReview"));
    const auto review = [this] {
        click("btnReview");
        auto* dialog = form->findChild<QDialog*>("dlgReview");
        EXPECT_NE(dialog, nullptr);
        return dialog;
    };
    const auto changes = [](QDialog* dialog) {
        return dialog->findChild<QPlainTextEdit*>("txtChanges")
            ->toPlainText()
            .split('\n', Qt::SkipEmptyParts);
    };
    const auto close = [](QDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnReviewClose"), Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QDialog* dialog = review();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(changes(dialog).isEmpty()) << "a save without an edit keeps the file";
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblSummary")->text().contains("no line changes"));
    close(dialog);
    EXPECT_EQ(form->findChild<QDialog*>("dlgReview"), nullptr);

    tab(1);
    setText("txtCost", "450");
    click("btnSaveChanges");
    dialog = review();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(changes(dialog),
              QStringList({"-     17              cost  400 ", "+     17              cost  450"}));
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblSummary")->text().contains("export_descr_buildings.txt"));

    // Save… saves as Save does; afterwards nothing is left to change.
    prompts.answerSaveFile(sample);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnReviewSave"), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(readAll(sample).find("cost  450"), std::string::npos);
    EXPECT_FALSE(form->hasUnsavedChanges());
    dialog = review();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(changes(dialog).isEmpty());
    EXPECT_TRUE(dialog->findChild<QLabel*>("lblSummary")->text().contains("no line changes"));
    close(dialog);
}

// A level name is one building's: renaming or adding a level to a name another complex uses is refused with
// a message, and nothing changes.
TEST_F(Form1Test, LevelNameOfAnotherComplexIsRefused) {
    openAndSelect("b", "m");
    const brennor::BuildingModel opened = form->model();
    tab(0);
    clickItem("lstLevels", "army_barracks");
    setText("txtALevel", "shrine_of_jupiter");
    click("btnELevel");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("shrine_of_jupiter"))
        << prompts.lastMessage().text.toStdString();
    click("btnALevel");
    EXPECT_EQ(prompts.messages().size(), 2);
    tab(1);
    setText("txtLName", "temple_of_jupiter");
    click("btnSaveChanges");
    EXPECT_EQ(prompts.messages().size(), 3);
    EXPECT_EQ(form->model().complexes, opened.complexes);
    EXPECT_FALSE(form->hasUnsavedChanges());
}

// Every recruit line is a unit of the Units list, whatever form its requirement has.
TEST_F(Form1Test, UnitsListShowsEveryRecruitLine) {
    const QString path = dir.filePath("forms.txt");
    writeAll(path,
             crlfLines({"building barracks",
                        "{",
                        "    levels militia_barracks ",
                        "    {",
                        "        militia_barracks requires factions { romans_julii, } ",
                        "        {",
                        "            capability",
                        "            {",
                        "                recruit \"roman hastati\"  0  requires factions { romans_julii, } ",
                        "                recruit \"roman velites\"  0  requires marian",
                        "                recruit \"roman archers\"  0  requires not factions { carthage, }",
                        "                recruit \"alexander's bodyguard\"  0  requires alexander",
                        "                recruit \"roman hastati\"  1",
                        "            }",
                        "            construction  1 ",
                        "            cost  100 ",
                        "            settlement_min town",
                        "            upgrades",
                        "            {",
                        "            }",
                        "        }",
                        "    }",
                        "    plugins",
                        "    {",
                        "    }",
                        "}"}));
    open(path);
    type("cmbBuilding", "b");
    enter("cmbBuilding");
    type("cmbLevel", "m");
    enter("cmbLevel");
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman hastati", "roman velites", "roman archers",
                                              "alexander's bodyguard", "roman hastati"}));
    EXPECT_TRUE(items("lstKept").isEmpty());
}

// A file that ends inside a building block (its last "}" missing) is read with a remark, and Save asks before
// it writes such a file (No is the default).
TEST_F(Form1Test, FileEndingInsideABuildingMakesSaveAsk) {
    const QString path = dir.filePath("cut.txt");
    std::string text = readAll(sample);
    text.resize(text.rfind('}')); // the closing brace of the last building
    writeAll(path, text);
    open(path);
    ASSERT_EQ(prompts.messages().size(), 1) << "the remark";
    type("cmbBuilding", "t");
    click("btnSaveChanges");
    prompts.clear();
    click("btnSave"); // unanswered: No
    ASSERT_EQ(prompts.shown().size(), 1) << "no Save dialog after No";
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("ends inside a building"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(readAll(path), text);
    prompts.answerMessage(kit::MessageAnswer::Yes);
    prompts.answerSaveFile(path);
    click("btnSave");
    EXPECT_FALSE(form->hasUnsavedChanges());
}

// --- typed values ----------------------------------------------------------------------------------

// A value typed on the pages and not stored by Save Changes is never dropped without a question: Exit, Open,
// another level or complex, and Save ask Store / Discard / Cancel. Cancel keeps the value typed and does
// nothing else; Discard goes on with the model as it is; Store commits the value first.
TEST_F(Form1Test, TypedValuesAreStoredOrAskedAboutBeforeThePagesAreFilledAnew) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> happened;
        bool writes; // Store leads to a save into `out`
    };
    const QString out = dir.filePath("out.txt");
    // Exit and Open ask about the unsaved file next: after Store it is saved into `out`, else discarded.
    const auto fileQuestion = [&](bool stored) {
        prompts.answerMessage(stored ? kit::MessageAnswer::Save : kit::MessageAnswer::Discard);
        if (stored)
            prompts.answerSaveFile(out);
    };
    const std::vector<Case> cases{
        {"Exit", [&] { click("btnExit"); }, [&] { return !form->isVisible(); }, true},
        {"Open",
         [&] {
             prompts.answerOpenFile(sample);
             click("btnOpen");
         },
         [&] { return !enabled("TabStrip1"); }, true},
        {"another level", [&] { combo("cmbLevel")->setEditText("city_barracks"); },
         [&] { return edit("txtLName")->text() == "city_barracks"; }, false},
        {"another complex", [&] { combo("cmbBuilding")->setEditText("temple_of_jupiter"); },
         [&] { return edit("txtBName")->text() == "temple_of_jupiter"; }, false},
        {"Save",
         [&] {
             prompts.answerSaveFile(out);
             click("btnSave");
         },
         [&] { return QFile::exists(out); }, true},
    };
    enum class Answer { Cancel, Discard, Store };
    for (const Case& test : cases) {
        for (const Answer answer : {Answer::Cancel, Answer::Discard, Answer::Store}) {
            const std::string name = std::string(test.name) + " / " +
                                     (answer == Answer::Cancel    ? "Cancel"
                                      : answer == Answer::Discard ? "Discard"
                                                                  : "Store");
            QFile::remove(out);
            form = std::make_unique<Form1>(prompts, dir.path());
            form->show();
            openAndSelect("b", "m");
            click("btnSaveChanges"); // Save enabled, so that Save can be the action
            tab(1);
            setText("txtCost", "450");
            prompts.clear();
            const bool asksAboutTheFile =
                test.name == std::string("Exit") || test.name == std::string("Open");
            if (answer != Answer::Cancel) {
                prompts.answerChoice(answer == Answer::Store ? 0 : 1);
                if (asksAboutTheFile)
                    fileQuestion(answer == Answer::Store);
            }
            test.act();

            ASSERT_FALSE(prompts.questions().isEmpty()) << name;
            const auto question = prompts.questions().first();
            EXPECT_TRUE(question.text.contains("Cost")) << name << ": " << question.text.toStdString();
            EXPECT_EQ(question.choices, QStringList({"Store", "Discard", "Cancel"})) << name;
            EXPECT_EQ(prompts.questions().size(), 1) << name;
            switch (answer) {
            case Answer::Cancel:
                EXPECT_FALSE(test.happened()) << name;
                EXPECT_EQ(edit("txtCost")->text(), "450") << name;
                EXPECT_EQ(level(0, 0).cost, "400") << name;
                break;
            case Answer::Discard:
                EXPECT_TRUE(test.happened()) << name;
                EXPECT_EQ(level(0, 0).cost, "400") << name;
                break;
            case Answer::Store:
                EXPECT_TRUE(test.happened()) << name;
                if (test.writes) {
                    EXPECT_NE(readAll(out).find("cost  450"), std::string::npos) << name;
                } else {
                    EXPECT_EQ(level(0, 0).cost, "450") << name;
                }
                break;
            }
            if (test.name == std::string("Save") && answer == Answer::Discard) {
                EXPECT_NE(readAll(out).find("cost  400"), std::string::npos) << name;
                EXPECT_EQ(edit("txtCost")->text(), "400")
                    << name << ": what the window shows is what was written";
            }
        }
    }
}

// The unit panel's values are put into the level by A and E only: before another level is shown, or the
// window closes, a changed panel is asked about (No is the default).
TEST_F(Form1Test, UnitPanelValuesNotAddedOrEditedAreAskedAbout) {
    openAndSelect("b", "m");
    tab(2);
    type("cmbUnits", "roman h");
    setText("txtUNum", "3");
    prompts.clear();
    combo("cmbLevel")->setEditText("city_barracks"); // unanswered: No
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("Starting Experiance"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(edit("txtLName")->text(), "militia_barracks");
    EXPECT_EQ(edit("txtUNum")->text(), "3");

    prompts.answerMessage(kit::MessageAnswer::Yes);
    combo("cmbLevel")->setEditText("city_barracks");
    EXPECT_EQ(edit("txtLName")->text(), "city_barracks");

    // A unit typed into the empty panel and not added.
    setComboText("txtUName", "roman velites");
    prompts.clear();
    click("btnExit");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.contains("Name (unit)"));
    EXPECT_TRUE(form->isVisible());
    // Added, nothing is left to ask about.
    setComboText("txtUType", "recruit");
    click("btnAUnit");
    prompts.clear();
    click("btnExit");
    EXPECT_TRUE(prompts.questions().isEmpty());
    EXPECT_EQ(prompts.messages().size(), 1) << "only the unsaved file";
}

// The unit commands show the units again, not the whole level: a cost typed on the Building page stays.
// Undo and redo, which show the pages anew, ask before they drop a typed value (No is the default).
TEST_F(Form1Test, TypedValuesStayThroughUnitCommandsAndUndoAsks) {
    openAndSelect("b", "m");
    prompts.clear();
    tab(1);
    setText("txtCost", "450");
    tab(2);
    setComboText("txtUName", "roman velites");
    setComboText("txtUType", "recruit");
    click("btnAUnit");
    combo("cmbUnits")->lineEdit()->clear();
    type("cmbUnits", "roman v");
    click("btnRUnit");
    EXPECT_EQ(edit("txtCost")->text(), "450");
    EXPECT_TRUE(prompts.shown().isEmpty());

    click("btnUndo"); // unanswered: No
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("Cost"));
    EXPECT_EQ(edit("txtCost")->text(), "450");
    EXPECT_EQ(items("cmbUnits"), QStringList({"roman hastati", "carthaginian town militia"}));

    prompts.answerMessage(kit::MessageAnswer::Yes);
    click("btnUndo");
    EXPECT_EQ(items("cmbUnits"),
              QStringList({"roman hastati", "carthaginian town militia", "roman velites"}));
    EXPECT_EQ(edit("txtCost")->text(), "400");
}

TEST_F(Form1Test, UnitAddedAfterSaveChangesFollowsTheBonuses) {
    openAndSelect("b", "m");
    click("btnSaveChanges");
    tab(2);
    setComboText("txtUName", "roman velites");
    setComboText("txtUType", "recruit");
    click("btnAUnit");
    EXPECT_EQ(edit("txtLName")->text(), "militia_barracks") << "the same level is shown again";
    const auto& caps = level(0, 0).capabilities;
    ASSERT_GE(caps.size(), 2u);
    // Counted from the end: the empty last entry, the new unit, and before it an entry of kind
    // "upgrade". The unit is appended behind the other capabilities and not placed among the units
    // at the top.
    EXPECT_EQ(caps[caps.size() - 2].name, "roman velites");
    EXPECT_EQ(caps[caps.size() - 3].kind, "upgrade");
}

TEST_F(Form1Test, UnitCommandsWaitForALevel) {
    openAndSelect("b", "m");
    tab(2);
    // Fills the panel first, so the four commands would have a unit to act on if they did not wait
    // for a level.
    type("cmbUnits", "roman");
    // Another complex ends the level selection; the page in front stays but its commands do nothing.
    combo("cmbBuilding")->lineEdit()->clear();
    type("cmbBuilding", "t");
    ASSERT_FALSE(enabled("TabStrip1"));
    const auto before = form->model().complexes;
    for (const char* button : {"btnAUnit", "btnEUnit", "btnRUnit", "btnCascadeUnit"})
        click(button);
    // Both complexes are checked: the first, whose unit is still on the panel, and the second,
    // which is the current one now.
    EXPECT_EQ(form->model().complexes[0].levels[0].capabilities.size(),
              before[0].levels[0].capabilities.size());
    for (std::size_t i = 0; i < before[1].levels.size(); ++i)
        EXPECT_EQ(form->model().complexes[1].levels[i].capabilities.size(),
                  before[1].levels[i].capabilities.size());
}

TEST_F(Form1Test, CascadeCopiesThePanelIntoTheLaterLevels) {
    openAndSelect("b", "m");
    tab(2);
    type("cmbUnits", "roman");
    // The number is typed into the panel and not stored with Edit. The later levels get 5, while
    // the unit in the level itself stays as it was.
    setText("txtUNum", "5");
    click("btnCascadeUnit");
    EXPECT_EQ(level(0, 0).capabilities.size(), 5u) << "the level cascaded from is unchanged";
    for (int index = 1; index <= 3; ++index) {
        const auto& caps = level(0, index).capabilities;
        ASSERT_GE(caps.size(), 2u);
        // The unit stands just before the empty last entry, behind whatever the level had already.
        EXPECT_EQ(caps[caps.size() - 2].kind, "recruit") << index;
        EXPECT_EQ(caps[caps.size() - 2].name, "roman hastati") << index;
        EXPECT_EQ(caps[caps.size() - 2].value, 5) << index;
        EXPECT_EQ(caps[caps.size() - 2].factions, "romans_julii, ") << index;
        EXPECT_EQ(caps.back().kind, "") << index;
    }
    EXPECT_TRUE(level(0, 4).capabilities.size() <= 1u) << "the spare level stays empty";
    const std::size_t armySize = level(0, 2).capabilities.size();

    // From the last level nothing is copied; with an empty selector neither.
    combo("cmbLevel")->lineEdit()->clear();
    // royal_barracks is the last named level, so its cascade has no target. After it army_barracks
    // is selected and no unit is chosen there, so the second click has nothing to copy.
    type("cmbLevel", "ro");
    type("cmbUnits", "r");
    click("btnCascadeUnit");
    combo("cmbLevel")->lineEdit()->clear();
    type("cmbLevel", "ar");
    click("btnCascadeUnit");
    EXPECT_EQ(level(0, 2).capabilities.size(), armySize);
    // roman praetorians from the file, the cascaded roman hastati and the empty last entry.
    EXPECT_EQ(level(0, 3).capabilities.size(), 3u);
    EXPECT_EQ(level(0, 4).capabilities.size(), 1u);

    // The cascaded units are written by the next Save.
    click("btnSaveChanges");
    const std::string text = readAll(saveTo("out.txt"));
    std::size_t count = 0;
    // The number is part of the search text, so the unit of militia_barracks, written with 0, does
    // not count. The three hits are the levels at indexes 1 to 3.
    for (std::size_t at = text.find("\"roman hastati\"  5"); at != std::string::npos;
         at = text.find("\"roman hastati\"  5", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}

TEST_F(Form1Test, LoadUnitNamesAppendsTypeLines) {
    const QString units = dir.filePath("export_descr_unit.txt");
    // The text mixes "\r\n", "\n" and a lone "\r" and has no line end at its close. A dictionary
    // line, a line behind a semicolon and one with a tab after "type" are passed over, which
    // leaves three names.
    writeAll(units,
             "type             roman hastati\r\ndictionary roman_hastati\r\n;type no\ntype roman princeps\n"
             "type\tgreek\rtype carthaginian elephants");
    prompts.answerOpenFile(units);
    click("btnLoadUnits");
    EXPECT_EQ(prompts.shown().last().request.folder, dir.path());
    EXPECT_TRUE(prompts.shown().last().request.filter.startsWith("RTW Data Files (export_descr_unit.txt)"));
    const QStringList names{"roman hastati", "roman princeps", "carthaginian elephants"};
    EXPECT_EQ(items("txtUName"), names);
    // Filling the list must not choose its first name, or the panel would show a unit nobody
    // picked.
    EXPECT_EQ(combo("txtUName")->currentText(), "");
    prompts.answerOpenFile(units);
    click("btnLoadUnits");
    // A second load appends the same names again without dropping duplicates, so three become six,
    // and the cancelled dialog after it leaves them at six.
    EXPECT_EQ(items("txtUName"), names + names);
    prompts.answerOpenFile(QString());
    click("btnLoadUnits");
    EXPECT_EQ(items("txtUName").size(), 6);
}

// --- real game files ------------------------------------------------------------------------------

// What the pages show for one level, blanks at the ends of the text boxes aside (Save Changes trims them).
class CorpusSweep : public Form1Test {
protected:
    // Selects every level of every complex by its name, records what the pages show and, when commit is
    // set, presses Save Changes on it.
    std::map<QString, QStringList> sweep(bool commit) {
        std::map<QString, QStringList> shown;
        const QStringList complexes = items("cmbBuilding");
        for (const QString& complexName : complexes) {
            if (complexName.isEmpty())
                continue;
            // The whole name is set at once. Typed keys would complete to the first item that
            // begins with them, which may be a longer name of another complex.
            combo("cmbBuilding")->lineEdit()->setText(complexName);
            // items() returns a copy made once per complex, so Save Changes can refill the
            // selector during the loop without disturbing it.
            for (const QString& levelName : items("cmbLevel")) {
                combo("cmbLevel")->lineEdit()->setText(levelName);
                QStringList view;
                for (const char* box : {"txtLName", "txtCost", "txtTime", "txtBOReqs"})
                    view << edit(box)->text().trimmed();
                view << combo("cmbTownLevel")->currentText().trimmed();
                // Each list becomes one text with its name in front, so a failed comparison tells
                // which box differs.
                for (const char* box : {"lstBFReqs", "lstUpgrades", "lstBonus", "lstOther", "cmbUnits"})
                    view << QStringLiteral("%1: %2").arg(box, items(box).join('|'));
                shown[complexName + '/' + levelName] = view;
                // Pressed after the view is recorded, so the map holds what the file gave and not
                // what the commit made of it.
                if (commit)
                    click("btnSaveChanges");
            }
        }
        return shown;
    }
};

// Opening a game file, committing every level with Save Changes and saving loses nothing the pages show.
TEST_F(CorpusSweep, EveryLevelCommittedAndSavedReadsBackTheSame) {
    int files = 0;
    for (const char* name : {"rtw-classic", "rtw-bi"}) {
        const QString source = QStringLiteral(KIT_CORPUS_DIR "/%1/export_descr_buildings.txt").arg(name);
        if (!QFile::exists(source))
            continue;
        ++files;
        const QString copy = dir.filePath(QStringLiteral("%1.txt").arg(name));
        ASSERT_TRUE(QFile::copy(source, copy));
        open(copy);
        const int messagesAtOpen = static_cast<int>(prompts.messages().size());
        const std::vector<brennor::Complex> opened = form->model().complexes;
        const auto before = sweep(true);
        EXPECT_GT(before.size(), 50u) << name;
        EXPECT_EQ(prompts.messages().size(), messagesAtOpen)
            << name << ": " << prompts.lastMessage().text.toStdString();
        EXPECT_TRUE(prompts.questions().isEmpty()) << name << ": a level shown as read holds no typed value: "
                                                   << prompts.questions().value(0).text.toStdString();
        // Undo takes back every Save Changes of the sweep, and redo does them again.
        int steps = 0;
        while (form->history().canUndo() && steps < 100000) {
            click("btnUndo");
            ++steps;
        }
        EXPECT_EQ(steps, static_cast<int>(before.size())) << name;
        EXPECT_TRUE(form->model().complexes == opened) << name;
        EXPECT_FALSE(form->hasUnsavedChanges()) << name;
        while (form->history().canRedo())
            click("btnRedo");
        const QString saved = saveTo(QStringLiteral("%1-saved.txt").arg(name));
        open(saved);
        EXPECT_EQ(prompts.messages().size(), messagesAtOpen)
            << name << " saved file: " << prompts.lastMessage().text.toStdString();
        const auto after = sweep(false);
        EXPECT_EQ(after.size(), before.size()) << name;
        EXPECT_TRUE(prompts.questions().isEmpty()) << name;
        for (const auto& [level, view] : before) {
            const auto found = after.find(level);
            ASSERT_NE(found, after.end()) << level.toStdString();
            EXPECT_EQ(found->second, view) << name << " " << level.toStdString();
        }
        prompts.clear();
    }
    if (files == 0)
        GTEST_SKIP() << "no game files in " KIT_CORPUS_DIR;
}

// --- the window itself --------------------------------------------------------------------------------

// Every control lies inside its container, no two controls of one container overlap (the page frames and
// Save Changes lie on the tab strip by design), and every caption fits its control: at the designed size, and
// in a window made larger, where the lists and boxes take the room gained and every control stays.
TEST_F(Form1Test, LayoutFitsAndNothingOverlaps) {
    EXPECT_LE(form->width(), 1366);
    EXPECT_LE(form->frameGeometry().height(), 768 - 40);
    const QSize designed = form->size();
    EXPECT_EQ(form->minimumSize(), designed) << "the window is never smaller than designed";
    const char* const lists[] = {"lstLevels", "lstPlugins", "lstUpgrades", "lstBFReqs", "lstUFReqs",
                                 "lstBonus",  "lstOther",   "lstKept",     "lstDescrs"};
    std::map<std::string, QSize> designedLists;
    for (const char* name : lists)
        designedLists[name] = list(name)->size();
    for (const QSize size : {designed, QSize(1000, 760), QSize(1300, 700), designed}) {
        form->resize(size);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ASSERT_EQ(form->size(), size);
        for (int page = 0; page < 4; ++page) {
            tab(page); // each page is checked while it is in front
            // The descriptions page covers fraTab4, its controls are checked inside the page.
            const auto ours = [](QWidget*) { return true; };
            QList<QWidget*> containers{form.get()};
            for (QWidget* widget : form->findChildren<QWidget*>())
                if (ours(widget))
                    containers << widget;
            for (QWidget* container : containers) {
                QList<QWidget*> children;
                for (QObject* object : container->children())
                    if (auto* child = qobject_cast<QWidget*>(object);
                        child && !child->isWindow() && !child->isHidden() &&
                        !child->objectName().startsWith("qt_") && !qobject_cast<QTabWidget*>(container) &&
                        container->objectName() != "fraTab4" &&
                        container->metaObject()->className() != QByteArray("QComboBox") &&
                        container->metaObject()->className() != QByteArray("QListWidget") &&
                        !container->inherits("QAbstractScrollArea") && !container->inherits("QLineEdit") &&
                        !child->objectName().isEmpty())
                        children << child;
                for (QWidget* child : children) {
                    EXPECT_TRUE(container->rect().contains(child->geometry()))
                        << child->objectName().toStdString() << " outside "
                        << container->objectName().toStdString();
                    for (QWidget* other : children) {
                        if (other <= child)
                            continue;
                        const bool onTabStrip =
                            child->objectName() == "TabStrip1" || other->objectName() == "TabStrip1";
                        if (!onTabStrip) {
                            EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                                << child->objectName().toStdString() << " overlaps "
                                << other->objectName().toStdString() << " at "
                                << QStringLiteral("%1,%2 %3x%4")
                                       .arg(child->x())
                                       .arg(child->y())
                                       .arg(child->width())
                                       .arg(child->height())
                                       .toStdString();
                        }
                    }
                }
            }
            for (QLabel* label : form->findChildren<QLabel*>())
                if (!label->text().isEmpty() && ours(label)) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                        << label->objectName().toStdString();
                }
            for (QPushButton* button : form->findChildren<QPushButton*>())
                if (ours(button)) {
                    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width())
                        << button->objectName().toStdString();
                }
        }
        for (const char* name : lists) {
            const QSize now = list(name)->size();
            if (size == designed) {
                EXPECT_EQ(now, designedLists[name]) << name;
            } else {
                EXPECT_GT(now.width(), designedLists[name].width()) << name;
                EXPECT_GT(now.height(), designedLists[name].height()) << name;
            }
        }
    }
}

TEST_F(Form1Test, DescriptionsPageCoversItsFrame) {
    QWidget* frame = w<QWidget>("fraTab4");
    // Direct children alone, because the page has many controls of its own.
    const auto pages = frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(pages.size(), 1);
    // The page is shown before its geometry is read, because the layout of a hidden widget need
    // not have been applied yet.
    tab(3);
    EXPECT_EQ(pages.first()->geometry(), frame->rect());
}

// The descriptions page's dialogs start where the form's do: the folder the program was started from.
TEST_F(Form1Test, EveryFileDialogStartsInTheStartFolder) {
    click("btnOpen"); // cancelled
    tab(3);
    click("btnOpenText"); // cancelled
    // Neither dialog had an answer queued, so both were cancelled, and they are still recorded
    // with the folder they were asked to start in.
    const auto shown = prompts.shown();
    ASSERT_EQ(shown.size(), 2);
    for (const auto& prompt : shown)
        EXPECT_EQ(prompt.request.folder, dir.path()) << prompt.request.title.toStdString();
}

TEST_F(Form1Test, ExitClosesTheWindow) {
    ASSERT_TRUE(form->isVisible());
    click("btnExit");
    EXPECT_FALSE(form->isVisible());
}

// Not a check: with BRENNOR_SCREENSHOT_DIR set, saves a picture of each page with a file open, for people to
// look at.
TEST_F(Form1Test, Screenshots) {
    const QString folder = qEnvironmentVariable("BRENNOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set BRENNOR_SCREENSHOT_DIR to save pictures of the pages";
    openAndSelect("b", "c");
    tab(2);
    type("cmbUnits", "r");
    for (int page = 0; page < 4; ++page) {
        tab(page);
        QTest::qWait(50);
        form->grab().save(QDir(folder).filePath(QStringLiteral("brennor-page%1.png").arg(page + 1)));
        if (qEnvironmentVariableIsSet("BRENNOR_SCREENSHOT_WAIT"))
            QTest::qWait(qEnvironmentVariableIntValue("BRENNOR_SCREENSHOT_WAIT"));
    }
    // Review changes… after an edit.
    tab(1);
    setText("txtCost", "450");
    click("btnSaveChanges");
    click("btnReview");
    if (auto* review = form->findChild<QDialog*>("dlgReview")) {
        QTest::qWait(50);
        review->grab().save(QDir(folder).filePath(QStringLiteral("brennor-review.png")));
        review->close();
    }
    // The same pages in a larger window.
    form->resize(1000, 760);
    for (int page = 0; page < 4; ++page) {
        tab(page);
        QTest::qWait(50);
        form->grab().save(QDir(folder).filePath(QStringLiteral("brennor-large-page%1.png").arg(page + 1)));
    }
}

// Not a check either: with BRENNOR_SCREENSHOT_DIR set, shows the real message boxes of unsaved changes and of
// a save after a stopped read, and saves a picture of the whole screen while each is open (run it under an
// X server, QT_QPA_PLATFORM=xcb, to see them as a user does).
TEST_F(Form1Test, ScreenshotsOfTheSavePrompts) {
    const QString folder = qEnvironmentVariable("BRENNOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set BRENNOR_SCREENSHOT_DIR to save pictures of the prompts";
    // Message boxes are passed on to real dialogs, while the file dialogs stay scripted, so no
    // path has to be chosen by hand.
    struct RealMessages : kit::ScriptedPrompts {
        kit::DialogPrompts real;
        kit::MessageAnswer message(QWidget* parent, const QString& text, const QString& caption,
                                   kit::MessageIcon icon, kit::MessageButtons buttons) override {
            return real.message(parent, text, caption, icon, buttons);
        }
    };
    RealMessages real;
    Form1 window(real, dir.path());
    window.show();
    // After `after` ms: a picture of the screen (when named), then the open box's button is pressed.
    const auto answer = [&](int after, const QString& name, QMessageBox::StandardButton button) {
        // A message box blocks its caller until it is closed, so the answer is set up before the
        // click that opens it, and the timer fires while the box is waiting. name and button are
        // captured by copy because they are gone once this call returns.
        QTimer::singleShot(after, [&, name, button] {
            if (!name.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
            // Without a message box in front the cast gives null and nothing is pressed.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(button)->click();
        });
    };
    const auto push = [&](const char* button) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    };

    real.answerOpenFile(sample);
    push("btnOpen");
    window.findChild<QComboBox*>("cmbBuilding")->setEditText("barracks");
    push("btnSaveChanges");
    // Cancel keeps the window open with its changes, and the next Open needs them in order to ask
    // again.
    answer(700, "brennor-unsaved.png", QMessageBox::Cancel);
    window.close();

    const QString stops = dir.filePath("stops.txt");
    std::string names = "    levels";
    for (int i = 0; i < brennor::kMaxEntries; ++i)
        names += " n" + std::to_string(i);
    writeAll(stops, crlfLines({"building first", "{", "    levels only ", "    {", "    }", "}",
                               "building second", "{", names.c_str(), "    {", "    }", "}"}));
    real.answerOpenFile(stops);
    // One click on Open brings two boxes: the unsaved changes first, then the message about the
    // stopped read. Both timers start now, so the second answer comes at 1400 ms, well after the
    // first box was closed at 700.
    answer(700, QString(), QMessageBox::Discard);
    answer(1400, "brennor-reading-stopped-at-open.png", QMessageBox::Ok);
    push("btnOpen");
    window.findChild<QComboBox*>("cmbBuilding")->setEditText("first");
    push("btnSaveChanges");
    // No ends the save before a file dialog, so none is scripted here and the file stays as it is.
    answer(700, "brennor-save-after-stop.png", QMessageBox::No);
    push("btnSave");
    window.grab().save(QDir(folder).filePath("brennor-title.png"));
}

} // namespace
