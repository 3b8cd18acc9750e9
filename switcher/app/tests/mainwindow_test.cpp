// The main window on real temporary game folders, driven by clicks, with the prompts answered by a script.
#include "detailswindow.h"
#include "launchsettingswindow.h"
#include "mainwindow.h"
#include "test_game.h"

#include "kit/scripted_prompts.h"
#include "lantrix/folder_changes.h"
#include "lantrix/game_operations.h"
#include "lantrix/profiles.h"
#include "lantrix/state.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lantrix {
namespace {

using testing::TestGame;
using Kind = kit::ScriptedPrompts::Kind;

// Fixture for tests that drive a real window over a temporary game folder. A test writes packages
// into `game`, scripts the answers in `prompts`, opens the window and clicks its buttons, then
// compares list texts, boxes shown and the files on disk. Nobody answers a real dialog: a prompt
// without a scripted answer takes its refusing answer (Cancel, No or the first choice), so a test
// that scripts nothing also shows the behaviour of a user who declines.
class MainWindowTest : public ::testing::Test {
protected:
    // These two files play the game's own data. Their exact bytes, line ends included, are what
    // uninstall tests expect to get back. Writing them also creates the data folder, which is
    // enough to make this a game folder. RomeTW.exe is left out on purpose for the launch tests,
    // so a test that needs it writes it itself.
    void SetUp() override {
        game.write("data/export_descr_unit.txt", "game units\r\n");
        game.write("data/descr_mercenaries.txt", "game mercenaries\r\n");
    }

    // Opens the window (as the program does at start-up) and shows it.
    MainWindow& open() {
        // A test may call this several times, so the log is opened once and then shared by each
        // later window. Tests that must prove that nothing is written into a folder build the
        // window themselves and leave the log closed.
        if (!log.isOpen())
            log.open(game.at(kErrorLogFileName));
        // The new window is constructed before the assignment destroys the old one, so for a
        // moment both exist on the same folder. A test that wants the old one gone first calls
        // window.reset() before this.
        window = std::make_unique<MainWindow>(prompts, log, game.root());
        window->show();
        return *window;
    }

    // Looks a widget up by the object name given in the form. A missing one is reported with its
    // name through EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // null pointer is still returned, so a caller that goes on to use it crashes right after that
    // message.
    template <typename T = QWidget> T* control(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* available() const { return control<QComboBox>("availableList"); }
    QComboBox* current() const { return control<QComboBox>("currentModList"); }
    // Sends a real press and release, so a disabled button ignores it as it would ignore a user.
    // An install or uninstall started this way runs a nested event loop until its worker thread is
    // done, which is why tests can check files and lists on the very next line.
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // Gives all texts in list order, so one comparison covers content, order and count together.
    QStringList items(QComboBox* box) const {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        return texts;
    }
    // Returns the raw bytes of the state file. The tests compare them whole, because other
    // programs read and write this file too and its odd line ends are part of the format.
    std::string state() const { return game.read(kStateFileName); }
    std::string logText() const { return game.read(kErrorLogFileName); }

    TestGame game;
    kit::ScriptedPrompts prompts;
    ErrorLog log;
    // Declared last so that it is destroyed first: the window keeps references to `prompts` and
    // `log` and works on the folder of `game`, so all three must outlive it.
    std::unique_ptr<MainWindow> window;
};

// Pins the texts, ids and order of the controls, and the state of a window on a folder with no
// packages and nothing installed. A renamed object or a changed id in the form shows up here
// first.
TEST_F(MainWindowTest, OpensWithItsControlsInOrder) {
    MainWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "Rome:Total War Lantrix");
    EXPECT_NE(w.minimumSize(), w.maximumSize()) << "the window can be made larger";
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Expected {
        const char* name;
        int id;
        const char* text;
    };
    // The order of the entries matters: the first four are the top row from left to right, and the
    // position loop below compares each of them with its neighbour. A new button that is not in
    // that row belongs after them.
    const Expected buttons[] = {{"createButton", 5, "Create RMOD"},  {"launchButton", 6, "Launch Game"},
                                {"aboutButton", 7, "About"},         {"exitButton", 57665, "Exit"},
                                {"uninstallButton", 4, "Uninstall"}, {"installButton", 3, "Install"}};
    for (const Expected& e : buttons) {
        auto* button = control<QPushButton>(e.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), e.text);
        EXPECT_EQ(button->property("dialogId").toInt(), e.id) << e.name;
        EXPECT_FALSE(button->isDefault()) << "the window has no default button";
    }
    // The top row of buttons runs left to right in this order.
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(control<QPushButton>(buttons[i - 1].name)->x(), control<QPushButton>(buttons[i].name)->x());
    EXPECT_EQ(control<QLabel>("statusText")->property("dialogId").toInt(), 1007);
    EXPECT_TRUE(control<QLabel>("statusText")->text().isEmpty());
    EXPECT_EQ(control<QLabel>("currentModLabel")->text(), " Current mod:");
    EXPECT_EQ(control<QLabel>("availableModsLabel")->text(), " Available mods:");
    EXPECT_EQ(current()->property("dialogId").toInt(), 1003);
    EXPECT_EQ(available()->property("dialogId").toInt(), 1001);
    EXPECT_LT(current()->y(), available()->y());

    // Nothing installed, no package: the placeholder with item value -1.
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    // The item value is the index of the available package that an installed item is tied to. The
    // placeholder stands for no package and so carries -1.
    EXPECT_EQ(current()->itemData(0).toInt(), -1);
    EXPECT_EQ(available()->count(), 0);
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST_F(MainWindowTest, ListsPackagesWhoseNameHoldsLowerCaseRmd) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\a.txt", "a"}});
    game.writePackage("b.RMD", "Beta", 1.0f, {{"data\\b.txt", "b"}});
    game.writePackage("x.rmd.bak", "Old", 0.5f, {{"data\\x.txt", "x"}});
    std::filesystem::create_directories(game.at("folder.rmd"));
    game.write("broken.rmd", "RMDV");
    // Random bytes: a head can be read, but it is no package's (it used to be listed by a binary name).
    std::string noise(300, '\0');
    // Fills the file with a fixed pattern instead of random numbers, so a failure can be repeated.
    // The bytes start 7, 200, 137 (for i = 2: 2 * 193 + 7 = 393, less 256), and since 193 is odd
    // each byte value turns up once before the pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 193 + 7) % 256);
    game.write("noise.rmd", noise);
    open();

    EXPECT_EQ(items(available()),
              (QStringList{"Alpha v1.00", "broken.rmd (damaged)", "noise.rmd (damaged)", "Old v0.50"}));
    // The file names run parallel to the items of the list, index for index, and the order follows
    // the file names rather than the titles: "Old" comes last because its file is x.rmd.bak. Tests
    // that pick a package by index depend on this.
    EXPECT_EQ(window->packageFileNames(),
              (std::vector<std::string>{"a.rmd", "broken.rmd", "noise.rmd", "x.rmd.bak"}));
    // The first package is selected as soon as the window opens. Many tests below rely on it and
    // click Install without choosing anything.
    EXPECT_EQ(available()->currentIndex(), 0);
    // The unreadable package is shown by its file name and marked damaged; no box stands before the window.
    EXPECT_EQ(available()->itemData(1, Qt::UserRole + 1).toString(), "damaged");
    EXPECT_TRUE(prompts.shown().isEmpty());
    // The reason still reaches the log although no box appears, so the details of a damaged
    // package are not lost.
    EXPECT_NE(logText().find("---Error: Bad fp passed to read header fn\r\n"), std::string::npos);
}

