#include "brennor/form1.h"

#include "brennor/auto_complete.h"
#include "brennor/building_edits.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"
#include "brennor/descriptions_page.h"
#include "brennor/review_changes_dialog.h"
#include "brennor/unit_names.h"
#include "kit/files.h"
#include "kit/prompts.h"
#include "kit/text.h"
#include "ui_form1.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <tuple>

namespace brennor {

namespace {

const QString kCaption = QStringLiteral("Brennor");

QString q(std::string_view bytes) {
    return kit::fromBytes(bytes);
}
// Every text the form hands to the model is one line of the file (or a word of one): a line break pasted
// into a box becomes a blank, so that it cannot end the line early when the file is written.
std::string b(const QString& text) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return kit::toBytes(line);
}

std::vector<std::string> itemsOf(const QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(b(list->item(i)->text()));
    return items;
}

QListWidgetItem* selectedItem(const QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// Sets an editable combo box's text without choosing an item of its list.
void setComboText(QComboBox* combo, const QString& text) {
    if (combo->currentIndex() >= 0 && combo->itemText(combo->currentIndex()) != text)
        combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void clearCombo(QComboBox* combo) {
    combo->clear();
    combo->setEditText(QString());
}

// A plain edit box with a list: no completion of its own.
void makePlainCombo(QComboBox* combo) {
    combo->setCompleter(nullptr);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

// Lines as the reader counts them: a line ends at CR LF, LF or CR; a last line without an end counts too.
int countLines(std::string_view bytes) {
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
        ++lines;
    return lines;
}

// Where a level's capability block has lines the model keeps as written: the places inside the block.
bool insideCapabilityBlock(Place place) {
    return place == Place::CapabilityOpen || place == Place::CapabilityLine ||
           place == Place::CapabilityClose;
}

} // namespace

class Form1::Quiet {
public:
    explicit Quiet(Form1& form) : form_(form) { ++form_.quiet_; }
    ~Quiet() { --form_.quiet_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    Form1& form_;
};

Form1::Form1(kit::Prompts& prompts, QString startFolder, QWidget* parent)
    : QWidget(parent), prompts_(prompts), startFolder_(std::move(startFolder)),
      ui_(std::make_unique<Ui::Form1>()) {
    ui_->setupUi(this);
    // The window is as designed at least, and grows: its lists and boxes take the room it gains.
    setMinimumSize(size());
    resize(size());
    setUpGrowing();

    for (QComboBox* combo : {ui_->cmbBuilding, ui_->cmbLevel, ui_->cmbUnits, ui_->cmbTownLevel,
                             ui_->cmbABUpgrade, ui_->txtUName, ui_->txtUType})
        makePlainCombo(combo);

    // The descriptions tab page fills its frame.
    descriptionsPage_ = new DescriptionsPage(prompts_, ui_->fraTab4);
    descriptionsPage_->setStartFolder(startFolder_);
    descriptionsPage_->useHistory(history_, [this] { updateUndoButtons(); });
    auto* layout = new QVBoxLayout(ui_->fraTab4);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(descriptionsPage_);

    // The tab strip only chooses which page frame is in front; the frames are not inside it, so disabling
    // it (no level selected) leaves the Complex page usable.
    ui_->TabStrip1->tabBar()->setToolTip(ui_->TabStrip1->toolTip());
    connect(ui_->TabStrip1, &QTabWidget::currentChanged, this, &Form1::showPage);
    ui_->TabStrip1->setCurrentIndex(0);
    showPage(0);

    // Selectors: a change of the text or a click on an item selects; typed keys go through auto-complete.
    connect(ui_->cmbBuilding, &QComboBox::editTextChanged, this, [this] {
        if (!quiet_)
            selectComplex();
    });
    connect(ui_->cmbBuilding, &QComboBox::activated, this, [this] {
        if (!quiet_)
            selectComplex();
    });
    new AutoCompleteFilter(*ui_->cmbBuilding, [this] { selectComplex(); });
    connect(ui_->cmbLevel, &QComboBox::editTextChanged, this, [this] {
        if (!quiet_)
            selectLevel();
    });
    connect(ui_->cmbLevel, &QComboBox::activated, this, [this] {
        if (!quiet_)
            selectLevel();
    });
    new AutoCompleteFilter(*ui_->cmbLevel, [this] { selectLevel(); });
    connect(ui_->cmbUnits, &QComboBox::editTextChanged, this, [this] {
        if (!quiet_)
            showUnit();
    });
    connect(ui_->cmbUnits, &QComboBox::activated, this, [this] {
        if (!quiet_)
            showUnit();
    });
    // Two units of one name have the same text: picking the other one changes the item, not the text.
    connect(ui_->cmbUnits, &QComboBox::currentIndexChanged, this, [this] {
        if (!quiet_)
            showUnit();
    });
    new AutoCompleteFilter(*ui_->cmbUnits, [this] { showUnit(); });

    connect(ui_->btnOpen, &QPushButton::clicked, this, &Form1::open);
    connect(ui_->btnSave, &QPushButton::clicked, this, &Form1::save);
    connect(ui_->btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->btnUndo, &QPushButton::clicked, this, &Form1::undo);
    connect(ui_->btnRedo, &QPushButton::clicked, this, &Form1::redo);
    connect(ui_->btnReview, &QPushButton::clicked, this, &Form1::reviewChanges);
    // A text box that has the focus undoes its own typing with these keys; elsewhere they undo an edit.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Z)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &Form1::undo);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &Form1::redo);
    connect(ui_->Command1, &QPushButton::clicked, this, [this] {
        ui_->lbldebug1->setText(QString(QChar(0xFF)));
        ui_->lbldebug2->setText(QString(QChar(0xFE)));
    });

    // Complex page.
    // The level list's Edit renames the level in the model at once, on the levels line and in its block.
    setUpListFamily(ui_->lstLevels, ui_->txtALevel, nullptr, nullptr, nullptr);
    connect(ui_->btnELevel, &QPushButton::clicked, this, &Form1::renameLevel);
    connect(ui_->btnALevel, &QPushButton::clicked, this, &Form1::addLevel);
    connect(ui_->btnRLevel, &QPushButton::clicked, this, &Form1::removeLevel);
    setUpListFamily(ui_->lstPlugins, ui_->txtAPlugin, ui_->btnAPlugin, ui_->btnEPlugin, ui_->btnRPlugin);
    connect(ui_->btnAddNew, &QPushButton::clicked, this, &Form1::addNewComplex);
    connect(ui_->btnRemove, &QPushButton::clicked, this, &Form1::removeComplex);
    connect(ui_->btnSaveChanges, &QPushButton::clicked, this, &Form1::saveChanges);

    // Building page.
    setUpListFamily(ui_->lstUpgrades, ui_->cmbABUpgrade, ui_->btnAUpgrade, ui_->btnEUpgrade,
                    ui_->btnRUpgrade);
    setUpListFamily(ui_->lstBFReqs, ui_->txtAFreqs, ui_->btnAFReqs, ui_->btnEFreqs, ui_->btnRFreqs);

    // Capabilities page.
    setUpListFamily(ui_->lstUFReqs, ui_->txtAUFReq, ui_->btnAUFReq, ui_->btnEUFReq, ui_->btnRUFReq);
    setUpListFamily(ui_->lstBonus, ui_->txtABonus, ui_->btnABonus, ui_->btnEBonus, ui_->btnRBonus);
    setUpListFamily(ui_->lstOther, ui_->txtAOther, ui_->btnAOther, ui_->btnEOther, ui_->btnROther);
    connect(ui_->btnAUnit, &QPushButton::clicked, this, &Form1::addUnit);
    connect(ui_->btnEUnit, &QPushButton::clicked, this, &Form1::editUnit);
    connect(ui_->btnRUnit, &QPushButton::clicked, this, &Form1::removeUnit);
    connect(ui_->btnCascadeUnit, &QPushButton::clicked, this, &Form1::cascadeUnit);
    connect(ui_->btnLoadUnits, &QPushButton::clicked, this, &Form1::loadUnitNames);
    ui_->lstKept->setSelectionMode(QAbstractItemView::NoSelection);
    updateTitle();
}

Form1::~Form1() = default;

// --- the list-editing family ------------------------------------------------------------------------

// How each control shares the room the window gains beyond its designed size (see GrowingForm): the tab
// pages take it all and the Controls frame moves along the right edge; on the pages, two lists side by side
// share the width, the lists take the height and the edit boxes below them move down.
void Form1::setUpGrowing() {
    Ui::Form1& ui = *ui_;
    GrowingForm& g = growing_;
    g.add(ui.cmbBuilding, 0, 0, 0.5, 0);
    g.add(ui.Label17, 0.5, 0, 0, 0);
    g.add(ui.cmbLevel, 0.5, 0, 0.5, 0);
    g.add(ui.TabStrip1, 0, 0, 1, 1);
    for (QWidget* page : {ui.fraTab1, ui.fraTab2, ui.fraTab3, ui.fraTab4})
        g.add(page, 0, 0, 1, 1);
    g.add(ui.btnSaveChanges, 1, 1, 0, 0);
    g.add(ui.Frame1, 1, 0, 0, 1);

    // Complex page: levels on the left, plugins on the right.
    g.add(ui.txtBName, 0, 0, 0.5, 0);
    g.add(ui.lstLevels, 0, 0, 0.5, 1);
    for (QWidget* button : {ui.btnALevel, ui.btnELevel, ui.btnRLevel})
        g.add(button, 0.5, 0, 0, 0);
    g.add(ui.txtALevel, 0, 1, 0.5, 0);
    g.add(ui.lblPlugins, 0.5, 0, 0, 0);
    g.add(ui.lstPlugins, 0.5, 0, 0.5, 1);
    for (QWidget* button : {ui.btnAPlugin, ui.btnEPlugin, ui.btnRPlugin})
        g.add(button, 1, 0, 0, 0);
    g.add(ui.txtAPlugin, 0.5, 1, 0.5, 0);
    for (QWidget* below : {static_cast<QWidget*>(ui.btnAddNew), static_cast<QWidget*>(ui.btnRemove),
                           static_cast<QWidget*>(ui.lblHResources)})
        g.add(below, 0, 1, 0, 0);
    g.add(ui.txtHResources, 0, 1, 1, 0);

    // Building page: upgrades on the left, factions on the right.
    g.add(ui.txtLName, 0, 0, 0.5, 0);
    g.add(ui.lblCost, 0.5, 0, 0, 0);
    g.add(ui.txtCost, 0.5, 0, 0.25, 0);
    g.add(ui.lblTime, 0.75, 0, 0, 0);
    g.add(ui.txtTime, 0.75, 0, 0.25, 0);
    g.add(ui.cmbTownLevel, 0, 0, 0.5, 0);
    g.add(ui.lblBOReqs, 0.5, 0, 0, 0);
    g.add(ui.txtBOReqs, 0.5, 0, 0.5, 0);
    g.add(ui.lstUpgrades, 0, 0, 0.5, 1);
    for (QWidget* button : {ui.btnAUpgrade, ui.btnEUpgrade, ui.btnRUpgrade})
        g.add(button, 0.5, 0, 0, 0);
    g.add(ui.cmbABUpgrade, 0, 1, 0.5, 0);
    g.add(ui.lblBFReqs, 0.5, 0, 0, 0);
    g.add(ui.lstBFReqs, 0.5, 0, 0.5, 1);
    for (QWidget* button : {ui.btnAFReqs, ui.btnEFreqs, ui.btnRFreqs})
        g.add(button, 1, 0, 0, 0);
    g.add(ui.txtAFreqs, 0.5, 1, 0.5, 0);

    // Capabilities page: the unit panel takes 2/5 of the height gained, the bonus lists and the kept lines
    // below it the rest; the unit's fields and the kept lines take the right half of the width gained.
    constexpr double kUnits = 0.4;
    g.add(ui.cmbUnits, 0, 0, 1, 0);
    for (QWidget* button : {ui.btnAUnit, ui.btnEUnit, ui.btnRUnit})
        g.add(button, 1, 0, 0, 0);
    g.add(ui.Frame2, 0, 0, 0.5, kUnits);
    g.add(ui.lstUFReqs, 0, 0, 1, 1);
    for (QWidget* button : {ui.btnAUFReq, ui.btnEUFReq, ui.btnRUFReq})
        g.add(button, 1, 0, 0, 0);
    g.add(ui.txtAUFReq, 0, 1, 1, 0);
    for (QWidget* label : {ui.lblUName, ui.lblUType, ui.lblUNum, ui.lblOReqs})
        g.add(label, 0.5, 0, 0, 0);
    for (QWidget* box : {static_cast<QWidget*>(ui.txtUName), static_cast<QWidget*>(ui.txtUType),
                         static_cast<QWidget*>(ui.txtUNum), static_cast<QWidget*>(ui.txtOReqs)})
        g.add(box, 0.5, 0, 0.5, 0);
    g.add(ui.btnLoadUnits, 1, kUnits, 0, 0);
    g.add(ui.btnCascadeUnit, 1, kUnits, 0, 0);
    g.add(ui.lblKept, 0.5, kUnits, 0, 0);
    g.add(ui.lstKept, 0.5, kUnits, 0.5, 1 - kUnits);
    g.add(ui.Frame3, 0, kUnits, 0.5, 1 - kUnits);
    g.add(ui.lstBonus, 0, 0, 1, 0.5);
    for (QWidget* button : {ui.btnABonus, ui.btnEBonus, ui.btnRBonus})
        g.add(button, 1, 0, 0, 0);
    g.add(ui.txtABonus, 0, 0.5, 1, 0);
    g.add(ui.lblOther, 0, 0.5, 0, 0);
    g.add(ui.lstOther, 0, 0.5, 1, 0.5);
    for (QWidget* button : {ui.btnAOther, ui.btnEOther, ui.btnROther})
        g.add(button, 1, 0.5, 0, 0);
    g.add(ui.txtAOther, 0, 1, 1, 0);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    growing_.apply();
}

void Form1::setUpListFamily(QListWidget* list, QLineEdit* edit, QPushButton* add, QPushButton* change,
                            QPushButton* remove) {
    setUpListFamily(
        list, [edit] { return edit->text(); }, [edit](const QString& text) { edit->setText(text); }, add,
        change, remove);
}

void Form1::setUpListFamily(QListWidget* list, QComboBox* edit, QPushButton* add, QPushButton* change,
                            QPushButton* remove) {
    setUpListFamily(
        list, [edit] { return edit->currentText(); },
        [edit](const QString& text) { setComboText(edit, text); }, add, change, remove);
}

// A list box with its edit box and its A, E and R buttons (a null button is handled by the caller). These
// change only the list box; Save Changes takes its items into the model.
void Form1::setUpListFamily(QListWidget* list, std::function<QString()> text,
                            std::function<void(const QString&)> show, QPushButton* add, QPushButton* change,
                            QPushButton* remove) {
    auto showSelected = [this, list, show] {
        if (QListWidgetItem* item = selectedItem(list); item && !quiet_)
            show(item->text());
    };
    connect(list, &QListWidget::currentRowChanged, this, showSelected);
    connect(list, &QListWidget::itemClicked, this, showSelected);
    if (add)
        connect(add, &QPushButton::clicked, this, [list, text] {
            if (const QString item = text(); !item.isEmpty())
                list->addItem(item);
        });
    if (change)
        connect(change, &QPushButton::clicked, this, [list, text] {
            if (QListWidgetItem* item = selectedItem(list); item && !text().isEmpty())
                item->setText(text());
        });
    if (remove)
        connect(remove, &QPushButton::clicked, this, [this, list] {
            if (QListWidgetItem* item = selectedItem(list)) {
                Quiet quiet(*this);
                delete item;
                list->setCurrentRow(-1);
                list->clearSelection();
            }
        });
}

// --- pages and state ----------------------------------------------------------------------------------

void Form1::showPage(int tab) {
    QFrame* pages[] = {ui_->fraTab1, ui_->fraTab2, ui_->fraTab3, ui_->fraTab4};
    for (int i = 0; i < 4; ++i)
        pages[i]->setVisible(i == tab);
    if (tab >= 0 && tab < 4)
        pages[tab]->raise();
    ui_->btnSaveChanges->raise();
}

// The level-selected state is shown as the enabled state of the tab strip.
void Form1::setLevelSelected(bool selected) {
    model_.levelSelected = selected;
    ui_->TabStrip1->setEnabled(selected);
    if (!selected)
        descriptionsPage_->setSelectedLevel(std::nullopt);
}

void Form1::currentLevelChanged() {
    if (!model_.levelSelected)
        return;
    if (const Level* level = model_.currentLevel())
        descriptionsPage_->setCurrentLevelName(level->name.str());
}

void Form1::showMessage(const QString& text) {
    prompts_.message(this, text, kCaption, kit::MessageIcon::Warning, kit::MessageButtons::Ok);
}

// --- Open and Save ------------------------------------------------------------------------------------

void Form1::updateSavedState() {
    modified_ = !history_.isSaved(EditedFile::Buildings);
    ui_->btnSave->setEnabled(modified_);
    ui_->btnReview->setEnabled(!model_.complexes.empty());
    updateTitle();
    updateUndoButtons();
}

// --- undo and redo --------------------------------------------------------------------------------------

// A command that edits the model runs as one step of the history: the engine's recordEdit notes the
// complexes it touches before and after, and its undo and redo put them back exactly. False when the command
// did nothing (the engine has put back anything it began).
bool Form1::runEdit(const char* what, const std::function<bool()>& command) {
    std::optional<ModelEdit> step = brennor::recordEdit(model_, what, command);
    if (!step)
        return false;
    auto edit = std::make_shared<const ModelEdit>(std::move(*step));
    history_.push({EditedFile::Buildings, what,
                   [this, edit] {
                       undoModelEdit(model_, *edit);
                       showModel();
                   },
                   [this, edit] {
                       redoModelEdit(model_, *edit);
                       showModel();
                   }});
    updateSavedState();
    return true;
}

void Form1::undo() {
    if (!history_.canUndo() || !dropTypedValues(QStringLiteral("Undo")))
        return;
    history_.undo();
    updateSavedState();
    descriptionsPage_->historyChanged();
}

void Form1::redo() {
    if (!history_.canRedo() || !dropTypedValues(QStringLiteral("Redo")))
        return;
    history_.redo();
    updateSavedState();
    descriptionsPage_->historyChanged();
}

void Form1::updateUndoButtons() {
    const EditStep* undoStep = history_.nextUndo();
    const EditStep* redoStep = history_.nextRedo();
    ui_->btnUndo->setEnabled(undoStep != nullptr);
    ui_->btnRedo->setEnabled(redoStep != nullptr);
    ui_->btnUndo->setToolTip(undoStep ? QStringLiteral("Undo %1 (Ctrl+Z)").arg(q(undoStep->what))
                                      : QStringLiteral("Nothing to undo (Ctrl+Z)"));
    ui_->btnRedo->setToolTip(redoStep ? QStringLiteral("Redo %1 (Ctrl+Shift+Z)").arg(q(redoStep->what))
                                      : QStringLiteral("Nothing to redo (Ctrl+Shift+Z)"));
}

// After an undo or a redo: the window shows the model as the snapshot left it, the complex and level that
// were current then selected again.
void Form1::showModel() {
    const bool levelWasSelected = model_.levelSelected;
    fillComplexSelector();
    ui_->txtHResources->setText(q(model_.hiddenResources));
    const Complex* complex = model_.currentComplex();
    if (!complex) {
        setLevelSelected(false);
        return;
    }
    {
        Quiet quiet(*this);
        ui_->cmbBuilding->setEditText(q(complex->name));
    }
    showCurrentComplex();
    fillLevelSelector();
    const Level* level = model_.currentLevel();
    if (levelWasSelected && level) {
        {
            Quiet quiet(*this);
            setComboText(ui_->cmbLevel, q(level->name));
        }
        showCurrentLevel();
    } else {
        setLevelSelected(false);
    }
}

// "export_descr_buildings.txt* - Brennor" while changes are unsaved; "Brennor" before a file is opened.
void Form1::updateTitle() {
    if (openedPath_.isEmpty()) {
        setWindowTitle(modified_ ? QStringLiteral("(new file)[*] - Brennor") : kCaption);
    } else {
        setWindowTitle(QStringLiteral("%1[*] - Brennor").arg(QFileInfo(openedPath_).fileName()));
    }
    setWindowModified(modified_);
}

bool Form1::settleUnsavedChanges() {
    if (!modified_)
        return true;
    const QString name =
        openedPath_.isEmpty() ? QStringLiteral("the building data") : QFileInfo(openedPath_).fileName();
    switch (prompts_.message(this, QStringLiteral("The changes to %1 are not saved.\n\nSave them?").arg(name),
                             kCaption, kit::MessageIcon::Warning, kit::MessageButtons::SaveDiscardCancel)) {
    case kit::MessageAnswer::Save:
        return save();
    case kit::MessageAnswer::Discard:
        return true;
    default:
        return false;
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    if (settleTypedValues(QStringLiteral("the window closes")) && keepOrDropDescriptionBoxes() &&
        settleUnsavedChanges() && descriptionsPage_->settleUnsavedChanges())
        event->accept();
    else
        event->ignore();
}

void Form1::open() {
    if (!settleTypedValues(QStringLiteral("another file is opened")) || !settleUnsavedChanges())
        return;
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("RTW Data Files (export_descr_buildings.txt);;All Files (*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = startFolder_;
    request.mustExist = false; // the folder of a typed name must exist, the file need not
    const QString path = prompts_.openFile(this, request);
    if (path.isEmpty())
        return;

    const ReadResult read = readBuildingDataFile(kit::toPath(path), model_);
    openedPath_ = path;
    if (const kit::files::ReadResult bytes = kit::files::readWholeFile(kit::toPath(path)); bytes.ok)
        openedBytes_ = bytes.bytes;
    else
        openedBytes_.clear();
    stoppedAtLine_ = read.stopped ? read.stopLineNumber : 0;
    notClosedAtLine_ = read.notClosedAtEndLine;
    fileLineCount_ = 0;
    if (read.stopped)
        if (const kit::files::ReadResult bytes = kit::files::readWholeFile(kit::toPath(path)); bytes.ok)
            fileLineCount_ = countLines(bytes.bytes);
    history_.forget(EditedFile::Buildings);
    addedLevels_.clear();
    updateSavedState();
    recruitHint_.setBuildingFile(path);
    fillComplexSelector();
    ui_->txtHResources->setText(q(model_.hiddenResources));
    {
        Quiet quiet(*this);
        clearCombo(ui_->cmbLevel);
    }
    setLevelSelected(false);
    ui_->btnSaveChanges->setEnabled(false);
    ui_->cmbLevel->setEnabled(false);
    ui_->cmbBuilding->setEnabled(true);
    ui_->fraTab1->setEnabled(true);

    if (!read.opened) {
        showMessage(QStringLiteral("The building data file could not be read:\n%1").arg(path));
        return;
    }
    if (read.stopped)
        showMessage(
            QStringLiteral("Reading stopped at line %1:\n%2\n\nWhat was read before that line is loaded; "
                           "the rest of the file is not.")
                .arg(read.stopLineNumber)
                .arg(q(read.stopLine)));
    if (read.notKeptCount > 0) {
        QString text =
            QStringLiteral("%1 line(s) of this file are not understood and will not be kept when it "
                           "is saved:\n")
                .arg(read.notKeptCount);
        for (const NotKeptLine& line : read.notKept)
            text += QStringLiteral("\nline %1: %2").arg(line.lineNumber).arg(q(line.text));
        if (read.notKeptCount > static_cast<int>(read.notKept.size()))
            text += QStringLiteral("\n...");
        showMessage(text);
    }
    if (read.remarkCount > 0) {
        QString text = QStringLiteral("%1 line(s) of this file were read in a way you may want to check:\n")
                           .arg(read.remarkCount);
        for (const ReadRemark& remark : read.remarks)
            text += QStringLiteral("\nline %1: %2\n    %3")
                        .arg(remark.lineNumber)
                        .arg(q(remark.text), q(remark.what));
        if (read.remarkCount > static_cast<int>(read.remarks.size()))
            text += QStringLiteral("\n...");
        showMessage(text);
    }
}

bool Form1::confirmPartialSave() {
    if (stoppedAtLine_ <= 0)
        return true;
    const QString name = QFileInfo(openedPath_).fileName();
    QString unread;
    if (fileLineCount_ >= stoppedAtLine_)
        unread = QStringLiteral("lines %1 to %2 of its %3 lines (%4 lines)")
                     .arg(stoppedAtLine_)
                     .arg(fileLineCount_)
                     .arg(fileLineCount_)
                     .arg(fileLineCount_ - stoppedAtLine_ + 1);
    else
        unread = QStringLiteral("everything from line %1 on").arg(stoppedAtLine_);
    return prompts_.message(this,
                            QStringLiteral("Reading %1 stopped at line %2: %3 were not read.\n\nA save "
                                           "writes the file without them. Save anyway?")
                                .arg(name)
                                .arg(stoppedAtLine_)
                                .arg(unread),
                            kCaption, kit::MessageIcon::Warning,
                            kit::MessageButtons::YesNoDefaultNo) == kit::MessageAnswer::Yes;
}

bool Form1::confirmUnclosedSave() {
    if (notClosedAtLine_ <= 0)
        return true;
    return prompts_.message(
               this,
               QStringLiteral("%1 ends inside a building block (see line %2): a closing brace is "
                              "missing, or the file was cut short. A save writes the block as "
                              "read and adds no brace.\n\nSave anyway?")
                   .arg(QFileInfo(openedPath_).fileName())
                   .arg(notClosedAtLine_),
               kCaption, kit::MessageIcon::Warning,
               kit::MessageButtons::YesNoDefaultNo) == kit::MessageAnswer::Yes;
}

bool Form1::save() {
    if (!settleTypedValues(QStringLiteral("the file is saved")))
        return false;
    if (!confirmPartialSave() || !confirmUnclosedSave() || !confirmLevelsWithoutValues())
        return false;
    if (!recruitHint_.confirmSave(this, prompts_, model_))
        return false;
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Save As");
    request.filter = QStringLiteral("RTW Data Files (*.txt);;All Files (*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = startFolder_;
    request.fileName = QFileInfo(openedPath_).fileName();
    request.mustExist = false;
    request.confirmOverwrite = true;
    const QString path = prompts_.saveFile(this, request);
    if (path.isEmpty())
        return false;
    // The file a save replaces is kept beside it as "<file>.bak", once per run: later saves to the same
    // file keep that copy of the file as it was before this run changed it.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    if (!backedUp_.contains(canonical) && QFileInfo(path).isFile()) {
        const kit::files::ReadResult old = kit::files::readWholeFile(kit::toPath(path));
        const kit::files::WriteResult kept =
            old.ok ? kit::files::replaceFile(kit::toPath(path + QStringLiteral(".bak")), old.bytes)
                   : kit::files::WriteResult{false, old.error};
        if (!kept.ok) {
            showMessage(QStringLiteral("The building data file was not saved: its copy %1.bak could not be "
                                       "made:\n%2")
                            .arg(QFileInfo(path).fileName(), q(kept.error)));
            return false;
        }
        backedUp_.insert(canonical);
    }
    const WriteResult written = writeBuildingDataFile(kit::toPath(path), model_);
    if (!written) {
        // Save stays enabled so the user can try another place.
        showMessage(QStringLiteral("The building data file could not be saved:\n%1").arg(q(written.error)));
        return false;
    }
    openedPath_ = path;
    if (const kit::files::ReadResult bytes = kit::files::readWholeFile(kit::toPath(path)); bytes.ok)
        openedBytes_ = bytes.bytes;
    history_.markSaved(EditedFile::Buildings);
    updateSavedState();
    return true;
}

// The lines Save would change in the file opened (or last saved), from the text Save would write now. The
// dialog is window-modal and closes before Save, so the model cannot change under it.
void Form1::reviewChanges() {
    if (model_.complexes.empty() || !settleTypedValues(QStringLiteral("the changes are shown")))
        return;
    // Against the file as opened or last saved, which the model's own file (as read) is not after a save.
    const std::vector<LineChange> changes = lineChanges(openedBytes_, saveBuildingData(model_));
    auto* dialog = new ReviewChangesDialog(QFileInfo(openedPath_).fileName(), changes, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &ReviewChangesDialog::saveRequested, this, [this] { save(); });
    dialog->open();
}

void Form1::fillComplexSelector() {
    Quiet quiet(*this);
    clearCombo(ui_->cmbBuilding);
    for (const Complex& complex : model_.complexes)
        ui_->cmbBuilding->addItem(q(complex.name));
    ui_->cmbBuilding->setCurrentIndex(-1);
    ui_->cmbBuilding->setEditText(QString());
}

// --- navigation ---------------------------------------------------------------------------------------

void Form1::selectComplexByName() {
    model_.selectComplexByName(b(ui_->cmbBuilding->currentText()));
    fillLevelSelector();
}

void Form1::fillLevelSelector() {
    Quiet quiet(*this);
    clearCombo(ui_->cmbLevel);
    if (const Complex* complex = model_.currentComplex())
        for (const Text& name : complex->levelNames)
            if (!name.empty())
                ui_->cmbLevel->addItem(q(name));
    ui_->cmbLevel->setCurrentIndex(-1);
    ui_->cmbLevel->setEditText(QString());
}

void Form1::selectComplex() {
    if (model_.complexes.empty())
        return;
    // The pages are filled anew from the model: values typed on them and not stored are asked about first.
    if (hasTypedValues()) {
        const QString wanted = ui_->cmbBuilding->currentText();
        if (!settleTypedValues(QStringLiteral("another complex is shown"))) {
            Quiet quiet(*this);
            const Complex* shown = model_.currentComplex();
            ui_->cmbBuilding->setEditText(shown ? q(shown->name) : QString());
            return;
        }
        if (ui_->cmbBuilding->currentText() != wanted) {
            Quiet quiet(*this);
            ui_->cmbBuilding->setEditText(wanted);
        }
    }
    const Index before = model_.currentComplexIndex;
    selectComplexByName();
    if (!model_.currentComplex())
        return;
    showCurrentComplex();
    if (model_.currentComplexIndex != before)
        setLevelSelected(false);
}

// The Complex page shows the current complex; the level selector and Save Changes can be used.
void Form1::showCurrentComplex() {
    const Complex* complex = model_.currentComplex();
    if (!complex)
        return;
    {
        Quiet quiet(*this);
        ui_->lstLevels->clear();
        for (const Text& name : complex->levelNames)
            if (!name.empty())
                ui_->lstLevels->addItem(q(name));
        ui_->lstPlugins->clear();
        for (const Text& plugin : complex->plugins)
            if (!plugin.empty())
                ui_->lstPlugins->addItem(q(plugin));
    }
    ui_->txtBName->setText(q(complex->name));
    ui_->cmbLevel->setEnabled(true);
    ui_->btnSaveChanges->setEnabled(true);
    ui_->fraTab1->setEnabled(true);
}

void Form1::selectLevel() {
    if (!model_.currentComplex())
        return;
    if (hasTypedValues()) {
        const QString wanted = ui_->cmbLevel->currentText();
        if (!settleTypedValues(QStringLiteral("another level is shown"))) {
            Quiet quiet(*this);
            const Level* shown = model_.levelSelected ? model_.currentLevel() : nullptr;
            setComboText(ui_->cmbLevel, shown ? q(shown->name) : QString());
            return;
        }
        if (ui_->cmbLevel->currentText() != wanted) {
            Quiet quiet(*this);
            setComboText(ui_->cmbLevel, wanted);
        }
    }
    model_.selectLevelByName(b(ui_->cmbLevel->currentText()));
    showCurrentLevel();
}

// Shows the current level on the Building and Capabilities pages and marks it selected.
void Form1::showCurrentLevel() {
    const Level* level = model_.currentLevel();
    if (!level)
        return;
    {
        Quiet quiet(*this);
        ui_->lstBFReqs->clear();
        for (const std::string& faction : splitFactions(level->factions))
            ui_->lstBFReqs->addItem(q(faction));
        // One item per line of the upgrades block (the game's files hold one word per line).
        ui_->lstUpgrades->clear();
        for (const Text& upgrade : level->upgrades)
            ui_->lstUpgrades->addItem(q(upgrade));
        clearCombo(ui_->cmbABUpgrade);
        setComboText(ui_->cmbTownLevel, q(level->settlementMinimum));
        ui_->txtTime->setText(q(level->construction));
        ui_->txtCost->setText(q(level->cost));
        ui_->txtBOReqs->setText(q(level->otherRequirements));
        ui_->txtLName->setText(q(level->name));

        ui_->lstOther->clear();
        ui_->lstBonus->clear();
        for (const Capability& capability : level->capabilities) {
            if (capability.kind == kUpgrade)
                ui_->lstOther->addItem(q(capabilityItem(capability)));
            else if (capability.kind == kBonus)
                ui_->lstBonus->addItem(q(capabilityItem(capability)));
        }
    }
    showUnits();
    descriptionsPage_->setSelectedLevel(level->name.str());
    setComboText(ui_->cmbABUpgrade, ui_->cmbLevel->currentText());
    setLevelSelected(true);
}

// The unit selector and the kept lines of the current level, the unit panel cleared. The unit commands show
// only these again, so what is typed on the other pages stays.
void Form1::showUnits() {
    const Level* level = model_.currentLevel();
    if (!level)
        return;
    {
        Quiet quiet(*this);
        clearCombo(ui_->cmbUnits);
        for (const Index index : model_.unitIndexes())
            ui_->cmbUnits->addItem(q(level->capabilities[static_cast<std::size_t>(index)].name),
                                   QVariant(static_cast<int>(index)));
        recruitHint_.markUnits(*ui_->cmbUnits, *level);
        ui_->cmbUnits->setCurrentIndex(-1);
        ui_->cmbUnits->setEditText(QString());
        showKeptLines(*level);
    }
    clearUnitPanel();
}

// --- complex and level commands -----------------------------------------------------------------------

// The new level becomes the current one and is shown, with its empty pages, so that what is typed next lands
// in it and Save Changes commits into its own block.
void Form1::addLevel() {
    const std::string name = trimBlanks(b(ui_->txtALevel->text()));
    if (name.empty())
        return;
    // The new level is shown at once: what is typed for the level shown now is stored or dropped first.
    if (!settleTypedValues(QStringLiteral("the new level is shown")))
        return;
    bool hasValues = true;
    const bool added = runEdit("Add Level", [&] {
        if (const LevelEdit edit = model_.addLevel(name); !edit) {
            if (!edit.refusal.empty())
                showMessage(q(edit.refusal));
            return false;
        }
        ui_->lstLevels->addItem(q(name));
        fillLevelSelector();
        {
            Quiet quiet(*this);
            ui_->cmbLevel->setCurrentIndex(ui_->cmbLevel->findText(q(name)));
        }
        // The pages showed the level before, which the check above settled: the new level is shown at once.
        model_.selectLevelByName(name);
        hasValues = giveNewLevelValues();
        addedLevels_.emplace_back(static_cast<std::size_t>(model_.currentComplexIndex),
                                  static_cast<std::size_t>(model_.currentLevelIndex));
        showCurrentLevel();
        return true;
    });
    if (added && !hasValues) {
        ui_->TabStrip1->setCurrentIndex(1);
        showMessage(
            QStringLiteral("The new level %1 has no cost, construction time or town level yet, and the "
                           "game cannot build a level without them.\n\nType them on the Building page "
                           "and press Save Changes.")
                .arg(q(name)));
    }
}

// A level the game builds needs its construction, cost and settlement_min lines: the new level (the current
// one, the last of its complex) takes those of the level before it in the complex. False when there is none.
bool Form1::giveNewLevelValues() {
    Complex* complex = model_.currentComplex();
    if (!complex || complex->levels.size() < 2)
        return false;
    Level& added = complex->levels.back();
    for (auto level = std::next(complex->levels.rbegin()); level != complex->levels.rend(); ++level) {
        if (isBlank(*level))
            continue;
        added.construction = level->construction;
        added.cost = level->cost;
        added.settlementMinimum = level->settlementMinimum;
        return true;
    }
    return false;
}

// Save asks while a level added in this run lacks a value the game needs: No is the default. (Levels read
// so are the file's own business; the reader keeps them as they are.)
bool Form1::confirmLevelsWithoutValues() {
    QStringList levels;
    for (const auto& [complexIndex, levelIndex] : addedLevels_) {
        if (complexIndex >= model_.complexes.size())
            continue;
        const Complex& complex = model_.complexes[complexIndex];
        if (isBlank(complex) || levelIndex >= complex.levels.size())
            continue;
        const Level& level = complex.levels[levelIndex];
        if (!isBlank(level) && (trimBlanks(level.construction).empty() || trimBlanks(level.cost).empty() ||
                                trimBlanks(level.settlementMinimum).empty()))
            levels << QStringLiteral("%1 (%2)").arg(q(level.name), q(complex.name));
    }
    if (levels.isEmpty())
        return true;
    const int shown = static_cast<int>(std::min<qsizetype>(levels.size(), 10));
    QString list = levels.mid(0, shown).join(QStringLiteral("\n"));
    if (levels.size() > shown)
        list += QStringLiteral("\n...");
    return prompts_.message(
               this,
               QStringLiteral("%1 level(s) have no cost, construction time or town level, which the "
                              "game needs:\n%2\n\nSave anyway?")
                   .arg(levels.size())
                   .arg(list),
               kCaption, kit::MessageIcon::Warning,
               kit::MessageButtons::YesNoDefaultNo) == kit::MessageAnswer::Yes;
}

void Form1::renameLevel() {
    QListWidgetItem* item = selectedItem(ui_->lstLevels);
    const QString to = ui_->txtALevel->text();
    if (!item || to.isEmpty())
        return;
    const std::string from = b(item->text());
    const bool renamed = runEdit("Rename Level", [&] {
        const LevelEdit edit = model_.renameLevel(from, b(to));
        if (!edit && !edit.refusal.empty())
            showMessage(q(edit.refusal));
        return edit.ok;
    });
    if (!renamed)
        return;
    const QString newName = q(trimBlanks(b(to)));
    {
        Quiet quiet(*this);
        item->setText(newName);
    }
    // The upgrades the Building page shows follow the rename as the model's did.
    for (int row = 0; row < ui_->lstUpgrades->count(); ++row)
        if (ui_->lstUpgrades->item(row)->text() == q(from))
            ui_->lstUpgrades->item(row)->setText(newName);
    const QString shownLevel = ui_->cmbLevel->currentText();
    fillLevelSelector();
    if (model_.levelSelected) {
        // The Building page shows the renamed level under its new name.
        if (const Level* level = model_.currentLevel(); level && q(level->name) == newName)
            ui_->txtLName->setText(newName);
        Quiet quiet(*this);
        setComboText(ui_->cmbLevel, q(from) == shownLevel ? newName : shownLevel);
    }
    currentLevelChanged();
}

void Form1::removeLevel() {
    QListWidgetItem* item = selectedItem(ui_->lstLevels);
    if (!item)
        return;
    const std::string name = b(item->text());
    const Level* current = model_.currentLevel();
    const bool removesShownLevel = model_.levelSelected && current && current->name == name;
    runEdit("Remove Level", [&] {
        model_.removeLevel(name);
        {
            Quiet quiet(*this);
            delete item;
            ui_->lstLevels->setCurrentRow(-1);
            ui_->lstLevels->clearSelection();
        }
        // The level selector is refilled from the complex's level names. The complex is not looked up again
        // by the selector's text: after Remove Complex that text is empty and would name another removed
        // complex.
        fillLevelSelector();
        // The pages of a removed level are no longer a level: Save Changes must not bring its block back
        // under a name the levels line no longer declares.
        if (removesShownLevel)
            setLevelSelected(false);
        return true;
    });
    currentLevelChanged();
}

void Form1::addNewComplex() {
    if (!settleTypedValues(QStringLiteral("the new complex is shown")))
        return;
    runEdit("Add New Complex", [&] {
        if (!model_.addNewComplex())
            return false;
        fillComplexSelector();
        {
            Quiet quiet(*this);
            ui_->cmbBuilding->setEditText(QStringLiteral("NewComplex"));
        }
        selectComplex();
        return true;
    });
}

void Form1::removeComplex() {
    runEdit("Remove Complex", [&] {
        model_.removeComplex();
        return true;
    });
    fillComplexSelector();
}

void Form1::saveChanges() {
    if (!model_.currentComplex())
        return;
    const FormValues values = valuesOnForm();
    runEdit("Save Changes", [&] { return commitForm(values); });
}

// Save Changes itself, inside its edit step: the commit, or a message saying why nothing was committed.
bool Form1::commitForm(const FormValues& values) {
    const CommitResult committed = model_.commit(values);
    if (!committed) {
        if (!committed.refusal.empty()) {
            showMessage(q(committed.refusal) + QStringLiteral("\n\nNothing has been changed."));
        } else if (!committed.rejectedItems.empty()) {
            QString text = QStringLiteral("These items cannot be saved:\n");
            for (const std::string& item : committed.rejectedItems)
                text += QStringLiteral("\n\"%1\"").arg(q(item));
            text += QStringLiteral(
                "\n\nA bonus or upgrade is a keyword, one blank and a whole number from -32768 "
                "to 32767, optionally followed by a blank and its requirement. Nothing has "
                "been changed.");
            showMessage(text);
        } else {
            showMessage(
                QStringLiteral("The changes cannot be saved: a list would hold more than 32767 entries. "
                               "Nothing has been changed."));
        }
        return false;
    }

    // The complex selector is refilled and set to the name box's text (untrimmed), which selects the complex
    // by that text; the level stays selected when it is the same complex.
    const QString name = ui_->txtBName->text();
    fillComplexSelector();
    {
        Quiet quiet(*this);
        ui_->cmbBuilding->setEditText(name);
    }
    selectComplex();
    currentLevelChanged(); // txtLName may have renamed the level
    return true;
}

// --- typed values -------------------------------------------------------------------------------------

FormValues Form1::valuesOnForm() const {
    FormValues values;
    values.complex.name = b(ui_->txtBName->text());
    values.complex.levelNames = itemsOf(ui_->lstLevels);
    values.complex.plugins = itemsOf(ui_->lstPlugins);
    values.complex.hiddenResources = b(ui_->txtHResources->text());
    values.level.name = b(ui_->txtLName->text());
    values.level.cost = b(ui_->txtCost->text());
    values.level.construction = b(ui_->txtTime->text());
    values.level.settlementMinimum = b(ui_->cmbTownLevel->currentText());
    values.level.otherRequirements = b(ui_->txtBOReqs->text());
    values.level.upgrades = itemsOf(ui_->lstUpgrades);
    values.level.factions = itemsOf(ui_->lstBFReqs);
    values.level.bonuses = itemsOf(ui_->lstBonus);
    values.level.otherUpgrades = itemsOf(ui_->lstOther);
    return values;
}

namespace {

// A list as Save Changes stores it: the items that are not empty after trimming, trimmed.
template <typename Items> std::vector<std::string> storedItems(const Items& items) {
    std::vector<std::string> stored;
    for (const auto& item : items)
        if (std::string text = trimBlanks(std::string_view(item)); !text.empty())
            stored.push_back(std::move(text));
    return stored;
}

// No factions is written as the default "all,", which a save puts into the model.
std::vector<std::string> storedFactions(std::vector<std::string> items) {
    if (items.size() == 1 && items.front() == "all")
        items.clear();
    return items;
}

std::vector<std::string> capabilityItems(const Level& level, std::string_view kind) {
    std::vector<std::string> items;
    for (const Capability& capability : level.capabilities)
        if (capability.kind == kind)
            items.push_back(capabilityItem(capability));
    return items;
}

} // namespace

// Compared as Save Changes stores them, so a box that differs only in its blanks at the ends holds nothing
// new. Nothing is pending while no complex is shown (after Open, the page still shows the complex of the file
// before); the complex's own fields not while it is removed, the level's only while a level is selected.
QStringList Form1::typedButNotStored() const {
    QStringList fields;
    const Complex* complex = model_.currentComplex();
    if (!complex || !ui_->btnSaveChanges->isEnabled())
        return fields;
    const FormValues form = valuesOnForm();
    if (!isBlank(*complex)) {
        if (trimBlanks(form.complex.name) != complex->name.view())
            fields << QStringLiteral("Name (Complex page)");
        if (storedItems(form.complex.plugins) != storedItems(complex->plugins))
            fields << QStringLiteral("Plugins");
    }
    if (trimBlanks(form.complex.hiddenResources) != trimBlanks(model_.hiddenResources))
        fields << QStringLiteral("Hidden Resources");
    const Level* level = model_.levelSelected ? model_.currentLevel() : nullptr;
    if (!level || isBlank(*level))
        return fields;
    const auto differs = [](const std::string& typed, const Text& stored) {
        return trimBlanks(typed) != trimBlanks(stored);
    };
    if (differs(form.level.name, level->name))
        fields << QStringLiteral("Name (Building page)");
    if (differs(form.level.cost, level->cost))
        fields << QStringLiteral("Cost");
    if (differs(form.level.construction, level->construction))
        fields << QStringLiteral("Construction Time");
    if (differs(form.level.settlementMinimum, level->settlementMinimum))
        fields << QStringLiteral("Town Level");
    if (differs(form.level.otherRequirements, level->otherRequirements))
        fields << QStringLiteral("Other Requirements");
    if (storedItems(form.level.upgrades) != storedItems(level->upgrades))
        fields << QStringLiteral("Upgrades To");
    if (storedFactions(storedItems(form.level.factions)) !=
        storedFactions(storedItems(splitFactions(level->factions))))
        fields << QStringLiteral("Faction Requirements");
    if (storedItems(form.level.bonuses) != storedItems(capabilityItems(*level, kBonus)))
        fields << QStringLiteral("Bonuses");
    if (storedItems(form.level.otherUpgrades) != storedItems(capabilityItems(*level, kUpgrade)))
        fields << QStringLiteral("Upgrades (Capabilities page)");
    return fields;
}

// The unit panel against the unit it shows (the unit picked), or against an empty panel when none is picked:
// the labels of the fields that differ. A is what adds such values, E what stores them into the unit.
QStringList Form1::unitPanelTexts() const {
    QStringList texts{ui_->txtUName->currentText(), ui_->txtUType->currentText(), ui_->txtUNum->text(),
                      ui_->txtOReqs->text()};
    for (int row = 0; row < ui_->lstUFReqs->count(); ++row)
        texts << ui_->lstUFReqs->item(row)->text();
    return texts;
}

QStringList Form1::unitPanelNotStored() const {
    QStringList fields;
    // Cascade has copied what the panel holds into the levels after this one: that is a use of it.
    if (!model_.levelSelected || !model_.currentLevel() || unitPanelTexts() == cascadedPanel_)
        return fields;
    const std::optional<Index> picked = pickedUnit();
    const Capability* unit =
        picked ? &model_.currentLevel()->capabilities[static_cast<std::size_t>(*picked)] : nullptr;
    const auto differs = [](const QString& typed, std::string_view stored) {
        return trimBlanks(b(typed)) != trimBlanks(stored);
    };
    if (differs(ui_->txtUName->currentText(), unit ? unit->name.view() : std::string_view()))
        fields << QStringLiteral("Name (unit)");
    if (differs(ui_->txtUType->currentText(), unit ? unit->kind.view() : std::string_view()))
        fields << QStringLiteral("Type");
    const std::string number = trimBlanks(b(ui_->txtUNum->text()));
    if (unit ? unitNumberFromText(number) != std::optional<std::int16_t>(unit->value) : !number.empty())
        fields << QStringLiteral("Starting Experiance");
    if (differs(ui_->txtOReqs->text(), unit ? unit->otherRequirements.view() : std::string_view()))
        fields << QStringLiteral("Other Requirements (unit)");
    if (storedFactions(storedItems(itemsOf(ui_->lstUFReqs))) !=
        storedFactions(storedItems(splitFactions(unit ? unit->factions.view() : std::string_view()))))
        fields << QStringLiteral("Factions (unit)");
    return fields;
}

bool Form1::hasTypedValues() const {
    return !typedButNotStored().isEmpty() || !unitPanelNotStored().isEmpty();
}

bool Form1::settleTypedValues(const QString& before) {
    if (!settlePageValues(before))
        return false;
    const QStringList unitFields = unitPanelNotStored();
    if (unitFields.isEmpty())
        return true;
    if (prompts_.message(
            this,
            QStringLiteral("The unit panel holds values that A (add) or E (edit) has not put into "
                           "the level: %1.\n\nGo on without them?")
                .arg(unitFields.join(QStringLiteral(", "))),
            kCaption, kit::MessageIcon::Warning,
            kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes)
        return false;
    clearUnitPanel();
    if (ui_->cmbUnits->currentIndex() >= 0 || !ui_->cmbUnits->currentText().isEmpty())
        showUnit();
    return true;
}

bool Form1::settlePageValues(const QString& before) {
    const QStringList fields = typedButNotStored();
    if (fields.isEmpty())
        return true;
    const int answer = prompts_.choose(
        this,
        QStringLiteral(
            "Values typed on the pages are not stored yet: %1.\n\nStore them (Save Changes) before "
            "%2?")
            .arg(fields.join(QStringLiteral(", ")), before),
        kCaption, kit::MessageIcon::Warning,
        {QStringLiteral("Store"), QStringLiteral("Discard"), QStringLiteral("Cancel")}, 2);
    if (answer == 0) {
        saveChanges();
        return typedButNotStored().isEmpty(); // a refused commit has said why
    }
    if (answer == 1) {
        showModel();
        return true;
    }
    return false;
}

// Text typed into the boxes of the descriptions page is not an entry until Add or Edit: closing asks before
// it goes (No is the default).
bool Form1::keepOrDropDescriptionBoxes() {
    const QStringList boxes = descriptionsPage_->typedButNotAdded();
    if (boxes.isEmpty())
        return true;
    return prompts_.message(
               this,
               QStringLiteral("Text typed on the descriptions page is not in the list yet (Add or "
                              "Edit puts it there): %1.\n\nClose without it?")
                   .arg(boxes.join(QStringLiteral(", "))),
               kCaption, kit::MessageIcon::Warning,
               kit::MessageButtons::YesNoDefaultNo) == kit::MessageAnswer::Yes;
}

bool Form1::dropTypedValues(const QString& command) {
    const QStringList fields = typedButNotStored() + unitPanelNotStored();
    if (fields.isEmpty())
        return true;
    if (prompts_.message(this,
                         QStringLiteral("Values typed on the pages are not stored yet: %1.\n\n%2 shows the "
                                        "pages anew without them. Go on?")
                             .arg(fields.join(QStringLiteral(", ")), command),
                         kCaption, kit::MessageIcon::Warning,
                         kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes)
        return false;
    return true;
}

// --- the unit panel -----------------------------------------------------------------------------------

// The unit as the panel shows it; none (after telling the user) when the value does not fit 16 bits.
std::optional<UnitValues> Form1::unitFromPanel() {
    const std::optional<std::int16_t> value = unitNumberFromText(b(ui_->txtUNum->text()));
    if (!value) {
        showMessage(QStringLiteral("The starting experience must lie in the range -32768 to 32767."));
        return std::nullopt;
    }
    UnitValues unit;
    unit.name = b(ui_->txtUName->currentText());
    unit.kind = b(ui_->txtUType->currentText());
    unit.value = *value;
    unit.otherRequirements = b(ui_->txtOReqs->text());
    unit.factions = itemsOf(ui_->lstUFReqs);
    return unit;
}

void Form1::clearUnitPanel() {
    Quiet quiet(*this);
    ui_->lstUFReqs->clear();
    ui_->txtOReqs->clear();
    setComboText(ui_->txtUType, QString());
    setComboText(ui_->txtUName, QString());
    ui_->txtUNum->clear();
}

std::optional<Index> Form1::pickedUnit() const {
    const Level* level = model_.currentLevel();
    if (!level)
        return std::nullopt;
    const QString text = ui_->cmbUnits->currentText();
    if (text.isEmpty())
        return std::nullopt;
    const int item = ui_->cmbUnits->currentIndex();
    if (item >= 0 && ui_->cmbUnits->itemText(item) == text) {
        const int index = ui_->cmbUnits->itemData(item).toInt();
        if (index >= 0 && static_cast<std::size_t>(index) < level->capabilities.size() &&
            isUnit(level->capabilities[static_cast<std::size_t>(index)]))
            return static_cast<Index>(index);
    }
    const std::string name = b(text);
    for (const Index index : model_.unitIndexes())
        if (level->capabilities[static_cast<std::size_t>(index)].name == name)
            return index;
    return std::nullopt;
}

// The lines of the level's capability block that no page shows (a recruit line with a requirement the unit
// panel cannot hold, a keyword of a mod or an expansion, a comment), read-only, in the block's order.
void Form1::showKeptLines(const Level& level) {
    ui_->lstKept->clear();
    auto add = [this](std::string_view line) {
        const std::string text = trimBlanks(line);
        if (text.empty() || text.find_first_not_of(" \t") == std::string::npos)
            return;
        auto* item = new QListWidgetItem(q(text), ui_->lstKept);
        item->setToolTip(q(text));
    };
    struct Shown {
        Place place;
        std::size_t index;
        int order; // a kept line stands before the capability line of its index
        std::string_view text;
    };
    std::vector<Shown> lines;
    for (const KeptLine& line : level.kept)
        if (insideCapabilityBlock(line.place) && !line.trailing)
            lines.push_back({line.place, static_cast<std::size_t>(line.index), 0, line.text});
    for (std::size_t i = 0; i < level.capabilities.size(); ++i)
        if (level.capabilities[i].kind == kKeptLine)
            lines.push_back({Place::CapabilityLine, i, 1, level.capabilities[i].name});
    std::stable_sort(lines.begin(), lines.end(), [](const Shown& a, const Shown& b) {
        return std::tie(a.place, a.index, a.order) < std::tie(b.place, b.index, b.order);
    });
    for (const Shown& line : lines)
        add(line.text);
}

void Form1::showUnit() {
    clearUnitPanel();
    const std::optional<Index> index = pickedUnit();
    if (!index)
        return;
    const Capability& unit = model_.currentLevel()->capabilities[static_cast<std::size_t>(*index)];
    Quiet quiet(*this);
    for (const std::string& faction : splitFactions(unit.factions))
        ui_->lstUFReqs->addItem(q(faction));
    ui_->txtOReqs->setText(q(unit.otherRequirements));
    setComboText(ui_->txtUName, q(unit.name));
    setComboText(ui_->txtUType, q(unit.kind));
    ui_->txtUNum->setText(QString::number(unit.value));
}

// The unit commands act on the level the pages show; with no level selected they do nothing.
void Form1::addUnit() {
    if (!model_.levelSelected)
        return;
    if (trimBlanks(b(ui_->txtUName->currentText())).empty() ||
        trimBlanks(b(ui_->txtUType->currentText())).empty())
        return;
    const std::optional<UnitValues> unit = unitFromPanel();
    if (!unit || !runEdit("Add Unit", [&] { return model_.addUnit(*unit); }))
        return;
    showUnits();
    if (ui_->cmbUnits->count() > 0) {
        {
            Quiet quiet(*this);
            ui_->cmbUnits->setCurrentIndex(ui_->cmbUnits->count() - 1);
        }
        showUnit();
    }
}

void Form1::editUnit() {
    if (!model_.levelSelected)
        return;
    const std::optional<Index> picked = pickedUnit();
    if (!picked)
        return;
    const std::optional<UnitValues> unit = unitFromPanel();
    if (!unit || !runEdit("Edit Unit", [&] { return model_.editUnitAt(*picked, *unit); }))
        return;
    showUnits();
    // The edited unit stays picked, under its new name (when it is still a unit).
    {
        Quiet quiet(*this);
        int found = -1;
        for (int item = 0; item < ui_->cmbUnits->count() && found < 0; ++item)
            if (ui_->cmbUnits->itemData(item).toInt() == *picked)
                found = item;
        if (found >= 0)
            ui_->cmbUnits->setCurrentIndex(found);
        else
            ui_->cmbUnits->setEditText(q(trimBlanks(unit->name)));
    }
    showUnit();
}

void Form1::removeUnit() {
    if (!model_.levelSelected)
        return;
    if (const std::optional<Index> picked = pickedUnit();
        picked && runEdit("Remove Unit", [&] { return model_.removeUnitAt(*picked); })) {
        showUnits();
    }
}

void Form1::cascadeUnit() {
    if (!model_.levelSelected)
        return;
    const std::string selector = b(ui_->cmbUnits->currentText());
    if (trimBlanks(selector).empty())
        return;
    const Complex* complex = model_.currentComplex();
    if (!complex || model_.currentLevelIndex < 0 ||
        static_cast<std::size_t>(model_.currentLevelIndex) + 1 >= complex->levels.size())
        return;
    if (const std::optional<UnitValues> unit = unitFromPanel()) {
        if (runEdit("Cascade", [&] { return model_.cascadeUnit(selector, *unit); })) {
            cascadedPanel_ = unitPanelTexts();
        }
    }
}

void Form1::loadUnitNames() {
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("RTW Data Files (export_descr_unit.txt);;All Files (*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = startFolder_;
    request.mustExist = false;
    const QString path = prompts_.openFile(this, request);
    if (path.isEmpty())
        return;
    const kit::files::ReadResult read = kit::files::readWholeFile(kit::toPath(path));
    if (!read.ok) {
        showMessage(QStringLiteral("The unit data file could not be read:\n%1").arg(q(read.error)));
        return;
    }
    const std::vector<std::string> names = unitNamesFromText(read.bytes);
    // The names join the list of the name box; what the box shows stays.
    Quiet quiet(*this);
    const QString shown = ui_->txtUName->currentText();
    for (const std::string& name : names)
        ui_->txtUName->addItem(q(name));
    setComboText(ui_->txtUName, shown);
}

} // namespace brennor
