/*
 * Runs the main window for one game folder: it lists the packages lying there and those installed,
 * and starts installs, uninstalls, profile changes, copies and launches. The folder on disk is the
 * source of truth; refreshLists reads it and rebuilds the lists together with packageFileNames_
 * and installed_, so that a list row is also an index into its vector. Long operations are
 * bracketed by setRunning(true) and setRunning(false), work off the window's thread and report
 * back on it. A file system watcher leads to the same refresh when something else changes the
 * folder. Installed files are verified on threads of their own, and a generation number discards
 * outdated results.
 */
#include "mainwindow.h"

#include "aboutbox.h"
#include "createpackagewindow.h"
#include "detailswindow.h"
#include "launchsettingswindow.h"
#include "operation_runner.h"
#include "program_icon.h"
#include "progress_feedback.h"
#include "ui_mainwindow.h"

#include "kit/files.h"
#include "kit/prompts.h"
#include "kit/temporary_file.h"
#include "kit/text.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "lantrix/launch_settings.h"
#include "lantrix/layers.h"
#include "lantrix/profiles.h"
#include "lantrix/switcher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <map>

namespace lantrix {

namespace {

// For texts stored in packages and given by the engine. Paths go through pathText instead: the two
// encodings can differ outside ASCII, and a path decoded here might not turn back into the same
// bytes.
QString text(std::string_view bytes) {
    return kit::fromBytes(bytes);
}

// Paths come from the file system and are shown in its encoding.
QString pathText(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The inverse of pathText. showVerification relies on the pair when it takes a path out of a list
// row and compares it with the engine's paths.
std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

const QString kProgramCaption = text(kProgramName);
const QString kInstallOnTop = QStringLiteral("Install on top");
const QString kInstallOnTopQuestion = QStringLiteral(
    "\"Install on top\" installs it over that package: its files replace the installed package's "
    "where they share paths, and either can be uninstalled first.");

// An available-list item's mark besides its text: "installed", "damaged" or none.
constexpr int kMarkRole = Qt::UserRole + 1;

// Copies a package file into the game folder; the reason on failure, the target then untouched.
std::string copyPackageFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    // The pieces go into a temporary file, which takes the target's place at commit. The failure
    // returns before that leave an existing target as it was.
    kit::files::TemporaryFile copy;
    if (!copy.open(target))
        return copy.error();
    std::string error;
    // 1u << 20 bytes is 1 MiB, so a large package is copied without holding all of it in memory.
    const kit::files::StreamResult read =
        kit::files::readFileInPieces(source, 1u << 20, [&](std::string_view piece) {
            // After a failed write the remaining pieces are passed over, so that the first error
            // is the one reported.
            if (error.empty() && !copy.write(piece))
                error = copy.error();
        });
    if (!read.ok)
        return read.error;
    if (!error.empty())
        return error;
    const kit::files::WriteResult committed = copy.commit();
    return committed.ok ? std::string() : committed.error;
}

bool hasPackageMagic(const PackageHeader& header) {
    // The view is built with the array's own length, so the comparison does not depend on a null
    // byte after the magic.
    return std::string_view(header.magic.data(), header.magic.size()) == "RMDV";
}

// How many shared paths a conflict message lists before it says how many more there are.
constexpr std::size_t kSharedPathsShown = 5;

// Display texts that occur more than once in a list get the package's file name, so that two packages of
// one name and version can be told apart.
std::vector<QString> itemTexts(const std::vector<std::pair<std::string, std::string>>& textAndFile) {
    // Two passes: the first counts the display texts, the second adds the file name where the
    // count is above 1. "Alpha v1.00" from a.rmd and b.rmd becomes "Alpha v1.00 (a.rmd)" and
    // "Alpha v1.00 (b.rmd)", while a text that occurs once stays bare. The result has the order
    // and length of the input, which refreshLists relies on when it pairs texts with packages.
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

// Equal texts match without asking the file system, so a package whose file is gone still matches
// itself. Otherwise equivalent() recognises one file under two spellings; on an error it returns
// false, and the paths count as different.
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
    // With 8 shared paths, five are listed and the message ends with "… and 3 more."; with exactly
    // 5 there is no such line.
    for (std::size_t i = 0; i < conflict.paths.size() && i < kSharedPathsShown; ++i)
        message += QLatin1Char('\n') + text(conflict.paths[i]);
    if (conflict.paths.size() > kSharedPathsShown)
        message += QStringLiteral("\n… and %1 more.").arg(conflict.paths.size() - kSharedPathsShown);
    return message;
}

// Both forms are given by the caller: 1 yields "1 file", while 0 and 2 yield "0 files" and "2
// files".
QString countText(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The lists keep their width; their drop-downs grow to show the longest display text whole.
void fitDropDown(QComboBox* box) {
    QAbstractItemView* view = box->view();
    // The widest entry, the frame on both sides and 8 spare pixels make the minimum. Taking the
    // larger of that and the box's width keeps the drop-down from being narrower than the box
    // itself.
    view->setMinimumWidth(std::max(box->width(), view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8));
}

} // namespace

// `settings` may be null; the chosen game folder is then not remembered for the next start. The
// constructor lists the folder but repairs and asks nothing about it: that is left to startUp().
MainWindow::MainWindow(kit::Prompts& prompts, ErrorLog& log, std::filesystem::path gameFolder,
                       QSettings* settings, QWidget* parent)
    : SwitcherDialog(parent), ui_(std::make_unique<Ui::MainWindow>()), prompts_(prompts), log_(log),
      gameFolder_(std::move(gameFolder)), settings_(settings) {
    ui_->setupUi(this);
    // A caption with a system menu and a close box; no minimise or maximise box. The window can be made
    // larger, and its lists grow with it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(minimumSizeHint());
    // Enlarged per dimension: a size hint of 700 x 400 gives a window of 700 x 460.
    resize(sizeHint().expandedTo(QSize(620, 460)));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    // Hidden until setRunning(true) shows it.
    ui_->cancelButton->hide();
    QHeaderView* header = ui_->installedList->header();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Columns 1 to 3 (version, number of files, state) are as wide as their content, the name in
    // column 0 takes the spare room, and the path in column 4 can be resized by the user.
    for (int column = 1; column < 4; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(4, QHeaderView::Interactive);
    dialogFolder_ = kit::fromPath(gameFolder_);

    connect(ui_->installButton, &QPushButton::clicked, this, &MainWindow::install);
    connect(ui_->uninstallButton, &QPushButton::clicked, this, &MainWindow::uninstall);
    connect(ui_->createButton, &QPushButton::clicked, this, &MainWindow::createPackage);
    connect(ui_->launchButton, &QPushButton::clicked, this, &MainWindow::launchGame);
    connect(ui_->aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(ui_->exitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->detailsButton, &QPushButton::clicked, this, &MainWindow::showDetails);
    connect(ui_->chooseFolderButton, &QPushButton::clicked, this, &MainWindow::chooseGameFolder);
    connect(ui_->launchSettingsButton, &QPushButton::clicked, this, &MainWindow::editLaunchSettings);
    connect(ui_->addPackageButton, &QPushButton::clicked, this, &MainWindow::addPackage);
    connect(ui_->ownerButton, &QPushButton::clicked, this, &MainWindow::showOwner);
    connect(ui_->verifyButton, &QPushButton::clicked, this, &MainWindow::verifyInstalledSoon);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &MainWindow::cancelOperation);
    connect(ui_->restorePlainButton, &QPushButton::clicked, this, &MainWindow::restorePlainGame);
    connect(ui_->profileSwitchButton, &QPushButton::clicked, this, &MainWindow::switchToProfile);
    connect(ui_->profileSaveButton, &QPushButton::clicked, this, &MainWindow::saveProfileAs);
    connect(ui_->profileDeleteButton, &QPushButton::clicked, this, &MainWindow::deleteProfile);
    // A row picked in the "Installed" list is the installed package Uninstall and Details… act on.
    connect(ui_->installedList, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The tree and currentModList share their row numbers, because both leave out installed
        // packages without a display text. indexOfTopLevelItem gives -1 when there is no current
        // item. Setting the box's index from code does not emit activated, so lastUsedList_ has to
        // be set here as well.
        const int row = ui_->installedList->indexOfTopLevelItem(ui_->installedList->currentItem());
        if (row >= 0 && static_cast<std::size_t>(row) < installed_.size()) {
            ui_->currentModList->setCurrentIndex(row);
            lastUsedList_ = List::Installed;
        }
    });
    connect(ui_->installedList, &QTreeWidget::itemDoubleClicked, this, [this] {
        lastUsedList_ = List::Installed;
        showDetails();
    });
    // Details… shows the package of the list the user picked from last.
    connect(ui_->availableList, &QComboBox::activated, this, [this] { lastUsedList_ = List::Available; });
    connect(ui_->currentModList, &QComboBox::activated, this, [this] { lastUsedList_ = List::Installed; });

    // Each reported change starts the timer again, so a burst of changes, such as a large copy,
    // ends in one refresh 250 ms after the last of them.
    refreshSoon_.setSingleShot(true);
    refreshSoon_.setInterval(250);
    connect(&refreshSoon_, &QTimer::timeout, this, &MainWindow::folderChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refreshSoon_.start(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { refreshSoon_.start(); });

    showGameFolder();
    // The watch is set before the folder is read: a change that comes while the lists are being
    // filled then still leads to a refresh.
    watchGameFolder();
    refreshLists();
}

MainWindow::~MainWindow() {
    // A verification still running reads the game folder; it reports to nobody once the window is gone.
    ++verifyGeneration_;
    // Qt treats deleting a running QThread as a fatal error, hence the wait. It also keeps the
    // window alive until the threads have queued their results; Qt drops those queued calls once
    // the window, their context object, is destroyed.
    for (QThread* thread : verifiers_) {
        thread->wait();
        delete thread;
    }
}

QString MainWindow::gameFolderKey() {
    return QStringLiteral("gameFolder");
}

// A start folder that is a game folder wins over the remembered one. The remembered folder is
// checked again, since it may have been moved or emptied since it was stored. When neither will
// do, the start folder is returned as it is, and startUp() asks the user.
std::filesystem::path MainWindow::startFolder(const std::filesystem::path& start, const QSettings* settings) {
    if (isGameFolder(start) || settings == nullptr)
        return start;
    const QString remembered = settings->value(gameFolderKey()).toString();
    if (!remembered.isEmpty() && isGameFolder(kit::toPath(remembered)))
        return kit::toPath(remembered);
    return start;
}

// The index must be a row of the available list; at() throws for anything else, and a negative
// index becomes a huge one through the cast.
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
    ProgressFeedback::repaintNow(this);
}

void MainWindow::setSummary(const QString& summary) {
    ui_->summaryText->setText(summary);
    ui_->summaryText->setToolTip(summary);
}

// A refresh can come while an operation holds the controls disabled; returning here keeps it from
// enabling them. setRunning(false) calls this again once the busy state has ended.
void MainWindow::updateControls() {
    if (busy())
        return;
    ui_->uninstallButton->setEnabled(hasInstalled());
    ui_->detailsButton->setEnabled(hasInstalled() || !packageFileNames_.empty());
    ui_->ownerButton->setEnabled(hasInstalled());
    ui_->verifyButton->setEnabled(hasInstalled());
    ui_->restorePlainButton->setEnabled(hasInstalled());
    // An empty profile box has the index -1, which leaves both profile buttons disabled.
    const bool profile = ui_->profileBox->currentIndex() >= 0;
    ui_->profileSwitchButton->setEnabled(profile);
    ui_->profileDeleteButton->setEnabled(profile);
    ui_->profileBox->setEnabled(ui_->profileBox->count() > 0);
}

void MainWindow::setRunning(bool running) {
    // Set before anything else, because updateControls() at the end does nothing while busy()
    // still holds.
    setBusy(running);
    // Every control that could start something else; a click on a disabled one is dropped as it comes.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != ui_->cancelButton)
            button->setEnabled(!running);
    ui_->availableList->setEnabled(!running);
    ui_->currentModList->setEnabled(!running);
    ui_->installedList->setEnabled(!running);
    ui_->profileBox->setEnabled(!running);
    setAcceptDrops(!running);
    ui_->cancelButton->setVisible(running);
    ui_->cancelButton->setEnabled(running);
    // Has to come last: the loop above has enabled all the other buttons, and this disables those
    // with nothing to act on, such as Uninstall when no package is installed.
    if (!running)
        updateControls();
}

// running_ is set while runOperation is at work. During the conflict check or the copying of a
// package it is null, and a click changes nothing.
void MainWindow::cancelOperation() {
    if (running_ == nullptr)
        return;
    // This is a request and does not wait. The operation ends when its worker notices it, and the
    // outcome reaches the caller through runOperation's normal return, so the controls are not
    // released here.
    running_->requestStop();
    ui_->cancelButton->setEnabled(false);
    setStatus(QStringLiteral("Cancelling..."));
}

// Runs an install or uninstall off the window's thread with its progress bar shown in the progress row.
template <typename Work> auto MainWindow::runOperation(const QString& status, Work&& work) {
    // The caller gets the result of `work` as from a plain call, while the window goes on handling
    // events; that is how a Cancel click reaches running_. The feedback and progress objects live
    // on this stack frame, so `work` must not keep the pointer it is given.
    ProgressFeedback feedback(ui_->progressArea, ui_->progressArea->rect());
    ui_->progressLayout->insertWidget(0, feedback.bar(), 1);
    WorkerProgress progress(feedback.bar());
    running_ = &progress;
    setStatus(status);
    // Calls whileRunning_ once from the event loop while the operation is under way. Both
    // conditions are tested again there, since the operation may have ended before the timer
    // fires.
    if (whileRunning_)
        QTimer::singleShot(0, this, [this] {
            if (whileRunning_ && busy())
                whileRunning_();
        });
    auto result = runOffThread([&] { return work(&progress); });
    // Cleared before `progress` goes out of scope, so that cancelOperation cannot reach a
    // destroyed object.
    running_ = nullptr;
    return result;
}

void MainWindow::showGameFolder() {
    const QString folder = QDir::toNativeSeparators(kit::fromPath(gameFolder_));
    // Cut in the middle, so that the beginning of the path and the game folder's own name stay
    // readable. The cut is made for the label's present width; the tooltip has the whole path.
    const QFontMetrics metrics(ui_->gameFolderText->font());
    ui_->gameFolderText->setText(metrics.elidedText(folder, Qt::ElideMiddle, ui_->gameFolderText->width()));
    ui_->gameFolderText->setToolTip(folder);
}

void MainWindow::watchGameFolder() {
    // The old watches go first, because gameFolder_ may have changed. A watched file that was
    // replaced also drops out of Qt's watcher, so switcher.ini has to be added again after each
    // change.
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
    if (std::filesystem::is_regular_file(state, ec))
        watcher_.addPath(kit::fromPath(state));
}

void MainWindow::folderChanged() {
    // The window's own operations change the folder too; it refreshes after them itself.
    // The window itself runs modally; a message box or dialog above it is waited for.
    QWidget* modal = QApplication::activeModalWidget();
    // The timer is started again instead of dropping the change: the test repeats every 250 ms
    // until the operation or the box above the window has ended, and the refresh follows then.
    if (busy() || (modal != nullptr && modal != this)) {
        refreshSoon_.start();
        return;
    }
    // Renewed before the lists are read, since switcher.ini may have been created or replaced by
    // the change that led here.
    watchGameFolder();
    refreshLists();
}

// Grows the box and installed_ together, so that a row of the box stays a valid index into the
// vector. The entry's data is the package's position in the available list.
void MainWindow::addInstalled(const QString& itemText, const InstalledItem& item) {
    ui_->currentModList->addItem(itemText, item.index);
    installed_.push_back(item);
    fitDropDown(ui_->currentModList);
}

// Returns -1 for an empty list alone. Otherwise a missing or outdated selection falls back to row
// 0, so a caller that has tested for a negative value can index packageFileNames_ directly.
int MainWindow::selectedAvailable() const {
    if (packageFileNames_.empty())
        return -1;
    const int selected = ui_->availableList->currentIndex();
    return selected < 0 || static_cast<std::size_t>(selected) >= packageFileNames_.size() ? 0 : selected;
}

// The test on installed_ comes first because of the placeholder: the box then has an entry at row
// 0 that stands for no package, and the result must be -1.
int MainWindow::selectedInstalled() const {
    if (installed_.empty())
        return -1;
    const int selected = ui_->currentModList->currentIndex();
    return selected < 0 || static_cast<std::size_t>(selected) >= installed_.size() ? 0 : selected;
}

// Keeps the box from being blank. The placeholder has no counterpart in installed_, so it may be
// added just while that vector is empty; its data -1 points to no available package.
void MainWindow::showPlaceholderIfEmpty() {
    if (!installed_.empty())
        return;
    ui_->currentModList->clear();
    ui_->currentModList->addItem(text(kNoModInstalled), -1);
    ui_->currentModList->setCurrentIndex(0);
}

// The steps depend on their order: the picked packages are noted before the vectors are cleared,
// the available list is built before the installed one, whose items hold positions in it, and the
// marks and the tree come last, because they read both.
void MainWindow::refreshLists() {
    // The selection names packages, not positions: packages may have come or gone since.
    const int pickedAvailable = selectedAvailable();
    // Copied as text, because the vector is cleared further down. An empty text means that nothing
    // was picked before.
    const std::string keepAvailable =
        pickedAvailable < 0 ? std::string() : packageFileNames_[static_cast<std::size_t>(pickedAvailable)];
    const int pickedInstalled = selectedInstalled();
    const std::string keepInstalled =
        pickedInstalled < 0 ? std::string() : itemPath(installed_[static_cast<std::size_t>(pickedInstalled)]);

    ui_->availableList->clear();
    ui_->currentModList->clear();
    packageFileNames_.clear();
    installed_.clear();
    refreshProfiles();

    GameListing game = listGame(gameFolder_, log_);
    // Listed by name, as the game's own file system lists a folder.
    std::vector<ListedPackage> listing = std::move(game.available);
    // The comparison ignores case, so "alpha.rmd" comes before "Beta.rmd". Names that differ in
    // case alone compare as equal, and the stable sort leaves them in the order listGame gave.
    std::stable_sort(listing.begin(), listing.end(), [](const ListedPackage& a, const ListedPackage& b) {
        return QString::compare(kit::fromBytes(a.fileName), kit::fromBytes(b.fileName), Qt::CaseInsensitive) <
               0;
    });
    std::set<std::string> unreadable;
    std::vector<ListedPackage> available;
    std::vector<bool> damaged;
    for (ListedPackage& package : listing) {
        // A package whose head cannot be read, or is no package's head, is listed by its file name and
        // marked: no box stands in the way before the window (the error log has the line).
        const bool bad = !package.header || !hasPackageMagic(*package.header);
        // With header and text dropped, the rest of the method treats the package as unread: it is
        // shown by its file name, and its display text can no longer tie it to an installed
        // package.
        if (bad) {
            package.header.reset();
            package.displayText.clear();
        }
        // These three grow in step, so index i means the same package in damaged,
        // packageFileNames_, available and the rows of the box. Damaged packages take part too;
        // skipping one here would shift the rows after it.
        damaged.push_back(bad);
        packageFileNames_.push_back(package.fileName);
        available.push_back(std::move(package));
    }
    std::vector<std::pair<std::string, std::string>> availableTexts;
    for (const ListedPackage& package : available)
        if (package.header)
            availableTexts.emplace_back(package.displayText, package.fileName);
    const std::vector<QString> readableTexts = itemTexts(availableTexts);
    // readableTexts has no entries for damaged packages, so it needs a counter of its own. With
    // a.rmd readable, b.rmd damaged and c.rmd readable, row 2 shows readableTexts[1].
    std::size_t nextReadable = 0;
    for (std::size_t i = 0; i < available.size(); ++i) {
        if (damaged[i]) {
            ui_->availableList->addItem(pathText(available[i].fileName) + QStringLiteral(" (damaged)"));
            ui_->availableList->setItemData(static_cast<int>(i), QStringLiteral("damaged"), kMarkRole);
            ui_->availableList->setItemData(static_cast<int>(i),
                                            QStringLiteral("This file is no readable package: ") +
                                                pathText(available[i].path),
                                            Qt::ToolTipRole);
        } else {
            ui_->availableList->addItem(readableTexts[nextReadable++]);
        }
    }
    if (ui_->availableList->count() > 0)
        ui_->availableList->setCurrentIndex(0);
    // Row 0 is chosen beforehand as the fallback. It stays when the package picked earlier has
    // gone, or when keepAvailable is empty and matches no file name.
    for (std::size_t i = 0; i < packageFileNames_.size(); ++i)
        if (packageFileNames_[i] == keepAvailable)
            ui_->availableList->setCurrentIndex(static_cast<int>(i));

    if (!game.stateOk) {
        // The window still starts: the state file's fault is told, once.
        unreadable.insert(game.stateError);
        if (reportedUnreadable_.count(game.stateError) == 0)
            prompts_.message(nullptr, pathText(game.stateError), text(kErrorCaption),
                             kit::MessageIcon::Warning);
    }
    // Kept for launchGame and the launch settings, which use it without listing the folder again.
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
            if (available[i].path == package.path) {
                item.index = static_cast<int>(i);
                break;
            }
        }
        // Filled in step with `items`, so texts[i] belongs to items[i]. The packages passed over
        // for lack of a display text are in neither.
        installedTexts.emplace_back(package.displayText, fileNameOf(package.path));
        items.push_back(item);
    }
    const std::vector<QString> texts = itemTexts(installedTexts);
    for (std::size_t i = 0; i < items.size(); ++i)
        addInstalled(texts[i], items[i]);
    if (hasInstalled())
        ui_->currentModList->setCurrentIndex(0);
    // Rows shift when a package is installed or uninstalled, so the earlier pick is found again by
    // its path. If it is gone, the first row stays current.
    for (std::size_t i = 0; i < installed_.size(); ++i)
        if (!keepInstalled.empty() && itemPath(installed_[i]) == keepInstalled)
            ui_->currentModList->setCurrentIndex(static_cast<int>(i));
    showPlaceholderIfEmpty();
    // The set is replaced, not added to: a fault seen at the last refresh is not told again, but
    // one that went away and comes back later is.
    reportedUnreadable_ = std::move(unreadable);
    markInstalledAvailable();
    fitDropDown(ui_->availableList);
    fitDropDown(ui_->currentModList);
    // Comes after the selection has been restored, because it highlights the row that
    // selectedInstalled() gives.
    fillInstalledList(game);
    updateControls();
}

