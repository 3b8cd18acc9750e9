#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutBox;
}

namespace lantrix {

// "About Lantrix": the program's icon, its version and where it comes from, and an OK button.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

private:
    std::unique_ptr<Ui::AboutBox> ui_;
};

} // namespace lantrix
