#include "kit/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kit {

namespace {
void setIcon(QMessageBox& box, MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
}
} // namespace

// The button set decides twice: first which buttons the box gets, then what an unlisted result of
// exec() means.
MessageAnswer DialogPrompts::message(QWidget* parent, const QString& text, const QString& caption,
                                     MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    setIcon(box, icon);
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    // Default and escape buttons are both set to No, so a hasty key press can't confirm. The plain
    // Yes/No set leaves both choices to QMessageBox.
    case MessageButtons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case MessageButtons::SaveDiscardCancel:
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Save:
        return MessageAnswer::Save;
    case QMessageBox::Discard:
        return MessageAnswer::Discard;
    // Cancel arrives here along with any result not listed above. A box that offers only Ok
    // answers Ok, since its caller has no Cancel to handle.
    default:
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
}

// Answers are positions in `buttons`, so the caller's order matters: index 0 becomes the default
// button, whatever place the platform gives it on screen.
int DialogPrompts::choose(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                          const QStringList& buttons, int escapeButton) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    setIcon(box, icon);
    QList<QPushButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Roles order the buttons as the platform does: the default first, the one that cancels last.
        const QMessageBox::ButtonRole role = i == escapeButton ? QMessageBox::RejectRole
                                             : i == 0          ? QMessageBox::AcceptRole
                                                               : QMessageBox::DestructiveRole;
        // Appending in the caller's order keeps positions in `added` equal to those in `buttons`.
        // With three buttons and an escape index of 2, the roles are accept, destructive and
        // reject. The escape test comes first, so an escape index of 0 makes the first button
        // reject while it still becomes the default.
        added.append(box.addButton(buttons[i], role));
    }
    if (!added.isEmpty()) {
        box.setDefaultButton(added.constFirst());
    }
    // An index outside the list, such as -1, sets no escape button and leaves the choice to
    // QMessageBox.
    if (escapeButton >= 0 && escapeButton < added.size()) {
        box.setEscapeButton(added[escapeButton]);
    }
    box.exec();
    // exec() returns no usable index for custom buttons, so the clicked button is looked up
    // instead. If none was clicked, the lookup gives -1 and the escape index is returned as it was
    // passed in.
    const qsizetype chosen = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return chosen >= 0 ? static_cast<int>(chosen) : escapeButton;
}

namespace {
// Runs one file dialog for either mode. `mustExist` matters only when opening and
// `confirmOverwrite` only when saving.
QString runFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, request.title, request.folder, request.filter);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request's flag, hence the inversion.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // An accepted dialog with no selection counts as cancelled, which also makes taking the first
    // entry valid.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString DialogPrompts::openFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString DialogPrompts::saveFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

// Cancelling yields a null QString, which is empty as the interface requires.
QString DialogPrompts::browseFolder(QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

std::optional<QString> DialogPrompts::askText(QWidget* parent, const QString& title, const QString& label,
                                              const QString& text) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

} // namespace kit