void MainWindow::markInstalledAvailable() {
    // An installed package with a negative index has no row in the available list, so it marks
    // nothing.
    std::set<int> installedIndexes;
    for (const InstalledItem& item : installed_)
        if (item.index >= 0)
            installedIndexes.insert(item.index);
    const QIcon mark = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (int i = 0; i < ui_->availableList->count(); ++i) {
        // Damaged rows keep the mark and the tooltip that refreshLists gave them; the code below
        // would overwrite both.
        if (ui_->availableList->itemData(i, kMarkRole).toString() == QStringLiteral("damaged"))
            continue;
        const bool isInstalled = installedIndexes.count(i) > 0;
        ui_->availableList->setItemIcon(i, isInstalled ? mark : QIcon());
        ui_->availableList->setItemData(i, isInstalled ? QStringLiteral("installed") : QVariant(), kMarkRole);
        ui_->availableList->setItemData(i, isInstalled ? QStringLiteral("Installed") : QVariant(),
                                        Qt::ToolTipRole);
    }
}

void MainWindow::fillInstalledList(const GameListing& game) {
    QTreeWidget* list = ui_->installedList;
    // Clearing the tree and setting its current item would emit itemSelectionChanged, whose
    // handler sets lastUsedList_ to Installed. Without the blocker a mere refresh would change
    // which package Details… shows.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const ListedPackage& package : game.installed) {
        if (package.displayText.empty())
            continue; // not listed under "Current mod" either (reported there)
        auto* row = new QTreeWidgetItem(list);
        // Without a header the engine's display text stands in for the name and the version stays
        // blank. With one, the version has two decimals: 1.5 is shown as "1.50".
        row->setText(0, package.header ? text(package.header->name()) : text(package.displayText));
        row->setText(1, package.header
                            ? QString::asprintf("%.2f", static_cast<double>(package.header->version))
                            : QString());
        // Columns 2 and 3 hold placeholders until showVerification fills them in from the result
        // of the check started at the end.
        row->setText(2, QStringLiteral("…"));
        row->setText(3, QStringLiteral("checking…"));
        // More than display: showVerification reads this text back to find the package a row
        // stands for, so the column must hold the full path and nothing else.
        row->setText(4, pathText(package.path));
        row->setToolTip(4, pathText(package.path));
    }
    const int picked = selectedInstalled();
    if (picked >= 0 && picked < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(picked));
    verifyInstalledSoon();
}