// Follows one install through all it leaves behind. The package has one path the game already has
// and one it lacks, so both cases are covered: the first is set aside under the backup name before
// it is replaced, the second is simply added along with its folder.
TEST_F(MainWindowTest, InstallReplacesGameFilesAndRecordsThePackage) {
    game.writePackage("mymod.rmd", "unamedmod", 1.5f,
                      {{"data\\export_descr_unit.txt", "mod units\r\n"}, {"data\\text\\new.txt", "added"}});
    open();
    click("installButton");

    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"unamedmod v1.50"});
    // Tied to available package 0, because the path in the state file names a package of the list.
    // Compare the -1 of an installed package that lies outside the game folder.
    EXPECT_EQ(current()->itemData(0).toInt(), 0);
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "mod units\r\n");
    EXPECT_EQ(game.read("data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game units\r\n");
    EXPECT_EQ(game.read("data/text/new.txt"), "added");
    // The file holds the number of packages, one path for each, then the game executable. With no
    // state file there before, the executable is written as the bare default name; the tests that
    // change an existing state file expect it with the game folder in front.
    EXPECT_EQ(state(), "1\r\r\n" + game.prefix() + "mymod.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
    // The progress bar is gone and the status text cleared once the install is over.
    EXPECT_EQ(window->findChild<QProgressBar*>(), nullptr);
    EXPECT_TRUE(control<QLabel>("statusText")->text().isEmpty());
    EXPECT_NE(logText().find("---Successfully installed rmd package\r\n"), std::string::npos);

    // A new run lists it as installed again.
    window.reset();
    // Built without being shown: the lists are filled by the constructor, from the state file
    // alone, so what an earlier run installed is back without startUp().
    window = std::make_unique<MainWindow>(prompts, log, game.root());
    EXPECT_EQ(items(current()), QStringList{"unamedmod v1.50"});
}

// Checks that the event loop keeps turning during an install. If the work blocked the window's
// thread, the sampler would never fire, `seen` would stay empty and both searches below would
// fail, since any_of over nothing is false.
TEST_F(MainWindowTest, WindowKeepsPaintingWhileItInstalls) {
    std::vector<testing::PackageFile> files;
    for (int i = 0; i < 200; ++i)
        files.emplace_back("data\\many\\file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    game.writePackage("many.rmd", "Many Files", 1.0f, files);
    open();

    // Timers fire only when the window hands control to the event loop: what they see is what a repaint
    // during the install shows.
    struct Seen {
        // One snapshot of what the user would see at that moment. A missing bar is recorded as not
        // visible with maximum 0, because the bar exists just for the length of the operation.
        QString status;
        bool bar = false;
        int maximum = 0;
    };
    std::vector<Seen> seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        auto* bar = window->findChild<QProgressBar*>();
        seen.push_back({control<QLabel>("statusText")->text(), bar != nullptr && bar->isVisible(),
                        bar ? bar->maximum() : 0});
    });
    // An interval of 0 fires each time the loop has nothing else to do. The timer has to be
    // started before the click, as the click does not return until the install has ended.
    sampler.start(0);
    click("installButton");
    sampler.stop();

    ASSERT_TRUE(game.exists("data/many/file199.txt"));
    // Status text and bar must appear in the same sample; finding each of them at a different
    // moment would not show that they are on screen together.
    const bool installingShown = std::any_of(
        seen.begin(), seen.end(), [](const Seen& s) { return s.status == "Installing..." && s.bar; });
    EXPECT_TRUE(installingShown) << seen.size() << " samples";
    // The package has 200 files, so the range set by the engine must arrive at the bar as a
    // maximum of 200. It is set from the worker thread through a queued call, so it takes a sample
    // after that call was handled to see it.
    const bool rangeShown =
        std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.bar && s.maximum == 200; });
    EXPECT_TRUE(rangeShown);
}

// Packages with no path in common may be installed beside each other; one that shares a path is
// questioned. Gamma is built to hold one free path and one that Alpha has taken, so the test can
// tell a refusal of the whole package from one that skips just the shared file.
TEST_F(MainWindowTest, InstallsSideBySideAndRefusesConflicts) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\export_descr_unit.txt", "alpha"}});
    game.writePackage("b.rmd", "Beta", 2.0f, {{"data\\beta.txt", "beta"}});
    game.writePackage("c.rmd", "Gamma", 3.0f,
                      {{"data\\gamma.txt", "gamma"}, {"data\\export_descr_unit.txt", "g"}});
    open();
    ASSERT_EQ(items(available()), (QStringList{"Alpha v1.00", "Beta v2.00", "Gamma v3.00"}));

    click("installButton"); // Alpha
    available()->setCurrentIndex(1);
    click("installButton"); // Beta installs beside it
    ASSERT_TRUE(prompts.shown().isEmpty());
    EXPECT_EQ(items(current()), (QStringList{"Alpha v1.00", "Beta v2.00"}));

    // A package that shares a path is refused with the other package's name and the shared paths; the
    // installed packages themselves are said to be installed.
    struct Case {
        int pick;
        std::string message;
        kit::MessageIcon icon;
    };
    // Gamma comes first, while the two others are installed, and must name Alpha, not Beta, as the
    // package in its way. Picking Alpha or Beta again leads to a plain information box instead,
    // because a package does not conflict with itself.
    const Case cases[] = {
        {2,
         "The mod you are trying to install conflicts with Alpha v1.00 (" + game.prefix() +
             "a.rmd) which is already installed!\n\nBoth change:\ndata\\export_descr_unit.txt",
         kit::MessageIcon::Warning},
        {0, "Alpha v1.00 (" + game.prefix() + "a.rmd) is already installed.", kit::MessageIcon::Information},
        {1, "Beta v2.00 (" + game.prefix() + "b.rmd) is already installed.", kit::MessageIcon::Information}};
    for (const Case& c : cases) {
        prompts.clear();
        available()->setCurrentIndex(c.pick);
        click("installButton");
        // A conflict is a question: refuse (the default) or install on top; the answer not scripted refuses.
        const bool conflict = c.icon == kit::MessageIcon::Warning;
        // The two outcomes are recorded in different places: a conflict is a question with named
        // choices, an already installed package is a simple message. Looking in the wrong list
        // would find it empty.
        const QList<kit::ScriptedPrompts::Shown> shown = conflict ? prompts.questions() : prompts.messages();
        ASSERT_EQ(shown.size(), 1) << c.pick;
        // Compares just the beginning, because the conflict question goes on after the shared
        // paths with text that this test leaves open.
        EXPECT_EQ(shown.last().text.toStdString().substr(0, c.message.size()), c.message);
        EXPECT_EQ(shown.last().caption, "Lantrix");
        EXPECT_EQ(shown.last().icon, c.icon);
        if (conflict) {
            // The order is part of the contract: the first choice is the refusing one, so an
            // unanswered question changes nothing, and scripts pick the second with
            // answerChoice(1).
            EXPECT_EQ(shown.last().choices, (QStringList{"OK", "Install on top"}));
        }
        EXPECT_TRUE(control<QLabel>("statusText")->text().isEmpty());
    }
    EXPECT_FALSE(game.exists("data/gamma.txt")) << "a refused package installs nothing";
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "alpha");
    EXPECT_EQ(items(current()), (QStringList{"Alpha v1.00", "Beta v2.00"}));
    // Paths are kept in the order of installing. This is the second write of the file, so the
    // executable now appears with the game folder in front of it.
    EXPECT_EQ(state(), "2\r\r\n" + game.prefix() + "a.rmd\r\r\n" + game.prefix() +
                           "b.rmd\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");
}

