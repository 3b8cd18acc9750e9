#pragma once
// What the switcher's two windows share: Enter presses the focused button or closes the window (neither has a
// default button; a multi-line box keeps Enter for itself), and while an install, uninstall or package build
// runs the window cannot be closed, since the window repaints during the work and would otherwise take Esc or
// the close box in the middle of it.

#include <QDialog>

namespace lantrix {

class SwitcherDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }

private:
    bool busy_ = false;
};

} // namespace lantrix