void MainWindow::verifyInstalledSoon() {
    // Raised even when nothing is installed, so that a check started for an earlier state can no
    // longer write its result into the rows.
    const unsigned generation = ++verifyGeneration_;
    if (installed_.empty())
        return;
    // The thread gets a copy of its own, since gameFolder_ may be changed while the check is still
    // running.
    const std::filesystem::path folder = gameFolder_;
    // Hashing every installed file takes a moment for a large mod: it is done beside the window, and only
    // the newest result is shown.
    QThread* thread = QThread::create([this, folder, generation] {
        Verification verification = verifyInstalled(folder);
        // Widgets may be touched on the window's thread alone. The queued call hands the result
        // over to it, and the lambda owns the verification, because the thread's local variable is
        // gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, generation, verification = std::move(verification)] {
                showVerification(generation, verification);
            },
            Qt::QueuedConnection);
    });
    // Finished verifications are let go of as new ones start.
    for (auto it = verifiers_.begin(); it != verifiers_.end();) {
        // A finished thread can be deleted without waiting. One that still runs stays in
        // verifiers_, to be looked at again by the next check or waited for by the destructor.
        if ((*it)->isFinished()) {
            delete *it;
            it = verifiers_.erase(it);
        } else {
            ++it;
        }
    }
    verifiers_.push_back(thread);
    thread->start();
}