TEST_F(MainWindowTest, UninstallRestoresTheGameAndBringsBackThePlaceholder) {
    game.writePackage("mymod.rmd", "My Mod", 1.0f,
                      {{"data\\export_descr_unit.txt", "mod units"}, {"data\\added.txt", "added"}});
    open();

    // The button is disabled while the placeholder shows, so the click has no effect. The missing
    // state file below proves that no uninstall was started, not even one that did nothing.
    click("uninstallButton"); // only the placeholder: nothing happens
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_FALSE(game.exists(kStateFileName));

    click("installButton");
    click("uninstallButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_EQ(current()->itemData(0).toInt(), -1);
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    // All three effects of an install must be undone: the replaced file is back with its old
    // bytes, its backup is gone, and the added file is removed. A backup left behind could be
    // taken for the game's file by a later install.
    EXPECT_FALSE(game.exists("data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"));
    EXPECT_FALSE(game.exists("data/added.txt"));
    // The state file stays after the last uninstall, with a count of 0, since it still holds the
    // path of the game executable.
    EXPECT_EQ(state(), "0\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");
    EXPECT_EQ(window->findChild<QProgressBar*>(), nullptr);
}

// Two cases in one folder: a package whose content is cut off must leave no trace of a failed
// install, and a sound one must be uninstallable after its own file is gone.
TEST_F(MainWindowTest, FailedInstallAndUninstallPointToTheLog) {
    game.writePackage("mymod.rmd", "My Mod", 1.0f, {{"data\\export_descr_unit.txt", "mod units"}});
    // Keeps the first 70 bytes of a valid package. That is enough for the title and version to be
    // read, so it is listed as "Cut v1.00" and not as damaged, but the file data is cut off; the
    // failure therefore comes from the install and not from the listing.
    game.write("truncated.rmd",
               TestGame::packageOf("Cut", 1.0f, {{"data\\cut.txt", "0123456789"}}).substr(0, 70));
    open();
    ASSERT_EQ(items(available()), (QStringList{"My Mod v1.00", "Cut v1.00"}));

    available()->setCurrentIndex(1);
    click("installButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    // The first and last lines of the message are fixed while the reason between them is not
    // compared, so the wording of the engine may change without breaking this test. The reason
    // itself is checked through the log.
    EXPECT_TRUE(prompts.lastMessage().text.startsWith(
        "Failed to install mod package! Check errorlog.txt for more details.\n"));
    EXPECT_TRUE(prompts.lastMessage().text.endsWith("\nNothing was changed."))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(prompts.lastMessage().caption, "Error!");
    EXPECT_EQ(control<QLabel>("summaryText")->text(), "Nothing was installed.");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_FALSE(game.exists(kStateFileName));
    EXPECT_NE(logText().find("---Error: Bad data offsets when reading rmd file\r\n"), std::string::npos);

    // Uninstall works from what the install recorded: the package file may be gone by then.
    prompts.clear();
    available()->setCurrentIndex(0);
    click("installButton");
    std::filesystem::remove(game.at("mymod.rmd"));
    // The lists would follow the folder by themselves a little later; refreshing here makes the
    // next check independent of that delay. The title still shows although the file is gone, so it
    // comes from what the install recorded.
    window->refreshLists();
    ASSERT_EQ(items(current()), QStringList{"My Mod v1.00"});
    click("uninstallButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
}

// The state file may name a package by a full path anywhere on the disk. That path must be used as
// it is for the conflict check, the messages and the uninstall, and must be written back
// unchanged, or the entry would no longer lead to its package.
TEST_F(MainWindowTest, InstalledPackageOutsideTheGameFolderKeepsItsPath) {
    TestGame elsewhere;
    elsewhere.writePackage("old.rmd", "Old Mod", 0.9f, {{"data\\old.txt", "old"}});
    const std::string oldPath = elsewhere.at("old.rmd").string();
    // Installed by an older version, without an install record: the mod's file and the game's backup.
    game.write("data/old.txt", "old");
    game.write("data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "game old");
    // An older form of the state file, with a key in front of the path and no count. The first
    // install rewrites it in the counted form, as the comparison below shows.
    game.write(kStateFileName, "Installed=" + oldPath + "\r\nRome Directory=RomeTW.exe\r\n");
    game.writePackage("new.rmd", "New Mod", 1.0f, {{"data\\new.txt", "new"}});
    open();
    ASSERT_EQ(items(current()), QStringList{"Old Mod v0.90"});
    // Here -1 marks a real installed package that is not among the available ones. The item value
    // cannot tell it from the placeholder, so code that needs the difference has to go by the
    // path, which is empty for the placeholder.
    EXPECT_EQ(current()->itemData(0).toInt(), -1);

    // Installing another package checks against it by its own path and writes that path back unchanged.
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), (QStringList{"Old Mod v0.90", "New Mod v1.00"}));
    EXPECT_EQ(state(), "2\r\r\n" + oldPath + "\r\r\n" + game.prefix() +
                           "new.rmd\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");

    // A package that shares a file with it is refused, naming it by that path.
    game.writePackage("clash.rmd", "Clash", 1.0f, {{"data\\old.txt", "clash"}});
    window->refreshLists();
    // Picked by its text because the new file changes the indices: clash.rmd sorts before new.rmd,
    // so index 0 now means another package than before.
    available()->setCurrentIndex(available()->findText("Clash v1.00"));
    click("installButton");
    ASSERT_EQ(prompts.questions().size(), 1);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the text begins with the expected words.
    EXPECT_EQ(prompts.questions().last().text.toStdString().rfind(
                  "The mod you are trying to install conflicts with Old Mod v0.90 (" + oldPath +
                      ") which is already installed!\n\nBoth change:\ndata\\old.txt\n\n",
                  0),
              0u);
    EXPECT_EQ(items(current()), (QStringList{"Old Mod v0.90", "New Mod v1.00"}));
    prompts.clear();

    // Uninstall uses that path too.
    current()->setCurrentIndex(0);
    click("uninstallButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"New Mod v1.00"});
    // With no install record to go by, the package file says which paths were installed and the
    // backup beside the file supplies the old content.
    EXPECT_EQ(game.read("data/old.txt"), "game old");
    EXPECT_EQ(state(),
              "1\r\r\n" + game.prefix() + "new.rmd\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");
}

// An installed package with neither an install record nor a package file cannot be uninstalled,
// since nothing says which files are its own. The attempt must fail with a message and keep the
// entry, because dropping it would hide that the mod's files are still there.
TEST_F(MainWindowTest, UnmatchedPackageWhoseFileVanishedFailsToUninstall) {
    TestGame elsewhere;
    elsewhere.writePackage("old.rmd", "Old Mod", 0.9f, {{"data\\old.txt", "old"}});
    game.write(kStateFileName,
               "1\r\r\n" + elsewhere.at("old.rmd").string() + "\r\r\nRome Directory=RomeTW.exe\r\n");
    open();
    ASSERT_EQ(current()->itemData(0).toInt(), -1);
    std::filesystem::remove(elsewhere.at("old.rmd"));
    click("uninstallButton");
    // Refreshing the lists after the failure may add boxes of its own, so at least one is required
    // and the first is the one compared.
    ASSERT_GE(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].text.startsWith(
        "Failed to uninstall mod package! Check errorlog.txt for more details."))
        << prompts.messages()[0].text.toStdString();
    EXPECT_NE(state().find(elsewhere.at("old.rmd").string()), std::string::npos);
}

// The entry names a file that does not exist and no install was recorded for it, so not even a
// title can be found. It is reported once when the window opens and left out of the list. With an
// install record the same situation is silent, as the next test shows.
TEST_F(MainWindowTest, InstalledPackageThatCannotBeReadIsReported) {
    game.write(kStateFileName, "1\r\r\n" + game.prefix() + "gone.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
    open();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text, "failed to open current mod");
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
}

TEST_F(MainWindowTest, InstalledPackageWhoseFileMovedAwayIsNotForgotten) {
    // A package moved out of the game folder: its mod stays installed and listed, and uninstalls from what
    // was recorded at the install.
    game.writePackage("away.rmd", "Away", 1.0f, {{"data\\export_descr_unit.txt", "away units"}});
    game.writePackage("other.rmd", "Other", 1.0f, {{"data\\other.txt", "other"}});
    open();
    available()->setCurrentIndex(available()->findText("Away v1.00"));
    click("installButton");
    ASSERT_EQ(items(current()), QStringList{"Away v1.00"});
    // The path written in the state file stops existing, which is what counts here. The new name
    // still holds ".rmd", so the file may go on being listed as available under it; the test
    // therefore picks Other by its text and not by an index.
    std::filesystem::rename(game.at("away.rmd"), game.at("away.rmd.moved"));

    window->refreshLists();
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"Away v1.00"});
    available()->setCurrentIndex(available()->findText("Other v1.00"));
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    // Installing another package rewrites the state file. The entry whose file is gone must
    // survive that, or its files would stay in the game with nothing left to uninstall them by.
    EXPECT_EQ(items(current()), (QStringList{"Away v1.00", "Other v1.00"}));

    current()->setCurrentIndex(0);
    click("uninstallButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_EQ(items(current()), QStringList{"Other v1.00"});
    EXPECT_EQ(state(), "1\r\r\n" + game.prefix() + "other.rmd\r\r\nRome Directory=" + game.prefix() +
                           "RomeTW.exe\r\n");
}

// Two packages with the same title and version must not be mixed up when an installed entry is
// matched to its package. The second one is installed on purpose: code that matched by display
// text would settle on the first.
TEST_F(MainWindowTest, PackagesOfEqualDisplayTextAreToldApartByFile) {
    game.writePackage("first.rmd", "Twin", 1.0f, {{"data\\first.txt", "1"}});
    game.writePackage("second.rmd", "Twin", 1.0f, {{"data\\second.txt", "2"}});
    open();
    available()->setCurrentIndex(1);
    click("installButton");
    EXPECT_TRUE(game.exists("data/second.txt"));
    EXPECT_NE(state().find(game.prefix() + "second.rmd\r\r\n"), std::string::npos) << state();

    window = std::make_unique<MainWindow>(prompts, log, game.root());
    // The path is the reliable way to tell them apart. The uninstall that follows must remove
    // second.txt, which shows that the new window works on the right package.
    EXPECT_EQ(window->installedPaths(), std::vector<std::string>{game.prefix() + "second.rmd"});
    click("uninstallButton");
    EXPECT_FALSE(game.exists("data/second.txt"));
}

// Without a RomeTW.exe in the folder, Launch Game first says so and then offers a dialog to locate
// it. The order of the two prompts is checked by their position in the record.
TEST_F(MainWindowTest, MissingGameLeadsToLocatingIt) {
    open();
    // Nothing is created at this path: the choice is remembered without the file having to exist,
    // which is why the second launch further down asks again.
    const QString chosen = QDir(QString::fromStdString(game.root().string())).filePath("bin/RomeTW.exe");
    prompts.answerOpenFile(chosen);
    click("launchButton");

    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Message);
    EXPECT_EQ(prompts.shown()[0].text, "Failied to launch the game, please specify where RomeTW.exe is");
    EXPECT_EQ(prompts.shown()[0].caption, "Error");
    const kit::ScriptedPrompts::Shown& dialog = prompts.shown()[1];
    EXPECT_EQ(dialog.kind, Kind::OpenFile);
    EXPECT_EQ(dialog.text, "Locate RomeTW.exe");
    EXPECT_EQ(dialog.request.filter, "EXE Files (*.exe);;All Files (*.*)");
    EXPECT_EQ(dialog.request.defaultSuffix, "exe");
    EXPECT_TRUE(dialog.request.fileName.isEmpty());
    EXPECT_EQ(window->gameExecutable(), game.root().string() + "/bin/RomeTW.exe");
    // Remembering the executable writes the state file although nothing is installed, so the count
    // in front is 0.
    EXPECT_EQ(state(), "0\r\r\nRome Directory=" + game.root().string() + "/bin/RomeTW.exe\r\n");
    // The next dialog starts where this one left off.
    EXPECT_EQ(window->dialogFolder(), QString::fromStdString(game.root().string() + "/bin"));

    // Cancelling the dialog changes nothing.
    prompts.clear();
    // No answer is scripted this time, so the dialog counts as cancelled. Both prompts still
    // appear, because the remembered file does not exist, and the earlier choice must be kept.
    click("launchButton");
    EXPECT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(window->gameExecutable(), game.root().string() + "/bin/RomeTW.exe");
}

// Replaces PATH for the length of a block. The variable belongs to the whole process, so leaving
// it changed would keep later tests from finding the programs they start.
class ScopedPath {
public:
    // The old value is saved in the initializer, which runs before the body overwrites the
    // variable.
    explicit ScopedPath(const QByteArray& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path); }
    ~ScopedPath() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

