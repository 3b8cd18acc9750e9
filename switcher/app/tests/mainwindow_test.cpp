// The main window on real temporary game folders, driven by clicks, with the prompts answered by a script.
#include "mainwindow.h"
#include "test_game.h"

#include "kit/scripted_prompts.h"
#include "lantrix/state.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace lantrix {
namespace {

using testing::TestGame;
using Kind = kit::ScriptedPrompts::Kind;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.write("data/export_descr_unit.txt", "game units\r\n");
        game.write("data/descr_mercenaries.txt", "game mercenaries\r\n");
    }

    // Opens the window (as the program does at start-up) and shows it.
    MainWindow& open() {
        if (!log.isOpen())
            log.open(game.at(kErrorLogFileName));
        window = std::make_unique<MainWindow>(prompts, log, game.root());
        window->show();
        return *window;
    }

    template <typename T = QWidget> T* control(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* available() const { return control<QComboBox>("availableList"); }
    QComboBox* current() const { return control<QComboBox>("currentModList"); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    QStringList items(QComboBox* box) const {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        return texts;
    }
    std::string state() const { return game.read(kStateFileName); }
    std::string logText() const { return game.read(kErrorLogFileName); }

    TestGame game;
    kit::ScriptedPrompts prompts;
    ErrorLog log;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, OpensWithItsControlsInOrder) {
    MainWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "Rome:Total War Lantrix");
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Expected {
        const char* name;
        int id;
        const char* text;
    };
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
    open();

    EXPECT_EQ(items(available()), (QStringList{"Alpha v1.00", "Old v0.50"}));
    EXPECT_EQ(window->packageFileNames(), (std::vector<std::string>{"a.rmd", "x.rmd.bak"}));
    EXPECT_EQ(available()->currentIndex(), 0);
    // The unreadable package is reported and left out.
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text, "failed to open rmd file");
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
    EXPECT_NE(logText().find("---Error: Bad fp passed to read header fn\r\n"), std::string::npos);
}

TEST_F(MainWindowTest, InstallReplacesGameFilesAndRecordsThePackage) {
    game.writePackage("mymod.rmd", "unamedmod", 1.5f,
                      {{"data\\export_descr_unit.txt", "mod units\r\n"}, {"data\\text\\new.txt", "added"}});
    open();
    click("installButton");

    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"unamedmod v1.50"});
    EXPECT_EQ(current()->itemData(0).toInt(), 0);
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "mod units\r\n");
    EXPECT_EQ(game.read("data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"), "game units\r\n");
    EXPECT_EQ(game.read("data/text/new.txt"), "added");
    EXPECT_EQ(state(), "1\r\r\n" + game.prefix() + "mymod.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
    // The progress bar is gone and the status text cleared once the install is over.
    EXPECT_EQ(window->findChild<QProgressBar*>(), nullptr);
    EXPECT_TRUE(control<QLabel>("statusText")->text().isEmpty());
    EXPECT_NE(logText().find("---Successfully installed rmd package\r\n"), std::string::npos);

    // A new run lists it as installed again.
    window.reset();
    window = std::make_unique<MainWindow>(prompts, log, game.root());
    EXPECT_EQ(items(current()), QStringList{"unamedmod v1.50"});
}

TEST_F(MainWindowTest, WindowKeepsPaintingWhileItInstalls) {
    std::vector<testing::PackageFile> files;
    for (int i = 0; i < 200; ++i)
        files.emplace_back("data\\many\\file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    game.writePackage("many.rmd", "Many Files", 1.0f, files);
    open();

    // Timers fire only when the window hands control to the event loop: what they see is what a repaint
    // during the install shows.
    struct Seen {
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
    sampler.start(0);
    click("installButton");
    sampler.stop();

    ASSERT_TRUE(game.exists("data/many/file199.txt"));
    const bool installingShown = std::any_of(
        seen.begin(), seen.end(), [](const Seen& s) { return s.status == "Installing..." && s.bar; });
    EXPECT_TRUE(installingShown) << seen.size() << " samples";
    const bool rangeShown =
        std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.bar && s.maximum == 200; });
    EXPECT_TRUE(rangeShown);
}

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

    struct Case {
        int pick;
        std::string conflictsWith;
    };
    const Case cases[] = {{2, "a.rmd"}, {0, "a.rmd"}, {1, "b.rmd"}};
    for (const Case& c : cases) {
        prompts.clear();
        available()->setCurrentIndex(c.pick);
        click("installButton");
        ASSERT_EQ(prompts.messages().size(), 1) << c.pick;
        EXPECT_EQ(prompts.lastMessage().text.toStdString(),
                  "The mod you are trying to install conflicts with " + game.prefix() + c.conflictsWith +
                      " which is already installed!");
        EXPECT_EQ(prompts.lastMessage().caption, "Lantrix");
        EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Warning);
        EXPECT_TRUE(control<QLabel>("statusText")->text().isEmpty());
    }
    EXPECT_FALSE(game.exists("data/gamma.txt")) << "a refused package installs nothing";
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "alpha");
    EXPECT_EQ(items(current()), (QStringList{"Alpha v1.00", "Beta v2.00"}));
    EXPECT_EQ(state(), "2\r\r\n" + game.prefix() + "a.rmd\r\r\n" + game.prefix() +
                           "b.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
}