void MainWindow::showVerification(unsigned generation, const Verification& verification) {
    // If two refreshes follow each other as generations 7 and 8, the result of 7 arrives when
    // verifyGeneration_ is already 8 and is dropped. The rows then wait for the result of 8.
    if (generation != verifyGeneration_)
        return;
    QTreeWidget* list = ui_->installedList;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        const std::string path = pathBytes(row->text(4));
        // Matched by package path and not by row number, so the order in which the verification
        // lists its packages does not matter.
        const auto found =
            std::find_if(verification.packages.begin(), verification.packages.end(),
                         [&](const PackageVerification& p) { return samePackageFile(p.packagePath, path); });
        // The verification has no entry for this package, for example because it stopped early.
        // Its general problem is shown when there is one.
        if (found == verification.packages.end()) {
            row->setText(2, QString());
            row->setText(3, verification.problem.empty() ? QStringLiteral("cannot be verified")
                                                         : pathText(verification.problem));
            continue;
        }
        // Programs and records that are no files are left out, so the number can be smaller than
        // the package's record count.
        std::size_t files = 0;
        for (const VerifiedEntry& e : found->entries)
            if (e.state != EntryState::Program && isFileRecord(e.entry.type))
                ++files;
        const std::size_t differences = found->differences();
        // A package that could not be verified gets a blank here, so that a partial count is not
        // taken for the real one.
        row->setText(2, found->problem.empty() ? QString::number(files) : QString());
        QString state;
        if (!found->problem.empty())
            state = QStringLiteral("cannot be verified: ") + pathText(found->problem);
        else if (differences == 0)
            state = QStringLiteral("as installed");
        else
            state =
                QStringLiteral("%1 changed since the install").arg(countText(differences, "file", "files"));
        row->setText(3, state);
        row->setToolTip(3, state);
        const bool problem = !found->asInstalled();
        // An empty brush gives the default colour back: Verify runs on the same rows again, and a
        // package that is in order by now must lose its red.
        for (int column = 0; column < list->columnCount(); ++column)
            row->setForeground(column, problem ? QBrush(Qt::darkRed) : QBrush());
    }
}