TEST_F(MainWindowTest, GameThatCannotBeStartedSaysWhy) {
    game.write("RomeTW.exe", "not a program");
    open();
    // Declared before the object that points PATH at it, so PATH is put back first and the folder
    // deleted afterwards. Being empty, it makes sure that wine is not found even on a machine that
    // has it.
    QTemporaryDir emptyBin;
    ScopedPath noWine(QFile::encodeName(emptyBin.path()));
    click("launchButton");
    // A single box: RomeTW.exe exists, so the user is not asked to locate it and learns instead
    // why it did not start.
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.startsWith("Failed to launch the game: "));
    EXPECT_TRUE(prompts.lastMessage().text.contains("wine")) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
}

TEST_F(MainWindowTest, GameStartsInItsOwnFolder) {
    // A native program stands in for the game: it notes the folder it was started in.
    game.write("bin/game.sh", "#!/bin/sh\npwd > started.txt\n");
    // A file written by the test is not executable by itself; without this the program could not
    // be started directly.
    std::filesystem::permissions(game.at("bin/game.sh"), std::filesystem::perms::owner_all);
    game.write(kStateFileName, "0\r\r\nRome Directory=" + game.at("bin/game.sh").string() + "\r\n");
    open();
    click("launchButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    // The game runs on its own after the click returns, so the test polls for its output, at most
    // 500 times 10 ms, that is about 5 seconds. Waiting through qWait keeps the event loop alive
    // meanwhile.
    for (int i = 0; i < 500 && game.read("bin/started.txt").empty(); ++i)
        QTest::qWait(10);
    // The path is resolved first, because the temporary folder may be reached through a symbolic
    // link while the shell reports the real directory. The line end comes from pwd.
    EXPECT_EQ(game.read("bin/started.txt"), std::filesystem::canonical(game.at("bin")).string() + "\n");
    EXPECT_FALSE(game.exists("started.txt"));
}

TEST_F(MainWindowTest, EnterAndEscapeCloseTheWindow) {
    const int keys[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter};
    for (int key : keys) {
        open();
        // The focus is put on a list so that it is not on a button; a focused button would take
        // Enter for itself, which is the case tested after the loop.
        current()->setFocus();
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(window->isVisible()) << key;
    }
    // Enter on a focused button presses that button instead.
    open();
    // There is no package to install, so pressing Install changes nothing. What matters is that
    // the key went to the button and did not close the window.
    control<QPushButton>("installButton")->setFocus();
    QTest::keyClick(control<QPushButton>("installButton"), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
}

// Checks the counts of the summary line. Alpha has two files, one of which replaces a file of the
// game, hence 2 written and 1 backup; Beta has three, again with one that exists. On uninstall the
// replaced file counts both as removed and as restored.
TEST_F(MainWindowTest, StatusLineSaysWhatWasDoneAndCurrentModFollows) {
    game.writePackage("a.rmd", "Alpha", 1.0f,
                      {{"data\\export_descr_unit.txt", "alpha units"}, {"data\\alpha\\new.txt", "new"}});
    game.writePackage(
        "b.rmd", "Beta", 2.0f,
        {{"data\\descr_mercenaries.txt", "beta"}, {"data\\b1.txt", "1"}, {"data\\b2.txt", "2"}});
    open();
    EXPECT_FALSE(control<QPushButton>("uninstallButton")->isEnabled()) << "nothing is installed";
    EXPECT_TRUE(control<QLabel>("summaryText")->text().isEmpty());

    click("installButton");
    EXPECT_EQ(control<QLabel>("summaryText")->text(),
              "Installed Alpha v1.00: 2 files written, 1 backup made.");
    EXPECT_TRUE(control<QPushButton>("uninstallButton")->isEnabled());
    available()->setCurrentIndex(1);
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(control<QLabel>("summaryText")->text(),
              "Installed Beta v2.00: 3 files written, 1 backup made.");
    // "Current mod" shows the package just installed, not the first one.
    EXPECT_EQ(current()->currentText(), "Beta v2.00");
    EXPECT_EQ(items(current()), (QStringList{"Alpha v1.00", "Beta v2.00"}));

    // Selects Alpha although Beta was installed last and is shown, so the test also proves that
    // Uninstall follows the selection and that packages may be removed in any order when they
    // share no paths.
    current()->setCurrentIndex(0);
    click("uninstallButton");
    EXPECT_EQ(control<QLabel>("summaryText")->text(),
              "Uninstalled Alpha v1.00: 2 files removed, 1 backup restored.");
    EXPECT_EQ(items(current()), QStringList{"Beta v2.00"});
    EXPECT_TRUE(control<QPushButton>("uninstallButton")->isEnabled());
    click("uninstallButton");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_FALSE(control<QPushButton>("uninstallButton")->isEnabled());
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
}

// The state on disk is what decides, not what the window last showed. Otherwise a second program
// working on the same folder could have its changes undone or its packages dropped from the state
// file.
TEST_F(MainWindowTest, WhatAnotherProgramDidMeanwhileCounts) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\export_descr_unit.txt", "alpha units"}});
    game.writePackage("b.rmd", "Beta", 1.0f, {{"data\\beta.txt", "b"}});
    open();
    click("installButton");
    ASSERT_EQ(items(current()), QStringList{"Alpha v1.00"});

    // lantrix-cli uninstalls Alpha while the window is open, before the window has seen it.
    ErrorLog other;
    // Runs directly on the test's thread, so the event loop gets no chance to report the change
    // and the window still lists Alpha when Uninstall is clicked. It uses a log of its own to keep
    // the window's log out of it.
    ASSERT_TRUE(uninstallFromGame(game.root(), game.at("a.rmd"), other).ok);
    ASSERT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    click("uninstallButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text.toStdString(),
              "Mod package is not installed: " + game.prefix() + "a.rmd");
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n") << "the game's file is kept";
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"}) << "the lists are read afresh";

    // It installs Beta meanwhile: installing Alpha from the window keeps Beta in switcher.ini.
    ASSERT_TRUE(installIntoGame(game.root(), game.at("b.rmd"), other).ok);
    prompts.clear();
    available()->setCurrentIndex(0);
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    // Beta stands first because it was installed first, although the window learned of it during
    // its own install. The selection still goes to the package that the user has just installed.
    EXPECT_EQ(items(current()), (QStringList{"Beta v1.00", "Alpha v1.00"}));
    EXPECT_EQ(current()->currentText(), "Alpha v1.00");
    EXPECT_NE(state().find(game.prefix() + "b.rmd\r\r\n"), std::string::npos);
    EXPECT_NE(state().find(game.prefix() + "a.rmd\r\r\n"), std::string::npos);
}

// Ends the process at once, with no destructors and no cleanup, much like a kill. The value 9 lets
// the parent tell this from an install that ran to its end, which exits with 0.
void stopHere() {
    _exit(9);
}

// An install is broken off in a child process so that the folder is left half changed, then
// startUp() has to put it right. Here that means undoing it: the game's file has its old content
// again and the added files are gone.
TEST_F(MainWindowTest, StartUpFinishesAnInterruptedInstallAndSaysWhatItDid) {
    game.writePackage("a.rmd", "Alpha", 1.0f,
                      {{"data\\export_descr_unit.txt", "alpha units"},
                       {"data\\new\\a.txt", "a"},
                       {"data\\new\\b.txt", "b"}});
    const std::string before = game.read("data/export_descr_unit.txt");
    // Another Lantrix is killed in the middle of installing it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Has the engine call stopHere just before its fourth change to the folder, so three
        // changes are already made and there is something to undo.
        changes::stopBeforeChange(4, stopHere);
        ErrorLog childLog;
        installIntoGame(game.root(), game.at("a.rmd"), childLog);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning just when the child ended by exiting, so this must be checked
    // before it is read. An install that was not stopped gives 0 and fails the next check.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the install was stopped";

    open();
    // The unfinished operation is dealt with by startUp(), not by the constructor, so that the
    // message appears over a window already on the screen.
    window->startUp();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_FALSE(prompts.lastMessage().text.isEmpty());
    EXPECT_EQ(prompts.lastMessage().caption, "Lantrix");
    EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Information);
    EXPECT_EQ(control<QLabel>("summaryText")->text(), "An interrupted operation was finished.");
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), before);
    EXPECT_FALSE(game.exists("data/new/a.txt"));
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});

    // Nothing left to finish: a second start says nothing.
    prompts.clear();
    window->startUp();
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
}

TEST_F(MainWindowTest, NewControlsSitBelowTheSpecifiedOnesAndShowTheGameFolder) {
    MainWindow& w = open();
    auto* folder = control<QLabel>("gameFolderText");
    // The full path is in the tooltip. The visible text may be shortened to fit, so it is merely
    // required not to be empty.
    EXPECT_EQ(folder->toolTip(), QString::fromStdString(game.root().string()));
    EXPECT_FALSE(folder->text().isEmpty());
    EXPECT_EQ(control<QLabel>("gameFolderLabel")->text(), "Game folder:");
    EXPECT_EQ(control<QPushButton>("detailsButton")->text(), "Details…");
    EXPECT_EQ(control<QPushButton>("chooseFolderButton")->text(), "Choose…");
    const int framesBottom = control("listsFrame")->geometry().bottom();
    for (const char* name :
         {"gameFolderLabel", "gameFolderText", "chooseFolderButton", "detailsButton", "summaryText"}) {
        EXPECT_GT(control(name)->y(), framesBottom) << name;
        // Each control must lie wholly inside the window at its first size, without the user
        // having to enlarge it.
        EXPECT_TRUE(w.rect().contains(control(name)->geometry())) << name;
    }
    // Upper limits for the size at which the window opens: 1366 wide and 708 (768 - 60) high.
    EXPECT_LE(w.width(), 1366);
    EXPECT_LE(w.height(), 768 - 60);
}

