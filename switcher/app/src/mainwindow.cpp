#include "mainwindow.h"

#include "aboutbox.h"
#include "createpackagewindow.h"
#include "game_launcher.h"
#include "program_icon.h"
#include "progress_feedback.h"
#include "ui_mainwindow.h"

#include "kit/prompts.h"
#include "kit/text.h"
#include "lantrix/installer.h"
#include "lantrix/package_install.h"
#include "lantrix/switcher.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace lantrix {

namespace {

QString text(std::string_view bytes) {
    return kit::fromBytes(bytes);
}

// Paths come from the file system and are shown in its encoding.
QString pathText(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

const QString kProgramCaption = text(kProgramName);

// The lists keep their width; their drop-downs grow to show the longest display text whole.
void fitDropDown(QComboBox* box) {
    QAbstractItemView* view = box->view();
    view->setMinimumWidth(std::max(box->width(), view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8));
}

} // namespace

MainWindow::MainWindow(kit::Prompts& prompts, ErrorLog& log, std::filesystem::path gameFolder,
                       QWidget* parent)
    : SwitcherDialog(parent), ui_(std::make_unique<Ui::MainWindow>()), prompts_(prompts), log_(log),
      gameFolder_(std::move(gameFolder)) {
    ui_->setupUi(this);
    // A caption with a system menu and a close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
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

    refreshLists();
}

MainWindow::~MainWindow() = default;

QRect MainWindow::progressBarRect() {
    // Client pixels left 7, top 60, right 355, bottom 100.
    return QRect(QPoint(7, 60), QPoint(355 - 1, 100 - 1));
}

QRect MainWindow::scaledProgressRect() const {
    return scaledRect(progressBarRect(), units_);
}

std::string MainWindow::packagePathAt(int index) const {
    return packagePathText(gameFolder_, packageFileNames_.at(static_cast<std::size_t>(index)));
}

std::string MainWindow::itemPath(const InstalledItem& item) const {
    // A package that matches no available one keeps the path the state file gave it.
    if (item.index < 0 || static_cast<std::size_t>(item.index) >= packageFileNames_.size())
        return item.path;
    return packagePathAt(item.index);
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

void MainWindow::addInstalled(const std::string& displayText, const InstalledItem& item) {
    ui_->currentModList->addItem(text(displayText), item.index);
    installed_.push_back(item);
    fitDropDown(ui_->currentModList);
}

void MainWindow::showPlaceholderIfEmpty() {
    if (!installed_.empty())
        return;
    ui_->currentModList->clear();
    ui_->currentModList->addItem(text(kNoModInstalled), -1);
    ui_->currentModList->setCurrentIndex(0);
}

void MainWindow::refreshLists() {
    ui_->availableList->clear();
    ui_->currentModList->clear();
    packageFileNames_.clear();
    installed_.clear();
    unreadableInstalled_.clear();

    // Listed by name, as the game's own file system lists a folder.
    std::vector<ListedPackage> listing = listAvailablePackages(gameFolder_, log_);
    std::stable_sort(listing.begin(), listing.end(), [](const ListedPackage& a, const ListedPackage& b) {
        return QString::compare(kit::fromBytes(a.fileName), kit::fromBytes(b.fileName), Qt::CaseInsensitive) <
               0;
    });
    std::vector<ListedPackage> available;
    for (ListedPackage& package : listing) {
        if (!package.header) {
            prompts_.message(nullptr, text(kFailedToOpenPackage), text(kErrorCaption));
            continue;
        }
        ui_->availableList->addItem(text(package.displayText));
        packageFileNames_.push_back(package.fileName);
        available.push_back(std::move(package));
    }
    if (ui_->availableList->count() > 0)
        ui_->availableList->setCurrentIndex(0);

    const SwitcherState state = readState(gameFolder_);
    gameExecutable_ = state.gameExecutable;
    for (const ListedPackage& package : listInstalledPackages(state, available, log_)) {
        if (!package.header) {
            prompts_.message(nullptr, text(kFailedToOpenCurrentMod), text(kErrorCaption));
            unreadableInstalled_.push_back(package.path);
            continue;
        }
        InstalledItem item{package.availableIndex, package.path};
        // The package file the state names is the one installed; the display text decides only when the
        // state names a file that is not among the available packages.
        for (std::size_t i = 0; i < available.size(); ++i) {
            if (available[i].path == package.path) {
                item.index = static_cast<int>(i);
                break;
            }
        }
        addInstalled(package.displayText, item);
    }
    if (hasInstalled())
        ui_->currentModList->setCurrentIndex(0);
    showPlaceholderIfEmpty();
    fitDropDown(ui_->availableList);
    fitDropDown(ui_->currentModList);
}

void MainWindow::writeState() {
    SwitcherState state;
    state.installed = installedPaths();
    state.installed.insert(state.installed.end(), unreadableInstalled_.begin(), unreadableInstalled_.end());
    state.gameExecutable = gameExecutable_;
    lantrix::writeState(gameFolder_, state);
}

void MainWindow::install() {
    if (ui_->availableList->count() == 0 || packageFileNames_.empty())
        return;
    int selected = ui_->availableList->currentIndex();
    if (selected < 0 || static_cast<std::size_t>(selected) >= packageFileNames_.size())
        selected = 0;
    const std::string packagePath = packagePathAt(selected);

    setBusy(true);
    for (const InstalledItem& item : installed_) {
        const std::string installedPath = itemPath(item);
        setStatus(text(kCheckingConflicts));
        if (packagesConflict(installedPath, packagePath, log_)) {
            prompts_.message(this, pathText(conflictMessage(installedPath)), kProgramCaption,
                             kit::MessageIcon::Warning);
            setStatus(QString());
            setBusy(false);
            return;
        }
    }

    {
        ProgressFeedback progress(this, scaledProgressRect());
        setStatus(text(kInstallingStatus));
        PackageHeader header;
        if (!installPackage(gameFolder_, packagePath, log_, &progress, &header)) {
            prompts_.message(this, text(kInstallFailedMessage), text(kErrorCaptionBang));
        } else {
            if (!hasInstalled())
                ui_->currentModList->clear();
            // The package just installed is the selected one, whatever other package shares its display text.
            addInstalled(header.displayText(), InstalledItem{selected, packagePath});
            ui_->currentModList->setCurrentIndex(0);
            writeState();
        }
    }
    setStatus(QString());
    setBusy(false);
}

void MainWindow::uninstall() {
    if (!hasInstalled())
        return;
    setBusy(true);
    {
        ProgressFeedback progress(this, scaledProgressRect());
        int selected = ui_->currentModList->currentIndex();
        if (selected < 0 || static_cast<std::size_t>(selected) >= installed_.size())
            selected = 0;
        const std::string packagePath = itemPath(installed_[static_cast<std::size_t>(selected)]);
        setStatus(text(kUninstallingStatus));
        if (!uninstallPackage(gameFolder_, packagePath, log_, &progress)) {
            prompts_.message(this, text(kUninstallFailedMessage), text(kErrorCaptionBang));
        } else {
            ui_->currentModList->removeItem(selected);
            installed_.erase(installed_.begin() + selected);
            showPlaceholderIfEmpty();
            ui_->currentModList->setCurrentIndex(0);
            writeState();
        }
    }
    setStatus(QString());
    setBusy(false);
}

void MainWindow::launchGame() {
    QString executable = pathText(gameExecutable_);
    if (QFileInfo(executable).isRelative())
        executable = QDir(kit::fromPath(gameFolder_)).filePath(executable);
    // The game starts in the folder of its executable.
    QString startFolder;
    const qsizetype cut =
        std::max(executable.lastIndexOf(QLatin1Char('\\')), executable.lastIndexOf(QLatin1Char('/')));
    if (cut > 0)
        startFolder = executable.left(cut);
    const LaunchResult result = lantrix::launchGame(executable, startFolder);
    switch (result.status) {
    case LaunchResult::Status::Started:
        break;
    case LaunchResult::Status::NotFound:
        prompts_.message(this, text(kLaunchFailedMessage), text(kErrorCaption));
        locateGameExecutable();
        break;
    case LaunchResult::Status::CannotStart:
        prompts_.message(this, QStringLiteral("Failed to launch the game: ") + result.reason,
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
    if (chosen.isEmpty())
        return;
    dialogFolder_ = QFileInfo(chosen).absolutePath();
    gameExecutable_ = pathBytes(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()));
    writeState();
}

void MainWindow::createPackage() {
    CreatePackageWindow window(prompts_, dialogFolder_, this);
    window.exec();
    if (window.created() &&
        window.savedPath().contains(pathText(gameFolderText(gameFolder_)), Qt::CaseInsensitive))
        refreshLists();
}

void MainWindow::showAbout() {
    AboutBox about(this);
    about.exec();
}

} // namespace lantrix
