#include "uniteditorwindow.h"

#include "aboutdialog.h"
#include "ostrel/unit_edit.h"
#include "ostrel/unit_messages.h"
#include "ostrel/unit_reader.h"
#include "ostrel/unit_rules.h"
#include "ostrel/unit_writer.h"
#include "ostrel_style.h"
#include "recruiting_buildings_list.h"
#include "selectiondialog.h"
#include "ui_uniteditorwindow.h"
#include "window_texts.h"

// Qt names a macro "slots": the table of keywords is read without it.
#pragma push_macro("slots")
#undef slots
#include "ostrel/unit_values.h"
#pragma pop_macro("slots")

#include "kit/checks.h"
#include "kit/files.h"
#include "kit/name_lists.h"
#include "kit/prompts.h"
#include "kit/text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QStringList>

#include <algorithm>

namespace ostrel {

namespace {

const QString kProgramCaption = QStringLiteral("Ostrel");

// How many lines of keys the message after loading lists before it only counts the rest.
constexpr std::size_t kListedNotKeptKeys = 10;

QStringList toItems(const std::vector<std::string>& words) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(words.size()));
    for (const std::string& word : words) {
        items.append(kit::fromBytes(word));
    }
    return items;
}

QString labelText(std::string_view utf8) {
    QString text = kit::fromUtf8(utf8).trimmed();
    while (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text;
}

// The value lists whose words may hold single blanks: the reader takes all the values of their lines as
// one name ("heavy horse"). Every other list's words are single pieces of a line.
bool wordsMayHoldBlanks(ValueListId list) {
    switch (list) {
    case ValueListId::Category:
    case ValueListId::UnitClass:
    case ValueListId::VoiceType:
    case ValueListId::Mount:
    case ValueListId::Ship:
    case ValueListId::Engine:
    case ValueListId::Animal:
        return true;
    default:
        return false;
    }
}

// Why a word typed into a combo cannot be written into the file as one word of its list, or empty.
QString wordProblem(const QString& word, ValueListId list) {
    for (QChar c : word) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            return QStringLiteral("词中不能有逗号或分号");
        }
        if (c == QLatin1Char(' ')) {
            if (!wordsMayHoldBlanks(list)) {
                return QStringLiteral("此列表的词中不能有空格");
            }
            continue;
        }
        // The file is 8-bit text shown through Latin-1: control characters and characters beyond Latin-1
        // have no place in it.
        const char16_t code = c.unicode();
        if (code < 0x21 || (code >= 0x7f && code <= 0xa0) || code > 0xff) {
            return QStringLiteral("词中只能有可打印的 Latin-1 字符");
        }
    }
    if (word.contains(QStringLiteral("  "))) {
        return QStringLiteral("名称中的词之间只能隔一个空格");
    }
    return {};
}

// The names the formation boxes give the game's other formation words; any other word is shown as written.
QString formationName(const std::string& word) {
    if (word == "shield_wall") {
        return QStringLiteral("盾墙阵");
    }
    if (word == "schiltrom") {
        return QStringLiteral("圆形枪阵");
    }
    return kit::fromBytes(word);
}

} // namespace

// Taken around each handler that may change the unit shown: what the handler changed becomes one step of
// undo.
class UnitEditorWindow::EditScope {
public:
    explicit EditScope(UnitEditorWindow& window, const void* source = nullptr)
        : window_(window), source_(source) {
        if (const UnitRecord* shown = window.unit()) {
            unit_ = window.current_;
            before_ = *shown;
            sizes_ = window.listSizes();
        }
    }
    ~EditScope() {
        if (unit_ >= 0) {
            window_.recordEdit(unit_, std::move(before_), sizes_, source_);
        }
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    UnitEditorWindow& window_;
    const void* source_;
    std::int32_t unit_ = -1;
    UnitRecord before_;
    ListSizes sizes_{};
};

UnitEditorWindow::UnitEditorWindow(kit::Prompts& prompts, QString startFolder, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::UnitEditorWindow>()), prompts_(prompts),
      startFolder_(std::move(startFolder)) {
    ui_->setupUi(this);
    setFont(dialogFont());
    setWindowTitle(QStringLiteral("罗马：全面战争 兵种属性编辑器 — Ostrel %1").arg(programVersion()));
    setWindowIcon(programIcon());
    // A title bar with its menu, a minimise box and a close button; no maximise box, not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    findControls();
    addExtrasControls();
    addRebalancedControls();
    alignMountEffectHeading();
    connectControls();
    // Before a unit is picked the boxes show zeros, the check boxes are off and no combo has a selection.
    showUnit(UnitRecord{});
    for (const ComboBox& combo : combos_) {
        combo.combo->setCurrentIndex(-1);
    }
    addEditButtons();
    // In the free strip between the two buttons at the bottom, right of the line that reports the last store.
    recruitingBuildings_ = new RecruitingBuildingsList(this);
    const int left = ui_->storeStatusLabel->geometry().right() + 8;
    recruitingBuildings_->setGeometry(left, ui_->closeButton->y(), ui_->closeButton->x() - 10 - left,
                                      ui_->closeButton->height());
}

UnitEditorWindow::~UnitEditorWindow() = default;

QWidget* UnitEditorWindow::control(int dialogId) const {
    return controls_.value(dialogId, nullptr);
}

QLineEdit* UnitEditorWindow::unitSearch() const {
    return ui_->unitSearchEdit;
}

QString UnitEditorWindow::storeStatus() const {
    return ui_->storeStatusLabel->toolTip();
}

const UnitRecord* UnitEditorWindow::currentUnit() const {
    return unitSelected_ ? data_.units.find(current_) : nullptr;
}

UnitRecord* UnitEditorWindow::target() {
    UnitRecord* shown = unit();
    if (shown && showRebalanced_) {
        if (UnitRecord* block = shown->rebalancedBlock()) {
            return block;
        }
    }
    return shown;
}

UnitRecord* UnitEditorWindow::unit() {
    return unitSelected_ ? data_.units.find(current_) : nullptr;
}

// A box's name in messages: the title of the innermost group it stands in (the details group aside) and its
// own label, so that the two armour boxes can be told apart.
QString UnitEditorWindow::nameOf(const QWidget* box, std::string_view label) const {
    const QGroupBox* inner = nullptr;
    for (const QGroupBox* group : findChildren<QGroupBox*>()) {
        if (group == ui_->detailsGroup || !group->geometry().contains(box->geometry())) {
            continue;
        }
        if (!inner || inner->geometry().contains(group->geometry())) {
            inner = group;
        }
    }
    const QString own = labelText(label);
    if (!inner) {
        return own;
    }
    QString title = inner->title().replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
    while (title.endsWith(QLatin1Char(':'))) {
        title.chop(1);
    }
    return title + QStringLiteral(" / ") + own;
}

void UnitEditorWindow::findControls() {
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant id = widget->property("dialogId");
        if (id.isValid()) {
            controls_.insert(id.toInt(), widget);
        }
    }
    for (const EditField& field : editFields()) {
        QLineEdit* edit = control<QLineEdit>(field.id);
        Q_ASSERT(edit);
        edits_.push_back(EditBox{&field, edit, nameOf(edit, field.label), {}});
        edit->installEventFilter(this);
    }
    for (const ComboField& field : comboFields()) {
        QComboBox* combo = control<QComboBox>(field.id);
        Q_ASSERT(combo);
        combos_.push_back(ComboBox{&field, combo, nameOf(combo, field.label)});
    }
    auto boxesOf = [this](CheckGroup group, auto& boxes) {
        const std::vector<CheckField> fields = checkFields(group);
        for (std::size_t i = 0; i < boxes.size() && i < fields.size(); ++i) {
            boxes[i] = control<QCheckBox>(fields[i].id);
        }
    };
    boxesOf(CheckGroup::FormationStyles, formationBoxes_);
    boxesOf(CheckGroup::PriAttr, priAttrBoxes_);
    boxesOf(CheckGroup::SecAttr, secAttrBoxes_);
    hasSecondaryBox_ = control<QCheckBox>(checkFields(CheckGroup::HasSecondary).front().id);
    // It shows whether the unit has a `stat_sec` line; that is not a choice the window offers.
    hasSecondaryBox_->setEnabled(false);
    UnitRecord probe;
    for (std::size_t slot = 0; slot < probe.mountEffectMount.size(); ++slot) {
        MountBonus bonus;
        bonus.slot = slot;
        for (const ComboBox& combo : combos_) {
            if (combo.field->field(probe) == &probe.mountEffectMount[slot]) {
                bonus.opponent = &combo;
            }
        }
        for (EditBox& box : edits_) {
            if (box.field->whole && box.field->whole(probe) == &probe.mountEffectValue[slot]) {
                bonus.value = &box;
            }
        }
        Q_ASSERT(bonus.opponent && bonus.value);
        mountBonuses_.push_back(bonus);
    }
    const auto onSoldierLine = [&probe](const void* field) {
        return field == &probe.soldierModel || field == &probe.soldierCount ||
               field == &probe.soldierUnitCount || field == &probe.soldierMass;
    };
    for (const ComboBox& combo : combos_) {
        if (onSoldierLine(combo.field->field(probe))) {
            soldierLineBoxes_.push_back(combo.combo);
        }
    }
    for (const EditBox& box : edits_) {
        if (onSoldierLine(box.field->whole ? static_cast<const void*>(box.field->whole(probe))
                                           : static_cast<const void*>(box.field->decimal(probe)))) {
            soldierLineBoxes_.push_back(box.edit);
        }
    }
    Q_ASSERT(soldierLineBoxes_.size() == 4);
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        QWidget* box = it.value();
        if (box != hasSecondaryBox_ && box != ui_->secWeaponGroup &&
            ui_->secWeaponGroup->geometry().contains(box->geometry())) {
            secondWeaponBoxes_.push_back(box);
        }
    }

    // A typed word is taken by the window itself (Enter or leaving the field), never by the combo's own
    // completion or insertion. The wheel only turns a combo that has the focus, so scrolling over the
    // window never changes a unit.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(this);
        combo->setCurrentIndex(-1);
        // The CJK font's tall ascent leaves Latin words room at the bottom of the edit field only; centred
        // they lose their descenders and underscores.
        combo->lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Leaving an edit field whose text names an item would otherwise pick that item.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    }
    // Typing in the unit selector offers every unit whose text holds what was typed.
    auto* completer = new QCompleter(ui_->unitCombo->model(), ui_->unitCombo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    ui_->unitCombo->setCompleter(completer);
    ui_->unitSearchEdit->setPlaceholderText(QStringLiteral("标签、类型或英文名"));
    ui_->unitSearchEdit->setClearButtonEnabled(true);

    // Buttons take no focus from a click, so pressing one does not count as leaving the box being typed in.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// The controls for what a unit holds beyond the boxes of the control table, and the list of every control
// that takes input for the unit shown.
void UnitEditorWindow::addExtrasControls() {
    // A formation word of no box (`shield_wall`, `schiltrom`) takes one of the two slots: its own box
    // stands in the free place after "龟甲阵", so the limit of two counts what the boxes show.
    QCheckBox* last = formationBoxes_.back();
    otherFormationBox_ = new QCheckBox(this);
    otherFormationBox_->setObjectName(QStringLiteral("otherFormationCheck"));
    otherFormationBox_->setGeometry(formationBoxes_[2]->x(), last->y(), last->width() + 8, last->height());
    otherFormationBox_->hide();
    connect(otherFormationBox_, &QCheckBox::clicked, this, &UnitEditorWindow::otherFormationClicked);

    // Officers beyond the fourth and mount bonuses beyond the third: kept and written as read, named on
    // the title row of their group.
    auto extrasLabel = [this](const QString& name, const QGroupBox* group) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        const int left = group->x() + QFontMetrics(group->font()).horizontalAdvance(group->title()) + 14;
        label->setGeometry(left, group->y(), group->geometry().right() - left - 4,
                           QFontMetrics(font()).height());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("QLabel { color: #505050; }"));
        label->hide();
        return label;
    };
    extraOfficersLabel_ = extrasLabel(QStringLiteral("extraOfficersLabel"), ui_->officersGroup);
    extraMountBonusesLabel_ = extrasLabel(QStringLiteral("extraMountBonusesLabel"), ui_->mountEffectGroup);

    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it) {
        QWidget* box = it.value();
        if (box != ui_->detailsGroup && box != hasSecondaryBox_ && !qobject_cast<QGroupBox*>(box) &&
            !qobject_cast<QLabel*>(box) && ui_->detailsGroup->geometry().contains(box->geometry())) {
            unitBoxes_.push_back(box);
        }
    }
    unitBoxes_.push_back(otherFormationBox_);
}

