#include "brennor/auto_complete.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One key as a test writes it: a character, or one of the special keys below.
enum : char16_t { kBackspace = 0xE000, kEnter, kEscape, kCtrlV, kCtrlA, kLeft, kDelete };

void press(QWidget* target, char16_t key) {
    switch (key) {
    case kBackspace:
        QTest::keyClick(target, Qt::Key_Backspace);
        break;
    case kEnter:
        QTest::keyClick(target, Qt::Key_Return);
        break;
    case kEscape:
        QTest::keyClick(target, Qt::Key_Escape);
        break;
    case kCtrlV:
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        break;
    case kCtrlA:
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        break;
    case kLeft:
        QTest::keyClick(target, Qt::Key_Left);
        break;
    case kDelete:
        QTest::keyClick(target, Qt::Key_Delete);
        break;
    default:
        QTest::keyClick(target, static_cast<char>(key));
        break;
    }
}

struct Sequence {
    const char* name;
    QString startText; // the edit box's text before the keys, caret where startCaret says
    int startCaret;
    std::u16string keys;
    QString text;       // the edit box afterwards
    int selectionStart; // -1: nothing selected
    int selectionLength;
    int caret;
};

void PrintTo(const Sequence& s, std::ostream* out) {
    *out << s.name;
}

class AutoComplete : public ::testing::TestWithParam<Sequence> {
protected:
    void SetUp() override {
        combo.setEditable(true);
        combo.setInsertPolicy(QComboBox::NoInsert);
        combo.setCompleter(nullptr);
        combo.addItems({"barracks", "Bazaar", "temple_of_battle", "temple_of_farming", "arena"});
        combo.setCurrentIndex(-1);
        combo.setEditText(QString());
        new brennor::AutoCompleteFilter(combo, [this] { ++selections; });
        combo.show();
    }
    void TearDown() override { combo.hidePopup(); }

    QComboBox combo;
    int selections = 0;
};

TEST_P(AutoComplete, KeySequence) {
    const Sequence& s = GetParam();
    QLineEdit* edit = combo.lineEdit();
    edit->setText(s.startText);
    edit->setCursorPosition(s.startCaret);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Keys go to the combo box, which has the focus, as they do on the desktop.
    for (char16_t key : s.keys)
        press(&combo, key);

    EXPECT_EQ(edit->text(), s.text);
    EXPECT_EQ(edit->hasSelectedText() ? edit->selectionStart() : -1, s.selectionStart);
    EXPECT_EQ(edit->selectedText().size(), s.selectionLength);
    EXPECT_EQ(edit->cursorPosition(), s.caret);
}

