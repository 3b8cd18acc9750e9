/*
 * Drives the main window, which lists the packages of one game folder and installs, uninstalls,
 * inspects and launches from there. refreshLists rebuilds both drop-downs together with
 * packageFileNames_ and installed_; a drop-down's row number is an index into the matching vector,
 * so they must change together. Install and uninstall set the busy state, run with progress shown,
 * report the result and then refresh. Changes from outside arrive through a file watcher and a
 * short timer, which waits while the window is busy or another dialog is open.
 */
#include "mainwindow.h"

#include "aboutbox.h"
#include "createpackagewindow.h"
#include "detailswindow.h"
#include "program_icon.h"
#include "progress_feedback.h"
#include "ui_mainwindow.h"

#include "kit/prompts.h"
#include "kit/text.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "lantrix/switcher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <map>

namespace lantrix {

namespace {

QString text(std::string_view bytes) {
    return kit::fromBytes(bytes);
}

// Paths come from the file system and are shown in its encoding.
QString pathText(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The reverse of pathText: a path chosen in a dialog becomes bytes in the file system's encoding
// before it is stored or compared with a package path.
std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

const QString kProgramCaption = text(kProgramName);

// How many shared paths a conflict message lists before it says how many more there are.
constexpr std::size_t kSharedPathsShown = 5;

// Display texts that occur more than once in a list get the package's file name, so that two packages of
// one name and version can be told apart.
std::vector<QString> itemTexts(const std::vector<std::pair<std::string, std::string>>& textAndFile) {
    // Counting needs a pass of its own, because the first of two equal texts must get its file
    // name too. "Alpha v1.00" from a.rmd and from b.rmd becomes "Alpha v1.00 (a.rmd)" and "Alpha
    // v1.00 (b.rmd)".
    std::map<std::string, int> count;
    for (const auto& [displayText, file] : textAndFile)
        ++count[displayText];
    std::vector<QString> texts;
    for (const auto& [displayText, file] : textAndFile) {
        QString item = text(displayText);
        if (count[displayText] > 1)
            item += QStringLiteral(" (") + pathText(file) + QLatin1Char(')');
        texts.push_back(item);
    }
    return texts;
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Comparing the texts first lets a path match itself even when its file is gone. equivalent then
// recognises two spellings of one file; given an error code, it answers false instead of throwing
// when a file cannot be examined.
bool samePackageFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// "Alpha v1.00 (/games/rome/a.rmd)", or the path alone when the package cannot be read.
QString packageName(const std::string& displayText, const std::string& path) {
    if (displayText.empty())
        return pathText(path);
    return text(displayText) + QStringLiteral(" (") + pathText(path) + QLatin1Char(')');
}

QString conflictText(const PlannedConflict& conflict) {
    QString message = QStringLiteral("The mod you are trying to install conflicts with ") +
                      packageName(conflict.displayText, conflict.packagePath) +
                      QStringLiteral(" which is already installed!");
    if (conflict.paths.empty())
        return message;
    message += QStringLiteral("\n\nBoth change:");
    for (std::size_t i = 0; i < conflict.paths.size() && i < kSharedPathsShown; ++i)
        message += QLatin1Char('\n') + text(conflict.paths[i]);
    // Seven shared paths give five lines and "… and 2 more."; exactly five give no closing line.
    if (conflict.paths.size() > kSharedPathsShown)
        message += QStringLiteral("\n… and %1 more.").arg(conflict.paths.size() - kSharedPathsShown);
    return message;
}

// The singular is for exactly 1, so zero reads "0 files written".
QString countText(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The lists keep their width; their drop-downs grow to show the longest display text whole.
void fitDropDown(QComboBox* box) {
    QAbstractItemView* view = box->view();
    // The minimum is the wider of the box itself and the longest row plus both frame edges and 8
    // pixels. A box of 200 with a longest row of 250 and a frame of 1 gives 260; an empty list
    // falls back to the width of the box.
    view->setMinimumWidth(std::max(box->width(), view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8));
}

} // namespace

// The prompts and the log are kept by reference and must outlive the window. The settings may be
// null, in which case no game folder is remembered.
MainWindow::MainWindow(kit::Prompts& prompts, ErrorLog& log, std::filesystem::path gameFolder,
                       QSettings* settings, QWidget* parent)
    : SwitcherDialog(parent), ui_(std::make_unique<Ui::MainWindow>()), prompts_(prompts), log_(log),
      gameFolder_(std::move(gameFolder)), settings_(settings) {
    ui_->setupUi(this);
    // A caption with a system menu and a close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // This must follow setupUi, which creates the widgets and gives them their design geometry.
    // The window is its own container here, so its direct children are scaled; its own size is not
    // touched by this call and is scaled in the next line.
    units_ = fitToFont(this, {this});
    setFixedSize(scaledSize(size(), units_));
    setWindowIcon(programIcon());
    dialogFolder_ = kit::fromPath(gameFolder_);

    connect(ui_->installButton, &QPushButton::clicked, this, &MainWindow::install);
    connect(ui_->uninstallButton, &QPushButton::clicked, this, &MainWindow::uninstall);
    connect(ui_->createButton, &QPushButton::clicked, this, &MainWindow::createPackage);
    connect(ui_->launchButton, &QPushButton::clicked, this, &MainWindow::launchGame);
    connect(ui_->aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(ui_->exitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->detailsButton, &QPushButton::clicked, this, &MainWindow::showDetails);
    connect(ui_->chooseFolderButton, &QPushButton::clicked, this, &MainWindow::chooseGameFolder);
    // Details… shows the package of the list the user picked from last.
    connect(ui_->availableList, &QComboBox::activated, this, [this] { lastUsedList_ = List::Available; });
    // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the rows that
    // refreshLists selects leave lastUsedList_ alone.
    connect(ui_->currentModList, &QComboBox::activated, this, [this] { lastUsedList_ = List::Installed; });

    // Every watcher event starts the timer afresh, so a burst of changes, such as many files being
    // copied in, ends in one refresh 250 ms after the last event.
    refreshSoon_.setSingleShot(true);
    refreshSoon_.setInterval(250);
    connect(&refreshSoon_, &QTimer::timeout, this, &MainWindow::folderChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refreshSoon_.start(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { refreshSoon_.start(); });

    // Comes after the scaling, because the folder text is shortened to the width its label has at
    // this moment.
    showGameFolder();
    watchGameFolder();
    refreshLists();
}

MainWindow::~MainWindow() = default;

// Given in design pixels. A QRect made from two points includes the bottom-right one, hence the
// minus 1: the result is 348 wide and 40 high. scaledProgressRect converts it to the window's own
// units.
QRect MainWindow::progressBarRect() {
    // Client pixels left 7, top 60, right 355, bottom 100.
    return QRect(QPoint(7, 60), QPoint(355 - 1, 100 - 1));
}

QString MainWindow::gameFolderKey() {
    return QStringLiteral("gameFolder");
}

// Prefers the given folder when it is a game folder, then the remembered one if that still is.
// Otherwise the given folder comes back although it is no game folder, a case that startUp tests
// for.
std::filesystem::path MainWindow::startFolder(const std::filesystem::path& start, const QSettings* settings) {
    if (isGameFolder(start) || settings == nullptr)
        return start;
    const QString remembered = settings->value(gameFolderKey()).toString();
    if (!remembered.isEmpty() && isGameFolder(kit::toPath(remembered)))
        return kit::toPath(remembered);
    return start;
}

QRect MainWindow::scaledProgressRect() const {
    return scaledRect(progressBarRect(), units_);
}

// The index must come from a non-empty list. A -1 would turn into a huge unsigned number, for
// which at() throws instead of reading outside the vector.
std::string MainWindow::packagePathAt(int index) const {
    return packagePathText(gameFolder_, packageFileNames_.at(static_cast<std::size_t>(index)));
}

std::string MainWindow::itemPath(const InstalledItem& item) const {
    // An installed package is the one switcher.ini names (its install record is found by that path), never
    // another package file that happens to show the same display text.
    return item.path;
}

std::vector<std::string> MainWindow::installedPaths() const {
    std::vector<std::string> paths;
    for (const InstalledItem& item : installed_)
        paths.push_back(itemPath(item));
    return paths;
}

void MainWindow::setStatus(const QString& status) {
    ui_->statusText->setText(status);
    // Repainted at once, because install and uninstall go straight on into long work and the text
    // would otherwise wait for the event loop.
    ProgressFeedback::repaintNow(this);
}

void MainWindow::setSummary(const QString& summary) {
    ui_->summaryText->setText(summary);
    ui_->summaryText->setToolTip(summary);
}

// Depends on the contents of both vectors, so it has to run after they are filled. Details needs a
// package in either list, Uninstall an installed one.
void MainWindow::updateControls() {
    ui_->uninstallButton->setEnabled(hasInstalled());
    ui_->detailsButton->setEnabled(hasInstalled() || !packageFileNames_.empty());
}

void MainWindow::showGameFolder() {
    const QString folder = QDir::toNativeSeparators(kit::fromPath(gameFolder_));
    const QFontMetrics metrics(ui_->gameFolderText->font());
    // Shortening in the middle keeps the start and the last folder name readable; the tooltip has
    // the whole path.
    ui_->gameFolderText->setText(metrics.elidedText(folder, Qt::ElideMiddle, ui_->gameFolderText->width()));
    ui_->gameFolderText->setToolTip(folder);
}

void MainWindow::watchGameFolder() {
    // The old watches are dropped and set anew, because the game folder may have changed and Qt
    // stops watching a file that was removed or replaced. Qt warns when it is given an empty list,
    // hence the tests.
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    std::error_code ec;
    if (!std::filesystem::is_directory(gameFolder_, ec))
        return;
    watcher_.addPath(kit::fromPath(gameFolder_));
    // switcher.ini written in place (not replaced) changes no entry of the folder.
    const std::filesystem::path state = gameFolder_ / kStateFileName;
    // The state file may not exist yet. Its creation is a change of the folder, so folderChanged
    // comes here again and adds it then.
    if (std::filesystem::is_regular_file(state, ec))
        watcher_.addPath(kit::fromPath(state));
}

void MainWindow::folderChanged() {
    // The window's own operations change the folder too; it refreshes after them itself.
    // The window itself runs modally; a message box or dialog above it is waited for.
    QWidget* modal = QApplication::activeModalWidget();
    // The refresh is put off, not dropped: the timer runs again and the test is repeated every 250
    // ms until the window is free. This also keeps a refresh from starting inside another one that
    // is showing a modal message.
    if (busy() || (modal != nullptr && modal != this)) {
        refreshSoon_.start();
        return;
    }
    // The watch is renewed before the lists are read, so a change made during the reading raises a
    // new event instead of being missed.
    watchGameFolder();
    refreshLists();
}

// Adds the row and its entry in installed_ together, which keeps row numbers and vector indexes
// equal. The row's data is the item's index among the available packages.
void MainWindow::addInstalled(const QString& itemText, const InstalledItem& item) {
    ui_->currentModList->addItem(itemText, item.index);
    installed_.push_back(item);
    fitDropDown(ui_->currentModList);
}

// Gives -1 when there are no packages and otherwise a valid index into packageFileNames_: a
// drop-down without a current row, or with one past the end, counts as row 0.
int MainWindow::selectedAvailable() const {
    if (packageFileNames_.empty())
        return -1;
    const int selected = ui_->availableList->currentIndex();
    return selected < 0 || static_cast<std::size_t>(selected) >= packageFileNames_.size() ? 0 : selected;
}

// Follows the same rule for installed_. The placeholder row has no entry there, so while it is
// shown the answer is -1.
int MainWindow::selectedInstalled() const {
    if (installed_.empty())
        return -1;
    const int selected = ui_->currentModList->currentIndex();
    return selected < 0 || static_cast<std::size_t>(selected) >= installed_.size() ? 0 : selected;
}

// The row is put into the drop-down alone and not into installed_, so uninstall and showDetails do
// not take it for a package.
void MainWindow::showPlaceholderIfEmpty() {
    if (!installed_.empty())
        return;
    ui_->currentModList->clear();
    ui_->currentModList->addItem(text(kNoModInstalled), -1);
    ui_->currentModList->setCurrentIndex(0);
}

// Works in a fixed order: note what is picked, clear, fill the available list, fill the installed
// list, which looks up rows of the available one, and pick again. Indexes taken before the call
// are void after it.
void MainWindow::refreshLists() {
    // The selection names packages, not positions: packages may have come or gone since.
    const int pickedAvailable = selectedAvailable();
    // Copied as text, because the vectors are cleared below. An empty string means that nothing
    // was picked.
    const std::string keepAvailable =
        pickedAvailable < 0 ? std::string() : packageFileNames_[static_cast<std::size_t>(pickedAvailable)];
    const int pickedInstalled = selectedInstalled();
    const std::string keepInstalled =
        pickedInstalled < 0 ? std::string() : itemPath(installed_[static_cast<std::size_t>(pickedInstalled)]);

    ui_->availableList->clear();
    ui_->currentModList->clear();
    packageFileNames_.clear();
    installed_.clear();

    GameListing game = listGame(gameFolder_, log_);
    // Listed by name, as the game's own file system lists a folder.
    std::vector<ListedPackage> listing = std::move(game.available);
    // A stable sort keeps names that differ only in case in the order the listing gave them.
    std::stable_sort(listing.begin(), listing.end(), [](const ListedPackage& a, const ListedPackage& b) {
        return QString::compare(kit::fromBytes(a.fileName), kit::fromBytes(b.fileName), Qt::CaseInsensitive) <
               0;
    });
    // Collects the faults met in this run. Those already in reportedUnreadable_ are not told
    // again; otherwise each change in the folder would repeat the same message.
    std::set<std::string> unreadable;
    std::vector<ListedPackage> available;
    for (ListedPackage& package : listing) {
        if (!package.header) {
            unreadable.insert(package.path);
            if (reportedUnreadable_.count(package.path) == 0)
                prompts_.message(nullptr, text(kFailedToOpenPackage), text(kErrorCaption));
            continue;
        }
        // The file name is copied before the move takes the package's contents. Both vectors grow
        // in the same step and skip the same packages, so index i means one package in both and in
        // the drop-down.
        packageFileNames_.push_back(package.fileName);
        available.push_back(std::move(package));
    }
    std::vector<std::pair<std::string, std::string>> availableTexts;
    for (const ListedPackage& package : available)
        availableTexts.emplace_back(package.displayText, package.fileName);
    for (const QString& item : itemTexts(availableTexts))
        ui_->availableList->addItem(item);
    // Row 0 is the fallback; the loop below overrides it when the package picked before is still
    // there.
    if (ui_->availableList->count() > 0)
        ui_->availableList->setCurrentIndex(0);
    for (std::size_t i = 0; i < packageFileNames_.size(); ++i)
        if (packageFileNames_[i] == keepAvailable)
            ui_->availableList->setCurrentIndex(static_cast<int>(i));

    if (!game.stateOk) {
        // The window still starts: the state file's fault is told, once.
        unreadable.insert(game.stateError);
        // The error text is itself the key in the set, so a different fault of the state file is
        // told anew.
        if (reportedUnreadable_.count(game.stateError) == 0)
            prompts_.message(nullptr, pathText(game.stateError), text(kErrorCaption),
                             kit::MessageIcon::Warning);
    }
    gameExecutable_ = game.state.gameExecutable;
    std::vector<std::pair<std::string, std::string>> installedTexts;
    std::vector<InstalledItem> items;
    for (const ListedPackage& package : game.installed) {
        // An installed package is listed by the display text the engine knows for it (from its file, or
        // from what was recorded when it was installed).
        if (package.displayText.empty()) {
            unreadable.insert(package.path);
            if (reportedUnreadable_.count(package.path) == 0)
                prompts_.message(nullptr, text(kFailedToOpenCurrentMod), text(kErrorCaption));
            continue;
        }
        InstalledItem item{findByDisplayText(available, package.displayText), package.path};
        // The package file the state names is the one installed; the display text decides only when the
        // state names a file that is not among the available packages.
        for (std::size_t i = 0; i < available.size(); ++i) {
            // Two available packages may both show "Alpha v1.00", as rows 0 and 1. The text alone
            // cannot tell them apart, so when the state names the file of row 1, this comparison
            // sets the index to 1.
            if (available[i].path == package.path) {
                item.index = static_cast<int>(i);
                break;
            }
        }
        installedTexts.emplace_back(package.displayText, fileNameOf(package.path));
        items.push_back(item);
    }
    // Made after the loop, since duplicates show only in the complete list. items and
    // installedTexts were filled in step, so texts[i] belongs to items[i].
    const std::vector<QString> texts = itemTexts(installedTexts);
    for (std::size_t i = 0; i < items.size(); ++i)
        addInstalled(texts[i], items[i]);
    // The first installed package is the default, replaced below if the one picked before is still
    // installed.
    if (hasInstalled())
        ui_->currentModList->setCurrentIndex(0);
    for (std::size_t i = 0; i < installed_.size(); ++i)
        if (!keepInstalled.empty() && itemPath(installed_[i]) == keepInstalled)
            ui_->currentModList->setCurrentIndex(static_cast<int>(i));
    showPlaceholderIfEmpty();
    // Replaced, not merged: a fault that did not occur in this run is forgotten, so it is told
    // again if it comes back later.
    reportedUnreadable_ = std::move(unreadable);
    fitDropDown(ui_->availableList);
    // addInstalled has fitted the list after each row, but the placeholder is added without that.
    fitDropDown(ui_->currentModList);
    updateControls();
}

void MainWindow::install() {
    const int selected = selectedAvailable();
    if (ui_->availableList->count() == 0 || selected < 0)
        return;
    // Taken as a path right away, because a row number would lose its meaning with the next
    // refresh.
    const std::string packagePath = packagePathAt(selected);
    // Nothing is installed into a folder that is no game folder.
    if (!isGameFolder(gameFolder_)) {
        // Choosing another folder replaces the lists, so the package picked here no longer counts.
        // The install ends, and the user picks again in the new folder.
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }

    // From here on folderChanged puts its refreshes off. Every way out below must clear the status
    // text and end the busy state, or outside changes would never be shown again.
    setBusy(true);
    // The plan names the other package and every shared path; the install checks again under the game
    // folder's lock, so what another program did meanwhile counts too.
    setStatus(text(kCheckingConflicts));
    const InstallPlan plan = planInstall(gameFolder_, packagePath);
    // The package that is installed already is said so, not reported as conflicting with itself.
    if (plan.alreadyInstalled()) {
        prompts_.message(
            this, packageName(plan.displayText, packagePath) + QStringLiteral(" is already installed."),
            kProgramCaption, kit::MessageIcon::Information);
        setStatus(QString());
        setBusy(false);
        return;
    }
    if (!plan.conflicts.empty()) {
        // Only the first conflicting package is named. Once it is dealt with, the next attempt
        // plans again and names another, if there is one.
        prompts_.message(this, conflictText(plan.conflicts.front()), kProgramCaption,
                         kit::MessageIcon::Warning);
        setStatus(QString());
        setBusy(false);
        refreshLists();
        return;
    }

    OperationResult result;
    {
        // The inner block ends the life of the progress display before the status is cleared and a
        // message can appear; the result is declared outside so that it survives.
        ProgressFeedback progress(this, scaledProgressRect());
        setStatus(text(kInstallingStatus));
        result = installIntoGame(gameFolder_, packagePath, log_, &progress);
    }
    setStatus(QString());
    setBusy(false);
    if (result.ok) {
        const std::size_t written = result.filesWritten;
        const std::size_t backups = result.backupsMade;
        setSummary(QStringLiteral("Installed %1: %2, %3.")
                       .arg(text(result.displayText), countText(written, "file written", "files written"),
                            countText(backups, "backup made", "backups made")));
    } else {
        // The caption decides the icon: a message under the program's own name is a warning, one
        // under another caption gets no icon.
        prompts_.message(this, pathText(result.message), pathText(result.caption),
                         result.caption == kProgramName ? kit::MessageIcon::Warning : kit::MessageIcon::None);
        setSummary(
            result.outcome == OperationResult::Outcome::RolledBack
                ? QStringLiteral("Nothing was installed: what the install had changed was rolled back.")
                : QStringLiteral("Nothing was installed."));
    }
    // This runs after a failure too, so the lists follow what is on disk. The rows are new
    // afterwards, so the loop below searches by path, through samePackageFile because the recorded
    // path may be spelled differently.
    refreshLists();
    // "Current mod" shows the package just installed.
    for (std::size_t i = 0; i < installed_.size(); ++i)
        if (samePackageFile(itemPath(installed_[i]), packagePath))
            ui_->currentModList->setCurrentIndex(static_cast<int>(i));
}

void MainWindow::uninstall() {
    const int selected = selectedInstalled();
    if (selected < 0)
        return;
    // A copy, because refreshLists empties installed_ at the end while the path is needed
    // throughout the uninstall.
    const std::string packagePath = itemPath(installed_[static_cast<std::size_t>(selected)]);
    OperationResult result;
    setBusy(true);
    {
        ProgressFeedback progress(this, scaledProgressRect());
        setStatus(text(kUninstallingStatus));
        result = uninstallFromGame(gameFolder_, packagePath, log_, &progress);
    }
    setStatus(QString());
    setBusy(false);
    if (result.ok) {
        QStringList done;
        // The count of removed files is given even when it is 0, the others only when there is
        // something to tell. Twelve files removed, three backups restored and nothing else reads
        // "Uninstalled Alpha v1.00: 12 files removed, 3 backups restored."
        done.append(countText(result.filesRemoved, "file removed", "files removed"));
        if (result.restored > 0)
            done.append(countText(result.restored, "backup restored", "backups restored"));
        if (result.changedFilesKept > 0)
            done.append(countText(result.changedFilesKept, "changed file kept", "changed files kept"));
        if (!result.missingBackups.empty())
            done.append(countText(result.missingBackups.size(), "backup missing", "backups missing"));
        setSummary(QStringLiteral("Uninstalled ") + text(result.displayText) +
                   (done.isEmpty()
                        ? QStringLiteral(".")
                        : QStringLiteral(": ") + done.join(QStringLiteral(", ")) + QLatin1Char('.')));
        // Files kept because they were changed after the install are named, so nothing is lost unnoticed.
        if (!result.message.empty())
            prompts_.message(this, pathText(result.message), kProgramCaption, kit::MessageIcon::Information);
    } else {
        prompts_.message(this, pathText(result.message), pathText(result.caption));
        setSummary(QStringLiteral("Nothing was uninstalled."));
    }
    // Needed after success and failure alike, and after setBusy(false), so the buttons are set by
    // the new lists last.
    refreshLists();
}

void MainWindow::launchGame() {
    // The namespace is needed: inside the class the plain name finds this method, which takes no
    // arguments, and not the free function.
    const StartResult result = lantrix::launchGame(gameFolder_, gameExecutable_);
    switch (result.status) {
    case StartResult::Status::Started:
        break;
    case StartResult::Status::NotFound:
        prompts_.message(this, text(kLaunchFailedMessage), text(kErrorCaption));
        // This asks for the executable and stores it but does not start it; the user launches
        // again afterwards.
        locateGameExecutable();
        break;
    case StartResult::Status::CannotStart:
        prompts_.message(this, QStringLiteral("Failed to launch the game: ") + pathText(result.reason),
                         text(kErrorCaption));
        break;
    }
}

void MainWindow::locateGameExecutable() {
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Locate RomeTW.exe");
    request.filter = QStringLiteral("EXE Files (*.exe);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("exe");
    request.folder = dialogFolder_;
    request.mustExist = true;
    const QString chosen = prompts_.openFile(this, request);
    // An empty path means that the dialog was cancelled, and the stored executable stays as it
    // was.
    if (chosen.isEmpty())
        return;
    dialogFolder_ = QFileInfo(chosen).absolutePath();
    // Stored as an absolute path with native separators, so it does not depend on the directory
    // the switcher runs in.
    const OperationResult result = setGameExecutable(
        gameFolder_, pathBytes(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath())), log_);
    if (!result.ok)
        prompts_.message(this, pathText(result.message), pathText(result.caption));
    // The refresh also reads the executable back from the state into gameExecutable_, the member
    // launchGame uses. Without it the next launch would still try the old path.
    refreshLists();
}

void MainWindow::createPackage() {
    CreatePackageWindow window(prompts_, dialogFolder_, this);
    window.exec();
    // A package saved elsewhere would not appear in the list, so the refresh is made when the
    // saved path contains the game folder's text, ignoring case.
    if (window.created() &&
        window.savedPath().contains(pathText(gameFolderText(gameFolder_)), Qt::CaseInsensitive)) {
        refreshLists();
        // The package just made is the one to install next.
        const std::string saved = pathBytes(window.savedPath());
        // Searched after the refresh, when the new package has its row. The saved path comes from
        // a dialog and may be spelled differently from the one built here, so the files are
        // compared as well as the texts.
        for (std::size_t i = 0; i < packageFileNames_.size(); ++i)
            if (samePackageFile(packagePathAt(static_cast<int>(i)), saved))
                ui_->availableList->setCurrentIndex(static_cast<int>(i));
    }
}

void MainWindow::showAbout() {
    AboutBox about(this);
    about.exec();
}

void MainWindow::showDetails() {
    // The list used last decides, unless it has nothing to show: with no package available an
    // installed one is taken, and with none installed an available one.
    const bool installedOne =
        hasInstalled() && (lastUsedList_ == List::Installed || packageFileNames_.empty());
    if (installedOne) {
        const int selected = selectedInstalled();
        DetailsWindow details(DetailsWindow::installedRows(
                                  gameFolder_, itemPath(installed_[static_cast<std::size_t>(selected)])),
                              this);
        details.exec();
        return;
    }
    const int selected = selectedAvailable();
    if (selected < 0)
        return;
    // The plan is made against the installed packages this window lists, handed over in a state in
    // which only `installed` is filled.
    SwitcherState current;
    current.installed = installedPaths();
    DetailsWindow details(DetailsWindow::planRows(planInstall(gameFolder_, packagePathAt(selected), current)),
                          this);
    details.exec();
}

void MainWindow::startUp() {
    if (!isGameFolder(gameFolder_)) {
        // When a folder was chosen, setGameFolder has already written its own summary, so the hint
        // is for a declined offer.
        if (!offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_)))))
            setSummary(QStringLiteral("This is no game folder: choose it with \"Choose…\"."));
        return;
    }
    recover();
}

void MainWindow::recover() {
    // An install or uninstall that was interrupted (killed, a power cut) is finished before anything else.
    const RecoveryResult recovery = recoverGameFolder(gameFolder_, log_);
    // With no fault and nothing recovered, neither branch applies and the user sees no message.
    if (!recovery.ok) {
        prompts_.message(this, pathText(recovery.message), text(kErrorCaptionBang),
                         kit::MessageIcon::Warning);
        setSummary(QStringLiteral("An interrupted operation could not be finished."));
    } else if (recovery.recovered) {
        prompts_.message(this, pathText(recovery.message), kProgramCaption, kit::MessageIcon::Information);
        setSummary(QStringLiteral("An interrupted operation was finished."));
    }
    // The constructor filled the lists before the recovery, which may have changed the installed
    // packages since.
    refreshLists();
}

// True means that a game folder was chosen and is in use by now; declining the question or
// cancelling the choice gives false.
bool MainWindow::offerGameFolder(const QString& why) {
    if (prompts_.message(this, why + QStringLiteral("\n\nChoose the game folder now?"), kProgramCaption,
                         kit::MessageIcon::Warning, kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
        return false;
    return chooseGameFolder();
}

// Asks until a game folder is chosen or the user gives up. Until a folder passes the test, neither
// the settings nor the window change, so cancelling keeps the current folder.
bool MainWindow::chooseGameFolder() {
    for (;;) {
        const QString chosen = prompts_.browseFolder(
            this, QStringLiteral("Choose the game folder of Rome: Total War (it holds RomeTW.exe and data)"),
            kit::fromPath(gameFolder_));
        if (chosen.isEmpty())
            return false;
        const std::filesystem::path folder = kit::toPath(chosen);
        if (isGameFolder(folder)) {
            if (settings_ != nullptr) {
                settings_->setValue(gameFolderKey(), chosen);
                // Written out at once, so the choice, which startFolder reads back, is kept even
                // if the program ends abnormally.
                settings_->sync();
            }
            setGameFolder(folder);
            return true;
        }
        if (prompts_.message(this,
                             pathText(notGameFolderMessage(gameFolderText(folder))) +
                                 QStringLiteral("\n\nChoose another folder?"),
                             kProgramCaption, kit::MessageIcon::Warning,
                             kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
            return false;
    }
}

// Switches everything tied to the folder: dialogs, log, notes of faults, lists and watches.
// gameFolder_ has to be set first, because the steps after it read it.
void MainWindow::setGameFolder(const std::filesystem::path& folder) {
    gameFolder_ = folder;
    dialogFolder_ = kit::fromPath(gameFolder_);
    // The log lives in the game folder it tells about.
    log_.close();
    log_.open(gameFolder_ / kErrorLogFileName);
    // Faults told for the old folder do not count here, so the refresh below reports those of the
    // new one.
    reportedUnreadable_.clear();
    // Emptied before the refresh, so that it finds nothing picked. Otherwise it would carry the
    // old folder's choice over to a package of the same file name here.
    installed_.clear();
    packageFileNames_.clear();
    showGameFolder();
    watchGameFolder();
    refreshLists();
    setSummary(QStringLiteral("Working on the game folder ") +
               QDir::toNativeSeparators(kit::fromPath(folder)) + QLatin1Char('.'));
}

} // namespace lantrix
