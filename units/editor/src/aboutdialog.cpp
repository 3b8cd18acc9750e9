/*
 * Fills the About dialog with version and icon, and closes it on OK.
 */
#include "aboutdialog.h"

#include "ostrel_style.h"
#include "ui_aboutdialog.h"

namespace ostrel {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()) {
    ui_->setupUi(this);
    setFont(dialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("关于 Ostrel 兵种属性编辑器 %1 中文版").arg(programVersion()));
    ui_->iconLabel->setPixmap(programIcon().pixmap(32, 32));
    ui_->nameLine->setText(QStringLiteral("Ostrel 兵种属性编辑器 %1").arg(programVersion()));
    // Locks the size the dialog has by now, so it must follow setupUi.
    setFixedSize(size());
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
AboutDialog::~AboutDialog() = default;

} // namespace ostrel