void UnitEditorWindow::showExtras(const UnitRecord& shown) {
    // The first formation word of the unit's slots that no box stands for.
    otherFormationWord_.clear();
    for (std::int32_t slot : shown.formationStyles) {
        const std::string* word = data_.lists.formation.wordAt(slot);
        if (word && otherFormationWord_.empty() &&
            std::find(formationBoxWords().begin(), formationBoxWords().end(), *word) ==
                formationBoxWords().end()) {
            otherFormationWord_ = *word;
        }
    }
    otherFormationBox_->setVisible(!otherFormationWord_.empty());
    otherFormationBox_->setChecked(!otherFormationWord_.empty());
    otherFormationBox_->setText(formationName(otherFormationWord_));
    otherFormationBox_->setToolTip(kit::fromBytes(otherFormationWord_));

    QStringList officers;
    for (const KeptText& text : shown.kept) {
        if (text.piece == UnitPiece::officer && text.kind == KeptKind::Values) {
            officers << kit::fromBytes(shown.textOf(text)).trimmed();
        }
    }
    const QString bonuses = kit::fromBytes(shown.keptValues(UnitPiece::mount_effect)).trimmed();
    auto showLabel = [](QLabel* label, const QString& text, const QString& tip) {
        label->setVisible(!text.isEmpty());
        label->setToolTip(tip);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    };
    showLabel(extraOfficersLabel_,
              officers.isEmpty() ? QString()
                                 : QStringLiteral("另有：%1").arg(officers.join(QStringLiteral("、"))),
              QStringLiteral("第四名以后的指挥官（按原样保留，此处不能编辑）：\n%1")
                  .arg(officers.join(QLatin1Char('\n'))));
    showLabel(extraMountBonusesLabel_,
              bonuses.isEmpty() ? QString() : QStringLiteral("另有：%1").arg(bonuses),
              QStringLiteral("第三项以后的效果加成（按原样保留，此处不能编辑）：\n%1").arg(bonuses));
}

// The box of a formation word that no other box stands for: unticking takes the word out of its slot,
// ticking it again puts it back, within the limit of two.
void UnitEditorWindow::otherFormationClicked() {
    UnitRecord* edited = target();
    if (!edited || otherFormationWord_.empty()) {
        return;
    }
    const std::string word = otherFormationWord_;
    EditScope scope(*this);
    const FormationChange change =
        setFormation(*edited, data_.lists.formation, word, otherFormationBox_->isChecked());
    unstored_ = unstored_ || change == FormationChange::Changed;
    showCheckBoxes(*edited);
    otherFormationBox_->setChecked(change == FormationChange::Refused ? false
                                                                      : otherFormationBox_->isChecked());
    if (change == FormationChange::Refused) {
        prompts_.message(this, QStringLiteral("抱歉，最多只能有两个特殊阵型。"), QStringLiteral("超出限制"),
                         kit::MessageIcon::None, kit::MessageButtons::Ok);
    }
}

namespace {

#pragma push_macro("slots")
#undef slots
const std::vector<ValueSlot>& keySlots(const KeyValues& key) {
    return key.slots;
}
#pragma pop_macro("slots")

bool blockHasLine(const UnitRecord& block, UnitPiece piece) {
    return (block.linesRead >> static_cast<unsigned>(piece)) & 1u;
}

} // namespace

