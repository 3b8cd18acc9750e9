/*
 * Runs the descriptions tab: it lists the keys of the form's selected level, shows the picked
 * entry in three text boxes, and changes, reads and writes the description list on button clicks.
 * Picking a row sets the list's current index, and Edit and Remove then act on that index rather
 * than on the row itself. An edit follows a fixed order: note the state, change the list, push one
 * undo step built from both states, rebuild the rows. Opening and saving keep the history in step
 * with the file, because unsaved changes are judged by the history and not by comparing texts.
 */
#include "brennor/descriptions_page.h"

#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"
#include "kit/files.h"
#include "kit/prompts.h"
#include "kit/text.h"
#include "ui_descriptionspage.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

namespace brennor {

namespace {

const QString kCaption = QStringLiteral("Brennor");

// What Build Enums and Save Descr write lies beside the game's other text files.
kit::FileDialogRequest saveRequest(const QString& title, const QString& folder) {
    kit::FileDialogRequest request;
    request.title = title;
    request.filter = QStringLiteral("RTW Data Files (*.txt);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = folder;
    request.confirmOverwrite = true;
    return request;
}

// A line edit keeps the line breaks of pasted text, but each field of the file is one line: a break written
// as it stands would end the line there, and the rest would read back as another description, or as a key.
std::string fieldText(const QLineEdit* box) {
    // The CR LF pair goes first so that it gives one blank: "a", CR LF, "b" becomes "a b".
    // Replacing the single characters first would give two blanks.
    QString text = box->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return kit::toUtf8(text);
}

QString listFullText() {
    return QStringLiteral("The description list is full: it holds at most %1 entries.")
        .arg(DescriptionList::kMaxEntries);
}

} // namespace

DescriptionsPage::DescriptionsPage(kit::Prompts& prompts, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DescriptionsPage>()), prompts_(prompts),
      startFolder_(QDir::currentPath()) {
    // This must come before the calls below: it creates the controls at their designed positions,
    // and add() takes the geometry it finds as the designed one.
    ui_->setupUi(this);
    ui_->lstDescrs->setSelectionMode(QAbstractItemView::SingleSelection);
    // The four numbers are the shares for move right, move down, grow in width and grow in height.
    // If the page gains 100 by 40 pixels, the list grows by 100 by 40, the side buttons move right
    // by 100, and the boxes move down by 40 and widen by 100.
    growing_.add(ui_->lstDescrs, 0, 0, 1, 1);
    for (QWidget* button :
         {ui_->btnADescr, ui_->btnEDescr, ui_->btnRDescr, ui_->btnOpenText, ui_->btnSaveDescr})
        growing_.add(button, 1, 0, 0, 0);
    for (QWidget* label : {ui_->lblDscr, ui_->lblTitle, ui_->lblDescr})
        growing_.add(label, 0, 1, 0, 0);
    for (QWidget* box : {ui_->txtDscr, ui_->txtTitle, ui_->txtDescr})
        growing_.add(box, 0, 1, 1, 0);
    growing_.add(ui_->cmbDescrFill, 1, 1, 0, 0);
    growing_.add(ui_->btnOpenEnums, 1, 1, 0, 0);

    // A selection that merely became empty is ignored, so the boxes keep their text.
    connect(ui_->lstDescrs, &QListWidget::itemSelectionChanged, this, [this] {
        if (hasSelectedItem())
            showSelectedEntry();
    });
    // Clicking the row that is already selected changes no selection, so the handler above stays
    // silent. This one still fills the boxes again, which brings back the entry's texts after the
    // user has typed over them.
    connect(ui_->lstDescrs, &QListWidget::itemClicked, this, [this] { showSelectedEntry(); });
    connect(ui_->btnADescr, &QPushButton::clicked, this, &DescriptionsPage::addEntry);
    connect(ui_->btnEDescr, &QPushButton::clicked, this, &DescriptionsPage::editEntry);
    connect(ui_->btnRDescr, &QPushButton::clicked, this, &DescriptionsPage::removeEntry);
    connect(ui_->btnOpenText, &QPushButton::clicked, this, &DescriptionsPage::openDescriptions);
    connect(ui_->btnSaveDescr, &QPushButton::clicked, this, &DescriptionsPage::saveDescriptions);
    connect(ui_->cmbDescrFill, &QPushButton::clicked, this, &DescriptionsPage::generateNames);
    connect(ui_->btnOpenEnums, &QPushButton::clicked, this, &DescriptionsPage::buildEnums);
}

DescriptionsPage::~DescriptionsPage() = default;

void DescriptionsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    growing_.apply();
}

void DescriptionsPage::setSelectedLevel(std::optional<std::string> levelName) {
    // The name is converted on the way in, here and in setCurrentLevelName, so levelName_ can be
    // compared with the UTF-8 keys without further conversion.
    if (levelName)
        levelName_ = descriptions_text::windows1252ToUtf8(*levelName);
    else
        levelName_.reset();
    refreshList();
}

void DescriptionsPage::setCurrentLevelName(const std::string& levelName) {
    if (levelName_)
        levelName_ = descriptions_text::windows1252ToUtf8(levelName);
}

// The page keeps a pointer to the history, so the history must outlive its use here. Steps already
// in the page's own history are not carried over, so this belongs before the first edit.
void DescriptionsPage::useHistory(EditHistory& history, std::function<void()> changed) {
    history_ = &history;
    historyChanged_ = std::move(changed);
}

void DescriptionsPage::historyChanged() {
    refreshList();
}

// The whole current entry is copied, since Edit and Remove overwrite it in place. For the appended
// entries the old size is enough: undo cuts the list back to it.
DescriptionsPage::ListState DescriptionsPage::stateBefore() const {
    ListState state;
    state.size = list_.entries.size();
    state.currentIndex = list_.currentIndex;
    if (const DescriptionEntry* entry = list_.currentEntry())
        state.current = *entry;
    return state;
}

// Called after an edit that changed the list. The entry at the index noted before and the entries appended
// are all an edit of the page can change.
void DescriptionsPage::recordEdit(const char* what, ListState before) {
    // Example: with 5 entries and index 2, an Add gives before.size 5 and after.size 6. The loop
    // copies entry 5 into appended, and entry 2 is noted unchanged. An Edit at index 2 leaves the
    // size at 5, so appended stays empty and the two copies of entry 2 differ.
    ListState after;
    after.size = list_.entries.size();
    after.currentIndex = list_.currentIndex;
    const auto at = static_cast<std::size_t>(before.currentIndex);
    if (before.current && at < list_.entries.size())
        after.current = list_.entries[at];
    for (std::size_t i = before.size; i < list_.entries.size(); ++i)
        after.appended.push_back(list_.entries[i]);
    // Both closures share these states, which are constant, so undo and redo can run any number of
    // times from the same data. The closures also hold this page's address, so the page must exist
    // for as long as the steps can be run.
    auto undone = std::make_shared<const ListState>(std::move(before));
    auto done = std::make_shared<const ListState>(std::move(after));
    history_->push({EditedFile::Descriptions, what,
                    [this, undone, done] {
                        // Cutting off the appended entries comes first, then the old entry goes
                        // back to its index. The size test keeps that index inside the shortened
                        // list.
                        list_.entries.resize(undone->size);
                        if (undone->current && static_cast<std::size_t>(undone->currentIndex) < undone->size)
                            list_.entries[static_cast<std::size_t>(undone->currentIndex)] = *undone->current;
                        list_.currentIndex = undone->currentIndex;
                        refreshList();
                    },
                    [this, undone, done] {
                        // Redo uses the index from before the edit, because that is the entry the
                        // edit changed; done->currentIndex may already point elsewhere. The resize
                        // to the old size makes sure the appended entries are added once.
                        if (done->current && static_cast<std::size_t>(undone->currentIndex) < undone->size)
                            list_.entries[static_cast<std::size_t>(undone->currentIndex)] = *done->current;
                        list_.entries.resize(undone->size);
                        list_.entries.insert(list_.entries.end(), done->appended.begin(),
                                             done->appended.end());
                        list_.currentIndex = done->currentIndex;
                        refreshList();
                    }});
    if (historyChanged_)
        historyChanged_();
}

// Discard changes neither the list nor the history. If the caller then stops, for example because
// the file dialog is cancelled, the edits are still there and still count as unsaved.
bool DescriptionsPage::settleUnsavedChanges() {
    if (!hasUnsavedChanges())
        return true;
    const QString name =
        openedPath_.isEmpty() ? QStringLiteral("the descriptions") : QFileInfo(openedPath_).fileName();
    switch (prompts_.message(this, QStringLiteral("The changes to %1 are not saved.\n\nSave them?").arg(name),
                             kCaption, kit::MessageIcon::Warning, kit::MessageButtons::SaveDiscardCancel)) {
    case kit::MessageAnswer::Save:
        return saveDescriptions();
    case kit::MessageAnswer::Discard:
        return true;
    default:
        return false;
    }
}

void DescriptionsPage::warn(const QString& text) {
    prompts_.message(this, text, kCaption, kit::MessageIcon::Warning, kit::MessageButtons::Ok);
}

// Open Descr. A typed name of a file that does not exist is accepted: the list is kept as it is and can be
// saved under that name.
void DescriptionsPage::openDescriptions() {
    if (!settleUnsavedChanges())
        return;
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Open Descr");
    request.filter = QStringLiteral("RTW Data Files (export_buildings.txt);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.folder = startFolder_;
    request.mustExist = false;
    const QString path = prompts_.openFile(this, request);
    if (path.isEmpty())
        return;

    // The list is replaced on status Read alone; with any other status it stays as it was, and so
    // do its undo steps.
    const DescriptionsReadResult read = readDescriptionsFile(kit::toPath(path), list_);
    if (read.status == DescriptionsReadStatus::Unreadable ||
        read.status == DescriptionsReadStatus::TooManyEntries)
        warn(QStringLiteral("The descriptions file could not be read.\n\n%1").arg(kit::fromUtf8(read.error)));
    if (read.status == DescriptionsReadStatus::Read) {
        // The edits of the list before belong to another file.
        history_->forget(EditedFile::Descriptions);
        if (historyChanged_)
            historyChanged_();
    }
    // A missing or empty file still gives its path to the next save. After a failed read the
    // earlier path stays, so Save Descr does not propose the name of a file whose entries are not
    // in the list.
    if (read.status != DescriptionsReadStatus::Unreadable &&
        read.status != DescriptionsReadStatus::TooManyEntries)
        openedPath_ = path;

    // Reached whatever the read gave, so a list can also be started from nothing. It must be set
    // before refreshList, which lists no keys while it is false.
    loaded_ = true;
    refreshList();
    for (QPushButton* button : {ui_->btnSaveDescr, ui_->cmbDescrFill, ui_->btnOpenEnums, ui_->btnADescr,
                                ui_->btnEDescr, ui_->btnRDescr})
        button->setEnabled(true);
}

bool DescriptionsPage::saveDescriptions() {
    kit::FileDialogRequest request = saveRequest(QStringLiteral("Save Descr"), startFolder_);
    request.fileName = QFileInfo(openedPath_).fileName();
    const QString path = prompts_.saveFile(this, request);
    if (path.isEmpty())
        return false;
    // The file a save replaces is kept beside it as "<file>.bak", once per run, as Save does for the
    // building data: later saves to the same file keep that copy of the file as it was before this run.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    // A target that does not exist yet has nothing to copy. If the copy fails, the save stops
    // before the target is touched, and the path is not noted, so the next save tries the copy
    // again.
    if (!backedUp_.contains(canonical) && QFileInfo(path).isFile()) {
        const kit::files::ReadResult old = kit::files::readWholeFile(kit::toPath(path));
        const kit::files::WriteResult kept =
            old.ok ? kit::files::replaceFile(kit::toPath(path + QStringLiteral(".bak")), old.bytes)
                   : kit::files::WriteResult{false, old.error};
        if (!kept.ok) {
            warn(QStringLiteral(
                     "The descriptions file was not saved: its copy %1.bak could not be made.\n\n%2")
                     .arg(QFileInfo(path).fileName(), kit::fromUtf8(kept.error)));
            return false;
        }
        backedUp_.insert(canonical);
    }
    const DescriptionsWriteResult written = writeDescriptionsFile(kit::toPath(path), list_);
    // On failure the history is not marked, so the edits still count as unsaved and
    // settleUnsavedChanges tells its caller to stop.
    if (!written.ok) {
        warn(QStringLiteral("The descriptions file could not be saved.\n\n%1")
                 .arg(kit::fromUtf8(written.error)));
        return false;
    }
    openedPath_ = path;
    history_->markSaved(EditedFile::Descriptions);
    if (historyChanged_)
        historyChanged_();
    return true;
}

// The list shows the keys of the selected level's entries; it is rebuilt without a selection.
void DescriptionsPage::refreshList() {
    // Holds back the list's signals until the function returns, early returns included, so that
    // rebuilding the rows cannot load an entry over text the user is typing.
    const QSignalBlocker blocker(ui_->lstDescrs);
    ui_->lstDescrs->clear();
    if (!loaded_ || !levelName_)
        return;
    for (const std::string& key : descriptionKeysOfLevel(list_, *levelName_))
        ui_->lstDescrs->addItem(kit::fromUtf8(key));
    ui_->lstDescrs->setCurrentRow(-1);
}

bool DescriptionsPage::hasSelectedItem() const {
    return !ui_->lstDescrs->selectedItems().isEmpty();
}

// The boxes show the last entry whose key is the selected item's text. With nothing selected the text is
// empty, which finds the last removed entry if there is one, and otherwise keeps the entry shown before.
void DescriptionsPage::showSelectedEntry() {
    // Emptied first, so that the boxes do not keep an older entry's texts when there is no current
    // entry.
    ui_->txtDscr->clear();
    ui_->txtTitle->clear();
    ui_->txtDescr->clear();
    const QList<QListWidgetItem*> selected = ui_->lstDescrs->selectedItems();
    const QString text = selected.isEmpty() ? QString() : selected.constFirst()->text();
    selectDescriptionByKey(list_, kit::toUtf8(text));
    if (const DescriptionEntry* entry = list_.currentEntry()) {
        ui_->txtDscr->setText(kit::fromUtf8(entry->key));
        ui_->txtTitle->setText(kit::fromUtf8(entry->title));
        ui_->txtDescr->setText(kit::fromUtf8(entry->description));
    }
    noteBoxesShown();
}

void DescriptionsPage::noteBoxesShown() {
    // The texts are read back from the boxes, not from the list, because the two can differ: a
    // pasted line break stays in the box while the list holds a blank. Comparing with the list
    // would report such a box as not added.
    boxesShown_ = {ui_->txtDscr->text(), ui_->txtTitle->text(), ui_->txtDescr->text()};
}

QStringList DescriptionsPage::typedButNotAdded() const {
    QStringList boxes;
    // The order of the boxes here must match that of the labels and of noteBoxesShown, since all
    // three are matched by position. If the boxes showed "{a}", "T", "D" and the second now reads
    // "T2", the result is "Title".
    const QLineEdit* edits[] = {ui_->txtDscr, ui_->txtTitle, ui_->txtDescr};
    const QString labels[] = {QStringLiteral("Name"), QStringLiteral("Title"), QStringLiteral("Description")};
    for (int i = 0; i < 3; ++i)
        if (edits[i]->text() != boxesShown_.value(i))
            boxes << labels[i];
    return boxes;
}

void DescriptionsPage::addEntry() {
    DescriptionEntry entry{fieldText(ui_->txtDscr), fieldText(ui_->txtTitle), fieldText(ui_->txtDescr)};
    if (entry.isRemoved()) // an empty key box, or one of blanks only
        return;
    // The state has to be taken before the list changes. When the list is full it is dropped, no
    // undo step is made, and noteBoxesShown is skipped, so the typed text still counts as not
    // added.
    ListState before = stateBefore();
    if (addDescription(list_, std::move(entry))) {
        recordEdit("Add Description", std::move(before));
        noteBoxesShown();
    } else
        warn(listFullText());
    refreshList();
}

void DescriptionsPage::editEntry() {
    if (!ui_->txtDscr->text().isEmpty() && hasSelectedItem()) {
        ListState before = stateBefore();
        if (editCurrentDescription(
                list_, {fieldText(ui_->txtDscr), fieldText(ui_->txtTitle), fieldText(ui_->txtDescr)}))
            recordEdit("Edit Description", std::move(before));
    }
    // The rebuild leaves no row selected, so a further Edit or Remove does nothing until a row is
    // picked again.
    refreshList();
    showSelectedEntry();
}

// The boxes are left alone, so they still show the removed entry's texts and Add can put them back
// as a new entry.
void DescriptionsPage::removeEntry() {
    if (hasSelectedItem()) {
        ListState before = stateBefore();
        if (removeCurrentDescription(list_))
            recordEdit("Remove Description", std::move(before));
    }
    refreshList();
}

// Only the standard keys the list does not hold yet are added; the page says how many.
void DescriptionsPage::generateNames() {
    if (!levelName_)
        return;
    ListState before = stateBefore();
    const GeneratedNames generated = generateLevelNames(list_, *levelName_);
    // Recorded before the check for a full list, so that keys added before the room ran out can
    // still be undone. With nothing added there is no step, and the list does not become unsaved.
    if (generated.added > 0)
        recordEdit("Generate Names", std::move(before));
    refreshList();
    if (!generated.fits) {
        warn(listFullText());
        return;
    }
    const QString level = kit::fromUtf8(*levelName_);
    QString text;
    if (generated.added == 0)
        text = QStringLiteral("No keys added: the %1 standard keys of %2 are there already.")
                   .arg(kStandardKeyCount)
                   .arg(level);
    else if (generated.existing == 0)
        text = QStringLiteral("%1 keys added for %2.").arg(generated.added).arg(level);
    else
        text = QStringLiteral("%1 %2 added for %3; %4 of its %5 standard keys %6 there already.")
                   .arg(generated.added)
                   .arg(generated.added == 1 ? QStringLiteral("key") : QStringLiteral("keys"))
                   .arg(level)
                   .arg(generated.existing)
                   .arg(kStandardKeyCount)
                   .arg(generated.existing == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    prompts_.message(this, text, kCaption, kit::MessageIcon::Information, kit::MessageButtons::Ok);
}

// Writes a separate list built from the keys. The opened path and the history stay as they are, so
// unsaved descriptions remain unsaved afterwards.
void DescriptionsPage::buildEnums() {
    const QString path = prompts_.saveFile(this, saveRequest(QStringLiteral("Build Enums"), startFolder_));
    if (path.isEmpty())
        return;
    const EnumFileWriteResult written = writeEnumFile(kit::toPath(path), list_);
    if (!written.ok) {
        warn(QStringLiteral("The enum list could not be saved.\n\n%1").arg(kit::fromUtf8(written.error)));
        return;
    }
    if (written.keysWithReplacements > 0)
        prompts_.message(
            this,
            QStringLiteral("%1 of %2 keys hold characters that the 8-bit code page (Windows-1252) "
                           "cannot hold. They were written with \"?\" in their place.")
                .arg(written.keysWithReplacements)
                .arg(written.keysWritten),
            kCaption, kit::MessageIcon::Information, kit::MessageButtons::Ok);
}

} // namespace brennor
