#include "aboutbox.h"

#include "dialog_units.h"
#include "program_icon.h"
#include "ui_aboutbox.h"

#include "kit/text.h"
#include "lantrix/switcher.h"

namespace lantrix {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::AboutBox>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const BaseUnits units = fitToFont(this, {this});
    setFixedSize(scaledSize(size(), units));
    ui_->iconLabel->setPixmap(programIcon().pixmap(ui_->iconLabel->size()));
    // One version everywhere: the first line carries the one `lantrix-cli --version` prints.
    QStringList lines = ui_->versionText->text().split(QLatin1Char('\n'));
    lines[0] = QStringLiteral("Lantrix Version ") + kit::fromBytes(kProgramVersion) + QLatin1Char(' ');
    ui_->versionText->setText(lines.join(QLatin1Char('\n')));
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutBox::~AboutBox() = default;

} // namespace lantrix
