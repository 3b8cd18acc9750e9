// The package creation window on real folders: drops, the folder browser, and making packages through the
// builder, with the prompts answered by a script.
#include "createpackagewindow.h"
#include "mainwindow.h"
#include "test_game.h"
#include "usagewindow.h"

#include "kit/scripted_prompts.h"
#include "lantrix/package.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace lantrix {
namespace {

using testing::TestGame;
using Kind = kit::ScriptedPrompts::Kind;

// Turns the std::filesystem paths of the test folders into the QString form that the windows and
// the scripted prompts take.
QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Every test gets a mod folder to make a package from, a game folder to save into, and one window
// wired to scripted prompts. googletest builds a new fixture object for each test, so queued
// answers and typed text do not carry over from one test to the next.
class CreatePackageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A mod laid out as its author keeps it: my_mod/data/...
        mod.write("my_mod/data/export_descr_unit.txt", "mod units");
        mod.write("my_mod/data/text/names.txt", "names");
        dataFolder = mod.at("my_mod/data");
    }

    // ASSERT_NE cannot be used in a function that returns a value, so a missing widget is recorded
    // as a failure with its name and the null pointer still goes back to the caller. A caller that
    // has to stop there checks it again, as is done for the menu bar.
    template <typename T = QWidget> T* control(const char* name) const {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* field(const char* name) const { return control<QLineEdit>(name); }

    // The order of these members matters, since they are built from top to bottom: dialogFolder
    // reads `game`, and `window` takes prompts and dialogFolder. All of them exist before SetUp()
    // runs, and `window` is destroyed before the objects it was given.
    TestGame mod;
    TestGame game;
    std::filesystem::path dataFolder;
    kit::ScriptedPrompts prompts;
    QString dialogFolder = q(game.root());
    CreatePackageWindow window{prompts, dialogFolder};
};

TEST_F(CreatePackageWindowTest, OpensWithTheHintAndItsMenu) {
    EXPECT_EQ(window.windowTitle(), "Create a RMOD");
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_EQ(field("dataFolderEdit")->text(),
              "Drag the \"data\" folder of the mod onto this window or navigate to it");
    EXPECT_TRUE(field("dataFolderEdit")->isReadOnly());

    struct Id {
        const char* name;
        int id;
    };
    // The numbers are read from the dynamic property "dialogId". A control that lacks the property
    // yields 0, which matches none of these, so a forgotten number fails here under the control's
    // name.
    const Id ids[] = {{"dataFolderEdit", 1010},  {"findFolderButton", 1009}, {"modNameEdit", 1011},
                      {"modVersionEdit", 1012},  {"removeFilesEdit", 1013},  {"preInstallEdit", 1014},
                      {"postInstallEdit", 1015}, {"preUninstallEdit", 1017}, {"postUninstallEdit", 1018}};
    for (const Id& id : ids)
        EXPECT_EQ(control(id.name)->property("dialogId").toInt(), id.id) << id.name;
    for (const char* name : {"modNameEdit", "modVersionEdit", "preInstallEdit", "postUninstallEdit"})
        EXPECT_TRUE(field(name)->text().isEmpty());
    // The fields take no more than the package can hold: a mod name of 30 characters, paths of 255.
    QTest::keyClicks(field("modNameEdit"), QString(40, 'n'));
    // keyClicks() types through the widget, so the length limit applies as it does for a user: of
    // 40 typed characters the first 30 stay.
    EXPECT_EQ(field("modNameEdit")->text(), QString(30, 'n'));
    EXPECT_EQ(field("modVersionEdit")->maxLength(), 30);
    for (const char* name : {"preInstallEdit", "postInstallEdit", "preUninstallEdit", "postUninstallEdit"})
        EXPECT_EQ(field(name)->maxLength(), 255) << name;

    auto* menuBar = control<QMenuBar>("menuBar");
    ASSERT_NE(menuBar, nullptr);
    QStringList menus;
    QStringList entries;
    for (QAction* menu : menuBar->actions()) {
        menus.append(menu->text());
        // Flattening each entry to "text=id" lets one comparison check the wording, the number and
        // the order of the entries across both menus.
        for (QAction* item : menu->menu()->actions())
            entries.append(item->text() + "=" + item->property("dialogId").toString());
    }
    EXPECT_EQ(menus, (QStringList{"Make RMOD", "Help"}));
    EXPECT_EQ(entries, (QStringList{"Make RMOD=135", "Exit=138", "About=136", "Help!=137"}));
}

