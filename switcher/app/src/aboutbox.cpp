/*
 * Builds a fixed-size dialog from its form, scaled to the font in use, with the program icon and
 * an OK button that closes it.
 */
#include "aboutbox.h"

#include "dialog_units.h"
#include "program_icon.h"
#include "ui_aboutbox.h"

namespace lantrix {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutBox>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const BaseUnits units = fitToFont(this, {this});
    setFixedSize(scaledSize(size(), units));
    // The pixmap is requested at the label's size, so this comes after the layout has been fitted.
    ui_->iconLabel->setPixmap(programIcon().pixmap(ui_->iconLabel->size()));
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutBox::~AboutBox() = default;

} // namespace lantrix
