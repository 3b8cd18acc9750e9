#include "uniteditorwindow.h"

#include "aboutdialog.h"
#include "ostrel/fill_steps.h"
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"
#include "ostrel_style.h"
#include "recruiting_buildings_list.h"
#include "selectiondialog.h"
#include "ui_uniteditorwindow.h"
#include "unit_rules.h"

#include "kit/prompts.h"
#include "kit/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QStringList>

namespace ostrel {

namespace {

const QString programCaption = QStringLiteral("Ostrel");

QStringList toItems(const std::vector<std::string>& words) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(words.size()));
    for (const std::string& word : words) {
        items.append(kit::fromBytes(word));
    }
    return items;
}

std::vector<std::string> withExtraNone(const ValueList& list) {
    std::vector<std::string> items = list.words();
    items.emplace_back(extra_none_item);
    return items;
}

QString linesText(std::int32_t lines) {
    return lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines);
}

} // namespace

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
    alignMountEffectHeading();
    connectControls();
    showBuffers();
    // In the free strip between the two buttons at the bottom.
    recruitingBuildings_ = new RecruitingBuildingsList(this);
    recruitingBuildings_->setGeometry(217, 609, 556, 23);
}

UnitEditorWindow::~UnitEditorWindow() = default;

QWidget* UnitEditorWindow::control(int dialogId) const {
    return controls_.value(dialogId, nullptr);
}

const UnitRecord* UnitEditorWindow::currentUnit() const {
    return unitSelected_ ? data_.units.find(current_) : nullptr;
}

UnitRecord* UnitEditorWindow::unit() {
    return unitSelected_ ? data_.units.find(current_) : nullptr;
}

void UnitEditorWindow::findControls() {
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant id = widget->property("dialogId");
        if (id.isValid()) {
            controls_.insert(id.toInt(), widget);
        }
    }
    for (const EditField& field : edit_fields()) {
        edits_.push_back(EditBox{&field, control<QLineEdit>(field.id)});
        Q_ASSERT(edits_.back().edit);
    }
    for (const ComboField& field : combo_fields()) {
        combos_.push_back(ComboBox{&field, control<QComboBox>(field.id)});
        Q_ASSERT(combos_.back().combo);
    }
    for (std::size_t i = 0; i < formationBoxes_.size(); ++i) {
        formationBoxes_[i].box = control<QCheckBox>(1062 + static_cast<int>(i));
    }
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        priAttrBoxes_[i].box = control<QCheckBox>(1133 + static_cast<int>(i));
        secAttrBoxes_[i].box = control<QCheckBox>(1161 + static_cast<int>(i));
    }
    hasSecondaryBox_.box = control<QCheckBox>(1187);

    // Typing into a combo's edit field changes nothing: no completion, no insertion, and Enter closes the
    // window as it does in every other box. The wheel only turns a combo that has the focus, so scrolling
    // over the window never changes a unit.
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
    connect(ui_->unitCombo, &QComboBox::activated, this,
            [this] { showUnitAt(ui_->unitCombo->currentIndex()); });
    for (const ComboBox& combo : combos_) {
        connect(combo.combo, &QComboBox::activated, this, [this, combo] { storeCombo(combo); });
    }
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        connect(edits_[i].edit, &QLineEdit::textChanged, this, [this, i] { editChanged(i); });
    }
    for (std::size_t i = 0; i < formationBoxes_.size(); ++i) {
        connect(formationBoxes_[i].box, &QCheckBox::clicked, this, [this, i] { formationClicked(i); });
    }
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        connect(priAttrBoxes_[i].box, &QCheckBox::clicked, this,
                [this, i] { weaponAttributeClicked(priAttrBoxes_, false, i); });
        connect(secAttrBoxes_[i].box, &QCheckBox::clicked, this,
                [this, i] { weaponAttributeClicked(secAttrBoxes_, true, i); });
    }
    connect(ui_->editAbilitiesButton, &QPushButton::clicked, this, &UnitEditorWindow::editAbilities);
    connect(ui_->editFactionsButton, &QPushButton::clicked, this, &UnitEditorWindow::editFactions);
    connect(ui_->storeButton, &QPushButton::clicked, this, &UnitEditorWindow::store);
    connect(ui_->closeButton, &QPushButton::clicked, this, &UnitEditorWindow::closeAfterReading);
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
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo && event->type() == QEvent::Wheel && !combo->hasFocus()) {
        event->ignore();
        return true;
    }
    if (combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui_->closeButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Browse: the file can be loaded once per run; the button stays disabled once a file was chosen.
void UnitEditorWindow::browse() {
    ui_->browseButton->setEnabled(false);
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Open Unit Description File");
    request.filter = QStringLiteral("Unit Description File (export_descr_unit.txt)");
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
    const ReadResult result = read_unit_file(kit::toPath(path).string(), data_);
    if (!result.ok) {
        loadFailed_ = true;
        prompts_.message(this,
                         QStringLiteral("The unit file could not be read:\n%1\n\n%2")
                             .arg(path, kit::fromBytes(result.error)),
                         programCaption, kit::MessageIcon::Warning);
        return;
    }
    fillDropDowns();
    recruitingBuildings_->setUnitFile(path);
    if (!result.not_kept.empty()) {
        QString keys;
        for (const NotKeptKey& key : result.not_kept) {
            keys += QStringLiteral("    %1 (%2)\n").arg(kit::fromBytes(key.key), linesText(key.lines));
        }
        prompts_.message(
            this,
            QStringLiteral("This file holds lines with keys that the editor does not keep:\n\n%1\n"
                           "Storing the changes will leave these lines out of the written file.")
                .arg(keys),
            programCaption, kit::MessageIcon::Information);
    }
}

void UnitEditorWindow::fillDropDowns() {
    auto fill = [this](int id, bool clear, const std::vector<std::string>& words) {
        QComboBox* combo = control<QComboBox>(id);
        if (!combo) {
            return;
        }
        if (clear) {
            combo->clear();
        }
        combo->addItems(toItems(words));
    };
    for (const FillStep& step : fill_steps(data_)) {
        fill(step.control_id, step.clear, step.items);
    }
    // The second weapon's weapon type, tech type and hit sound and both damage type boxes store positions in
    // their value lists like their first-weapon neighbours, so they list the same words; fixed items would
    // show and store words the file's lists do not hold at those positions.
    const ValueLists& lists = data_.lists;
    fill(1151, true, withExtraNone(lists.weapon_type));
    fill(1153, true, withExtraNone(lists.tech_type));
    fill(1157, true, withExtraNone(lists.hit_sound));
    fill(1126, true, lists.damage_type.words());
    fill(1155, true, lists.damage_type.words());
    // Filling an empty combo selects its first item; nothing is selected until a unit is shown.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        combo->setCurrentIndex(-1);
    }
}

