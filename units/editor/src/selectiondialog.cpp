/*
 * Moves words between a unit's field and the value list behind it, showing both sides as two
 * lists. A move, started by a button or by Enter in the box, calls chooseWord or unchooseWord on
 * the referenced field; refill then rebuilds both lists from selectionLists, so the widgets only
 * mirror the data.
 */
#include "selectiondialog.h"

#include "ostrel/unit_rules.h"
#include "ostrel_style.h"
#include "ui_selectiondialog.h"

#include "kit/prompts.h"
#include "kit/text.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace ostrel {

// `field`, `list` and `prompts` are kept as references, so they must outlive the dialog.
SelectionDialog::SelectionDialog(Kind kind, std::vector<std::int32_t>& field, ValueList& list,
                                 kit::Prompts& prompts, WordCheck check, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SelectionDialog>()), field_(field), list_(list),
      prompts_(prompts), check_(std::move(check)) {
    ui_->setupUi(this);
    // The box for a new word stands below the candidates, its "添加" beside it in the buttons' column.
    QRect candidates = ui_->candidatesList->geometry();
    // The 28 px given up here make room for the box: with a list at y 10 and 200 high, the list
    // now ends at 181 and the box covers 186 to 208, inside the old bottom of 209.
    candidates.setHeight(candidates.height() - 28);
    ui_->candidatesList->setGeometry(candidates);
    newWord_ = new QLineEdit(this);
    newWord_->setObjectName(QStringLiteral("newWordEdit"));
    newWord_->setGeometry(candidates.x(), candidates.bottom() + 5, candidates.width(), 23);
    newWord_->setPlaceholderText(kind == Kind::Abilities ? QStringLiteral("新能力")
                                                         : QStringLiteral("新派别"));
    addWord_ = new QPushButton(QStringLiteral("添加"), this);
    addWord_->setObjectName(QStringLiteral("addWordButton"));
    addWord_->setGeometry(ui_->addButton->x(), newWord_->y(), ui_->addButton->width(), 23);
    // An auto-default button could take Enter pressed elsewhere in the dialog.
    addWord_->setAutoDefault(false);
    connect(addWord_, &QPushButton::clicked, this, &SelectionDialog::addTypedWord);
    newWord_->installEventFilter(this); // Enter there adds the word; it does not close the dialog
    setFont(dialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (kind == Kind::Abilities) {
        setWindowTitle(QStringLiteral("兵种属性"));
    } else {
        // 186 x 149 units, "确定" at (67, 128).
        setWindowTitle(QStringLiteral("派系选择"));
        // Units turned to pixels: 186 x 1.5 = 279 and 149 x 1.625 = 242.125, cut to 242. This has
        // to come before setFixedSize, which freezes the size it finds.
        resize(279, 242);
        ui_->okButton->setGeometry(100, 208, 76, 23);
    }
    setFixedSize(size());
    connect(ui_->addButton, &QPushButton::clicked, this, &SelectionDialog::chooseSelected);
    connect(ui_->removeButton, &QPushButton::clicked, this, &SelectionDialog::unchooseSelected);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    refill();
}

// Defined here because the unique_ptr needs the complete Ui::SelectionDialog to delete it.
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
    // The current item can exist without being selected, so both are checked.
    if (!item || !item->isSelected()) {
        return;
    }
    // The text is copied out before refill, which deletes the item.
    chooseWord(field_, list_, kit::toBytes(item->text()));
    refill();
}

bool SelectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == newWord_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addTypedWord();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A typed word: a word of the list is chosen as with ">"; a new one joins the list first, when the check
// lets it.
void SelectionDialog::addTypedWord() {
    const QString word = newWord_->text().trimmed();
    if (word.isEmpty()) {
        return;
    }
    const std::string bytes = kit::toBytes(word);
    // The check is asked only about words the list lacks; with no check set, a new word is
    // accepted as it is.
    if (list_.indexOf(bytes) < 0) {
        const QString problem = check_ ? check_(word) : QString();
        if (!problem.isEmpty()) {
            prompts_.message(this, QStringLiteral("无法添加“%1”：%2").arg(word, problem), windowTitle(),
                             kit::MessageIcon::Warning);
            // Nothing has changed yet; the refused word stays selected, so typing replaces it.
            newWord_->setFocus(Qt::OtherFocusReason);
            newWord_->selectAll();
            return;
        }
        list_.add(bytes);
    }
    chooseWord(field_, list_, bytes);
    newWord_->clear();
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