TEST_F(CreatePackageWindowTest, DropTakesTheFirstDataFolder) {
    mod.write("readme.txt", "a file");
    std::filesystem::create_directories(mod.at("Mods/DATA"));
    std::filesystem::create_directories(mod.at("Mods/mydata"));
    std::filesystem::create_directories(mod.at("other/data"));
    const QString hint = CreatePackageWindow::dataFolderHint();
    struct Case {
        QStringList dropped;
        int messages;
        QString taken;
    };
    // The items are tried in order up to the first folder named "data" in any letter case, and
    // each wrong item before it costs one message. So a readme followed by the data folder gives 1
    // message and is taken, two wrong items give 2 and leave the hint, and in the last case the
    // readme comes after the match and is never complained about. "mydata" shows that the whole
    // name must match, not just its end.
    const Case cases[] = {
        {{q(mod.at("readme.txt")), q(dataFolder)}, 1, q(dataFolder)},
        {{q(mod.at("Mods/DATA"))}, 0, q(mod.at("Mods/DATA"))},
        {{q(mod.at("Mods/mydata"))}, 1, hint},
        {{q(mod.at("Mods/mydata")), q(mod.at("readme.txt"))}, 2, hint},
        {{q(dataFolder), q(mod.at("other/data")), q(mod.at("readme.txt"))}, 0, q(dataFolder)},
    };
    for (const Case& c : cases) {
        // A new window for each case starts from the hint again; the prompts are shared, so what
        // the case before recorded is cleared.
        CreatePackageWindow fresh(prompts, dialogFolder);
        prompts.clear();
        fresh.dropPaths(c.dropped);
        EXPECT_EQ(prompts.messages().size(), c.messages) << c.dropped.join(",").toStdString();
        for (const auto& shown : prompts.messages()) {
            EXPECT_EQ(shown.text, "Drag the \"DATA\" folder of the mod!");
            EXPECT_EQ(shown.caption, "Lantrix");
            EXPECT_EQ(shown.icon, kit::MessageIcon::Warning);
        }
        EXPECT_EQ(fresh.dataFolder(), c.taken);
    }
}

// Sends the drag and drop events straight to a child widget, to check that a line edit, which can
// take dropped text itself, does not keep the drop from the window.
TEST_F(CreatePackageWindowTest, DesktopDropReachesTheField) {
    window.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(dataFolder))});
    data.setText(q(dataFolder)); // file managers offer the path as text too
    // Dropped on the mod name field, as a desktop user may: the folder still reaches the window.
    QLineEdit* under = field("modNameEdit");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The items are looked at once the drop has finished.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.dataFolder(), q(dataFolder));
    // Had the line edit handled the drop itself, the path offered as text would now stand in the
    // mod name.
    EXPECT_TRUE(under->text().isEmpty());
    EXPECT_TRUE(prompts.shown().isEmpty());
}