// "重平衡数值" stands right of the unit filter, which gives it room; the line saying which blocks the unit
// has stands on the title row of the details.
void UnitEditorWindow::addRebalancedControls() {
    QLineEdit* search = ui_->unitSearchEdit;
    const QRect was = search->geometry();
    search->setGeometry(was.x(), was.y(), was.width() - 132, was.height());
    rebalancedBox_ = new QCheckBox(QStringLiteral("重平衡数值"), this);
    rebalancedBox_->setObjectName(QStringLiteral("rebalancedCheck"));
    rebalancedBox_->setGeometry(search->geometry().right() + 10, was.y(), 122, was.height());
    rebalancedBox_->setToolTip(
        QStringLiteral("罗马：全面战争 重制版的 rebalance_statblock：勾选后各框显示并编辑这套数值"));
    rebalancedBox_->setEnabled(false);
    connect(rebalancedBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_ || showRebalanced_ == on) {
            return;
        }
        if (on && refuseWhileInvalid(QStringLiteral("请先改正此框，再切换数值。"))) {
            showing_ = true;
            rebalancedBox_->setChecked(false);
            showing_ = false;
            return;
        }
        showRebalanced_ = on;
        mergeable_ = false;
        if (const UnitRecord* shown = unit()) {
            showUnit(*shown);
        }
    });
    const QRect details = ui_->detailsGroup->geometry();
    const int left = details.x() + QFontMetrics(font()).horizontalAdvance(ui_->detailsGroup->title()) + 24;
    blockLabel_ = new QLabel(this);
    blockLabel_->setObjectName(QStringLiteral("blockLabel"));
    blockLabel_->setGeometry(left, details.y() - 2, ui_->officersGroup->x() + 460 - left,
                             QFontMetrics(font()).height());
    blockLabel_->setStyleSheet(QStringLiteral("QLabel { color: #1a4f8a; }"));
    blockLabel_->hide();

    // The line of the unit each box shows, as the table of keywords names it.
    UnitRecord probe;
    auto pieceOfWhole = [&probe](std::int32_t* field) {
        for (const KeyValues& key : keyValues()) {
            for (const ValueSlot& slot : keySlots(key)) {
                if ((slot.whole && slot.whole(probe) == field)) {
                    return key.piece;
                }
            }
        }
        return UnitPiece::End;
    };
    auto pieceOfDecimal = [&probe](float* field) {
        for (const KeyValues& key : keyValues()) {
            for (const ValueSlot& slot : keySlots(key)) {
                if ((slot.decimal && slot.decimal(probe) == field)) {
                    return key.piece;
                }
            }
        }
        return UnitPiece::End;
    };
    for (const ComboBox& combo : combos_) {
        pieceOf_[combo.combo] = pieceOfWhole(combo.field->field(probe));
    }
    for (const EditBox& box : edits_) {
        pieceOf_[box.edit] = box.field->whole ? pieceOfWhole(box.field->whole(probe))
                                              : pieceOfDecimal(box.field->decimal(probe));
    }
    for (QCheckBox* box : formationBoxes_) {
        pieceOf_[box] = UnitPiece::formation;
    }
    pieceOf_[otherFormationBox_] = UnitPiece::formation;
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        pieceOf_[priAttrBoxes_[i]] = UnitPiece::stat_pri_attr;
        pieceOf_[secAttrBoxes_[i]] = UnitPiece::stat_sec_attr;
    }
    pieceOf_[ui_->abilitiesList] = UnitPiece::attributes;
    pieceOf_[ui_->editAbilitiesButton] = UnitPiece::attributes;
    pieceOf_[ui_->factionsList] = UnitPiece::ownership;
    pieceOf_[ui_->editFactionsButton] = UnitPiece::ownership;
}

// The values the boxes show: the unit's, and while its rebalanced block is shown, the block's values of
// every line the block has.
UnitRecord UnitEditorWindow::shownValues(const UnitRecord& shown) const {
    UnitRecord values = shown;
    const UnitRecord* found = showRebalanced_ && unitSelected_ ? shown.rebalancedBlock() : nullptr;
    if (!found) {
        return values;
    }
    UnitRecord block = *found;
    for (const KeyValues& key : keyValues()) {
        if (!blockHasLine(block, key.piece)) {
            continue;
        }
        for (const ValueSlot& slot : keySlots(key)) {
            if (slot.whole) {
                *slot.whole(values) = *slot.whole(block);
            } else if (slot.decimal) {
                *slot.decimal(values) = *slot.decimal(block);
            }
        }
    }
    if (blockHasLine(block, UnitPiece::attributes)) {
        values.attributes = block.attributes;
    }
    if (blockHasLine(block, UnitPiece::formation)) {
        values.formationStyles = block.formationStyles;
    }
    if (blockHasLine(block, UnitPiece::stat_pri_attr)) {
        values.priAttr = block.priAttr;
    }
    if (blockHasLine(block, UnitPiece::stat_sec_attr)) {
        values.secAttr = block.secAttr;
    }
    if (blockHasLine(block, UnitPiece::stat_sec)) {
        values.hasSecondary = block.hasSecondary;
    }
    if (blockHasLine(block, UnitPiece::soldier)) {
        values.hasSoldier = block.hasSoldier;
    }
    return values;
}

// Which blocks the unit has and which the boxes show; with the block shown, a box whose line the block
// does not have takes no edit.
void UnitEditorWindow::showBlockState(const UnitRecord& shown) {
    const UnitRecord* block = unitSelected_ ? shown.rebalancedBlock() : nullptr;
    showing_ = true;
    rebalancedBox_->setEnabled(block != nullptr);
    rebalancedBox_->setChecked(block && showRebalanced_);
    showing_ = false;
    if (!unitSelected_) {
        blockLabel_->hide();
        return;
    }
    blockLabel_->show();
    if (!block) {
        blockLabel_->setText(QStringLiteral("此兵种只有经典数值"));
        return;
    }
    if (!showRebalanced_) {
        blockLabel_->setText(QStringLiteral("显示经典数值 — 此兵种另有重平衡数值 (rebalance_statblock)"));
        return;
    }
    blockLabel_->setText(QStringLiteral("显示重平衡数值 (rebalance_statblock) — 灰色的框取自经典数值"));
    for (QWidget* box : unitBoxes_) {
        const auto piece = pieceOf_.find(box);
        if (piece == pieceOf_.end() || !blockHasLine(*block, piece->second)) {
            box->setEnabled(false);
        }
    }
}

// The heading "对手              效果" stands above the opponent and effect columns: its characters are
// spread so that "效果" starts over the effect boxes, whatever the font's blank width.
void UnitEditorWindow::alignMountEffectHeading() {
    QLabel* heading = ui_->mountEffectHeading;
    const QString text = heading->text();
    const QString before = text.left(text.lastIndexOf(QLatin1Char(' ')) + 1);
    const int natural = QFontMetrics(heading->font()).horizontalAdvance(before);
    const int wanted = ui_->mountEffect1Edit->x() + 2 - heading->x();
    if (!before.isEmpty() && wanted > natural) {
        QFont font = heading->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              static_cast<qreal>(wanted - natural) / static_cast<qreal>(before.size()));
        heading->setFont(font);
    }
}

void UnitEditorWindow::connectControls() {
    connect(ui_->browseButton, &QPushButton::clicked, this, &UnitEditorWindow::browse);
    connect(ui_->unitCombo, &QComboBox::activated, this, &UnitEditorWindow::pickUnit);
    connect(ui_->unitSearchEdit, &QLineEdit::textChanged, this, &UnitEditorWindow::fillUnitList);
    connect(ui_->unitSearchEdit, &QLineEdit::returnPressed, this, [this] {
        if (ui_->unitCombo->count() == 1) {
            pickUnit(0);
        } else if (ui_->unitCombo->count() > 1) {
            ui_->unitCombo->setFocus(Qt::OtherFocusReason);
            ui_->unitCombo->showPopup();
        }
    });
    for (const ComboBox& combo : combos_) {
        connect(combo.combo, &QComboBox::activated, this, [this, combo] { storeCombo(combo); });
    }
    for (EditBox& box : edits_) {
        connect(box.edit, &QLineEdit::textChanged, this, [this, &box] { editChanged(box); });
    }
    for (std::size_t i = 0; i < formationBoxes_.size(); ++i) {
        connect(formationBoxes_[i], &QCheckBox::clicked, this, [this, i] { formationClicked(i); });
    }
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        connect(priAttrBoxes_[i], &QCheckBox::clicked, this, [this, i] { weaponAttributeClicked(false, i); });
        connect(secAttrBoxes_[i], &QCheckBox::clicked, this, [this, i] { weaponAttributeClicked(true, i); });
    }
    connect(ui_->editAbilitiesButton, &QPushButton::clicked, this, &UnitEditorWindow::editAbilities);
    connect(ui_->editFactionsButton, &QPushButton::clicked, this, &UnitEditorWindow::editFactions);
    connect(ui_->storeButton, &QPushButton::clicked, this, &UnitEditorWindow::store);
    connect(ui_->closeButton, &QPushButton::clicked, this, &UnitEditorWindow::closeButtonClicked);
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(about, &QShortcut::activated, this, &UnitEditorWindow::showAbout);
}

void UnitEditorWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void UnitEditorWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addSeparator();
    menu.addAction(QStringLiteral("关于此编辑器..."), this, &UnitEditorWindow::showAbout);
    menu.exec(event->globalPos());
}

bool UnitEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Z and Ctrl+Y are the window's undo and redo in every box, not the box's own undo of its text.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* keys = static_cast<QKeyEvent*>(event);
        if (keys->matches(QKeySequence::Undo) || keys->matches(QKeySequence::Redo) ||
            (keys->key() == Qt::Key_Y && keys->modifiers() == Qt::ControlModifier)) {
            event->ignore();
            return true;
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(watched)) {
        if (event->type() == QEvent::Wheel && !combo->hasFocus()) {
            event->ignore();
            return true;
        }
        const auto found = std::find_if(combos_.begin(), combos_.end(),
                                        [combo](const ComboBox& box) { return box.combo == combo; });
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (found != combos_.end()) {
                    commitTypedWord(*found);
                    return true;
                }
                // The unit selector: Enter takes the completion the user highlighted, and never more.
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut && combo == ui_->unitCombo &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // A name typed but not picked: the selector names the unit shown again.
            showing_ = true;
            const int item = combo->currentIndex();
            combo->lineEdit()->setText(item >= 0       ? combo->itemText(item)
                                       : currentUnit() ? unitItemText(current_)
                                                       : QString());
            showing_ = false;
        }
        if (event->type() == QEvent::FocusOut && found != combos_.end() &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            commitTypedWord(*found);
        }
        return QDialog::eventFilter(watched, event);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        const auto found = std::find_if(edits_.begin(), edits_.end(),
                                        [edit](const EditBox& box) { return box.edit == edit; });
        if (found != edits_.end()) {
            if (event->type() == QEvent::FocusOut) {
                mergeable_ = false; // keys typed after coming back are a step of their own
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Leaving the box, not the window or a menu over it.
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    reportIfInvalid(*found);
                }
            } else if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    reportIfInvalid(*found);
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter is no command of the window: a focused button takes it, nothing else does. Esc goes to reject().
void UnitEditorWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Browse: the file can be loaded once per run; the button stays disabled once a file was chosen.
void UnitEditorWindow::browse() {
    ui_->browseButton->setEnabled(false);
    kit::FileDialogRequest request;
    request.title = QStringLiteral("打开兵种描述文件");
    request.filter = QStringLiteral("兵种描述文件 (export_descr_unit.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = startFolder_;
    request.mustExist = true;
    const QString path = prompts_.openFile(this, request);
    if (path.isEmpty()) {
        ui_->browseButton->setEnabled(true);
        return;
    }
    loadFile(path);
}

void UnitEditorWindow::loadFile(const QString& path) {
    filePath_ = path;
    ui_->unitFileEdit->setText(path);
    ReadResult result = readUnitFile(kit::toPath(path).string(), data_);
    if (result.ok && !askAboutEarlierOutput(path, result)) {
        // Nothing loaded: the file can be chosen again.
        data_ = UnitData{};
        filePath_.clear();
        ui_->unitFileEdit->clear();
        unedited_.clear();
        outputAtRead_.reset();
        earlier_ = EarlierOutput::None;
        ui_->browseButton->setEnabled(true);
        return;
    }
    if (!result.ok) {
        loadFailed_ = true;
        prompts_.message(
            this,
            result.problem == ReadProblem::CannotRead || result.problem == ReadProblem::None
                ? QStringLiteral("无法读取兵种文件：\n%1\n\n%2").arg(path, failureReason(result.error))
                // UTF-16 text, NUL bytes, a file changed while read: the engine's own Chinese words.
                : QString::fromUtf8(readErrorText(result, kit::toPath(path).string(), Language::Chinese)),
            kProgramCaption, kit::MessageIcon::Warning);
        return;
    }
    // The category box offers the game's words beside the file's; a word joins the list only here, after
    // every word of the file, so no stored position changes.
    for (std::string_view category : categoryWords()) {
        data_.lists.category.add(category);
    }
    fillDropDowns();
    recruitingBuildings_->setUnitFile(path);
    readFactionsBeside(path);
    asRead_ = data_.units;
    sizesAsRead_ = listSizes();
    updateEditButtons();
    if (data_.units.empty()) {
        prompts_.message(this,
                         QStringLiteral("%1 中没有兵种：没有一行以“type”开头。没有可编辑的内容。").arg(path),
                         kProgramCaption, kit::MessageIcon::Warning);
        return;
    }
    reportNotKept(result);
}

// After reading: an output an earlier run left beside the file, other than what a store without an edit
// would write, holds that run's edits. Asks whether to go on from it, to replace it (keeping it as
// "<name>.OSTREL.bak") or to load nothing. Returns whether to go on with the units now held.
bool UnitEditorWindow::askAboutEarlierOutput(const QString& path, ReadResult& result) {
    const std::filesystem::path output = outputPath(kit::toPath(path).string());
    unedited_ = storedUnitText(data_); // what a store without an edit writes
    std::error_code error;
    if (!std::filesystem::is_regular_file(output, error)) {
        return true;
    }
    const kit::files::ReadResult earlier = kit::files::readWholeFile(output);
    if (!earlier.ok || earlier.bytes == unedited_) {
        outputAtRead_ = earlier.ok ? std::optional<std::string>(earlier.bytes) : std::nullopt;
        return true;
    }
    enum { Continue, Replace, Cancel };
    const QString name = kit::fromPath(output.filename());
    const int answer = prompts_.choose(
        this,
        QStringLiteral("%1 旁边已有 %2，其内容与此文件不同，可能是以前一次运行存储的修改。\n\n"
                       "从它继续：读入 %2 中的兵种，继续编辑，存储时写回它。\n"
                       "替换它：编辑此文件，第一次存储时把 %2 改名为 %2.bak 保留。\n"
                       "取消：什么也不读入。")
            .arg(kit::fromPath(kit::toPath(path).filename()), name),
        kProgramCaption, kit::MessageIcon::Question,
        {QStringLiteral("从它继续"), QStringLiteral("替换它（保留 .bak）"), QStringLiteral("取消")}, Cancel);
    if (answer == Continue) {
        UnitData continued;
        const ReadResult read = readUnitFile(output.string(), continued);
        if (!read.ok) {
            prompts_.message(this, QStringLiteral("无法读取 %1：\n%2").arg(name, failureReason(read.error)),
                             kProgramCaption, kit::MessageIcon::Warning);
            return false;
        }
        data_ = std::move(continued);
        result = read;
        earlier_ = EarlierOutput::ContinuedFrom;
        outputAtRead_ = earlier.bytes;
        ui_->unitFileEdit->setText(path + QStringLiteral("  （从 %1 继续）").arg(name));
        return true;
    }
    if (answer == Replace) {
        earlier_ = EarlierOutput::Replace;
        outputAtRead_ = earlier.bytes;
        return true;
    }
    return false;
}

// Before a store: the output may be replaced when it is absent, holds what this run knows it to hold, or the
// user says so now. Replacing an earlier run's output keeps it as "<name>.OSTREL.bak" first.
bool UnitEditorWindow::mayReplaceOutput() {
    const std::filesystem::path output = outputPath(kit::toPath(filePath_).string());
    std::error_code error;
    if (!std::filesystem::is_regular_file(output, error)) {
        return true; // nothing there, or no file of our own: the write says what stands in the way
    }
    const kit::files::ReadResult now = kit::files::readWholeFile(output);
    const bool known =
        now.ok && ((lastWritten_ && now.bytes == *lastWritten_) ||
                   (!lastWritten_ && outputAtRead_ && now.bytes == *outputAtRead_) || now.bytes == unedited_);
    if (!known) {
        enum { Replace, StoreAs, Cancel };
        const QString name = kit::fromPath(output.filename());
        const int answer = prompts_.choose(
            this,
            QStringLiteral("%1 在此次运行之外被改动过（或是以前一次运行存储的）。\n\n"
                           "替换它：把它改名为 %1.bak 保留，再存储。\n另存为：把修改写到另选的文件。\n"
                           "取消：什么也不存储。")
                .arg(name),
            kProgramCaption, kit::MessageIcon::Question,
            {QStringLiteral("替换它（保留 .bak）"), QStringLiteral("另存为…"), QStringLiteral("取消")},
            Cancel);
        if (answer == StoreAs) {
            storeAs();
            return false;
        }
        if (answer != Replace) {
            return false;
        }
        earlier_ = EarlierOutput::Replace;
        backupMade_ = false;
    }
    if (earlier_ == EarlierOutput::Replace && !backupMade_) {
        const WriteResult backup = backupOutput(kit::toPath(filePath_).string());
        if (!backup.ok) {
            prompts_.message(this,
                             QStringLiteral("无法把 %1 保留为 %1.bak：%2\n未存储任何内容。")
                                 .arg(kit::fromPath(output), failureReason(backup.error)),
                             kProgramCaption, kit::MessageIcon::Warning);
            return false;
        }
        backupMade_ = true;
    }
    return true;
}

void UnitEditorWindow::reportNotKept(const ReadResult& result) {
    // Lines a unit lacks and lines with fewer values than their fields take: written as read, nothing is
    // made up for them.
    QString missing;
    if (result.missingCount > 0) {
        QString parts;
        for (const MissingPart& part : result.missing) {
            parts += part.values < 0 ? QStringLiteral("    %1：没有 %2 行（兵种在第 %3 行）\n")
                                           .arg(kit::fromBytes(part.unit), kit::fromBytes(part.key))
                                           .arg(part.line)
                                     : QStringLiteral("    %1：%2 只有 %3 个数值，应有 %4 个（第 %5 行）\n")
                                           .arg(kit::fromBytes(part.unit), kit::fromBytes(part.key))
                                           .arg(part.values)
                                           .arg(part.expected)
                                           .arg(part.line);
        }
        const std::int32_t more = result.missingCount - static_cast<std::int32_t>(result.missing.size());
        if (more > 0) {
            parts += QStringLiteral("    另有 %1 处\n").arg(more);
        }
        missing = QStringLiteral("此文件中有 %1 处缺少的行或数值，存储时按原样写出，不会补上：\n\n%2")
                      .arg(result.missingCount)
                      .arg(parts);
    }
    if (result.notKept.empty()) {
        if (!missing.isEmpty()) {
            prompts_.message(this, missing, kProgramCaption, kit::MessageIcon::Information);
        }
        return;
    }
    auto reasonText = [](NotKeptReason reason) {
        switch (reason) {
        case NotKeptReason::Replaced:
            return QStringLiteral("同一兵种中后面的一行再次设置了相同的字段");
        case NotKeptReason::Value:
            return QStringLiteral("有一个值无法按原样存入其字段");
        case NotKeptReason::NotWritten:
            return QStringLiteral("有一个存储时不写出的值");
        }
        return QString();
    };
    QString keys;
    const std::size_t listed = std::min(result.notKept.size(), kListedNotKeptKeys);
    for (std::size_t i = 0; i < listed; ++i) {
        const NotKeptKey& key = result.notKept[i];
        keys += QStringLiteral("    %1（%2，自第 %3 行起）：%4\n")
                    .arg(kit::fromBytes(key.key), linesText(key.lines))
                    .arg(key.firstLine)
                    .arg(reasonText(key.reason));
    }
    const std::int32_t more = result.notKeptKeys - static_cast<std::int32_t>(listed);
    if (more > 0) {
        keys += QStringLiteral("    另有 %1 项\n").arg(more);
    }
    prompts_.message(this,
                     QStringLiteral("此文件中有 %1不会按原样写回（共 %2）：\n\n%3\n"
                                    "存储修改时，这些行按编辑器中的内容写出。")
                             .arg(linesText(result.notKeptLines()),
                                  QStringLiteral("%1 个键").arg(result.notKeptKeys), keys) +
                         (missing.isEmpty() ? QString() : QStringLiteral("\n\n") + missing),
                     kProgramCaption, kit::MessageIcon::Information);
}

// Every combo of the control table lists its value list; the unit selector lists the units.
void UnitEditorWindow::fillDropDowns() {
    for (const ComboBox& combo : combos_) {
        combo.combo->clear();
        combo.combo->addItems(toItems(comboItems(*combo.field, data_.lists)));
    }
    fillUnitList();
    // Filling an empty combo selects its first item; nothing is selected until a unit is shown.
    for (const ComboBox& combo : combos_) {
        combo.combo->setCurrentIndex(-1);
    }
}

// The selector's text for a unit: its dictionary tag, its type and its English name.
QString UnitEditorWindow::unitItemText(std::int32_t position) const {
    const UnitRecord& listed = data_.units.at(position);
    QString text = kit::fromBytes(listed.dictionary);
    text += QStringLiteral("  —  ") + kit::fromBytes(listed.type);
    const std::string_view english = listed.englishName();
    if (!english.empty()) {
        text += QStringLiteral("  —  ") + kit::fromBytes(english);
    }
    return text;
}

// The unit selector lists the units whose text holds the search box's text (all of them when it is empty),
// in collection order; each item keeps its unit's position.
void UnitEditorWindow::fillUnitList() {
    const QString wanted = ui_->unitSearchEdit->text().trimmed();
    QComboBox* list = ui_->unitCombo;
    showing_ = true;
    list->clear();
    int currentItem = -1;
    for (std::int32_t position = 0; position < data_.units.size(); ++position) {
        const QString text = unitItemText(position);
        if (!wanted.isEmpty() && !text.contains(wanted, Qt::CaseInsensitive)) {
            continue;
        }
        if (unitSelected_ && position == current_) {
            currentItem = list->count();
        }
        list->addItem(text, position);
    }
    // The drop-down list is as wide as its longest item, within the window, so no item is cut short.
    int widest = 0;
    const QFontMetrics metrics(list->view()->font());
    for (int item = 0; item < list->count(); ++item) {
        widest = std::max(widest, metrics.horizontalAdvance(list->itemText(item)));
    }
    list->view()->setMinimumWidth(std::min(widest + 40, width() - list->x() - 10));
    list->setCurrentIndex(currentItem);
    if (currentItem < 0 && currentUnit()) {
        // The unit being edited is filtered out: the selector still names it.
        list->lineEdit()->setText(unitItemText(current_));
    }
    showing_ = false;
}

void UnitEditorWindow::pickUnit(int item) {
    QComboBox* list = ui_->unitCombo;
    const QVariant position = list->itemData(item);
    if (item < 0 || !position.isValid() || !data_.units.find(position.toInt())) {
        return;
    }
    if (unitSelected_ && position.toInt() != current_ &&
        refuseWhileInvalid(QStringLiteral("此兵种的每个框都是有效数字后，才能显示其他兵种。"))) {
        fillUnitList(); // the selector names the unit still being edited
        return;
    }
    unitSelected_ = true;
    current_ = position.toInt();
    mergeable_ = false;
    showing_ = true;
    list->setCurrentIndex(item);
    showing_ = false;
    showUnit(data_.units.at(current_));
    updateEditButtons();
}

// Writes a unit's fields into every box. Before a unit is picked the boxes show a zero record.
void UnitEditorWindow::showUnit(const UnitRecord& unitShown) {
    // The unit's values, with those of its rebalanced block over them while that is shown.
    const UnitRecord values = shownValues(unitShown);
    const UnitRecord& shown = values;
    UnitRecord copy = shown; // the accessors name fields of a record they may change
    showing_ = true;
    for (const ComboBox& combo : combos_) {
        const std::int32_t index = *combo.field->field(copy);
        combo.combo->setCurrentIndex(index >= 0 && index < combo.combo->count() ? index : -1);
    }
    for (EditBox& box : edits_) {
        box.edit->setText(QString::fromStdString(box.field->decimal
                                                     ? decimalBoxText(*box.field->decimal(copy))
                                                     : wholeBoxText(*box.field->whole(copy))));
        markBox(box, {});
    }
    showing_ = false;
    showAbilities(shown);
    showFactions(shown);
    showCheckBoxes(shown);
    if (recruitingBuildings_) {
        recruitingBuildings_->showUnit(shown.type);
    }
    // Before a unit is picked no box takes input: there is no unit to take it.
    for (QWidget* box : unitBoxes_) {
        box->setEnabled(unitSelected_);
    }
    showExtras(shown);
    if (UnitRecord* edited = target()) {
        showMountBonuses(*edited, false);
    }
    // The store writes a second weapon only for a unit that has one: for any other unit its boxes show
    // what the record holds and take no edits.
    for (QWidget* box : secondWeaponBoxes_) {
        box->setEnabled(shown.hasSecondary && unitSelected_);
    }
    // Likewise the `soldier` line: a unit whose men a `soldiers` block names has none, and the store writes
    // none for it. Its model combo then names no model rather than the list's first.
    for (QWidget* box : soldierLineBoxes_) {
        box->setEnabled(shown.hasSoldier && unitSelected_);
        if (auto* combo = qobject_cast<QComboBox*>(box); combo && unitSelected_ && !shown.hasSoldier) {
            showing_ = true;
            combo->setCurrentIndex(-1);
            showing_ = false;
        }
    }
    showBlockState(unitShown);
}

// A bonus without an opponent is not written: its value box takes no edits then. `picked`: the user just
// picked an opponent, and a bonus left without one loses its value, so that the box shows what the file will
// hold; merely showing a unit changes nothing.
void UnitEditorWindow::showMountBonuses(UnitRecord& shown, bool picked) {
    for (const MountBonus& bonus : mountBonuses_) {
        const std::int32_t opponent = shown.mountEffectMount[bonus.slot];
        const bool named = opponent > 0 && data_.lists.mount.namesEntry(opponent);
        if (picked && !named && shown.mountEffectValue[bonus.slot] != 0) {
            shown.mountEffectValue[bonus.slot] = 0;
            showing_ = true;
            bonus.value->edit->setText(QString::fromStdString(wholeBoxText(0)));
            showing_ = false;
            markBox(*bonus.value, {});
        }
        bonus.value->edit->setEnabled(named);
    }
}

void UnitEditorWindow::showCheckBoxes(const UnitRecord& shown) {
    const auto formations = formationBoxes(shown, data_.lists.formation);
    const auto priAttrs = weaponAttributeBoxes(shown.priAttr, data_.lists.weaponAttribute);
    const auto secAttrs = weaponAttributeBoxes(shown.secAttr, data_.lists.weaponAttribute);
    for (std::size_t i = 0; i < formationBoxes_.size(); ++i) {
        formationBoxes_[i]->setChecked(formations[i]);
    }
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        priAttrBoxes_[i]->setChecked(priAttrs[i]);
        secAttrBoxes_[i]->setChecked(secAttrs[i]);
    }
    hasSecondaryBox_->setChecked(shown.hasSecondary);
}

