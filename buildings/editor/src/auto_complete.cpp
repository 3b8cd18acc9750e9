#include "brennor/auto_complete.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace brennor {

std::optional<int> characterCode(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (key == Qt::Key_Backspace)
        return (modifiers & Qt::ControlModifier) ? 127 : kKeyBackspace;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return (modifiers & Qt::ControlModifier) ? 10 : kKeyEnter;
    if (key == Qt::Key_Escape)
        return 27;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return std::nullopt;
    const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    if (control) {
        // Ctrl with a letter or one of @ [ \ ] ^ _ types the control character of that key; Ctrl with
        // anything else types nothing.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return key - Qt::Key_A + 1;
        switch (key) {
        case Qt::Key_At:
            return 0;
        case Qt::Key_BracketLeft:
            return 27;
        case Qt::Key_Backslash:
            return 28;
        case Qt::Key_BracketRight:
            return 29;
        case Qt::Key_AsciiCircum:
            return 30;
        case Qt::Key_Underscore:
            return 31;
        default:
            return std::nullopt;
        }
    }
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    const char16_t c = text.at(0).unicode();
    if (c == 127)
        return 127;
    return static_cast<int>(c);
}

int autoComplete(QComboBox& combo, int keyCode) {
    QLineEdit* edit = combo.lineEdit();
    if (!edit)
        return keyCode;
    const QString text = edit->text();
    const bool hasSelection = edit->hasSelectedText();
    const int selectionStart = hasSelection ? edit->selectionStart() : edit->cursorPosition();
    const int selectionLength = hasSelection ? static_cast<int>(edit->selectedText().size()) : 0;

    if (keyCode < 32 || keyCode == 127) {
        // Control characters (and Delete typed as Ctrl+Backspace): the selection goes, nothing is searched.
        edit->setCursorPosition(selectionStart);
        if (keyCode == kKeyBackspace) {
            if (selectionLength > 0)
                edit->setText(text.left(selectionStart));
            else if (!text.isEmpty())
                edit->setText(text.left(text.size() - 1));
            edit->setCursorPosition(static_cast<int>(edit->text().size()));
            return 0;
        }
        if (keyCode == kKeyEnter) {
            edit->setCursorPosition(static_cast<int>(text.size()));
            return kKeyEnter;
        }
        return 0;
    }

    // A printable character is added after the part before the selection, or, with nothing selected, at
    // the end of the text wherever the caret is.
    const QChar typed(static_cast<char16_t>(keyCode));
    const QString wanted = (selectionLength > 0 ? text.left(selectionStart) : text) + typed;
    if (combo.count() > 0 && !combo.view()->isVisible())
        combo.showPopup();
    int found = -1;
    for (int i = 0; i < combo.count(); ++i)
        if (combo.itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    if (found >= 0) {
        const QString item = combo.itemText(found);
        combo.setCurrentIndex(found);
        // The open list marks the item too, so Enter there takes it.
        combo.view()->setCurrentIndex(
            combo.model()->index(found, combo.modelColumn(), combo.rootModelIndex()));
        edit->setText(item);
        edit->setSelection(static_cast<int>(wanted.size()), static_cast<int>(item.size() - wanted.size()));
    } else {
        edit->setText(wanted);
        edit->setCursorPosition(static_cast<int>(wanted.size()));
    }
    return 0;
}

AutoCompleteFilter::AutoCompleteFilter(QComboBox& combo, std::function<void()> afterKey)
    : QObject(&combo), combo_(combo), afterKey_(std::move(afterKey)) {
    // The combo box has the keyboard focus and hands keys to its edit box itself.
    combo.installEventFilter(this);
    if (combo.lineEdit())
        combo.lineEdit()->installEventFilter(this);
    combo.view()->installEventFilter(this);
}

bool AutoCompleteFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& keyEvent = *static_cast<QKeyEvent*>(event);
    const std::optional<int> code = characterCode(keyEvent);
    if (!code)
        return false;
    const bool inList = watched == combo_.view();
    // While the list is dropped down it keeps Enter and Escape for choosing or closing.
    if (inList && (*code == kKeyEnter || *code == 27))
        return false;
    const int result = autoComplete(combo_, *code);
    if (result == kKeyEnter && !inList) {
        // Enter reaches the combo box itself, then the selector selects by its text.
        static_cast<QObject*>(watched)->event(event);
    }
    if (afterKey_)
        afterKey_();
    return true;
}

} // namespace brennor
