// Every text the unit editor shows is Simplified Chinese, and each box's validation text asks for what the
// box takes.
#include "window_fixture.h"
#include "window_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace ostrel::testing {
namespace {

bool holdsChinese(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) {
            return true;
        }
    }
    return false;
}

// An English sentence: three words of letters in a row ("could not be", "Please enter an"). Paths, keys and
// the file's own words are single tokens.
bool holdsEnglishSentence(const QString& text) {
    static const QRegularExpression sentence(QStringLiteral("\\b[A-Za-z]{2,} [A-Za-z]{2,} [A-Za-z]{2,}\\b"));
    return sentence.match(text).hasMatch();
}

TEST_F(EditorWindowTest, EachBoxAsksForWhatItsRangeAllows) {
    load();
    pickUnit(2); // two mount bonuses with their opponents
    for (const EditField& field : editFields()) {
        SCOPED_TRACE(field.id);
        if (!at<QLineEdit>(field.id)->isEnabled()) {
            continue; // a mount bonus without an opponent
        }
        const QString old = text(field.id);
        type(field.id, "x");
        const QString tip = at<QLineEdit>(field.id)->toolTip();
        EXPECT_TRUE(holdsChinese(tip)) << tip.toStdString();
        EXPECT_FALSE(holdsEnglishSentence(tip)) << tip.toStdString();
        // "正整数" (positive integer) would refuse the 0 that every unsigned box takes.
        EXPECT_FALSE(tip.contains(QStringLiteral("正整数"))) << tip.toStdString();
        if (field.ranged) {
            EXPECT_TRUE(tip.contains(QStringLiteral("%1 到 %2").arg(field.min).arg(field.max)))
                << tip.toStdString();
        } else if (field.kind == NumberKind::UnsignedWhole) {
            EXPECT_TRUE(tip.contains(QStringLiteral("不小于 0"))) << tip.toStdString();
        } else if (field.kind == NumberKind::Whole) {
            EXPECT_TRUE(tip.contains(QStringLiteral("整数"))) << tip.toStdString();
        } else {
            EXPECT_TRUE(tip.contains(QStringLiteral("数字"))) << tip.toStdString();
        }
        type(field.id, old);
    }
    // 0 and the top of the range are taken by the ranged boxes; a number beyond it names the range.
    for (int id : {1018, 1020, 1074}) {
        type(id, "0");
        EXPECT_TRUE(at<QLineEdit>(id)->toolTip().isEmpty()) << id;
        type(id, "32000");
        EXPECT_TRUE(at<QLineEdit>(id)->toolTip().isEmpty()) << id;
        type(id, "32001");
        EXPECT_TRUE(at<QLineEdit>(id)->toolTip().contains(QStringLiteral("请输入 0 到 32000 之间的整数")))
            << id;
        type(id, "1");
    }
}