void UnitEditorWindow::showAbilities(const UnitRecord& shown) {
    ui_->abilitiesList->clear();
    ui_->abilitiesList->addItems(toItems(sortedEntryWords(shown.attributes, data_.lists.attribute)));
}

void UnitEditorWindow::showFactions(const UnitRecord& shown) {
    ui_->factionsList->clear();
    ui_->factionsList->addItems(toItems(entryWords(shown.ownership, data_.lists.ownership)));
}

void UnitEditorWindow::storeCombo(const ComboBox& combo) {
    UnitRecord* edited = target();
    if (showing_ || !edited) {
        return;
    }
    EditScope scope(*this);
    std::int32_t& field = *combo.field->field(*edited);
    if (field != combo.combo->currentIndex()) {
        field = combo.combo->currentIndex();
        unstored_ = true;
    }
    showMountBonuses(*edited, true);
}

// A word typed into a combo's edit field, taken on Enter or when the field is left: an item of that text is
// picked; a new word joins the combo's value list (and every combo listing it) and is picked; a word the
// file could not hold is refused. Without a unit, or with nothing typed, the combo shows its item again.
void UnitEditorWindow::commitTypedWord(const ComboBox& combo) {
    QLineEdit* field = combo.combo->lineEdit();
    if (showing_ || !field->isModified()) {
        return;
    }
    field->setModified(false);
    const QString word = field->text().trimmed();
    // An editable combo's currentText() is its edit field's text; the item's own text is what it shows.
    const QString itemShown = combo.combo->itemText(combo.combo->currentIndex());
    auto restore = [&] {
        showing_ = true;
        field->setText(itemShown);
        showing_ = false;
    };
    UnitRecord* edited = target();
    if (!edited || word.isEmpty() || word == itemShown) {
        restore();
        return;
    }
    EditScope scope(*this);
    int item = combo.combo->findText(word, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0) {
        QString problem = wordProblem(word, combo.field->list);
        if (problem.isEmpty() && combo.field->list == ValueListId::Category &&
            !isCategoryWord(kit::toBytes(word))) {
            QStringList words;
            for (std::string_view category : categoryWords()) {
                words << kit::fromBytes(category);
            }
            problem = QStringLiteral("游戏只认识这些兵种种类：%1").arg(words.join(QStringLiteral("、")));
        }
        if (!problem.isEmpty()) {
            restore();
            prompts_.message(this,
                             QStringLiteral("%1：无法采用“%2”，因为%3。").arg(combo.name, word, problem),
                             kProgramCaption, kit::MessageIcon::Warning);
            return;
        }
        // The new word takes the position after the list's words, which until now named no entry (or the
        // extra "None"). Every stored position from there on moves up one, so that none of them comes to
        // name the new word and the extra "None" keeps following the list.
        ValueList& list = data_.lists.list(combo.field->list);
        const std::int32_t added = list.size();
        list.add(kit::toBytes(word));
        for (UnitRecord& each : data_.units) {
            for (const ComboBox& other : combos_) {
                std::int32_t& stored = *other.field->field(each);
                if (other.field->list == combo.field->list && stored >= added) {
                    ++stored;
                }
            }
        }
        showing_ = true;
        for (const ComboBox& other : combos_) {
            if (other.field->list == combo.field->list) {
                other.combo->insertItem(added, word);
            }
        }
        showing_ = false;
        item = added;
    }
    showing_ = true;
    combo.combo->setCurrentIndex(item);
    showing_ = false;
    std::int32_t& stored = *combo.field->field(*edited);
    if (stored != item) {
        stored = item;
        unstored_ = true;
    }
    showMountBonuses(*edited, true);
}

