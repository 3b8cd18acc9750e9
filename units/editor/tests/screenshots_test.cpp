// Pictures of the window as a user sees it, for looking at by eye (the ostrel_screenshots program, which
// ctest does not run): run under an X server with OSTREL_SCREENSHOT_DIR set (QT_QPA_PLATFORM=xcb); each
// picture is the whole screen, taken with ImageMagick's `import` while the window or one of its message
// boxes is open.
#include "window_fixture.h"

#include "kit/prompts.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QToolTip>

namespace ostrel::testing {
namespace {

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
        if (folder.isEmpty() || QGuiApplication::platformName() == QStringLiteral("offscreen")) {
            GTEST_SKIP() << "set OSTREL_SCREENSHOT_DIR and run under an X server to take pictures";
        }
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void shoot(const QString& name) {
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QDir(folder).filePath(QStringLiteral("ostrel-%1.png").arg(name))});
    }

    // Loads a file through the real prompts, answering its messages after a picture of the first one.
    void loadFile(const QString& source, const QString& picture) {
        const QString path = dir.filePath(QStringLiteral("export_descr_unit.txt"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(source, path));
        scripted.answerOpenFile(path);
        QMetaObject::invokeMethod(window->control<QPushButton>(1003), "click");
        (void)picture;
    }

    QWidget* at(int id) { return window->control(id); }

    QString folder;
    QTemporaryDir dir;
    kit::ScriptedPrompts scripted;
    kit::DialogPrompts real;
    // File dialogs are scripted; messages and questions are the real boxes.
    struct Mixed : kit::Prompts {
        Mixed(kit::ScriptedPrompts& s, kit::DialogPrompts& r) : scripted(s), real(r) {}
        kit::MessageAnswer message(QWidget* parent, const QString& text, const QString& caption,
                                   kit::MessageIcon icon, kit::MessageButtons buttons) override {
            return real.message(parent, text, caption, icon, buttons);
        }
        int choose(QWidget* parent, const QString& text, const QString& caption, kit::MessageIcon icon,
                   const QStringList& buttons, int escapeButton) override {
            return real.choose(parent, text, caption, icon, buttons, escapeButton);
        }
        QString openFile(QWidget* parent, const kit::FileDialogRequest& request) override {
            return scripted.openFile(parent, request);
        }
        QString saveFile(QWidget* parent, const kit::FileDialogRequest& request) override {
            return scripted.saveFile(parent, request);
        }
        QString browseFolder(QWidget* parent, const QString& title, const QString& folder) override {
            return scripted.browseFolder(parent, title, folder);
        }
        kit::ScriptedPrompts& scripted;
        kit::DialogPrompts& real;
    } prompts{scripted, real};
    std::unique_ptr<UnitEditorWindow> window;
};

// Takes a picture of the message box open now, then closes it with its escape button.
void shootModal(ScreenshotTest* test, const QString& name, std::function<void(QMessageBox&)> before = {}) {
    QTimer::singleShot(400, [test, name, before] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            std::printf("no message box open for %s\n", qPrintable(name));
            return;
        }
        if (before) {
            before(*box);
        }
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QDir(qEnvironmentVariable("OSTREL_SCREENSHOT_DIR"))
                               .filePath(QStringLiteral("ostrel-%1.png").arg(name))});
        if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
        } else {
            box->reject();
        }
    });
}