// Answers are queued before the click, because the click runs the whole exchange of browser,
// message and browser before it returns. The first folder, my_mod, is refused although it contains
// the data folder: the data folder itself has to be picked.
TEST_F(CreatePackageWindowTest, BrowserAsksAgainUntilADataFolderIsPicked) {
    prompts.answerBrowseFolder(q(mod.at("my_mod")));
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerBrowseFolder(q(dataFolder));
    QTest::mouseClick(control<QPushButton>("findFolderButton"), Qt::LeftButton);

    ASSERT_EQ(prompts.shown().size(), 3);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::BrowseFolder);
    EXPECT_EQ(prompts.shown()[0].text, "Locate the DATA folder of the mod");
    EXPECT_EQ(prompts.shown()[1].text, "Open the \"DATA\" folder of the mod!");
    EXPECT_EQ(prompts.shown()[1].buttons, kit::MessageButtons::OkCancel);
    EXPECT_EQ(prompts.shown()[2].kind, Kind::BrowseFolder);
    EXPECT_EQ(window.dataFolder(), q(dataFolder));

    // Cancel after a wrong folder, or cancelling the browser, changes nothing.
    CreatePackageWindow fresh(prompts, dialogFolder);
    prompts.clear();
    prompts.answerBrowseFolder(q(mod.at("my_mod")));
    prompts.answerMessage(kit::MessageAnswer::Cancel);
    // The first call uses up both answers, the wrong folder and then Cancel. The second finds no
    // answer left, which counts as cancelling the browser. That makes 2 + 1 = 3 prompts, and the
    // field still shows the hint.
    fresh.findDataFolder();
    fresh.findDataFolder();
    EXPECT_EQ(prompts.shown().size(), 3);
    EXPECT_EQ(fresh.dataFolder(), CreatePackageWindow::dataFolderHint());
}

TEST_F(CreatePackageWindowTest, MakeAsksForTheDataFolderFirst) {
    window.makePackage(); // the hint is no folder; Cancel stops
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.lastMessage().text, "You must first select the mod \"DATA\" folder!");
    EXPECT_EQ(prompts.lastMessage().buttons, kit::MessageButtons::OkCancel);
    EXPECT_EQ(prompts.lastMessage().caption, "Lantrix");

    // OK opens the browser; with a data folder picked the make goes on to the Save dialog.
    prompts.clear();
    // Two answers serve three prompts: the message takes Ok, the browser takes the folder, and the
    // Save dialog, left without an answer, counts as cancelled.
    prompts.answerMessage(kit::MessageAnswer::Ok);
    prompts.answerBrowseFolder(q(dataFolder));
    window.makePackage();
    ASSERT_EQ(prompts.shown().size(), 3);
    EXPECT_EQ(prompts.shown()[1].kind, Kind::BrowseFolder);
    EXPECT_EQ(prompts.shown()[2].kind, Kind::SaveFile);
    EXPECT_FALSE(window.created()) << "the Save dialog was cancelled";
    EXPECT_TRUE(window.savedPath().isEmpty());
}

// Takes a package all the way from typed fields to the file on disk, then reads it back to check
// what was really written rather than only what the window reports.
TEST_F(CreatePackageWindowTest, MakeWritesThePackageWhereTheAuthorSaysSo) {
    window.dropPaths({q(dataFolder)});
    QTest::keyClicks(field("modVersionEdit"), "1.5");
    QTest::keyClicks(field("preInstallEdit"), "data/text/names.txt");
    QTest::keyClicks(control<QPlainTextEdit>("removeFilesEdit"), "data/old.txt");
    const QString target = q(game.at("made.rmd"));
    prompts.answerSaveFile(target);
    window.show();
    // Triggering the menu entry instead of calling makePackage() also tests that the action is
    // connected.
    window.findChild<QMenu*>("makeMenu")->actions().first()->trigger();

    ASSERT_EQ(prompts.shown().size(), 2);
    const auto& save = prompts.shown()[0];
    // Checks the whole request handed to the Save dialog, not just its title, since the filter,
    // the suffix and the proposed name decide which file the author ends up with.
    EXPECT_EQ(save.kind, Kind::SaveFile);
    EXPECT_EQ(save.text, "File name to save RMOD");
    EXPECT_EQ(save.request.filter, "RMOD Files (*.rmd);;All Files (*.*)");
    EXPECT_EQ(save.request.defaultSuffix, "rmd");
    EXPECT_FALSE(save.request.confirmOverwrite);
    // No mod name was typed, so the default name is proposed, followed by a space and the version
    // as typed.
    EXPECT_EQ(save.request.fileName, "unamedmod 1.5.rmd");
    EXPECT_EQ(prompts.lastMessage().text, "Successfully created RMOD!");
    EXPECT_EQ(prompts.lastMessage().caption, "Lantrix");
    EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Information);
    EXPECT_TRUE(window.created());
    EXPECT_EQ(window.savedPath(), target);
    // The progress bar lives only as long as the operation, so none may be left among the window's
    // children.
    EXPECT_EQ(window.findChild<QProgressBar*>(), nullptr);

    const PackageRead read = readPackageFile(game.at("made.rmd"));
    ASSERT_TRUE(read) << read.error;
    // The header shows the version with two decimals, so the typed "1.5" reads back as "v1.50",
    // while the proposed file name kept "1.5".
    EXPECT_EQ(read.package->header.displayText(), "unamedmod v1.50");
    std::vector<std::pair<std::uint32_t, std::string>> table;
    for (const Record& record : read.package->records)
        table.emplace_back(record.type, record.path);
    // The order is part of the check. The pre-install file comes first as an ordinary file record
    // directly followed by the record that runs it, and it is not stored again among the other
    // files; the removal comes last. Paths typed with forward slashes are stored with backslashes.
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {kFileRecord, "data\\text\\names.txt"},
        {kInstallRunRecord, "data\\text\\names.txt"},
        {kFileRecord, "data\\export_descr_unit.txt"},
        {kRemovalRecord, "data\\old.txt"}};
    EXPECT_EQ(table, expected);
}