// A box's text is checked on its own: a valid number goes into the field at once, anything else leaves the
// field as it is and marks the box.
void UnitEditorWindow::editChanged(EditBox& box) {
    if (showing_) {
        return;
    }
    const BoxReading reading = readBox(*box.field, box.edit->text().toStdString());
    if (reading.result != BoxReading::Result::Ok) {
        markBox(box, validationText(*box.field, reading.result));
        return;
    }
    markBox(box, {});
    UnitRecord* edited = target();
    if (!edited) {
        return;
    }
    EditScope scope(*this, &box);
    if (box.field->decimal) {
        float& field = *box.field->decimal(*edited);
        if (field != reading.decimal) {
            field = reading.decimal;
            unstored_ = true;
        }
    } else {
        std::int32_t& field = *box.field->whole(*edited);
        if (field != reading.whole) {
            field = reading.whole;
            unstored_ = true;
        }
    }
}

void UnitEditorWindow::markBox(EditBox& box, QString problem) {
    if (box.problem == problem) {
        return;
    }
    box.problem = std::move(problem);
    if (box.problem.isEmpty()) {
        box.edit->setStyleSheet({});
        box.edit->setToolTip({});
    } else {
        box.edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d40000; }"));
        box.edit->setToolTip(QStringLiteral("%1：%2此文字未存入兵种。").arg(box.name, box.problem));
    }
}

void UnitEditorWindow::reportIfInvalid(const EditBox& box) {
    if (box.problem.isEmpty()) {
        return;
    }
    prompts_.message(this, QStringLiteral("%1：%2").arg(box.name, box.problem), kProgramCaption,
                     kit::MessageIcon::Warning);
}

const UnitEditorWindow::EditBox* UnitEditorWindow::firstInvalidBox() const {
    for (const EditBox& box : edits_) {
        if (!box.problem.isEmpty()) {
            return &box;
        }
    }
    return nullptr;
}

// While a box holds a text that is not stored, says so (naming the box) with `what` and puts the focus on
// it. Returns whether a box is invalid.
bool UnitEditorWindow::refuseWhileInvalid(const QString& what) {
    const EditBox* invalid = firstInvalidBox();
    if (!invalid) {
        return false;
    }
    prompts_.message(this,
                     QStringLiteral("%1 中是“%2”：%3\n\n%4")
                         .arg(invalid->name, invalid->edit->text(), invalid->problem, what),
                     kProgramCaption, kit::MessageIcon::Warning);
    invalid->edit->setFocus(Qt::OtherFocusReason);
    return true;
}