TEST_F(MainWindowTest, PackagesOfOneDisplayTextShowTheirFileNames) {
    game.writePackage("first.rmd", "Twin", 1.0f, {{"data\\first.txt", "1"}});
    game.writePackage("second.rmd", "Twin", 1.0f, {{"data\\second.txt", "2"}});
    game.writePackage("single.rmd", "Single", 1.0f, {{"data\\single.txt", "s"}});
    open();
    // The file name is added where two packages would otherwise read the same; "Single" stays as
    // it is. The list of installed packages uses the same longer texts, so one can be matched to
    // the other by eye.
    EXPECT_EQ(items(available()),
              (QStringList{"Twin v1.00 (first.rmd)", "Twin v1.00 (second.rmd)", "Single v1.00"}));
    available()->setCurrentIndex(0);
    click("installButton");
    available()->setCurrentIndex(1);
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), (QStringList{"Twin v1.00 (first.rmd)", "Twin v1.00 (second.rmd)"}));
    EXPECT_EQ(current()->currentText(), "Twin v1.00 (second.rmd)");
}

// The lists must follow changes made by other programs, also while the window is modal as it is in
// the real program. None of the changes here goes through the window, and no button is clicked.
TEST_F(MainWindowTest, ListsFollowTheFolder) {
    open();
    // The program runs the window modally.
    window->hide();
    // Qt applies a new modality when a window is shown, so it has to be hidden before and shown
    // again after this call.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    ASSERT_EQ(QApplication::activeModalWidget(), window.get());
    ASSERT_EQ(available()->count(), 0);
    game.writePackage("later.rmd", "Later", 1.0f, {{"data\\later.txt", "l"}});
    // The wait runs the event loop, without which neither the folder watcher nor the delayed
    // refresh could do anything. It ends as soon as the condition holds; 5 seconds is just the
    // limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return available()->count() == 1; }, 5000));
    EXPECT_EQ(items(available()), QStringList{"Later v1.00"});

    // Another program installs it (switcher.ini replaced): the current mod list follows too.
    game.write(kStateFileName + std::string(".new"),
               "1\r\r\n" + game.prefix() + "later.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
    // Replaces the file in one step by a rename, so no half-written state can be read. A file
    // watcher tends to lose a file that is replaced this way, so this also checks that the window
    // does not depend on the old file still being there.
    std::filesystem::rename(game.at(kStateFileName + std::string(".new")), game.at(kStateFileName));
    EXPECT_TRUE(QTest::qWaitFor([&] { return items(current()) == QStringList{"Later v1.00"}; }, 5000));
    EXPECT_TRUE(control<QPushButton>("uninstallButton")->isEnabled());

    // Both changes are made before the event loop runs again, so the window meets them together
    // and never sees an installed entry whose package is missing.
    game.write(kStateFileName, "0\r\r\nRome Directory=RomeTW.exe\r\n");
    std::filesystem::remove(game.at("later.rmd"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return available()->count() == 0; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return items(current()) == QStringList{"No mod currently installed"}; }, 5000));
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();

    // A package that cannot be read is listed, marked, with no box at any change of the folder.
    game.write("broken.rmd", "RMDV");
    EXPECT_TRUE(QTest::qWaitFor([&] { return available()->count() == 1; }, 5000));
    EXPECT_EQ(items(available()), QStringList{"broken.rmd (damaged)"});
    // A further change rebuilds the lists with the damaged file still among them, which must not
    // bring up a box either.
    game.writePackage("more.rmd", "More", 1.0f, {{"data\\more.txt", "m"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return available()->count() == 2; }, 5000));
    EXPECT_TRUE(prompts.shown().isEmpty());
}

// Settings in a temporary file, so that tests neither read nor change those of the user running
// them.
class ScopedSettings {
public:
    ScopedSettings() : settings(QDir(dir.path()).filePath("lantrix.ini"), QSettings::IniFormat) {}
    // Has to stand before `settings`: the path of the ini file is built from it, and in the
    // reverse order of destruction the settings are written out while their folder still exists.
    QTemporaryDir dir;
    QSettings settings;
};

TEST_F(MainWindowTest, StartFolderIsTheGameFolderOrTheOneChosenBefore) {
    TestGame nowhere; // neither RomeTW.exe nor data
    TestGame other;
    other.write("RomeTW.exe", "exe");
    ScopedSettings s;
    // This folder has a data folder but no RomeTW.exe, and `other` below has it the other way
    // round: either one is enough. The start folder wins over the remembered one whenever it
    // qualifies itself.
    EXPECT_EQ(MainWindow::startFolder(game.root(), &s.settings), game.root());
    EXPECT_EQ(MainWindow::startFolder(nowhere.root(), &s.settings), nowhere.root()) << "nothing remembered";
    EXPECT_EQ(MainWindow::startFolder(nowhere.root(), nullptr), nowhere.root());
    s.settings.setValue(MainWindow::gameFolderKey(), QString::fromStdString(other.root().string()));
    EXPECT_EQ(MainWindow::startFolder(nowhere.root(), &s.settings), other.root());
    EXPECT_EQ(MainWindow::startFolder(game.root(), &s.settings), game.root()) << "a game folder comes first";
    // The remembered folder still exists but is no longer a game folder. The check is made afresh
    // at each start, so the result falls back to the start folder.
    std::filesystem::remove(other.at("RomeTW.exe"));
    EXPECT_EQ(MainWindow::startFolder(nowhere.root(), &s.settings), nowhere.root()) << "no game folder now";
}

TEST_F(MainWindowTest, NoGameFolderIsSaidAndTheGameFolderCanBeChosen) {
    TestGame nowhere;
    nowhere.writePackage("stray.rmd", "Stray", 1.0f, {{"data\\stray.txt", "s"}});
    nowhere.write("notes", "x");
    ScopedSettings s;
    // Created without open(), which would write the log file into a folder that is supposed to
    // stay untouched.
    window = std::make_unique<MainWindow>(prompts, log, nowhere.root(), &s.settings);
    window->show();

    // Cancel: the window stays on that folder and writes nothing there.
    window->startUp();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text.toStdString(),
              nowhere.prefix() +
                  " holds neither RomeTW.exe nor a data folder, so it is no game folder of Rome: "
                  "Total War.\n\nChoose the game folder now?");
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::OkCancel);
    EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Warning);
    EXPECT_FALSE(nowhere.exists(kErrorLogFileName));
    EXPECT_EQ(control<QLabel>("summaryText")->text(), "This is no game folder: choose it with \"Choose…\".");
    // Install there is refused with the same offer, and nothing is written.
    prompts.clear();
    // The folder does hold a package to install, so the refusal comes from the folder itself and
    // not from an empty list.
    click("installButton");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.endsWith("Choose the game folder now?"));
    EXPECT_FALSE(nowhere.exists("data"));
    EXPECT_FALSE(nowhere.exists(kStateFileName));

    // OK: the browser; a wrong folder is said so with the offer to choose again; then the game folder.
    prompts.clear();
    // Scripts one full round of a wrong choice and then a right one: agree, pick the same wrong
    // folder, agree to choose again, pick the game folder. That gives the four prompts counted
    // below, two messages and two browsers in turn.
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerBrowseFolder(QString::fromStdString(nowhere.root().string()));
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerBrowseFolder(QString::fromStdString(game.root().string()));
    game.writePackage("real.rmd", "Real", 1.0f, {{"data\\real.txt", "r"}});
    window->startUp();
    ASSERT_EQ(prompts.shown().size(), 4);
    EXPECT_EQ(prompts.shown()[1].kind, Kind::BrowseFolder);
    EXPECT_TRUE(prompts.shown()[2].text.endsWith("Choose another folder?"));
    // Choosing a folder has to move everything that depends on it: the remembered setting, the
    // folder shown, the list of packages, the starting point of dialogs and the log. The log is
    // opened here for the first time, as no game folder was known until now.
    EXPECT_EQ(window->gameFolder(), game.root());
    EXPECT_EQ(s.settings.value(MainWindow::gameFolderKey()).toString(),
              QString::fromStdString(game.root().string()));
    EXPECT_EQ(control<QLabel>("gameFolderText")->toolTip(), QString::fromStdString(game.root().string()));
    EXPECT_EQ(items(available()), QStringList{"Real v1.00"});
    EXPECT_EQ(window->dialogFolder(), QString::fromStdString(game.root().string()));
    EXPECT_TRUE(log.isOpen());
    EXPECT_EQ(log.path(), game.at(kErrorLogFileName));
    EXPECT_FALSE(nowhere.exists(kErrorLogFileName));

    // Installing works on the chosen folder.
    prompts.clear();
    click("installButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/real.txt"), "r");
    EXPECT_FALSE(nowhere.exists("data"));

    // A game folder at start-up asks nothing.
    prompts.clear();
    window->startUp();
    EXPECT_TRUE(prompts.shown().isEmpty());
}