INSTANTIATE_TEST_SUITE_P(
    Selector, AutoComplete,
    ::testing::Values(
        // A printable key completes to the first item that begins with the text, the rest selected.
        Sequence{"FirstLetter", "", 0, u"b", "barracks", 1, 7, 8},
        Sequence{"TypingOnReplacesTheSelection", "", 0, u"ba", "barracks", 2, 6, 8},
        Sequence{"CaseIgnoredItemSpellingShown", "", 0, u"baz", "Bazaar", 3, 3, 6},
        Sequence{"UpperCaseTyped", "", 0, u"ARE", "arena", 3, 2, 5},
        Sequence{"FirstOfSeveralMatches", "", 0, u"temple_of_", "temple_of_battle", 10, 6, 16},
        Sequence{"LaterLetterChoosesAnother", "", 0, u"temple_of_f", "temple_of_farming", 11, 6, 17},
        Sequence{"WholeItemTyped", "", 0, u"arena", "arena", -1, 0, 5},
        // No item continues the text: the typed text stays, nothing selected, caret at the end.
        Sequence{"NoMatch", "", 0, u"x", "x", -1, 0, 1},
        Sequence{"NoMatchAfterCompletion", "", 0, u"bx", "bx", -1, 0, 2},
        // With nothing selected the character goes to the end, wherever the caret is.
        Sequence{"CaretInTheMiddle", "tem", 1, u"p", "temple_of_battle", 4, 12, 16},
        Sequence{"CaretAtStartNoMatch", "zz", 0, u"q", "zzq", -1, 0, 3},
        // Backspace removes the selection, or else the last character; the caret goes to the end.
        Sequence{"BackspaceRemovesSelection", "", 0, u"ba\uE000", "ba", -1, 0, 2},
        Sequence{"BackspaceTwice", "", 0, u"ba\uE000\uE000", "b", -1, 0, 1},
        Sequence{"BackspaceRemovesLastCharacterNotAtCaret", "arena", 2, u"\uE000", "aren", -1, 0, 4},
        Sequence{"BackspaceOnEmpty", "", 0, u"\uE000", "", -1, 0, 0},
        Sequence{"TypingAfterBackspaceSearchesAgain", "", 0, u"bar\uE000\uE000z", "Bazaar", 3, 3, 6},
        // Enter keeps the text and puts the caret at its end.
        Sequence{"EnterEndsTheSelection", "", 0, u"t\uE001", "temple_of_battle", -1, 0, 16},
        // Other control characters are swallowed; the selection goes.
        Sequence{"CtrlVSwallowed", "are", 3, u"\uE003", "are", -1, 0, 3},
        Sequence{"CtrlASwallowed", "", 0, u"b\uE004", "barracks", -1, 0, 1},
        Sequence{"EscapeSwallowed", "abc", 1, u"\uE002", "abc", -1, 0, 1},
        // Keys that type no character reach the edit box as usual.
        Sequence{"LeftArrowMovesTheCaret", "abc", 3, u"\uE005", "abc", -1, 0, 2},
        Sequence{"DeleteDeletesAtTheCaret", "abc", 1, u"\uE006", "ac", -1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoComplete, PrintableKeyDropsTheListDown) {
    QTest::keyClick(&combo, 'a');
    EXPECT_TRUE(combo.view()->isVisible());
}

TEST_F(AutoComplete, KeysTypedIntoTheOpenListStillComplete) {
    QTest::keyClick(&combo, 't');
    ASSERT_TRUE(combo.view()->isVisible());
    // While the list is open it has the keyboard.
    QTest::keyClicks(combo.view(), "emple_of_f");
    EXPECT_EQ(combo.lineEdit()->text(), "temple_of_farming");
    EXPECT_EQ(combo.lineEdit()->selectedText(), "arming");
    QTest::keyClick(combo.view(), Qt::Key_Backspace);
    EXPECT_EQ(combo.lineEdit()->text(), "temple_of_f");
}

TEST_F(AutoComplete, KeysSentToTheEditBoxAreHandledToo) {
    QTest::keyClicks(combo.lineEdit(), "ar");
    EXPECT_EQ(combo.lineEdit()->text(), "arena");
    EXPECT_EQ(combo.lineEdit()->selectedText(), "ena");
}

TEST_F(AutoComplete, SelectsAfterEveryHandledKeyOnly) {
    QComboBox* edit = &combo;
    QTest::keyClicks(edit, "ba");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(selections, 5);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Home);
    EXPECT_EQ(selections, 5);
}

TEST(CharacterCode, KeysAsTheyReachTheEditBox) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<int> code;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {Qt::Key_Space, Qt::NoModifier, " ", 32},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", 8},
        {Qt::Key_Return, Qt::NoModifier, "\r", 13},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 13},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 27},
        {Qt::Key_V, Qt::ControlModifier, "\x16", 22},
        {Qt::Key_C, Qt::ControlModifier, "", 3},
        {Qt::Key_1, Qt::ControlModifier, "", std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", std::nullopt},
        {Qt::Key_Tab, Qt::NoModifier, "\t", std::nullopt},
        {Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)), 0xE9},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(brennor::characterCode(event), c.code) << "key " << c.key;
    }
}

} // namespace
