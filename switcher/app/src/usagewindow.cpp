/*
 * Builds a fixed-size dialog from its generated form and closes it on Enter through accept();
 * other keys, Esc among them, go on to QDialog.
 */
#include "usagewindow.h"

#include "dialog_units.h"
#include "ui_usagewindow.h"

#include <QKeyEvent>

namespace lantrix {

UsageWindow::UsageWindow(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::UsageWindow>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const BaseUnits units = fitToFont(this, {this});
    // Needs the units that fitToFont() returns, so it has to come after that call.
    setFixedSize(scaledSize(size(), units));
}

UsageWindow::~UsageWindow() = default;

void UsageWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lantrix