void UnitEditorWindow::showUnitAt(int position) {
    UnitRecord* shown = data_.units.find(position);
    if (!shown) {
        return;
    }
    unitSelected_ = true;
    current_ = position;

    showing_ = true;
    for (const ComboBox& combo : combos_) {
        const std::int32_t index = *combo.field->field(*shown);
        combo.combo->setCurrentIndex(index >= 0 && index < combo.combo->count() ? index : -1);
    }
    showing_ = false;
    for (EditBox& box : edits_) {
        if (box.field->decimal) {
            box.decimal = *box.field->decimal(*shown);
        } else {
            box.whole = *box.field->whole(*shown);
        }
    }
    showAbilities(*shown);
    showFactions(*shown);
    const auto formations = formation_boxes(*shown, data_.lists.formation);
    const auto priAttrs = weapon_attribute_boxes(shown->pri_attr, data_.lists.weapon_attribute);
    const auto secAttrs = weapon_attribute_boxes(shown->sec_attr, data_.lists.weapon_attribute);
    for (std::size_t i = 0; i < formationBoxes_.size(); ++i) {
        formationBoxes_[i].on = formations[i];
    }
    for (std::size_t i = 0; i < priAttrBoxes_.size(); ++i) {
        priAttrBoxes_[i].on = priAttrs[i];
        secAttrBoxes_[i].on = secAttrs[i];
    }
    hasSecondaryBox_.on = shown->has_secondary;
    showBuffers();
    recruitingBuildings_->showUnit(shown->type);
}

void UnitEditorWindow::showAbilities(const UnitRecord& shown) {
    ui_->abilitiesList->clear();
    ui_->abilitiesList->addItems(toItems(sorted_entry_words(shown.attributes, data_.lists.attribute)));
}

void UnitEditorWindow::showFactions(const UnitRecord& shown) {
    ui_->factionsList->clear();
    ui_->factionsList->addItems(toItems(entry_words(shown.ownership, data_.lists.ownership)));
}

void UnitEditorWindow::storeCombo(const ComboBox& combo) {
    UnitRecord* edited = unit();
    if (showing_ || !edited) {
        return;
    }
    *combo.field->field(*edited) = combo.combo->currentIndex();
}

void UnitEditorWindow::editChanged(std::size_t box) {
    if (showing_ || !unitSelected_) {
        return;
    }
    // The buffer is stored even when the reading failed: a box that failed its range check holds the
    // number typed, any other failing box keeps its previous value.
    readBoxes();
    UnitRecord* edited = unit();
    if (!edited) {
        return;
    }
    const EditBox& changed = edits_[box];
    if (changed.field->decimal) {
        *changed.field->decimal(*edited) = changed.decimal;
    } else {
        *changed.field->whole(*edited) = changed.whole;
    }
}