// A formation box writes its word into the unit's two formation slots; a third word is refused. Before a
// unit is picked, the boxes still keep to the limit of two.
void UnitEditorWindow::formationClicked(std::size_t box) {
    const bool on = formationBoxes_[box]->isChecked();
    bool refused = false;
    if (UnitRecord* edited = target()) {
        EditScope scope(*this);
        const FormationChange change =
            setFormation(*edited, data_.lists.formation, formationBoxWords()[box], on);
        refused = change == FormationChange::Refused;
        unstored_ = unstored_ || change == FormationChange::Changed;
        showCheckBoxes(*edited);
    } else {
        std::array<bool, 5> boxes{};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i] = formationBoxes_[i]->isChecked();
        }
        refused = formationLimitExceeded(boxes, box);
        if (refused) {
            formationBoxes_[box]->setChecked(false);
        }
    }
    if (refused) {
        QStringList held;
        if (const UnitRecord* shown = target()) {
            for (std::int32_t slot : shown->formationStyles) {
                if (const std::string* word = data_.lists.formation.wordAt(slot)) {
                    held << kit::fromBytes(*word);
                }
            }
        }
        prompts_.message(this,
                         QStringLiteral("抱歉，最多只能有两个特殊阵型。") +
                             (held.isEmpty()
                                  ? QString()
                                  : QStringLiteral("\n此兵种已有：%1").arg(held.join(QStringLiteral("、")))),
                         QStringLiteral("超出限制"), kit::MessageIcon::None, kit::MessageButtons::Ok);
    }
}

void UnitEditorWindow::weaponAttributeClicked(bool secondary, std::size_t box) {
    UnitRecord* edited = target();
    if (!edited) {
        return;
    }
    EditScope scope(*this);
    const bool on = (secondary ? secAttrBoxes_ : priAttrBoxes_)[box]->isChecked();
    if (setWeaponAttribute(secondary ? edited->secAttr : edited->priAttr, data_.lists.weaponAttribute,
                           weaponAttributeBoxWords()[box], on)) {
        unstored_ = true;
    }
    showCheckBoxes(*edited);
}

void UnitEditorWindow::readFactionsBeside(const QString& unitFile) {
    knownFactions_.clear();
    factionsFile_.clear();
    const std::filesystem::path file = kit::checks::findDataFile(
        kit::toPath(QFileInfo(unitFile).absolutePath()), kit::checks::kFactionsFile);
    if (file.empty()) {
        return;
    }
    const kit::files::ReadResult read = kit::files::readWholeFile(file);
    if (!read.ok) {
        return;
    }
    const kit::checks::FactionNames names = kit::checks::readFactionNames(read.bytes);
    for (const kit::checks::NamedLine& faction : names.factions) {
        knownFactions_.push_back(faction.name);
    }
    for (const kit::checks::NamedLine& culture : names.cultures) {
        knownFactions_.push_back(culture.name);
    }
    if (!knownFactions_.empty()) {
        knownFactions_.emplace_back("all");
        factionsFile_ = kit::fromPath(file);
    }
}

// Why a faction word typed into the faction dialog cannot join the unit, or empty.
QString UnitEditorWindow::newFactionProblem(const QString& word) const {
    QString problem = wordProblem(word, ValueListId::Ownership);
    if (problem.isEmpty() && !knownFactions_.empty() &&
        std::find(knownFactions_.begin(), knownFactions_.end(), kit::toBytes(word)) == knownFactions_.end()) {
        problem = QStringLiteral("%1 中没有这个派别或文化").arg(factionsFile_);
    }
    return problem;
}

void UnitEditorWindow::editAbilities() {
    UnitRecord* edited = target();
    if (!edited) {
        return;
    }
    EditScope scope(*this);
    const std::vector<std::int32_t> before = edited->attributes;
    SelectionDialog dialog(
        SelectionDialog::Kind::Abilities, edited->attributes, data_.lists.attribute, prompts_,
        [](const QString& word) { return wordProblem(word, ValueListId::Attribute); }, this);
    dialog.exec();
    unstored_ = unstored_ || edited->attributes != before;
    showAbilities(*edited);
}

void UnitEditorWindow::editFactions() {
    UnitRecord* edited = target();
    if (!edited) {
        return;
    }
    EditScope scope(*this);
    const std::vector<std::int32_t> before = edited->ownership;
    SelectionDialog dialog(
        SelectionDialog::Kind::Factions, edited->ownership, data_.lists.ownership, prompts_,
        [this](const QString& word) { return newFactionProblem(word); }, this);
    dialog.exec();
    unstored_ = unstored_ || edited->ownership != before;
    showFactions(*edited);
}

// "存储修改": the whole collection, written to the read path with ".OSTREL" appended. Returns whether the
// file was written.
bool UnitEditorWindow::store() {
    // Before a file is read there is nothing to store, and no folder to store it in: nothing is written (not
    // a header alone named ".OSTREL" in the folder the program was started from).
    if (filePath_.isEmpty()) {
        prompts_.message(this, QStringLiteral("还没有读入兵种文件，没有可存储的内容。"), kProgramCaption,
                         kit::MessageIcon::Warning);
        return false;
    }
    // A file that could not be read left the collection empty: storing it would replace what an earlier
    // run wrote beside that file with a header alone.
    if (loadFailed_) {
        prompts_.message(this,
                         QStringLiteral("%1 无法读取，因此没有可存储的内容；%2 保持原样。")
                             .arg(filePath_, filePath_ + QStringLiteral(".OSTREL")),
                         kProgramCaption, kit::MessageIcon::Warning);
        return false;
    }
    if (refuseWhileInvalid(QStringLiteral("未存储任何内容。"))) {
        return false;
    }
    if (!mayReplaceOutput()) {
        return false;
    }
    return writeTo(kit::fromPath(std::filesystem::path(outputPath(kit::toPath(filePath_).string()))));
}

// Writes the collection to `target`: the store's own file through the store, any other through the same
// text and the same safe replace. Reports a failure; on success the line between the buttons says where.
bool UnitEditorWindow::writeTo(const QString& target) {
    const std::string readPath = kit::toPath(filePath_).string();
    WriteResult result;
    const bool ownOutput = kit::toPath(target) == std::filesystem::path(outputPath(readPath));
    if (ownOutput) {
        result = writeUnitFile(readPath, data_);
        if (result.ok) {
            lastWritten_ = storedUnitText(data_);
        }
    } else {
        result.path = kit::toPath(target).string();
        const std::string text = storedUnitText(data_);
        if (text.empty()) {
            result.error = "the file read cannot be read again as it was";
        } else {
            const kit::files::WriteResult written = kit::files::replaceFile(kit::toPath(target), text);
            result.ok = written.ok;
            result.error = written.error;
        }
    }
    const QString written = kit::fromPath(std::filesystem::path(result.path));
    if (!result.ok) {
        prompts_.message(this,
                         QStringLiteral("修改无法存储到 %1：\n%2").arg(written, failureReason(result.error)),
                         kProgramCaption, kit::MessageIcon::Warning);
        return false;
    }
    storedDepth_ = static_cast<std::ptrdiff_t>(undo_.size());
    mergeable_ = false;
    unstored_ = false;
    reportStored(written);
    return true;
}

void UnitEditorWindow::reportStored(const QString& written) {
    const QString status = QStringLiteral("已存储 %1 个兵种：%2").arg(data_.units.size()).arg(written);
    // Without the recruiting buildings beside it, the report takes the whole strip between the buttons.
    QLabel* report = ui_->storeStatusLabel;
    const int right =
        recruitingBuildings_->isVisible() ? recruitingBuildings_->x() - 8 : ui_->closeButton->x() - 10;
    report->resize(right - report->x(), report->height());
    ui_->storeStatusLabel->setToolTip(status);
    ui_->storeStatusLabel->setText(ui_->storeStatusLabel->fontMetrics().elidedText(
        status, Qt::ElideMiddle, ui_->storeStatusLabel->width()));
}