// Runs `step` on the modal window that the code under test opens, once it is up.
void onModal(std::function<void(QWidget*)> step) {
    // A modal dialog blocks the click that opens it, so the step has to be arranged beforehand and
    // run from inside the dialog's own event loop. The timer looks every 10 ms until a modal
    // window is there. It lives on the heap because this function returns long before that.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the step runs, since the step may handle events itself and would
            // otherwise be entered again. The timer is deleted later rather than at once because
            // this code is running from its own signal. The step must close the dialog, or the
            // click that opened it never returns.
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start();
}

// Reduces the rows to kind and path, leaving out the detail texts that the plan test does not
// compare. It gives the rows shown, so after typing in the filter just the matching ones are left.
std::vector<std::pair<QString, QString>> rowsOf(const DetailsWindow& details) {
    std::vector<std::pair<QString, QString>> rows;
    for (const DetailsRow& row : details.shownRows())
        rows.emplace_back(row.what, row.path);
    return rows;
}

TEST_F(MainWindowTest, DetailsShowThePlanConflictsFirstAndFilter) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\export_descr_unit.txt", "alpha"}});
    game.writePackage(
        "b.rmd", "Beta", 1.0f,
        {{"data\\new\\b.txt", "b"}, {"data\\export_descr_unit.txt", "b"}, {"data\\x.txt", "x"}});
    open();
    click("installButton"); // Alpha
    available()->setCurrentIndex(1);

    std::vector<std::pair<QString, QString>> rows;
    std::vector<std::pair<QString, QString>> filtered;
    QString title;
    QString summary;
    onModal([&](QWidget* modal) {
        auto* details = qobject_cast<DetailsWindow*>(modal);
        ASSERT_NE(details, nullptr);
        title = details->windowTitle();
        summary = details->findChild<QLabel*>("summaryText")->text();
        rows = rowsOf(*details);
        // Typed in capitals to show that the filter ignores case. "X.T" is found in data\x.txt and
        // in no other path: the others have "b.txt" and "unit.txt", where a different letter
        // stands before the dot.
        QTest::keyClicks(details->findChild<QLineEdit*>("filterEdit"), "X.T");
        filtered = rowsOf(*details);
        details->reject();
    });
    click("detailsButton");
    EXPECT_EQ(title, "Details: Beta v1.00");
    EXPECT_TRUE(summary.startsWith("This package would be refused: it conflicts with Alpha v1.00 ("))
        << summary.toStdString();
    // The conflict row comes first, then the files in the order of the package, then the folders
    // to be made. The shared path appears twice, once as the conflict and once as the replacement
    // that would take place if it were installed anyway.
    const std::vector<std::pair<QString, QString>> expected = {{"conflict", "data\\export_descr_unit.txt"},
                                                               {"add", "data\\new\\b.txt"},
                                                               {"replace", "data\\export_descr_unit.txt"},
                                                               {"add", "data\\x.txt"},
                                                               {"new folder", ""}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(filtered, (std::vector<std::pair<QString, QString>>{{"add", "data\\x.txt"}}));
    EXPECT_FALSE(game.exists("data/x.txt")) << "details change nothing";
}

TEST_F(MainWindowTest, DetailsOfTheInstalledPackageShowItsFiles) {
    game.writePackage("a.rmd", "Alpha", 1.0f,
                      {{"data\\export_descr_unit.txt", "alpha"}, {"data\\alpha.txt", "a"}});
    game.writePackage("b.rmd", "Beta", 1.0f, {{"data\\b.txt", "b"}});
    open();
    click("installButton");
    std::filesystem::remove(game.at("data/alpha.txt"));
    current()->setCurrentIndex(0);
    QTest::keyClick(current(), Qt::Key_Down); // the user picks from the current mod list
    // Details shows the package of the list the user touched last. Setting the index from code
    // does not emit activated(), and with a single item the key press changes nothing either, so
    // the signal is sent by hand.
    emit current()->activated(0);

    std::vector<DetailsRow> rows;
    QString title;
    QString summary;
    // Used for two visits to the dialog: each one overwrites the captured values and closes the
    // window again so that the click can return.
    const auto look = [&](QWidget* modal) {
        auto* details = qobject_cast<DetailsWindow*>(modal);
        ASSERT_NE(details, nullptr);
        title = details->windowTitle();
        summary = details->findChild<QLabel*>("summaryText")->text();
        rows = details->shownRows();
        details->reject();
    };
    onModal(look);
    click("detailsButton");
    EXPECT_EQ(title, "Details: Alpha v1.00");
    EXPECT_EQ(summary.toStdString(),
              "1 file differs since the install.\nInstalled from " + game.prefix() + "a.rmd");
    // What differs comes first.
    ASSERT_EQ(rows.size(), 2u);
    // The missing file is the second record of the package but is listed first, since rows with a
    // problem go before those without.
    EXPECT_EQ(rows[0].path, "data\\alpha.txt");
    EXPECT_EQ(rows[0].what, "missing");
    EXPECT_TRUE(rows[0].problem);
    EXPECT_EQ(rows[1].path, "data\\export_descr_unit.txt");
    EXPECT_EQ(rows[1].what, "as installed");
    EXPECT_FALSE(rows[1].problem);

    // The game's file set aside, changed in place (same size, other bytes).
    const std::string backup = "data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE";
    std::string original = game.read(backup);
    ASSERT_FALSE(original.empty());
    // Changes one byte and keeps the length: "game units" becomes "Xame units". A check that
    // compared sizes would miss it. The choice between X and Y guarantees a difference whatever
    // the first byte was.
    original[0] = original[0] == 'X' ? 'Y' : 'X';
    game.write(backup, original);
    onModal(look);
    click("detailsButton");
    EXPECT_EQ(summary.toStdString(),
              "2 files differ since the install.\nInstalled from " + game.prefix() + "a.rmd");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, "data\\export_descr_unit.txt"); // both differ now: in table order
    EXPECT_EQ(rows[0].what, "backup changed");
    EXPECT_TRUE(rows[0].problem);
    EXPECT_TRUE(rows[0].detail.contains("has changed since")) << rows[0].detail.toStdString();
}

// Holds the game folder's lock as another Lantrix would, until released: an operation started meanwhile
// waits for it (up to 3 s), so a test can act while the operation runs.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& game) {
        // The lock's folder may not exist yet when nothing has been installed, and open() would
        // then fail.
        std::filesystem::create_directories(game / "lantrix");
        // An flock belongs to the opened file and not to the process, so the operation, which
        // opens the lock file again within this same process, has to wait as it would for another
        // program. O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor and
        // holding the lock on.
        fd_ = ::open((game / "lantrix" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    // Closing the one descriptor gives up the lock. It is then set to -1 so that the destructor
    // can call this again without closing a number that may by now belong to another file.
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// While an install runs, every control that could start something else is disabled and a click on it is
// dropped, not replayed when the install ends (a click on the greyed Uninstall used to uninstall the mod
// just installed; a double click on Uninstall removed two mods).
TEST_F(MainWindowTest, ClicksDuringAnInstallAreDroppedNotReplayed) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\alpha.txt", "alpha"}});
    game.writePackage("b.rmd", "Beta", 1.0f, {{"data\\beta.txt", "beta"}});
    open();
    click("installButton"); // Alpha
    ASSERT_EQ(items(current()), QStringList{"Alpha v1.00"});
    available()->setCurrentIndex(1);

    // Taken after Alpha is installed and before Beta is started. It keeps the install of Beta
    // waiting, so all the clicks in the hook certainly fall within the running operation and not
    // after it.
    HeldLock lock(game.root());
    QStringList enabledWhileRunning;
    bool cancelShown = false;
    bool ran = false;
    window->setWhileRunning([&] {
        ran = true;
        // Collects whatever the user could still use at this moment. Cancel should be the one
        // entry, so a new button that is not disabled during an operation makes this test fail by
        // name.
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isEnabled() && button->isVisible())
                enabledWhileRunning.append(button->objectName());
        for (const char* name : {"availableList", "currentModList", "installedList"})
            if (control(name)->isEnabled())
                enabledWhileRunning.append(QString::fromLatin1(name));
        cancelShown = control<QPushButton>("cancelButton")->isVisible();
        // Clicks and keys as a user makes them while the bar moves.
        for (const char* name : {"uninstallButton", "installButton", "createButton", "detailsButton"}) {
            // Clicked twice, like an impatient double click. If clicks were queued, they would
            // take effect after the install, and the first Uninstall would remove a mod.
            click(name);
            click(name);
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Released last, once all the input has been sent. The install then gets the lock and runs
        // to its end, so the checks below see a normal success.
        lock.release();
    });
    click("installButton"); // Beta
    EXPECT_TRUE(ran);
    EXPECT_EQ(enabledWhileRunning, QStringList{"cancelButton"});
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), (QStringList{"Alpha v1.00", "Beta v1.00"})) << "nothing was uninstalled";
    EXPECT_TRUE(game.exists("data/alpha.txt"));
    EXPECT_TRUE(game.exists("data/beta.txt"));
    EXPECT_TRUE(window->isVisible()) << "Esc during the install did not close the window";
    EXPECT_FALSE(control<QPushButton>("cancelButton")->isVisible());
    EXPECT_TRUE(control<QPushButton>("uninstallButton")->isEnabled());
}

