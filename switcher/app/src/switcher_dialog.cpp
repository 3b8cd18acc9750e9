/*
 * Handles Enter itself instead of leaving it to QDialog, and checks busy_ both in closeEvent() and
 * in done(), where accept() and reject() end up, so Esc is held back as well.
 */
#include "switcher_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace lantrix {

void SwitcherDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SwitcherDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SwitcherDialog::done(int result) {
    if (busy_)
        return;
    QDialog::done(result);
}

} // namespace lantrix