TEST_F(ScreenshotTest, TheWindowItsMarksAndItsPrompts) {
    loadFile(QStringLiteral(KIT_TEST_DATA_DIR "/units.txt"), "demo");
    QTest::qWait(200);
    auto* units = window->control<QComboBox>(1006);
    pickRow(units, 0);
    shoot("demo-unit");

    // An invalid box: red frame and its tool tip.
    auto* men = window->control<QLineEdit>(1018);
    men->setFocus();
    men->selectAll();
    QTest::keyClicks(men, "40000");
    QToolTip::showText(men->mapToGlobal(QPoint(men->width() / 2, men->height())), men->toolTip(), men);
    shoot("invalid-box");
    // Leaving it: the message.
    shootModal(this, "invalid-message");
    QTest::keyClick(men, Qt::Key_Return);
    QTest::qWait(600);
    men->setFocus();
    men->selectAll();
    QTest::keyClicks(men, "30");

    // Formation boxes after ticking square (a third) and taking horde off.
    for (int id : {1063, 1062}) {
        auto* box = window->control<QCheckBox>(id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
    }
    shoot("formations");

    // The search box and the filtered selector.
    QLineEdit* search = window->unitSearch();
    search->setFocus();
    QTest::keyClicks(search, "h");
    units->showPopup();
    shoot("search");
    units->hidePopup();

    // Esc with unstored changes: Store / Discard / Cancel.
    shootModal(this, "close-prompt");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(600);
    EXPECT_TRUE(window->isVisible());

    // A successful store reports in the strip at the bottom.
    QMetaObject::invokeMethod(window->control<QPushButton>(1008), "click");
    shoot("stored");
}

// A unit whose men a soldiers block names: its soldier line's boxes are greyed; the next unit's are not.
TEST_F(ScreenshotTest, AUnitWithASoldiersBlock) {
    loadFile(QStringLiteral(KIT_TEST_DATA_DIR "/soldiers_block.txt"), "soldiers-block");
    QTest::qWait(200);
    auto* units = window->control<QComboBox>(1006);
    pickRow(units, 0);
    shoot("soldiers-block-unit");
    pickRow(units, 1);
    shoot("soldier-line-unit");
}

// A unit with six officers, four mount bonuses and a shield wall: what the boxes cannot hold is shown.
TEST_F(ScreenshotTest, AUnitWithExtras) {
    shoot("before-a-unit");
    loadFile(QStringLiteral(KIT_TEST_DATA_DIR "/extras.txt"), "extras");
    QTest::qWait(200);
    pickRow(window->control<QComboBox>(1006), 0);
    shoot("extras-unit");
    // The faction dialog with a new word typed below the candidates.
    QTimer::singleShot(300, [this] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (auto* word = dialog ? dialog->findChild<QLineEdit*>("newWordEdit") : nullptr) {
            word->setFocus();
            QTest::keyClicks(word, "seleucid");
        }
        shoot("faction-dialog");
        if (dialog) {
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    window->control<QPushButton>(1086)->click();
}

// A Remastered unit: its classic values, then its rebalanced block with the lines it lacks greyed.
TEST_F(ScreenshotTest, ARebalancedUnit) {
    loadFile(QStringLiteral(KIT_TEST_DATA_DIR "/rebalanced.txt"), "rebalanced");
    QTest::qWait(200);
    pickRow(window->control<QComboBox>(1006), 0);
    shoot("rebalanced-classic");
    if (auto* toggle = window->findChild<QCheckBox*>("rebalancedCheck")) {
        toggle->click();
    }
    shoot("rebalanced-block");
}

TEST_F(ScreenshotTest, ACorpusFile) {
    const QString source = QStringLiteral(KIT_CORPUS_DIR "/rtw-classic/data/export_descr_unit.txt");
    const QString other = QStringLiteral(KIT_CORPUS_DIR "/rtw-classic/export_descr_unit.txt");
    const QString file = QFileInfo::exists(source) ? source : other;
    if (!QFileInfo::exists(file)) {
        GTEST_SKIP() << "corpus file absent";
    }
    // With the building file beside it, the recruiting buildings stand beside the store report.
    QFile::copy(QFileInfo(file).absolutePath() + QStringLiteral("/export_descr_buildings.txt"),
                dir.filePath(QStringLiteral("export_descr_buildings.txt")));
    shootModal(this, "corpus-load-message");
    loadFile(file, "corpus");
    QTest::qWait(200);
    auto* units = window->control<QComboBox>(1006);
    pickRow(units, 40);
    shoot("corpus-unit");
    QLineEdit* search = window->unitSearch();
    search->setFocus();
    QTest::keyClicks(search, "cavalry");
    units->showPopup();
    shoot("corpus-search");
    units->hidePopup();
    QMetaObject::invokeMethod(window->control<QPushButton>(1008), "click");
    shoot("corpus-stored");
}

} // namespace
} // namespace ostrel::testing