// Plans first, asks when there are conflicts, then installs. The plan decides what is asked; the
// operation itself decides whether the install succeeds, and its result alone feeds the summary.
void MainWindow::install() {
    const int selected = selectedAvailable();
    if (ui_->availableList->count() == 0 || selected < 0)
        return;
    // Kept as a path, because refreshLists rebuilds the rows before the package is looked up again
    // at the end.
    const std::string packagePath = packagePathAt(selected);
    // Nothing is installed into a folder that is no game folder.
    if (!isGameFolder(gameFolder_)) {
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }

    setRunning(true);
    // The plan names the other package and every shared path; the install checks again under the game
    // folder's lock, so what another program did meanwhile counts too. Reading the tables of large
    // packages takes a moment, so it runs beside the window as well.
    setStatus(text(kCheckingConflicts));
    const std::filesystem::path folder = gameFolder_;
    const InstallPlan plan = runOffThread([&] { return planInstall(folder, packagePath); });
    // The package that is installed already is said so, not reported as conflicting with itself.
    if (plan.alreadyInstalled()) {
        setStatus(QString());
        setRunning(false);
        prompts_.message(
            this, packageName(plan.displayText, packagePath) + QStringLiteral(" is already installed."),
            kProgramCaption, kit::MessageIcon::Information);
        return;
    }
    bool onTop = false;
    // The plan can hold conflicts with several packages; the question names the first. The running
    // state ends while the question is open and is set again if the user goes on.
    if (!plan.conflicts.empty()) {
        setStatus(QString());
        setRunning(false);
        // Refusing stays the answer of Enter and Escape; a submod goes on top of the package it shares
        // paths with only when asked.
        const int answer = prompts_.choose(
            this, conflictText(plan.conflicts.front()) + QStringLiteral("\n\n") + kInstallOnTopQuestion,
            kProgramCaption, kit::MessageIcon::Warning, {QStringLiteral("OK"), kInstallOnTop}, 0);
        // The answer is the position in the list of buttons: 0 is "OK", the default, and 1 is
        // "Install on top". Any value but 1 leaves the game folder as it is.
        if (answer != 1) {
            refreshLists();
            return;
        }
        onTop = true;
        setRunning(true);
    }

    // Capturing by reference works because runOperation returns after the work has ended, so the
    // local variables outlive it.
    const OperationResult result = runOperation(text(kInstallingStatus), [&](Progress* progress) {
        return onTop ? installOnTop(folder, packagePath, log_, progress)
                     : installIntoGame(folder, packagePath, log_, progress);
    });
    setStatus(QString());
    setRunning(false);
    if (result.ok) {
        const std::size_t written = result.filesWritten;
        const std::size_t backups = result.backupsMade;
        // The three texts go into one arg() call, which fills the places in a single pass. With
        // chained calls, a package name that holds "%2" would itself be replaced.
        setSummary(QStringLiteral("Installed %1: %2, %3.")
                       .arg(text(result.displayText), countText(written, "file written", "files written"),
                            countText(backups, "backup made", "backups made")));
        // Programs of the package that could not start are told: the mod may need what they do.
        if (!result.programsNotStarted.empty())
            prompts_.message(this, pathText(result.message), kProgramCaption, kit::MessageIcon::Warning);
    } else {
        prompts_.message(this, pathText(result.message), pathText(result.caption),
                         result.caption == kProgramName ? kit::MessageIcon::Warning : kit::MessageIcon::None);
        // The box tells the reason; the summary tells whether files had been changed and put back,
        // or the install had ended without such a rollback.
        setSummary(
            result.outcome == OperationResult::Outcome::RolledBack
                ? QStringLiteral("Nothing was installed: what the install had changed was rolled back.")
                : QStringLiteral("Nothing was installed."));
    }
    // Done after a failure too. It must come before the loop, which looks for the new package in
    // the rebuilt installed_.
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
    // The path is copied out, since it is needed again for a second attempt.
    const std::string packagePath = itemPath(installed_[static_cast<std::size_t>(selected)]);
    const std::filesystem::path folder = gameFolder_;
    UninstallOptions options;
    OperationResult result;
    // Runs at most twice. The first round uses the default options; if the engine wants the user's
    // word on backups and gets it, restoreChangedBackups is set, and with that flag the test after
    // the second round ends the loop whatever the result.
    for (;;) {
        setRunning(true);
        result = runOperation(text(kUninstallingStatus), [&](Progress* progress) {
            return uninstallFromGame(folder, packagePath, log_, progress, options);
        });
        setStatus(QString());
        setRunning(false);
        // Backups changed or missing since the install: the uninstall goes on only with the user's word.
        if (result.ok || !result.needsWordOnBackups || options.restoreChangedBackups)
            break;
        QStringList problems;
        // The engine's hint and its "nothing changed" line are left out, because the question
        // below puts the choice to the user; what remains are the lines about the backups
        // themselves.
        for (const std::string& line : result.details)
            if (line != kRestoreChangedBackupsHint && line != kNothingChanged)
                problems.append(pathText(line));
        if (prompts_.message(this,
                             problems.join(QLatin1Char('\n')) +
                                 QStringLiteral("\n\nRestore the changed backups as they are now and pass "
                                                "over the missing ones?"),
                             kProgramCaption, kit::MessageIcon::Question,
                             kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes) {
            setSummary(QStringLiteral("Nothing was uninstalled."));
            refreshLists();
            return;
        }
        options.restoreChangedBackups = true;
    }
    if (result.ok) {
        // The number of removed files is given even when it is 0; the other counts appear when
        // they are above 0. Example: "Uninstalled Alpha v1.00: 12 files removed, 1 backup
        // restored."
        QStringList done;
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
    // Needed after a failure as well: the rows should show what the folder holds now, not what was
    // expected.
    refreshLists();
}

void MainWindow::refreshProfiles() {
    // The box shows a name with its package count, such as "Test (3 packages)", so the bare name
    // is kept in profileNames_ at the same index. The picked name is noted before both are cleared
    // and looked up again at the end.
    const std::string keep = selectedProfile();
    ui_->profileBox->clear();
    profileNames_.clear();
    const ProfileListing listing = listProfiles(gameFolder_);
    for (const Profile& profile : listing.profiles) {
        ui_->profileBox->addItem(text(profile.name) + QStringLiteral(" (") +
                                 countText(profile.packages.size(), "package", "packages") +
                                 QLatin1Char(')'));
        profileNames_.push_back(profile.name);
    }
    selectProfile(keep);
}

// An empty text means that no profile is selected; callers test for it before they act.
std::string MainWindow::selectedProfile() const {
    const int index = ui_->profileBox->currentIndex();
    return index < 0 || static_cast<std::size_t>(index) >= profileNames_.size()
               ? std::string()
               : profileNames_[static_cast<std::size_t>(index)];
}

// A name that is not in the list leaves the selection as it is, which is what happens after the
// selected profile was deleted.
void MainWindow::selectProfile(const std::string& name) {
    for (std::size_t i = 0; i < profileNames_.size(); ++i)
        if (profileNames_[i] == name)
            ui_->profileBox->setCurrentIndex(static_cast<int>(i));
}

// The shared end of restorePlainGame and switchToProfile, which have called setRunning(true)
// before. `done` must come without its final period, because the counts or a period are added to
// it; `notDone` is shown as it is. With 3 files removed and 5 written: "Switched to profile Test:
// 3 files removed, 5 files written."
void MainWindow::reportChange(const OperationResult& result, const QString& done, const QString& notDone) {
    setStatus(QString());
    setRunning(false);
    if (result.ok) {
        QStringList counts;
        if (result.filesRemoved > 0)
            counts.append(countText(result.filesRemoved, "file removed", "files removed"));
        if (result.restored > 0)
            counts.append(countText(result.restored, "backup restored", "backups restored"));
        if (result.filesWritten > 0)
            counts.append(countText(result.filesWritten, "file written", "files written"));
        if (result.backupsMade > 0)
            counts.append(countText(result.backupsMade, "backup made", "backups made"));
        if (result.changedFilesKept > 0)
            counts.append(countText(result.changedFilesKept, "changed file kept", "changed files kept"));
        setSummary(done + (counts.isEmpty() ? QStringLiteral(".")
                                            : QStringLiteral(": ") + counts.join(QStringLiteral(", ")) +
                                                  QLatin1Char('.')));
        if (!result.message.empty())
            prompts_.message(this, pathText(result.message), kProgramCaption, kit::MessageIcon::Information);
    } else {
        prompts_.message(this, pathText(result.message), pathText(result.caption));
        setSummary(notDone);
    }
    refreshLists();
}

void MainWindow::restorePlainGame() {
    if (!hasInstalled())
        return;
    if (prompts_.message(this,
                         QStringLiteral("Uninstall every installed package, top first, and restore the plain "
                                        "game?"),
                         kProgramCaption, kit::MessageIcon::Question,
                         kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes)
        return;
    setRunning(true);
    const std::filesystem::path folder = gameFolder_;
    const OperationResult result = runOperation(
        text(kUninstallingStatus), [&](Progress* progress) { return uninstallAll(folder, log_, progress); });
    // chopped(1) takes off the last character of the text, since reportChange adds its own "." or
    // ": " there.
    reportChange(result, text(kRestoredPlainGame).chopped(1),
                 QStringLiteral("Nothing was uninstalled: the game folder is as it was."));
}

void MainWindow::switchToProfile() {
    const std::string name = selectedProfile();
    if (name.empty())
        return;
    // The name was copied before this point, so the worker does not depend on the profile box or
    // on profileNames_.
    setRunning(true);
    const std::filesystem::path folder = gameFolder_;
    const OperationResult result = runOperation(QStringLiteral("Switching..."), [&](Progress* progress) {
        return lantrix::switchProfile(folder, name, log_, progress);
    });
    reportChange(result, QStringLiteral("Switched to profile ") + text(name),
                 QStringLiteral("Nothing was switched: the installed packages are as they were."));
    selectProfile(name);
}

void MainWindow::saveProfileAs() {
    if (!isGameFolder(gameFolder_)) {
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }
    const std::optional<QString> typed =
        prompts_.askText(this, QStringLiteral("Save profile"),
                         QStringLiteral("Name of the profile (the installed packages, in their order):"),
                         kit::fromBytes(selectedProfile()));
    // A cancelled box gives no value, and a name of nothing but spaces is treated the same way:
    // nothing is saved and nothing is said.
    if (!typed || typed->trimmed().isEmpty())
        return;
    // Lantrix's files hold 8-bit text, as the packages do.
    QString beyond;
    // 0xFF is the largest value a byte can hold: é is 0xE9 and passes, € is 0x20AC and is
    // reported. A character typed several times is listed once.
    for (const QChar c : typed->trimmed())
        if (c.unicode() > 0xFF && !beyond.contains(c))
            beyond += c;
    if (!beyond.isEmpty()) {
        prompts_.message(
            this,
            QStringLiteral("A profile name holds 8-bit text; these characters cannot be kept: ") + beyond,
            text(kErrorCaption), kit::MessageIcon::Warning);
        return;
    }
    const std::string name = kit::toBytes(typed->trimmed());
    // The question comes up when the name exists already, and refusing it ends the save. Names are
    // compared byte by byte, so "Test" and "test" count as two profiles here.
    if (std::find(profileNames_.begin(), profileNames_.end(), name) != profileNames_.end() &&
        prompts_.message(this, QStringLiteral("Replace the profile \"") + text(name) + QStringLiteral("\"?"),
                         kProgramCaption, kit::MessageIcon::Question,
                         kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes)
        return;
    const ProfileResult saved = saveProfile(gameFolder_, name, log_);
    if (!saved.ok) {
        prompts_.message(this, pathText(saved.message), text(kErrorCaption), kit::MessageIcon::Warning);
        return;
    }
    setSummary(pathText(saved.message));
    // The new profile must be in profileNames_ before selectProfile can find it.
    refreshProfiles();
    selectProfile(name);
    // The first profile saved turns the box and its two buttons on.
    updateControls();
}

void MainWindow::deleteProfile() {
    const std::string name = selectedProfile();
    if (name.empty())
        return;
    if (prompts_.message(this, QStringLiteral("Delete the profile \"") + text(name) + QStringLiteral("\"?"),
                         kProgramCaption, kit::MessageIcon::Question,
                         kit::MessageButtons::YesNoDefaultNo) != kit::MessageAnswer::Yes)
        return;
    // The qualifier reaches the engine's function; the bare name would find this member function
    // instead.
    const ProfileResult deleted = lantrix::deleteProfile(gameFolder_, name, log_);
    if (!deleted.ok)
        prompts_.message(this, pathText(deleted.message), text(kErrorCaption), kit::MessageIcon::Warning);
    else
        setSummary(pathText(deleted.message));
    // Runs whether or not the deletion succeeded, so the box shows what is stored. Without any
    // profile left, updateControls turns the buttons off.
    refreshProfiles();
    updateControls();
}

void MainWindow::launchGame() {
    // Read anew for each launch, so a change made to the settings outside the window counts. A
    // read error is told, and the launch goes on with the settings that came back.
    const LaunchSettingsRead read = readLaunchSettings(gameFolder_);
    if (!read.error.empty())
        prompts_.message(this, pathText(read.error), text(kErrorCaption), kit::MessageIcon::Warning);
    const LaunchResult result = launchWith(gameFolder_, read.settings, gameExecutable_);
    if (result.start.started()) {
        setSummary(QStringLiteral("Started: ") + pathText(result.command));
        return;
    }
    // The game's own executable missing (the switcher's first way of starting it): ask where it is.
    const bool ownExecutable =
        read.settings.program.empty() && (read.settings.runner == LaunchSettings::Runner::Wine ||
                                          read.settings.runner == LaunchSettings::Runner::WinePrefix);
    // Asking for the executable helps just where the switcher picked the program itself. A program
    // named in the settings, a native build or a command line gets the general failure message,
    // with the reason in it.
    if (result.start.status == StartResult::Status::NotFound && ownExecutable) {
        prompts_.message(this, text(kLaunchFailedMessage), text(kErrorCaption));
        // The launch is not repeated after the executable has been located; the user chooses
        // Launch Game again.
        locateGameExecutable();
        return;
    }
    setSummary(QStringLiteral("The game did not start."));
    prompts_.message(this, QStringLiteral("Failed to launch the game: ") + pathText(result.message),
                     text(kErrorCaption));
}

void MainWindow::editLaunchSettings() {
    // They are kept in the game folder: nothing is written into a folder that is no game folder.
    if (!isGameFolder(gameFolder_)) {
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }
    const LaunchSettingsRead read = readLaunchSettings(gameFolder_);
    LaunchSettingsWindow window(prompts_, gameFolder_, gameExecutable_, read.settings, this);
    // The dialog works on its own fields, so leaving it without OK needs no undoing: nothing has
    // been stored yet.
    if (window.exec() != QDialog::Accepted)
        return;
    // An empty text means success. On an error the summary is left alone, because the command of
    // the edited settings is not the one that was stored.
    if (const std::string error = writeLaunchSettings(gameFolder_, window.settings()); !error.empty()) {
        prompts_.message(this, pathText(error), text(kErrorCaption), kit::MessageIcon::Warning);
        return;
    }
    setSummary(QStringLiteral("Launch Game runs: ") +
               pathText(launchCommand(gameFolder_, window.settings(), gameExecutable_).text()));
}

void MainWindow::addPackage() {
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Add a package to the game folder");
    request.filter = QStringLiteral("RMOD Files (*.rmd);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("rmd");
    request.folder = dialogFolder_;
    request.mustExist = true;
    const QString chosen = prompts_.openFile(this, request);
    if (chosen.isEmpty())
        return;
    // The same folder serves as the start of the dialogs for locating the executable and for
    // making packages, so they open where the user was last.
    dialogFolder_ = QFileInfo(chosen).absolutePath();
    addPackageFiles({chosen});
}

// Serves the Add button and dropped files alike. The files are handled one by one: one that is
// unreadable, refused or not copied is passed over, and the rest go on.
void MainWindow::addPackageFiles(const QStringList& paths) {
    if (!isGameFolder(gameFolder_)) {
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }
    QStringList added;
    for (const QString& path : paths) {
        const std::filesystem::path source = kit::toPath(path);
        // The package is checked in full at its source, so a file that fails the check is not
        // brought into the game folder at all.
        const PackageRead read = readPackageFile(source, ReadChecks::Full);
        if (!read) {
            prompts_.message(this,
                             QStringLiteral("Not added: ") + pathText(packageProblem(source, read.error)),
                             kProgramCaption, kit::MessageIcon::Warning);
            continue;
        }
        const std::filesystem::path target = gameFolder_ / source.filename();
        std::error_code ec;
        // Copying a file onto itself is avoided this way, also when the two paths are spelled
        // differently. For a target that does not exist yet the result is false, and the copy goes
        // on.
        if (std::filesystem::equivalent(source, target, ec))
            continue; // it lies in the game folder already
        if (std::filesystem::exists(target, ec) &&
            prompts_.message(this,
                             QStringLiteral("The game folder holds a file ") +
                                 pathText(target.filename().string()) +
                                 QStringLiteral(" already. Replace it with ") + path + QStringLiteral("?"),
                             kProgramCaption, kit::MessageIcon::Question,
                             kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
            continue;
        // Copied through the kit's safe write, piece by piece (a package may be large), beside the window.
        setRunning(true);
        setStatus(QStringLiteral("Copying ") + pathText(source.filename().string()) + QStringLiteral("..."));
        const std::string error = runOffThread([&] { return copyPackageFile(source, target); });
        setStatus(QString());
        // The running state lasts for one file, because the next one may bring up a question and
        // the controls have to be released when the loop ends.
        setRunning(false);
        if (!error.empty()) {
            prompts_.message(this, QStringLiteral("Not added: ") + pathText(error), text(kErrorCaption),
                             kit::MessageIcon::Warning);
            continue;
        }
        added.append(pathText(target.filename().string()));
    }
    if (added.isEmpty())
        return;
    refreshLists();
    // The package just added is the one to install next.
    for (std::size_t i = 0; i < packageFileNames_.size(); ++i)
        if (pathText(packageFileNames_[i]) == added.back())
            ui_->availableList->setCurrentIndex(static_cast<int>(i));
    // Details… then shows the plan for the package just added, even if an installed one was picked
    // last.
    lastUsedList_ = List::Available;
    setSummary(QStringLiteral("Added to the game folder: ") + added.join(QStringLiteral(", ")) +
               QStringLiteral(". Choose Install to install it."));
}

void MainWindow::showOwner() {
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Which package put this file there?");
    request.filter = QStringLiteral("All Files (*)");
    request.folder = kit::fromPath(gameFolder_ / "data");
    request.mustExist = true;
    const QString chosen = prompts_.openFile(this, request);
    if (chosen.isEmpty())
        return;
    const Ownership owner = findOwner(gameFolder_, kit::toPath(chosen));
    QString message;
    // The backup case is told apart because the owning package did not bring that file: it holds
    // the game's own content, which the package moved aside to put its own version in place.
    if (!owner.owned)
        message = QStringLiteral("No installed package put ") + pathText(owner.path.string()) +
                  QStringLiteral(" there.");
    else if (owner.backup)
        message = pathText(owner.path.string()) + QStringLiteral(" is the game's own file of ") +
                  text(owner.storedPath) + QStringLiteral(", set aside by ") +
                  packageName(owner.displayText, owner.packagePath) + QLatin1Char('.');
    else
        message = pathText(owner.path.string()) + QStringLiteral(" was put there by ") +
                  packageName(owner.displayText, owner.packagePath) + QStringLiteral(" (its record ") +
                  text(owner.storedPath) + QStringLiteral(").");
    prompts_.message(this, message, kProgramCaption, kit::MessageIcon::Information);
}

namespace {
// Folders, web links and files that do not exist are left out. An empty list makes the drag
// handlers ignore the drag, so it is not offered as a drop.
QStringList droppedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths.append(url.toLocalFile());
    return paths;
}
} // namespace

// Qt delivers a drop after the drag has been accepted. The move handler makes the same test again,
// since the busy state can change while the mouse is over the window.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy() && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!busy() && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Read out here, because the event and its data do not outlive this handler, while the copying
    // starts later.
    const QStringList paths = droppedFiles(event->mimeData());
    event->acceptProposedAction();
    // The drop is finished first; the files are copied (and any question asked) once the desktop's drag
    // has ended.
    QTimer::singleShot(0, this, [this, paths] {
        // Tested again: an operation may have begun between the drop and this call.
        if (!busy())
            addPackageFiles(paths);
    });
}

void MainWindow::locateGameExecutable() {
    // The choice is kept in switcher.ini, in the game folder: a folder that is no game folder gets nothing.
    if (!isGameFolder(gameFolder_)) {
        offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_))));
        return;
    }
    kit::FileDialogRequest request;
    request.title = QStringLiteral("Locate RomeTW.exe");
    request.filter = QStringLiteral("EXE Files (*.exe);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("exe");
    request.folder = dialogFolder_;
    request.mustExist = true;
    const QString chosen = prompts_.openFile(this, request);
    if (chosen.isEmpty())
        return;
    dialogFolder_ = QFileInfo(chosen).absolutePath();
    // Stored as an absolute path with the platform's separators, so it does not depend on the
    // directory the switcher is started from.
    const OperationResult result = setGameExecutable(
        gameFolder_, pathBytes(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath())), log_);
    if (!result.ok)
        prompts_.message(this, pathText(result.message), pathText(result.caption));
    // Reads the state file again, which brings the new path into gameExecutable_ for the next
    // launch.
    refreshLists();
}

void MainWindow::createPackage() {
    // The window gets dialogFolder_ by reference and moves it to the folder of a saved package, so
    // the change is kept after the window has closed.
    CreatePackageWindow window(prompts_, dialogFolder_, this);
    window.exec();
    // savedPath() is the choice of the last attempt and is empty when that was cancelled. A
    // package saved outside the game folder does not appear in the lists, so it needs no refresh.
    if (window.created() &&
        window.savedPath().contains(pathText(gameFolderText(gameFolder_)), Qt::CaseInsensitive)) {
        refreshLists();
        // The package just made is the one to install next.
        const std::string saved = pathBytes(window.savedPath());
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
    // The installed package is shown if the user picked from that list last, or if there is no
    // available package to plan for. With both lists empty, selectedAvailable() gives -1 and
    // nothing opens.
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
    // The plan is made against the installed packages as the window lists them, so its conflicts
    // fit the rows the user sees.
    SwitcherState current;
    current.installed = installedPaths();
    DetailsWindow details(DetailsWindow::planRows(planInstall(gameFolder_, packagePathAt(selected), current)),
                          this);
    details.exec();
}

void MainWindow::startUp() {
    // Once a folder has been chosen, setGameFolder has already filled the lists and the summary;
    // the hint is for a user who declined.
    if (!isGameFolder(gameFolder_)) {
        if (!offerGameFolder(pathText(notGameFolderMessage(gameFolderText(gameFolder_)))))
            setSummary(QStringLiteral("This is no game folder: choose it with \"Choose…\"."));
        return;
    }
    recover();
}

void MainWindow::recover() {
    // An install or uninstall that was interrupted (killed, a power cut) is finished before anything else.
    const RecoveryResult recovery = recoverGameFolder(gameFolder_, log_);
    if (!recovery.ok) {
        prompts_.message(this, pathText(recovery.message), text(kErrorCaptionBang),
                         kit::MessageIcon::Warning);
        setSummary(QStringLiteral("An interrupted operation could not be finished."));
    } else if (recovery.recovered) {
        prompts_.message(this, pathText(recovery.message), kProgramCaption, kit::MessageIcon::Information);
        setSummary(QStringLiteral("An interrupted operation was finished."));
    }
    // The constructor filled the lists before the recovery, possibly from a half-changed folder,
    // so they are read again now.
    refreshLists();
}

// Returns true when a new game folder was set. The operations that call this end either way and
// are not resumed, so the user starts them again on the new folder.
bool MainWindow::offerGameFolder(const QString& why) {
    if (prompts_.message(this, why + QStringLiteral("\n\nChoose the game folder now?"), kProgramCaption,
                         kit::MessageIcon::Warning, kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
        return false;
    return chooseGameFolder();
}

bool MainWindow::chooseGameFolder() {
    // Repeats until a game folder is picked or the user gives up in one of the two boxes.
    // gameFolder_ stays unchanged until a choice has passed isGameFolder.
    for (;;) {
        const QString chosen = prompts_.browseFolder(
            this, QStringLiteral("Choose the game folder of Rome: Total War (it holds RomeTW.exe and data)"),
            kit::fromPath(gameFolder_));
        if (chosen.isEmpty())
            return false;
        const std::filesystem::path folder = kit::toPath(chosen);
        if (isGameFolder(folder)) {
            // Stored after the check, so a rejected folder is not remembered. sync() writes the
            // value out at once instead of leaving it to a later moment.
            if (settings_ != nullptr) {
                settings_->setValue(gameFolderKey(), chosen);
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

void MainWindow::setGameFolder(const std::filesystem::path& folder) {
    gameFolder_ = folder;
    dialogFolder_ = kit::fromPath(gameFolder_);
    // The log lives in the game folder it tells about.
    log_.close();
    // The log must be open for the new folder before refreshLists runs, because listGame writes
    // its findings there.
    log_.open(gameFolder_ / kErrorLogFileName);
    // Faults told for the old folder must not silence those of the new one.
    reportedUnreadable_.clear();
    // With both vectors empty, refreshLists finds no earlier selection. Otherwise a package
    // "a.rmd" picked in the old folder would select a file of the same name in the new one.
    installed_.clear();
    packageFileNames_.clear();
    showGameFolder();
    watchGameFolder();
    refreshLists();
    setSummary(QStringLiteral("Working on the game folder ") +
               QDir::toNativeSeparators(kit::fromPath(folder)) + QLatin1Char('.'));
}

} // namespace lantrix