TEST_F(CreatePackageWindowTest, BuilderRefusalsAreShown) {
    struct Case {
        const char* removeLines;
        bool emptyFolder;
        const char* message;
    };
    // The first case names a file outside data\. The second uses a data folder that holds nothing
    // but the empty folder "sub", which shows that folders alone do not count as content.
    const Case cases[] = {
        {"old.txt", false, "All filenames to be deleted must start at data\\"},
        {"", true, "The mod data folder appears to be empty!"},
    };
    std::filesystem::create_directories(mod.at("empty/data/sub"));
    for (const Case& c : cases) {
        CreatePackageWindow fresh(prompts, dialogFolder);
        prompts.clear();
        fresh.dropPaths({c.emptyFolder ? q(mod.at("empty/data")) : q(dataFolder)});
        fresh.findChild<QPlainTextEdit*>("removeFilesEdit")->setPlainText(c.removeLines);
        fresh.makePackage();
        // One prompt in all means that the refusal came before any Save dialog, so the author is
        // not asked for a file name in vain.
        ASSERT_EQ(prompts.shown().size(), 1) << c.message;
        EXPECT_EQ(prompts.lastMessage().text, c.message);
        EXPECT_FALSE(fresh.created());
    }
    EXPECT_FALSE(game.exists("made.rmd"));
}

TEST_F(CreatePackageWindowTest, EnterNeverClosesTheWindowAndLosesWhatWasTyped) {
    window.show();
    auto* removals = control<QPlainTextEdit>("removeFilesEdit");
    // The removal list is a multi-line box, so Return has to start a new line there instead of
    // reaching the window.
    removals->setFocus();
    QTest::keyClicks(removals, "data\\a.txt");
    QTest::keyClick(removals, Qt::Key_Return);
    QTest::keyClicks(removals, "data\\b.txt");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(removals->toPlainText(), "data\\a.txt\ndata\\b.txt");

    for (const char* name : {"modNameEdit", "modVersionEdit", "preInstallEdit", "postUninstallEdit"}) {
        // Return and the keypad's Enter are different keys in Qt, so both are tried. An "x" is
        // typed before each, and the "xx" found afterwards shows that neither key cleared the
        // field or closed the window.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            field(name)->setFocus();
            QTest::keyClicks(field(name), "x");
            QTest::keyClick(field(name), key);
            EXPECT_TRUE(window.isVisible()) << name << " " << key;
        }
        EXPECT_EQ(field(name)->text(), "xx") << name;
    }
    EXPECT_TRUE(prompts.shown().isEmpty());

    // Enter on the focused button presses it; Esc still closes the window.
    prompts.answerBrowseFolder(QString());
    // The empty path queued above stands for a cancelled browser, so the one prompt shown proves
    // the press without changing the data folder.
    control<QPushButton>("findFolderButton")->setFocus();
    QTest::keyClick(control<QPushButton>("findFolderButton"), Qt::Key_Return);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::BrowseFolder);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(field("modNameEdit"), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CreatePackageWindowTest, ProgressBarCoversNoField) {
    window.dropPaths({q(dataFolder)});
    prompts.answerSaveFile(q(game.at("made.rmd")));
    // The window has to be visible: ProgressFeedback skips both painting and event processing for
    // a hidden widget, and the sampler would then get no chance to run during the build.
    window.show();
    QRect barRect;
    QWidget* clientArea = control("clientArea");
    // The bar exists only while the package is written: look at it from the progress the builder reports,
    // through the repaint the window makes at each step.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (auto* bar = window.findChild<QProgressBar*>())
            barRect = bar->geometry();
    });
    // A timer with interval 0 fires whenever events are processed. The progress repaint leaves out
    // only user input, so the timer runs in the middle of makePackage() although that call does
    // not return to the test until the package is done.
    sampler.start(0);
    window.makePackage();
    sampler.stop();
    ASSERT_TRUE(window.created());
    // A default QRect is invalid, so this fails when the sampler never saw a bar; without it the
    // overlap checks below would pass on an empty rectangle.
    ASSERT_TRUE(barRect.isValid());
    EXPECT_TRUE(clientArea->rect().contains(barRect)) << "inside the window";
    // Only direct children are compared, because their geometry is in the client area's
    // coordinates, as the bar's is taken to be; deeper widgets count from their own parents.
    for (QWidget* child : clientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QProgressBar*>(child) != nullptr)
            continue;
        EXPECT_FALSE(child->geometry().intersects(barRect)) << child->objectName().toStdString();
    }
}