TEST_F(MainWindowTest, UninstallRestoresTheGameAndBringsBackThePlaceholder) {
    game.writePackage("mymod.rmd", "My Mod", 1.0f,
                      {{"data\\export_descr_unit.txt", "mod units"}, {"data\\added.txt", "added"}});
    open();

    click("uninstallButton"); // only the placeholder: nothing happens
    EXPECT_TRUE(prompts.shown().isEmpty());
    EXPECT_FALSE(game.exists(kStateFileName));

    click("installButton");
    click("uninstallButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_EQ(current()->itemData(0).toInt(), -1);
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_FALSE(game.exists("data/export_descr_unit.txt_BACKUP_BY_INSTALLER_DONOT_DELETE"));
    EXPECT_FALSE(game.exists("data/added.txt"));
    EXPECT_EQ(state(), "0\r\r\nRome Directory=RomeTW.exe\r\n");
    EXPECT_EQ(window->findChild<QProgressBar*>(), nullptr);
}

TEST_F(MainWindowTest, FailedInstallAndUninstallPointToTheLog) {
    game.writePackage("mymod.rmd", "My Mod", 1.0f, {{"data\\export_descr_unit.txt", "mod units"}});
    game.write("truncated.rmd",
               TestGame::packageOf("Cut", 1.0f, {{"data\\cut.txt", "0123456789"}}).substr(0, 70));
    open();
    ASSERT_EQ(items(available()), (QStringList{"My Mod v1.00", "Cut v1.00"}));

    available()->setCurrentIndex(1);
    click("installButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text,
              "Failed to install mod package! Check errorlog.txt for more details.");
    EXPECT_EQ(prompts.lastMessage().caption, "Error!");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    EXPECT_FALSE(game.exists(kStateFileName));
    EXPECT_NE(logText().find("---Error: Bad data offsets when reading rmd file\r\n"), std::string::npos);

    // Uninstall needs the same package file: once it is gone the item stays and the user is told.
    prompts.clear();
    available()->setCurrentIndex(0);
    click("installButton");
    std::filesystem::remove(game.at("mymod.rmd"));
    click("uninstallButton");
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text,
              "Failed to uninstall mod package! Check errorlog.txt for more details.");
    EXPECT_EQ(prompts.lastMessage().caption, "Error!");
    EXPECT_EQ(items(current()), QStringList{"My Mod v1.00"});
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "mod units");
}

TEST_F(MainWindowTest, InstalledPackageOutsideTheGameFolderKeepsItsPath) {
    TestGame elsewhere;
    elsewhere.writePackage("old.rmd", "Old Mod", 0.9f, {{"data\\old.txt", "old"}});
    const std::string oldPath = elsewhere.at("old.rmd").string();
    game.write("data/old.txt", "game old");
    game.write("data/old.txt_BACKUP_BY_INSTALLER_DONOT_DELETE", "game old");
    game.write(kStateFileName, "Installed=" + oldPath + "\r\nRome Directory=RomeTW.exe\r\n");
    game.writePackage("new.rmd", "New Mod", 1.0f, {{"data\\new.txt", "new"}});
    open();
    ASSERT_EQ(items(current()), QStringList{"Old Mod v0.90"});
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
    available()->setCurrentIndex(available()->findText("Clash v1.00"));
    click("installButton");
    EXPECT_EQ(prompts.lastMessage().text.toStdString(),
              "The mod you are trying to install conflicts with " + oldPath + " which is already installed!");
    EXPECT_EQ(items(current()), (QStringList{"Old Mod v0.90", "New Mod v1.00"}));
    prompts.clear();

    // Uninstall uses that path too.
    current()->setCurrentIndex(0);
    click("uninstallButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(items(current()), QStringList{"New Mod v1.00"});
    EXPECT_EQ(game.read("data/old.txt"), "game old");
    EXPECT_EQ(state(),
              "1\r\r\n" + game.prefix() + "new.rmd\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");
}

TEST_F(MainWindowTest, UnmatchedPackageWhoseFileVanishedFailsToUninstall) {
    TestGame elsewhere;
    elsewhere.writePackage("old.rmd", "Old Mod", 0.9f, {{"data\\old.txt", "old"}});
    game.write(kStateFileName,
               "1\r\r\n" + elsewhere.at("old.rmd").string() + "\r\r\nRome Directory=RomeTW.exe\r\n");
    open();
    ASSERT_EQ(current()->itemData(0).toInt(), -1);
    std::filesystem::remove(elsewhere.at("old.rmd"));
    click("uninstallButton");
    EXPECT_EQ(prompts.lastMessage().text,
              "Failed to uninstall mod package! Check errorlog.txt for more details.");
    EXPECT_EQ(items(current()), QStringList{"Old Mod v0.90"});
}

TEST_F(MainWindowTest, InstalledPackageThatCannotBeReadIsReported) {
    game.write(kStateFileName, "1\r\r\n" + game.prefix() + "gone.rmd\r\r\nRome Directory=RomeTW.exe\r\n");
    open();
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text, "failed to open current mod");
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
}

