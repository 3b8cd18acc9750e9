#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kit {

// Every modal prompt a window shows goes through this interface, so window tests can answer them with a
// script instead of a person.

enum class MessageIcon { None, Information, Warning, Critical, Question };
// YesNoDefaultNo: Yes and No with No the default button (Enter and Escape answer No).
// SaveDiscardCancel: for unsaved changes; Escape answers Cancel.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo, SaveDiscardCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Save, Discard };

struct FileDialogRequest {
    QString title;
    QString filter;               // Qt filter text, e.g. "Text files (*.txt);;All files (*)"
    QString defaultSuffix;        // added when the user types a name without one; empty for none
    QString folder;               // folder the dialog starts in
    QString fileName;             // file name proposed in the name box
    bool mustExist = true;        // Open: the chosen file must exist
    bool confirmOverwrite = true; // Save: ask before replacing an existing file
};

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual MessageAnswer message(QWidget* parent, const QString& text, const QString& caption,
                                  MessageIcon icon = MessageIcon::None,
                                  MessageButtons buttons = MessageButtons::Ok) = 0;
    // A question whose buttons carry the window's own texts (a window in another language than the
    // platform's). The first button is the default; closing the box or pressing Esc answers `escapeButton`.
    // Returns the index of the button chosen.
    virtual int choose(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                       const QStringList& buttons, int escapeButton) = 0;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString browseFolder(QWidget* parent, const QString& title, const QString& folder) = 0;
    // A line of text typed in a small dialog (a name), `text` proposed; nothing when the user cancelled.
    // Prompts that never ask for text (a window without such a question) need not provide it.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& text) {
        (void)parent, (void)title, (void)label, (void)text;
        return std::nullopt;
    }
};

// The real prompts: QMessageBox, QFileDialog.
class DialogPrompts : public Prompts {
public:
    MessageAnswer message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                          MessageButtons buttons) override;
    int choose(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
               const QStringList& buttons, int escapeButton) override;
    QString openFile(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFile(QWidget* parent, const FileDialogRequest& request) override;
    QString browseFolder(QWidget* parent, const QString& title, const QString& folder) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text) override;
};

} // namespace kit