TEST_F(CreatePackageWindowTest, SaveProposesNameAndVersionAndSuccessInforms) {
    struct Case {
        const char* name;
        const char* version;
        const char* proposed;
    };
    // A missing name becomes "unamedmod", and a missing version adds nothing, not even a space.
    // Spaces around the version are dropped, so " 2 " gives "unamedmod 2.rmd". Characters that
    // cannot stand in a file name turn into underscores one by one: "Rome/Greece: Total" becomes
    // "Rome_Greece_ Total".
    const Case cases[] = {{"Legions", "1.5", "Legions 1.5.rmd"},
                          {"", "", "unamedmod.rmd"},
                          {"", " 2 ", "unamedmod 2.rmd"},
                          {"Rome/Greece: Total", "3", "Rome_Greece_ Total 3.rmd"}};
    for (const Case& c : cases) {
        CreatePackageWindow fresh(prompts, dialogFolder);
        prompts.clear();
        fresh.dropPaths({q(dataFolder)});
        QTest::keyClicks(fresh.findChild<QLineEdit*>("modNameEdit"), c.name);
        QTest::keyClicks(fresh.findChild<QLineEdit*>("modVersionEdit"), c.version);
        // The answer repeats the proposed name inside the game folder, as if the author had
        // accepted the proposal, so the file found at the end bears the name that the window
        // suggested.
        prompts.answerSaveFile(QDir(q(game.root())).filePath(c.proposed));
        fresh.makePackage();
        ASSERT_EQ(prompts.shown().size(), 2) << c.proposed;
        EXPECT_EQ(prompts.shown()[0].request.fileName, c.proposed);
        // Each case saves into the game folder, so the starting folder of the dialog stays the
        // same for the next one.
        EXPECT_EQ(prompts.shown()[0].request.folder, q(game.root()));
        EXPECT_EQ(prompts.lastMessage().text, "Successfully created RMOD!");
        EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Information);
        EXPECT_TRUE(game.exists(c.proposed)) << c.proposed;
    }
}