bool UnitEditorWindow::readBoxes() {
    // Check boxes first: they cannot fail, so their buffers are current whatever an edit box holds.
    for (auto* group : {&formationBoxes_}) {
        for (CheckBox& check : *group) {
            check.on = check.box->isChecked();
        }
    }
    for (auto* group : {&priAttrBoxes_, &secAttrBoxes_}) {
        for (CheckBox& check : *group) {
            check.on = check.box->isChecked();
        }
    }
    hasSecondaryBox_.on = hasSecondaryBox_.box->isChecked();

    for (EditBox& box : edits_) {
        const BoxReading reading = read_box(*box.field, box.edit->text().toStdString());
        if (reading.result == BoxReading::Result::not_a_number) {
            // fall through to the message; the buffer keeps its value
        } else if (box.field->decimal) {
            box.decimal = reading.decimal;
        } else {
            box.whole = reading.whole;
        }
        if (reading.result != BoxReading::Result::ok) {
            prompts_.message(this, QString::fromStdString(validation_message(*box.field, reading.result)),
                             programCaption, kit::MessageIcon::Warning);
            // The focus goes to the box; its text is not selected, so that a sign or a point typed first can
            // be followed by the rest of the number.
            box.edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void UnitEditorWindow::showBuffers() {
    showing_ = true;
    for (const EditBox& box : edits_) {
        box.edit->setText(QString::fromStdString(box.field->decimal ? decimal_box_text(box.decimal)
                                                                    : whole_box_text(box.whole)));
    }
    for (auto* group : {&priAttrBoxes_, &secAttrBoxes_}) {
        for (const CheckBox& check : *group) {
            check.box->setChecked(check.on);
        }
    }
    for (const CheckBox& check : formationBoxes_) {
        check.box->setChecked(check.on);
    }
    hasSecondaryBox_.box->setChecked(hasSecondaryBox_.on);
    showing_ = false;
}

// The formation boxes show the unit's formations; at most two may be on. A click never changes the unit.
void UnitEditorWindow::formationClicked(std::size_t box) {
    readBoxes();
    std::array<bool, 5> on{};
    for (std::size_t i = 0; i < on.size(); ++i) {
        on[i] = formationBoxes_[i].on;
    }
    if (!formation_limit_exceeded(on, box)) {
        return;
    }
    formationBoxes_[box].on = false;
    showBuffers();
    prompts_.message(this, QStringLiteral("Sorry, only two specials are possible"),
                     QStringLiteral("Limit Exceeded"), kit::MessageIcon::None, kit::MessageButtons::Ok);
}

void UnitEditorWindow::weaponAttributeClicked(std::array<CheckBox, 9>& boxes, bool secondary,
                                              std::size_t box) {
    if (!unitSelected_) {
        return;
    }
    readBoxes();
    UnitRecord* edited = unit();
    if (!edited) {
        return;
    }
    set_weapon_attribute(secondary ? edited->sec_attr : edited->pri_attr, data_.lists.weapon_attribute,
                         weapon_attribute_box_words[box], boxes[box].on);
}

void UnitEditorWindow::editAbilities() {
    UnitRecord* edited = unit();
    if (!edited) {
        return;
    }
    SelectionDialog dialog(SelectionDialog::Kind::abilities, edited->attributes, data_.lists.attribute, this);
    dialog.exec();
    showAbilities(*edited);
}

void UnitEditorWindow::editFactions() {
    UnitRecord* edited = unit();
    if (!edited) {
        return;
    }
    SelectionDialog dialog(SelectionDialog::Kind::factions, edited->ownership, data_.lists.ownership, this);
    dialog.exec();
    showFactions(*edited);
}

// "存储修改": the whole collection, written to the read path with ".OSTREL" appended.
void UnitEditorWindow::store() {
    // A file that could not be read left the collection empty: storing it would replace what an earlier
    // run wrote beside that file with a header alone.
    if (loadFailed_) {
        prompts_.message(
            this,
            QStringLiteral("%1 could not be read, so there is nothing to store; %2 is left as it "
                           "was.")
                .arg(filePath_, filePath_ + QStringLiteral(".OSTREL")),
            programCaption, kit::MessageIcon::Warning);
        return;
    }
    const WriteResult result = write_unit_file(kit::toPath(filePath_).string(), data_);
    if (!result.ok) {
        prompts_.message(
            this,
            QStringLiteral("The changes could not be stored in %1:\n%2")
                .arg(kit::fromPath(std::filesystem::path(result.path)), kit::fromBytes(result.error)),
            programCaption, kit::MessageIcon::Warning);
    }
}

void UnitEditorWindow::closeAfterReading() {
    if (readBoxes()) {
        accept();
    }
}

} // namespace ostrel
