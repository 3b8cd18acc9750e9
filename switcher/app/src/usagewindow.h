#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class UsageWindow;
}

namespace lantrix {

// "Usage": four texts on how to make a package; no buttons, closed with its close box, Esc or Enter.
class UsageWindow : public QDialog {
    Q_OBJECT
public:
    explicit UsageWindow(QWidget* parent = nullptr);
    ~UsageWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::UsageWindow> ui_;
};

} // namespace lantrix