// The "Installed" list shows every installed package with its version, its file count and whether its
// files are still as installed; installed packages are marked under "Available mods".
TEST_F(MainWindowTest, InstalledListShowsVersionFilesAndState) {
    game.writePackage("a.rmd", "Alpha", 1.5f,
                      {{"data\\alpha.txt", "alpha"}, {"data\\export_descr_unit.txt", "u"}});
    game.writePackage("b.rmd", "Beta", 2.0f, {{"data\\beta.txt", "beta"}});
    game.writePackage("c.rmd", "Gamma", 3.0f, {{"data\\gamma.txt", "gamma"}});
    open();
    click("installButton");
    available()->setCurrentIndex(1);
    click("installButton");
    auto* list = control<QTreeWidget>("installedList");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    auto rowText = [&](int row) {
        QStringList texts;
        // The four columns compared are name, version, number of files and state. The fifth holds
        // the path and is checked on its own.
        for (int column = 0; column < 4; ++column)
            texts.append(list->topLevelItem(row)->text(column));
        return texts;
    };
    // Each row is checked on its own beside the window: wait for both.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowText(0)[3] != "checking…" && rowText(1)[3] != "checking…"; }, 10000));
    EXPECT_EQ(rowText(0), (QStringList{"Alpha", "1.50", "2", "as installed"}));
    EXPECT_EQ(rowText(1), (QStringList{"Beta", "2.00", "1", "as installed"}));
    EXPECT_EQ(list->topLevelItem(0)->text(4), QString::fromStdString(game.prefix() + "a.rmd"));
    // The mark is kept in a separate item role, the same one that holds "damaged" for an
    // unreadable package. The display text stays free of it, so a lookup by text works whether or
    // not a package is installed.
    const QStringList marks{available()->itemData(0, Qt::UserRole + 1).toString(),
                            available()->itemData(1, Qt::UserRole + 1).toString(),
                            available()->itemData(2, Qt::UserRole + 1).toString()};
    EXPECT_EQ(marks, (QStringList{"installed", "installed", ""}));
    // After the replacement the expected first entry is "Alpha v1.50", the version given to Alpha
    // above.
    EXPECT_EQ(items(available()), (QStringList{"Alpha v1.00", "Beta v2.00", "Gamma v3.00"})
                                      .replaceInStrings("Alpha v1.00", "Alpha v1.50"));

    // A file changed since is said after "Check again".
    game.write("data/alpha.txt", "changed by hand");
    click("verifyButton");
    // The old result may still be showing right after the click and "checking…" follows it, so the
    // wait has to let both pass before the new result is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowText(0)[3] != "as installed" && rowText(0)[3] != "checking…"; }, 10000));
    EXPECT_EQ(rowText(0)[3], "1 file changed since the install");

    // Picking a row picks that package for Uninstall and Details….
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(current()->currentIndex(), 1);
    click("uninstallButton");
    EXPECT_EQ(items(current()), QStringList{"Alpha v1.50"});
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

// "Owner…" says which installed package put a file there.
TEST_F(MainWindowTest, OwnerSaysWhichPackagePutAFileThere) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\export_descr_unit.txt", "alpha"}});
    open();
    click("installButton");
    const QString root = QString::fromStdString(game.root().string());
    // Covers the three possible answers: a file written by a package, a file of the game set aside
    // as a backup, and one that no package touched. The backup is named as the game's own although
    // a package caused it to exist.
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {root + "/data/export_descr_unit.txt",
         root + "/data/export_descr_unit.txt was put there by Alpha v1.00 (" + root +
             "/a.rmd) (its record data\\export_descr_unit.txt)."},
        {root + "/data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE",
         root +
             "/data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE is the game's own file of "
             "data\\export_descr_unit.txt, set aside by Alpha v1.00 (" +
             root + "/a.rmd)."},
        {root + "/data/descr_mercenaries.txt",
         "No installed package put " + root + "/data/descr_mercenaries.txt there."},
    };
    for (const auto& c : cases) {
        prompts.clear();
        prompts.answerOpenFile(c.file);
        click("ownerButton");
        ASSERT_EQ(prompts.messages().size(), 1);
        EXPECT_EQ(prompts.lastMessage().text, c.message);
    }
}

// The window grows, and its lists with it.
TEST_F(MainWindowTest, TheWindowIsResizableAndItsListsGrow) {
    MainWindow& w = open();
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    const QSize before = w.size();
    const int listHeight = control("installedList")->height();
    const int comboWidth = available()->width();
    w.resize(before + QSize(200, 150));
    // The layout gives the widgets their new sizes while events are handled, so the measurements
    // below need this first.
    QApplication::processEvents();
    EXPECT_GT(control("installedList")->height(), listHeight);
    EXPECT_GT(available()->width(), comboWidth);
    // The status line is shown whole.
    EXPECT_TRUE(control<QLabel>("summaryText")->wordWrap());
}

// A package dropped on the window (or opened with "Add package…") is copied into the game folder; one that
// would replace a package there is asked about first; a file that is no package is named and left alone.
TEST_F(MainWindowTest, PackagesAddedAreCopiedIntoTheGameFolder) {
    TestGame downloads;
    // Has the same file name as the package already in the game folder but other content, so the
    // titles tell which of the two is there afterwards.
    downloads.writePackage("new.rmd", "New", 1.0f, {{"data\\new.txt", "new"}});
    downloads.write("broken.rmd", "RMDV");
    game.writePackage("new.rmd", "Old", 0.5f, {{"data\\old.txt", "old"}});
    open();
    ASSERT_EQ(items(available()), QStringList{"Old v0.50"});

    // Replacing is asked; Cancel keeps the package there.
    window->addPackageFiles({QString::fromStdString(downloads.at("new.rmd").string())});
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::OkCancel);
    EXPECT_EQ(items(available()), QStringList{"Old v0.50"});

    prompts.clear();
    // Scripted before the file dialog's answer although the dialog comes first: answers are kept
    // apart by kind of prompt, so the order between different kinds does not matter.
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerOpenFile(QString::fromStdString(downloads.at("new.rmd").string()));
    click("addPackageButton");
    EXPECT_EQ(items(available()), QStringList{"New v1.00"});
    EXPECT_EQ(game.read("new.rmd"), downloads.read("new.rmd"));

    prompts.clear();
    window->addPackageFiles({QString::fromStdString(downloads.at("broken.rmd").string())});
    ASSERT_EQ(prompts.messages().size(), 1);
    // The file is checked before it is copied, so the folder never holds the bad one. The message
    // gives the reader's reason and the full path of the source.
    EXPECT_EQ(prompts.lastMessage().text.toStdString(),
              "Not added: Bad fp passed to read header fn: " + downloads.at("broken.rmd").string());
    EXPECT_FALSE(game.exists("broken.rmd"));

    // Install from the list as before.
    prompts.clear();
    click("installButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/new.txt"), "new");
}

// Locating the game executable from a folder that is no game folder writes nothing there (it used to write
// switcher.ini, and the lock file, into the home folder).
TEST_F(MainWindowTest, NothingIsWrittenIntoAFolderThatIsNoGameFolder) {
    TestGame home;
    home.write("notes.txt", "mine");
    window = std::make_unique<MainWindow>(prompts, log, home.root());
    window->show();
    // One answer for the dialog of Launch Game. The calls after it have none scripted and so count
    // as declined. All three would have a reason to write: the state file, the launch settings and
    // a copied package.
    prompts.answerOpenFile(QString::fromStdString(home.at("notes.txt").string()));
    click("launchButton");
    click("launchSettingsButton");
    window->addPackageFiles({QString::fromStdString(home.at("notes.txt").string())});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.root()))
        names.push_back(entry.path().filename().string());
    // Compares the complete listing, so any additional file or folder fails the test, including
    // ones whose names it does not know.
    EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
}

// Launch settings are kept for the game folder; Launch Game runs what they say and says what it ran.
TEST_F(MainWindowTest, LaunchSettingsChooseHowTheGameStarts) {
    game.write("bin/game.sh", "#!/bin/sh\necho \"$@\" > started.txt\n");
    std::filesystem::permissions(game.at("bin/game.sh"), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(game.at("mods/Imperium/data"));
    open();
    QString preview;
    QStringList modChoices;
    // Set up before the click, which blocks while the dialog is open. With a delay of 0 it fires
    // as soon as the dialog's event loop starts, when the dialog is already the active modal
    // window.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<LaunchSettingsWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("runnerBox")->setCurrentIndex(2); // the native game
        dialog->findChild<QLineEdit*>("programEdit")
            ->setText(QString::fromStdString(game.at("bin/game.sh").string()));
        dialog->findChild<QLineEdit*>("argumentsEdit")->setText("-nm -show_err");
        auto* mod = dialog->findChild<QComboBox*>("modBox");
        for (int i = 0; i < mod->count(); ++i)
            modChoices.append(mod->itemText(i));
        mod->setEditText("mods/Imperium");
        // With the native runner the wine prefix and the custom command have no use, so both
        // fields must be greyed out.
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("prefixEdit")->isEnabled());
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("commandEdit")->isEnabled());
        preview = dialog->findChild<QLabel*>("previewText")->text();
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    click("launchSettingsButton");
    // The mod is added after the user's own arguments, as "-mod:" and the folder. Preview, status
    // line and failure message are all compared with this one string, so what is announced is what
    // is run.
    const std::string command = game.at("bin/game.sh").string() + " -nm -show_err -mod:mods/Imperium";
    EXPECT_EQ(preview.toStdString(), "Launch Game runs: " + command);
    EXPECT_EQ(modChoices, (QStringList{"", "mods/Imperium"}));
    EXPECT_TRUE(game.exists("lantrix/launch.txt"));

    click("launchButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(control<QLabel>("summaryText")->text().toStdString(), "Started: " + command);
    for (int i = 0; i < 500 && game.read("bin/started.txt").empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(game.read("bin/started.txt"), "-nm -show_err -mod:mods/Imperium\n");

    // A new window on the folder keeps them; what cannot start is named with the reason.
    std::filesystem::remove(game.at("bin/game.sh"));
    // The old window goes first, so the settings the new one uses can have come from the file in
    // the game folder alone.
    window.reset();
    open();
    click("launchButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text.toStdString(), "Failed to launch the game: Could not start " +
                                                            command + ": no program at " +
                                                            game.at("bin/game.sh").string());
}

// A package dropped on the window is copied into the game folder, as "Add package…" does.
TEST_F(MainWindowTest, APackageDroppedOnTheWindowIsCopiedIn) {
    TestGame downloads;
    downloads.writePackage("dropped.rmd", "Dropped", 1.0f, {{"data\\dropped.txt", "d"}});
    open();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(downloads.at("dropped.rmd").string()))});
    // The events are sent straight to the window, with no real drag. Entering has to be accepted,
    // because Qt delivers a drop just to a widget that accepted the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    // Waits instead of checking at once, so the test does not depend on the copy being finished
    // when the drop event returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return available()->count() == 1; }, 5000));
    EXPECT_EQ(items(available()), QStringList{"Dropped v1.00"});
    EXPECT_EQ(game.read("dropped.rmd"), downloads.read("dropped.rmd"));
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
}

