#pragma once

// The selectors' auto-complete: typing into a selector's edit box completes the text to the first list item
// that begins with what was typed (ignoring case), with the completed part selected so that typing on
// replaces it. Used by the complex, level and unit selectors.

#include <QObject>
#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;

namespace brennor {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;

// The character code a key press delivers to a text box: a printable character (32 or more), Backspace 8,
// Enter 13, Escape 27, or a control character typed with Ctrl (Ctrl+V gives 22). None for keys that type no
// character (arrows, Delete, Home, function keys, Tab, Ctrl with a digit): those reach the box as usual.
std::optional<int> characterCode(const QKeyEvent& event);

// Applies one typed character to the combo box and returns the code the box itself should still receive:
// 0 when the key is consumed (printable characters, Backspace and every other control character), 13 for
// Enter. Printable characters drop the list down and complete the text.
int autoComplete(QComboBox& combo, int keyCode);

// Installs auto-complete on an editable combo box: key presses in it and its edit box (and in its
// dropped-down list, which takes the keyboard while it is open) go through autoComplete; after each handled
// key afterKey runs (the selector's select-by-text). Owned by the combo box.
class AutoCompleteFilter : public QObject {
    Q_OBJECT
public:
    AutoCompleteFilter(QComboBox& combo, std::function<void()> afterKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox& combo_;
    std::function<void()> afterKey_;
};

} // namespace brennor