bool UnitEditorWindow::storeAs() {
    if (loadFailed_ || filePath_.isEmpty()) {
        prompts_.message(this, QStringLiteral("还没有读入兵种文件，没有可存储的内容。"), kProgramCaption,
                         kit::MessageIcon::Warning);
        return false;
    }
    if (refuseWhileInvalid(QStringLiteral("未存储任何内容。"))) {
        return false;
    }
    const QFileInfo read(filePath_);
    kit::FileDialogRequest request;
    request.title = QStringLiteral("另存为");
    request.filter = QStringLiteral("兵种描述文件 (*.OSTREL *.txt);;所有文件 (*)");
    request.folder = read.absolutePath();
    request.fileName = read.fileName() + QStringLiteral(".OSTREL");
    request.mustExist = false;
    request.confirmOverwrite = true;
    const QString target = prompts_.saveFile(this, request);
    if (target.isEmpty()) {
        return false;
    }
    // The file that was read is never changed.
    if (QFileInfo(target).absoluteFilePath() == read.absoluteFilePath() ||
        (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() == read.canonicalFilePath())) {
        prompts_.message(this, QStringLiteral("读入的文件 %1 不会被改写：请另选一个文件名。").arg(filePath_),
                         kProgramCaption, kit::MessageIcon::Warning);
        return false;
    }
    // The store's own file is written as the store writes it, with its question when another wrote it.
    if (kit::toPath(target) == std::filesystem::path(outputPath(kit::toPath(filePath_).string()))) {
        return store();
    }
    return writeTo(target);
}

// ---- undo and redo ----

UnitEditorWindow::ListSizes UnitEditorWindow::listSizes() const {
    ListSizes sizes{};
    for (int list = 0; list < kValueListCount; ++list) {
        sizes[static_cast<std::size_t>(list)] = data_.lists.list(static_cast<ValueListId>(list)).size();
    }
    return sizes;
}

void UnitEditorWindow::recordEdit(std::int32_t unit, UnitRecord before, const ListSizes& sizesBefore,
                                  const void* source) {
    // The handler changed the unit's values in place; the change goes in through the engine's edit, the one
    // that `ostrel-cli set` makes too.
    if (data_.units.at(unit) != before) {
        UnitRecord after = data_.units.at(unit);
        data_.units.at(unit) = before;
        editUnit(data_, unit, std::move(after));
    }
    const UnitRecord& now = data_.units.at(unit);
    if (source && mergeable_ && !undo_.empty() && undo_.back().source == source &&
        undo_.back().unit == unit) {
        Edit& last = undo_.back();
        last.after = now;
        last.sizesAfter = listSizes();
        if (last.after == last.before && last.sizesAfter == last.sizesBefore) {
            undo_.pop_back(); // typed back to what it was
        }
    } else {
        if (now == before) {
            return;
        }
        if (storedDepth_ > static_cast<std::ptrdiff_t>(undo_.size())) {
            storedDepth_ = -1; // the state last stored lay on the steps undone: no step leads back to it
        }
        undo_.push_back(Edit{unit, std::move(before), now, sizesBefore, listSizes(), source});
        redo_.clear();
    }
    mergeable_ = source != nullptr;
    unstored_ = static_cast<std::ptrdiff_t>(undo_.size()) != storedDepth_;
    updateEditButtons();
}

// Puts a record back into the collection, with its positions past a list's old end moved as the list grew.
void UnitEditorWindow::putRecord(std::int32_t unit, const UnitRecord& record, const ListSizes& sizesThen) {
    UnitRecord copy = record;
    const ListSizes now = listSizes();
    for (const ComboField& field : comboFields()) {
        const auto list = static_cast<std::size_t>(field.list);
        std::int32_t& stored = *field.field(copy);
        if (now[list] > sizesThen[list] && stored >= sizesThen[list]) {
            stored += now[list] - sizesThen[list];
        }
    }
    editUnit(data_, unit, std::move(copy));
}

void UnitEditorWindow::showEditedUnit(std::int32_t unit) {
    if (!unitSelected_ || unit != current_) {
        unitSelected_ = true;
        current_ = unit;
        fillUnitList();
    }
    showUnit(data_.units.at(current_));
}

void UnitEditorWindow::undo() {
    if (undo_.empty()) {
        return;
    }
    mergeable_ = false;
    if (firstInvalidBox() && unit()) {
        showUnit(*unit()); // first the text typed but never taken goes
        return;
    }
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    putRecord(edit.unit, edit.before, edit.sizesBefore);
    const std::int32_t unit = edit.unit;
    redo_.push_back(std::move(edit));
    unstored_ = static_cast<std::ptrdiff_t>(undo_.size()) != storedDepth_;
    showEditedUnit(unit);
    updateEditButtons();
}

void UnitEditorWindow::redo() {
    if (redo_.empty()) {
        return;
    }
    mergeable_ = false;
    if (firstInvalidBox() && unit()) {
        showUnit(*unit());
    }
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    putRecord(edit.unit, edit.after, edit.sizesAfter);
    const std::int32_t unit = edit.unit;
    undo_.push_back(std::move(edit));
    unstored_ = static_cast<std::ptrdiff_t>(undo_.size()) != storedDepth_;
    showEditedUnit(unit);
    updateEditButtons();
}

void UnitEditorWindow::revertUnit() {
    if (!unit() || !asRead_.find(current_)) {
        return;
    }
    {
        EditScope scope(*this);
        putRecord(current_, asRead_.at(current_), sizesAsRead_);
    }
    showUnit(*unit());
}

void UnitEditorWindow::updateEditButtons() {
    undoButton_->setEnabled(!undo_.empty());
    redoButton_->setEnabled(!redo_.empty());
    revertButton_->setEnabled(unit() != nullptr);
    storeAsButton_->setEnabled(!filePath_.isEmpty() && !loadFailed_);
}

// "另存为…", "撤销", "重做" and "还原此兵种" stand right of "存储修改"; the line that reports a store
// follows.
void UnitEditorWindow::addEditButtons() {
    const QRect store = ui_->storeButton->geometry();
    int left = store.right() + 8;
    auto add = [&](const QString& name, const QString& text, int width, const QString& tip) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setGeometry(left, store.y(), width, store.height());
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        button->setToolTip(tip);
        left += width + 4;
        return button;
    };
    storeAsButton_ = add(QStringLiteral("storeAsButton"), QStringLiteral("另存为…"), 70,
                         QStringLiteral("把存储修改写出的内容写到另选的文件（例如文件夹不可写时）"));
    undoButton_ = add(QStringLiteral("undoButton"), QStringLiteral("撤销"), 48,
                      QStringLiteral("撤销上一步修改 (Ctrl+Z)"));
    redoButton_ = add(QStringLiteral("redoButton"), QStringLiteral("重做"), 48,
                      QStringLiteral("重做撤销的修改 (Ctrl+Y)"));
    revertButton_ = add(QStringLiteral("revertButton"), QStringLiteral("还原此兵种"), 84,
                        QStringLiteral("此兵种的所有值恢复为文件中读入的值（可撤销）"));
    connect(storeAsButton_, &QPushButton::clicked, this, &UnitEditorWindow::storeAs);
    connect(undoButton_, &QPushButton::clicked, this, &UnitEditorWindow::undo);
    connect(redoButton_, &QPushButton::clicked, this, &UnitEditorWindow::redo);
    connect(revertButton_, &QPushButton::clicked, this, &UnitEditorWindow::revertUnit);
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, &UnitEditorWindow::undo);
    // Redo is Ctrl+Y, and whatever the platform names besides (Ctrl+Shift+Z); one shortcut for all, since
    // two for the same keys would leave both silent.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) {
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    }
    auto* redoKey = new QShortcut(this);
    redoKey->setKeys(redoKeys);
    connect(redoKey, &QShortcut::activated, this, &UnitEditorWindow::redo);
    QLabel* report = ui_->storeStatusLabel;
    report->setGeometry(left + 4, report->y(), 150, report->height());
    updateEditButtons();
}

// "关闭退出": a box that holds no valid number keeps the window open; changes not yet written are asked
// about.
void UnitEditorWindow::closeButtonClicked() {
    if (refuseWhileInvalid(QStringLiteral("窗口保持打开。"))) {
        return;
    }
    if (mayClose()) {
        accept();
    }
}

void UnitEditorWindow::reject() {
    if (mayClose()) {
        QDialog::reject();
    }
}

// Whether the window may close now: with nothing unwritten at once; otherwise as the user answers, storing
// first when asked to.
bool UnitEditorWindow::mayClose() {
    if (!unstored_ && !firstInvalidBox()) {
        return true;
    }
    enum { StoreFirst, Discard, Cancel };
    const int answer =
        prompts_.choose(this, QStringLiteral("兵种的修改尚未存储。\n关闭前要存储修改吗？"), kProgramCaption,
                        kit::MessageIcon::Question,
                        {QStringLiteral("存储"), QStringLiteral("放弃"), QStringLiteral("取消")}, Cancel);
    switch (answer) {
    case StoreFirst:
        return store();
    case Discard:
        return true;
    default:
        return false;
    }
}

} // namespace ostrel