// Cancel stops the install before its next change and undoes it, as after a failure.
TEST_F(MainWindowTest, CancelStopsTheInstallAndUndoesIt) {
    game.writePackage("a.rmd", "Alpha", 1.0f,
                      {{"data\\export_descr_unit.txt", "alpha"}, {"data\\alpha.txt", "a"}});
    open();
    // While the lock is held the install cannot make its first change. Cancel is therefore certain
    // to be seen in time, whereas without the lock such a small package might be finished before
    // the click.
    HeldLock lock(game.root());
    window->setWhileRunning([&] {
        click("cancelButton");
        lock.release();
    });
    click("installButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    // A cancelled install takes the same path as a failed one; the line "Cancelled." stands where
    // the reason for a failure would be.
    EXPECT_TRUE(prompts.lastMessage().text.startsWith(
        "Failed to install mod package! Check errorlog.txt for more details.\nCancelled.\n"))
        << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_FALSE(game.exists("data/alpha.txt"));
    EXPECT_FALSE(game.exists(kStateFileName));
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_FALSE(control<QPushButton>("cancelButton")->isVisible());
}

// A backup changed since the install: the window asks before it restores it as it is (No keeps all).
TEST_F(MainWindowTest, UninstallAsksBeforeItRestoresAChangedBackup) {
    game.writePackage("a.rmd", "Alpha", 1.0f, {{"data\\export_descr_unit.txt", "alpha"}});
    open();
    click("installButton");
    // Stands for a backup edited after the install. Putting it back silently would give the user a
    // file that is not the game's original, hence the question.
    game.write("data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "edited backup");

    click("uninstallButton"); // unscripted: No
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::YesNoDefaultNo);
    EXPECT_TRUE(prompts.lastMessage().text.contains("Restore the changed backups"))
        << prompts.lastMessage().text.toStdString();
    // The engine's own message names a command line option. The window offers the same thing as a
    // button, so the option must not appear in its text.
    EXPECT_FALSE(prompts.lastMessage().text.contains("--restore-changed-backups"));
    EXPECT_EQ(items(current()), QStringList{"Alpha v1.00"});
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "alpha");

    prompts.clear();
    prompts.answerMessage(kit::MessageAnswer::Yes);
    click("uninstallButton");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    // Yes restores the backup exactly as it is now. The original "game units" cannot come back, as
    // the edited backup was the only copy.
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "edited backup");
}

// A submod that shares a path with the installed base: the conflict question's "Install on top" puts it on
// top, and either can then be uninstalled first.
TEST_F(MainWindowTest, ConflictOffersInstallOnTop) {
    game.writePackage("base.rmd", "Base", 1.0f,
                      {{"data\\export_descr_unit.txt", "base units"}, {"data\\base.txt", "base"}});
    game.writePackage("sub.rmd", "Sub", 1.0f, {{"data\\export_descr_unit.txt", "sub units"}});
    open();
    click("installButton"); // Base
    available()->setCurrentIndex(1);
    prompts.clear();
    // Choice 1 is "Install on top"; choice 0, the first, would refuse.
    prompts.answerChoice(1);
    click("installButton");
    ASSERT_EQ(prompts.questions().size(), 1);
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "sub units");
    EXPECT_EQ(items(current()), (QStringList{"Base v1.00", "Sub v1.00"})) << "bottom first";
    // The base first: the submod's file stays; then the submod: the game's file is back.
    current()->setCurrentIndex(0);
    click("uninstallButton");
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "sub units");
    EXPECT_FALSE(game.exists("data/base.txt"));
    // Sub has moved up to index 0 with Base gone. Uninstalling it must bring back the game's file,
    // although it was Base that first replaced it.
    current()->setCurrentIndex(0);
    click("uninstallButton");
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
}

// The Profiles row and "Restore plain game" run the engine's profile operations.
TEST_F(MainWindowTest, ProfilesRowSavesSwitchesAndDeletesAndRestorePlainGameUninstallsAll) {
    game.writePackage("base.rmd", "Base", 1.0f, {{"data\\export_descr_unit.txt", "base units"}});
    game.writePackage("sub.rmd", "Sub", 1.0f, {{"data\\export_descr_unit.txt", "sub units"}});
    game.writePackage("other.rmd", "Other", 2.0f, {{"data\\descr_mercenaries.txt", "other mercs"}});
    open();
    EXPECT_FALSE(control<QPushButton>("restorePlainButton")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("profileSwitchButton")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("profileDeleteButton")->isEnabled());
    click("installButton");
    // By file name the order is base, other, sub, so index 2 is Sub. It shares a path with Base,
    // hence the answer for the conflict question.
    available()->setCurrentIndex(2);
    prompts.answerChoice(1);
    click("installButton"); // Sub, on top
    ASSERT_EQ(items(current()), (QStringList{"Base v1.00", "Sub v1.00"}));

    prompts.clear();
    prompts.answerText(QStringLiteral("Base + sub"));
    click("profileSaveButton");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().first().kind, Kind::Text);
    QComboBox* profiles = control<QComboBox>("profileBox");
    EXPECT_EQ(items(profiles), QStringList{"Base + sub (2 packages)"});
    EXPECT_EQ(window->profileNames(), std::vector<std::string>{"Base + sub"});
    // The engine returns a full path while the helper expects one relative to the game folder, so
    // the difference is taken. The name holds characters such as "+" and spaces, so the test asks
    // the engine for the file name rather than building it.
    EXPECT_TRUE(game.exists(profileFile(game.root(), "Base + sub").lexically_relative(game.root()).string()));
    // A cancelled name saves nothing.
    prompts.clear();
    click("profileSaveButton");
    EXPECT_EQ(items(profiles), QStringList{"Base + sub (2 packages)"});

    // Restore plain game asks first; No changes nothing.
    prompts.clear();
    prompts.answerMessage(kit::MessageAnswer::No);
    click("restorePlainButton");
    EXPECT_EQ(items(current()), (QStringList{"Base v1.00", "Sub v1.00"}));
    // Asked a second time, now with Yes. Both packages go in one step, the upper one first, and
    // the shared file ends up as the game had it.
    prompts.answerMessage(kit::MessageAnswer::Yes);
    click("restorePlainButton");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_EQ(control<QLabel>("summaryText")->text().toStdString().rfind("Restored the plain game", 0), 0u);
    EXPECT_FALSE(control<QPushButton>("restorePlainButton")->isEnabled());

    available()->setCurrentIndex(1);
    click("installButton"); // Other
    prompts.clear();
    prompts.answerText(QStringLiteral("other"));
    click("profileSaveButton");
    EXPECT_EQ(items(profiles), (QStringList{"Base + sub (2 packages)", "other (1 package)"}));

    profiles->setCurrentIndex(0);
    prompts.clear();
    // No question is asked, neither before the switch nor for the conflict between Base and Sub:
    // the profile records that they are stacked. Other is uninstalled on the way, since it is not
    // part of the profile, which brings back the game's mercenaries file.
    click("profileSwitchButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), (QStringList{"Base v1.00", "Sub v1.00"}));
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "sub units");
    EXPECT_EQ(game.read("data/descr_mercenaries.txt"), "game mercenaries\r\n");
    EXPECT_EQ(control<QLabel>("summaryText")->text().toStdString().rfind("Switched to profile Base + sub", 0),
              0u);
    // The box is rebuilt after the switch, and the profile chosen before must still be selected.
    EXPECT_EQ(profiles->currentIndex(), 0);

    // Delete asks first.
    profiles->setCurrentIndex(1);
    prompts.answerMessage(kit::MessageAnswer::Yes);
    click("profileDeleteButton");
    EXPECT_EQ(items(profiles), QStringList{"Base + sub (2 packages)"});
    // Deleting the profile removes its file as well as its entry; the entry alone would come back
    // at the next refresh.
    EXPECT_FALSE(game.exists(profileFile(game.root(), "other").lexically_relative(game.root()).string()));
}

} // namespace
} // namespace lantrix
