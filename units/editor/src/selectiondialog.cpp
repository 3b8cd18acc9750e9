#include "selectiondialog.h"

#include "ostrel/unit_rules.h"
#include "ostrel_style.h"
#include "ui_selectiondialog.h"

#include "kit/text.h"

namespace ostrel {

SelectionDialog::SelectionDialog(Kind kind, std::vector<std::int32_t>& field, const ValueList& list,
                                 QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SelectionDialog>()), field_(field), list_(list) {
    ui_->setupUi(this);
    setFont(dialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (kind == Kind::Abilities) {
        setWindowTitle(QStringLiteral("兵种属性"));
    } else {
        // 186 x 149 units, "确定" at (67, 128).
        setWindowTitle(QStringLiteral("派系选择"));
        resize(279, 242);
        ui_->okButton->setGeometry(100, 208, 76, 23);
    }
    setFixedSize(size());
    connect(ui_->addButton, &QPushButton::clicked, this, &SelectionDialog::chooseSelected);
    connect(ui_->removeButton, &QPushButton::clicked, this, &SelectionDialog::unchooseSelected);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    refill();
}

SelectionDialog::~SelectionDialog() = default;

void SelectionDialog::refill() {
    const SelectionLists lists = selectionLists(field_, list_);
    ui_->candidatesList->clear();
    for (const std::string& word : lists.candidates) {
        ui_->candidatesList->addItem(kit::fromBytes(word));
    }
    ui_->chosenList->clear();
    for (const std::string& word : lists.chosen) {
        ui_->chosenList->addItem(kit::fromBytes(word));
    }
}

void SelectionDialog::chooseSelected() {
    const QListWidgetItem* item = ui_->candidatesList->currentItem();
    if (!item || !item->isSelected()) {
        return;
    }
    chooseWord(field_, list_, kit::toBytes(item->text()));
    refill();
}

void SelectionDialog::unchooseSelected() {
    const QListWidgetItem* item = ui_->chosenList->currentItem();
    if (!item || !item->isSelected()) {
        return;
    }
    unchooseWord(field_, list_, kit::toBytes(item->text()));
    refill();
}

} // namespace ostrel