TEST_F(MainWindowTest, InstalledPackageThatCannotBeReadIsNotForgotten) {
    // A package moved out of the game folder for a while: its mod stays installed, with its backups.
    game.writePackage("away.rmd", "Away", 1.0f, {{"data\\export_descr_unit.txt", "away units"}});
    game.writePackage("other.rmd", "Other", 1.0f, {{"data\\other.txt", "other"}});
    open();
    available()->setCurrentIndex(available()->findText("Away v1.00"));
    click("installButton");
    ASSERT_EQ(items(current()), QStringList{"Away v1.00"});
    std::filesystem::rename(game.at("away.rmd"), game.at("away.rmd.moved"));

    window->refreshLists();
    EXPECT_EQ(prompts.lastMessage().text, "failed to open current mod");
    EXPECT_EQ(items(current()), QStringList{"No mod currently installed"});
    prompts.clear();
    available()->setCurrentIndex(available()->findText("Other v1.00"));
    click("installButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    click("uninstallButton");
    ASSERT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(state(),
              "1\r\r\n" + game.prefix() + "away.rmd\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");

    // Back in place, it is listed again and uninstalls.
    std::filesystem::rename(game.at("away.rmd.moved"), game.at("away.rmd"));
    window->refreshLists();
    ASSERT_EQ(items(current()), QStringList{"Away v1.00"});
    click("uninstallButton");
    EXPECT_EQ(game.read("data/export_descr_unit.txt"), "game units\r\n");
    EXPECT_EQ(state(), "0\r\r\nRome Directory=" + game.prefix() + "RomeTW.exe\r\n");
}

TEST_F(MainWindowTest, PackagesOfEqualDisplayTextAreToldApartByFile) {
    game.writePackage("first.rmd", "Twin", 1.0f, {{"data\\first.txt", "1"}});
    game.writePackage("second.rmd", "Twin", 1.0f, {{"data\\second.txt", "2"}});
    open();
    available()->setCurrentIndex(1);
    click("installButton");
    EXPECT_TRUE(game.exists("data/second.txt"));
    EXPECT_NE(state().find(game.prefix() + "second.rmd\r\r\n"), std::string::npos) << state();

    window = std::make_unique<MainWindow>(prompts, log, game.root());
    EXPECT_EQ(window->installedPaths(), std::vector<std::string>{game.prefix() + "second.rmd"});
    click("uninstallButton");
    EXPECT_FALSE(game.exists("data/second.txt"));
}

TEST_F(MainWindowTest, MissingGameLeadsToLocatingIt) {
    open();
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
    EXPECT_EQ(state(), "0\r\r\nRome Directory=" + game.root().string() + "/bin/RomeTW.exe\r\n");
    // The next dialog starts where this one left off.
    EXPECT_EQ(window->dialogFolder(), QString::fromStdString(game.root().string() + "/bin"));

    // Cancelling the dialog changes nothing.
    prompts.clear();
    click("launchButton");
    EXPECT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(window->gameExecutable(), game.root().string() + "/bin/RomeTW.exe");
}

class ScopedPath {
public:
    explicit ScopedPath(const QByteArray& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path); }
    ~ScopedPath() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

TEST_F(MainWindowTest, GameThatCannotBeStartedSaysWhy) {
    game.write("RomeTW.exe", "not a program");
    open();
    QTemporaryDir emptyBin;
    ScopedPath noWine(QFile::encodeName(emptyBin.path()));
    click("launchButton");
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_TRUE(prompts.lastMessage().text.startsWith("Failed to launch the game: "));
    EXPECT_TRUE(prompts.lastMessage().text.contains("wine")) << prompts.lastMessage().text.toStdString();
    EXPECT_EQ(prompts.lastMessage().caption, "Error");
}

TEST_F(MainWindowTest, GameStartsInItsOwnFolder) {
    // A native program stands in for the game: it notes the folder it was started in.
    game.write("bin/game.sh", "#!/bin/sh\npwd > started.txt\n");
    std::filesystem::permissions(game.at("bin/game.sh"), std::filesystem::perms::owner_all);
    game.write(kStateFileName, "0\r\r\nRome Directory=" + game.at("bin/game.sh").string() + "\r\n");
    open();
    click("launchButton");
    EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.lastMessage().text.toStdString();
    for (int i = 0; i < 500 && game.read("bin/started.txt").empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(game.read("bin/started.txt"), std::filesystem::canonical(game.at("bin")).string() + "\n");
    EXPECT_FALSE(game.exists("started.txt"));
}

TEST_F(MainWindowTest, EnterAndEscapeCloseTheWindow) {
    const int keys[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter};
    for (int key : keys) {
        open();
        current()->setFocus();
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(window->isVisible()) << key;
    }
    // Enter on a focused button presses that button instead.
    open();
    control<QPushButton>("uninstallButton")->setFocus();
    QTest::keyClick(control<QPushButton>("uninstallButton"), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace lantrix