TEST_F(CreatePackageWindowTest, TextThePackageCannotHoldIsRefusedByName) {
    struct Case {
        const char* field; // a line edit, or the removal box when empty
        QString typed;
        QString message;
    };
    const QString tail =
        QStringLiteral(". Use letters, digits and signs of the Western European (Latin-1) set "
                       "instead.");
    // Each message names the field at fault and lists each offending character once, in order of
    // first appearance: 罗 occurs twice in the mod name but is reported once, before 马. The emoji
    // takes two UTF-16 units in a QString and still has to be reported as one character. The euro
    // sign is refused because Latin-1 has no place for it. For the version, digits followed by
    // letters are refused as a whole, not cut down to 1.2.
    const Case cases[] = {
        {"modVersionEdit", "v1.2",
         "The mod version \"v1.2\" is not a number; type it as digits, such as 1.5."},
        {"modVersionEdit", "1.2beta",
         "The mod version \"1.2beta\" is not a number; type it as digits, such as 1.5."},
        {"modNameEdit", QString::fromUtf8("罗马 Mod 罗"),
         QString::fromUtf8("The mod name holds characters that a package cannot store: \"罗\", \"马\"") +
             tail},
        {"modNameEdit", QString::fromUtf8("Mod \U0001F600"),
         QString::fromUtf8("The mod name holds characters that a package cannot store: \"\U0001F600\"") +
             tail},
        {"preInstallEdit", QString::fromUtf8("data\\setup€.exe"),
         QString::fromUtf8("The pre-install executable holds characters that a package cannot store: \"€\"") +
             tail},
        {"", QString::fromUtf8("data\\ok.txt\ndata\\Ω.txt"),
         QString::fromUtf8(
             "The list of files to remove holds characters that a package cannot store: \"Ω\"") +
             tail},
    };
    for (const Case& c : cases) {
        CreatePackageWindow fresh(prompts, dialogFolder);
        prompts.clear();
        fresh.dropPaths({q(dataFolder)});
        if (*c.field)
            fresh.findChild<QLineEdit*>(c.field)->setText(c.typed);
        else
            fresh.findChild<QPlainTextEdit*>("removeFilesEdit")->setPlainText(c.typed);
        fresh.makePackage();
        // The refusal is the only prompt, so text that cannot be stored is caught before the Save
        // dialog opens.
        ASSERT_EQ(prompts.shown().size(), 1) << c.typed.toStdString();
        EXPECT_EQ(prompts.lastMessage().text, c.message);
        EXPECT_EQ(prompts.lastMessage().caption, "Lantrix");
        EXPECT_EQ(prompts.lastMessage().icon, kit::MessageIcon::Warning);
        EXPECT_FALSE(fresh.created());
    }
    // Latin-1 letters are stored as they are.
    CreatePackageWindow accented(prompts, dialogFolder);
    prompts.clear();
    accented.dropPaths({q(dataFolder)});
    accented.findChild<QLineEdit*>("modNameEdit")->setText(QString::fromUtf8("Légions Æ"));
    prompts.answerSaveFile(q(game.at("accented.rmd")));
    accented.makePackage();
    ASSERT_TRUE(accented.created()) << prompts.lastMessage().text.toStdString();
    const PackageRead read = readPackageFile(game.at("accented.rmd"));
    ASSERT_TRUE(read) << read.error;
    // Latin-1 stores é as the single byte E9 and Æ as C6, where UTF-8 would need two bytes for
    // each. The escape \xE9 ends at the "g" because that is no hexadecimal digit; a following
    // letter from a to f would be read as part of it.
    EXPECT_EQ(read.package->header.name(), "L\xE9gions \xC6");
    EXPECT_FALSE(game.exists("made.rmd"));
}

// Runs `step` on the modal window that the code under test opens, once it is up.
void whenModal(std::function<void(QWidget*)> step) {
    // Polls every 10 ms and must be started before the call that opens the modal window, since
    // that call returns only after the window has closed. The timer has no parent and removes
    // itself once it has found the window; `step` is copied into the lambda because the caller's
    // argument is gone by then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `step` runs, because the step may process events itself, as making a
            // package does, and the timer would then fire again and start the step a second time.
            // deleteLater() is needed as the timer is still emitting its signal here.
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start();
}