TEST(ValidationText, NamesTheRangeOfEachKindOfBox) {
    using R = BoxReading::Result;
    EditField whole{1, "", NumberKind::Whole};
    EditField unsignedWhole{2, "", NumberKind::UnsignedWhole};
    EditField ranged{3, "", NumberKind::UnsignedWhole, true, 0, 32000};
    EditField decimal{4, "", NumberKind::Decimal};
    const struct {
        const EditField* field;
        R result;
        const char* text;
    } cases[] = {
        {&whole, R::NotANumber, "请输入整数（可带正负号）。"},
        {&unsignedWhole, R::NotANumber, "请输入不小于 0 的整数。"},
        {&ranged, R::NotANumber, "请输入 0 到 32000 之间的整数。"},
        {&ranged, R::OutOfRange, "请输入 0 到 32000 之间的整数。"},
        {&decimal, R::NotANumber, "请输入数字（例如 1.5）。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validationText(*c.field, c.result), QString::fromUtf8(c.text)) << c.field->id;
    }
}

// The boxes of the control table: the three ranged ones name 0 to 32000, whatever their text.
TEST(ValidationText, OfTheWindowsBoxes) {
    using R = BoxReading::Result;
    auto field = [](int id) {
        for (const EditField& box : editFields()) {
            if (box.id == id) {
                return box;
            }
        }
        ADD_FAILURE() << "no box " << id;
        return EditField{};
    };
    EXPECT_EQ(validationText(field(1114), R::NotANumber), QStringLiteral("请输入整数（可带正负号）。"));
    EXPECT_EQ(validationText(field(1021), R::NotANumber), QStringLiteral("请输入数字（例如 1.5）。"));
    for (int id : {1018, 1020, 1074}) {
        for (R result : {R::NotANumber, R::OutOfRange}) {
            EXPECT_EQ(validationText(field(id), result), QStringLiteral("请输入 0 到 32000 之间的整数。"))
                << id;
        }
    }
}

TEST(FailureReason, GivesTheSystemsReasonInChineseWithoutThePath) {
    const struct {
        const char* error;
        const char* reason;
    } cases[] = {
        {"cannot write /a/b.OSTREL: Permission denied", "没有权限"},
        {"cannot read /a/b: No such file or directory", "文件或文件夹不存在"},
        {"cannot write /x: No space left on device", "磁盘空间不足"},
        {"cannot write /x: Is a directory", "这是一个文件夹，不是文件"},
        {"cannot write /x: Something new", "Something new"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureReason(c.error), QString::fromUtf8(c.reason)) << c.error;
    }
}

// The buttons of the message boxes and the file dialogs are Qt's own: its Chinese texts are loaded when
// installed (Debian's qt6-translations-l10n).
TEST(ChineseQtTexts, AreLoadedWhenInstalled) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_zh_CN.qm"))) {
        GTEST_SKIP() << "Qt's Chinese texts are not installed";
    }
    ASSERT_TRUE(installChineseQtTexts(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    for (QTranslator* texts : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(texts);
        delete texts;
    }
}

// A UTF-16 file and a binary one are refused in Chinese, and nothing is loaded.
TEST_F(EditorWindowTest, AFileTheGameCannotReadIsRefusedInChinese) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf16", QByteArray("\xff\xfet\0y\0p\0e\0", 10)},
        {"binary", QByteArray("type  a\0b\r\n", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        prompts.clear();
        const QString path = dir.filePath(QStringLiteral("%1/export_descr_unit.txt").arg(c.name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        prompts.answerOpenFile(path);
        click(1003);
        ASSERT_EQ(prompts.messages().size(), 1);
        const QString text = prompts.lastMessage().text;
        EXPECT_TRUE(holdsChinese(text)) << text.toStdString();
        EXPECT_FALSE(holdsEnglishSentence(text)) << text.toStdString();
        EXPECT_EQ(at<QComboBox>(1006)->count(), 0);
    }
}

// A session that meets every message the window has: each is Chinese, and so are the file dialog's texts.
TEST_F(EditorWindowTest, EveryMessageOfASessionIsChinese) {
    auto fresh = [this] {
        window = std::make_unique<UnitEditorWindow>(prompts, dir.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    };
    // A file that cannot be read (a folder of its name).
    {
        const QString folder = dir.filePath("sub/export_descr_unit.txt");
        ASSERT_TRUE(QDir().mkpath(folder));
        prompts.answerOpenFile(folder);
        click(1003);
        click(1008); // nothing to store
        fresh();
    }
    // A file without units.
    {
        const QString empty = dir.filePath("empty/export_descr_unit.txt");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("empty")));
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; nothing\r\n");
        file.close();
        prompts.answerOpenFile(empty);
        click(1003);
        fresh();
    }
    load("later_keys.txt"); // the read report
    fresh();
    load();
    pickUnit(0);
    clear(1114);
    at<QWidget>(1120)->setFocus(); // leaving an invalid box
    click(1008);                   // store refused
    pickUnit(1);                   // another unit refused
    click(1);                      // close refused
    type(1114, "9");
    typeWord(1016, "two words"); // a word the file cannot hold
    tick(1062);                  // a third formation
    ASSERT_TRUE(QDir(dir.path()).mkdir("export_descr_unit.txt.OSTREL"));
    type(1114, "10");
    click(1008); // the store fails
    prompts.answerChoice(2);
    window->close(); // unstored changes: asked

    ASSERT_GE(prompts.shown().size(), 12);
    for (const auto& shown : prompts.shown()) {
        const QString text = shown.kind == kit::ScriptedPrompts::Kind::OpenFile
                                 ? shown.request.title + QLatin1Char('\n') + shown.request.filter
                                 : shown.text + QLatin1Char('\n') + shown.caption + QLatin1Char('\n') +
                                       shown.choices.join(QLatin1Char(' '));
        EXPECT_TRUE(holdsChinese(text)) << text.toStdString();
        EXPECT_FALSE(holdsEnglishSentence(text)) << text.toStdString();
    }
}

} // namespace
} // namespace ostrel::testing