TEST_F(CreatePackageWindowTest, MainWindowListsAPackageSavedIntoTheGameFolder) {
    ErrorLog log;
    MainWindow main(prompts, log, game.root());
    main.show();
    ASSERT_EQ(main.packageFileNames().size(), 0u);

    prompts.answerSaveFile(q(game.at("Bronze.rmd")));
    // An ASSERT inside the lambda leaves only the lambda, not the test, so this flag tells the
    // test whether the step got to the end of its work.
    bool ran = false;
    whenModal([&](QWidget* modal) {
        auto* create = qobject_cast<CreatePackageWindow*>(modal);
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->dataFolder(), CreatePackageWindow::dataFolderHint());
        create->dropPaths({q(dataFolder)});
        QTest::keyClicks(create->findChild<QLineEdit*>("modNameEdit"), "Bronze");
        QTest::keyClicks(create->findChild<QLineEdit*>("modVersionEdit"), "2");
        create->makePackage();
        ran = true;
        // Closing the creation window ends its event loop; until then the mouse click on the main
        // window does not return.
        create->findChild<QAction*>("exitAction")->trigger();
    });
    QTest::mouseClick(main.findChild<QPushButton*>("createButton"), Qt::LeftButton);
    ASSERT_TRUE(ran);
    EXPECT_EQ(prompts.lastMessage().text, "Successfully created RMOD!");
    // The list is checked straight after the click, so the main window must have picked up the new
    // package by the time its creation window is closed.
    EXPECT_EQ(main.packageFileNames(), std::vector<std::string>{"Bronze.rmd"});
    EXPECT_EQ(main.findChild<QComboBox*>("availableList")->itemText(0), "Bronze v2.00");
    EXPECT_EQ(main.dialogFolder(), q(game.root()));

    // Saved elsewhere: the lists stay as they are.
    prompts.clear();
    prompts.answerSaveFile(q(mod.at("elsewhere.rmd")));
    whenModal([&](QWidget* modal) {
        auto* create = qobject_cast<CreatePackageWindow*>(modal);
        ASSERT_NE(create, nullptr);
        create->dropPaths({q(dataFolder)});
        create->makePackage();
        create->reject();
    });
    // Deleting the listed package makes a refresh visible: lists rebuilt from the folder would no
    // longer hold Bronze.rmd, so finding it still there shows that saving elsewhere did not
    // rebuild them.
    std::filesystem::remove(game.at("Bronze.rmd"));
    QTest::mouseClick(main.findChild<QPushButton*>("createButton"), Qt::LeftButton);
    EXPECT_TRUE(mod.exists("elsewhere.rmd"));
    EXPECT_EQ(main.packageFileNames(), std::vector<std::string>{"Bronze.rmd"}) << "not refreshed";
}

// Compares the first text in full and the others by how they begin or end, which is enough to
// notice a text that was cut short.
TEST(UsageWindow, ShowsTheFourTextsExactly) {
    UsageWindow usage;
    EXPECT_EQ(usage.windowTitle(), "Usage");
    QStringList texts;
    for (const char* name : {"stepsText", "saveText", "removeText", "programsText"})
        texts.append(usage.findChild<QLabel*>(name)->text());
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0],
              "==How to make an RMOD in 5 simple steps==\n1) Have all files of the mod in it's own "
              "directory starting at \"data\". For example: c:\\my_mod\\data\\\n2) Drag that folder "
              "onto the window\n3) Type in the mod name and the mod version\n");
    EXPECT_TRUE(texts[1].startsWith("4) From the \"MakeRMOD\" menu click \"Make RMOD\""));
    EXPECT_TRUE(
        texts[1].endsWith("5) That's all! You can now install the mod from the menu and play the mod!"));
    EXPECT_TRUE(texts[2].endsWith("They are deleted at the end of an install."));
    // The last text ends with a whole sentence, not in the middle of a word.
    EXPECT_TRUE(
        texts[3].endsWith("The Pre Install/Uninstall are run before the mod's other files are copied or "
                          "restored, the Post Install/Uninstall after them."));
    // With no button to take the key, Enter has to be handled by the window itself, which the loop
    // below checks.
    EXPECT_TRUE(usage.findChildren<QPushButton*>().isEmpty());

    // The same window is shown again for each key, so closing it must only hide it and leave it
    // fit for another show().
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        usage.show();
        QTest::keyClick(&usage, key);
        EXPECT_FALSE(usage.isVisible()) << key;
    }
}

} // namespace
} // namespace lantrix
