#include "createpackagewindow.h"

#include "aboutbox.h"
#include "operation_runner.h"
#include "program_icon.h"
#include "progress_feedback.h"
#include "ui_createpackagewindow.h"
#include "usagewindow.h"

#include "kit/prompts.h"
#include "kit/text.h"
#include "lantrix/builder.h"
#include "lantrix/switcher.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace lantrix {

namespace {

QString text(std::string_view bytes) {
    return kit::fromBytes(bytes);
}

const QString kProgramCaption = text(kProgramName);

// Paths are encoded the way the file system expects, unlike the typed fields, which makePackage
// converts with kit::toBytes. Mixing the two would spoil names with characters beyond ASCII.
std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool isDataFolderPath(const QString& path) {
    return containsDataFolder(pathBytes(path));
}

} // namespace

QString CreatePackageWindow::dataFolderHint() {
    return QStringLiteral("Drag the \"data\" folder of the mod onto this window or navigate to it");
}

// QRect takes its second corner as the last pixel inside, hence the -1 on both values: the strip
// is 370 wide and 21 high.
QRect CreatePackageWindow::progressBarRect() {
    // Client pixels left 10, top 375, right 380, bottom 396: below the "Advanced options" frame, as wide.
    return QRect(QPoint(10, 375), QPoint(380 - 1, 396 - 1));
}

namespace {

// Characters a file name cannot hold on the systems the game runs on.
QString fileNameOf(QString text) {
    // The text comes in by value, so the typed field keeps its own wording. Each forbidden or
    // control character becomes one underscore: "Mod: 2/3" gives "Mod_ 2_3".
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return text;
}

} // namespace

// The version is trimmed before use, so a version of blanks adds nothing, while the name is used
// with its blanks. Name "Ostrel" with version " 1.2 " gives "Ostrel 1.2.rmd". The suffix is added
// after the replacement of forbidden characters, which covers name and version together.
QString CreatePackageWindow::proposedFileName() const {
    QString name = ui_->modNameEdit->text();
    if (name.isEmpty())
        name = text(kUnnamedMod);
    const QString version = ui_->modVersionEdit->text().trimmed();
    return fileNameOf(version.isEmpty() ? name : name + QLatin1Char(' ') + version) + QStringLiteral(".rmd");
}

BuildOptions CreatePackageWindow::typedOptions() const {
    BuildOptions options;
    options.dataFolder = pathBytes(ui_->dataFolderEdit->text());
    options.modName = kit::toUtf8(ui_->modNameEdit->text());
    options.versionText = kit::toUtf8(ui_->modVersionEdit->text());
    options.preInstall = kit::toUtf8(ui_->preInstallEdit->text());
    options.postInstall = kit::toUtf8(ui_->postInstallEdit->text());
    options.preUninstall = kit::toUtf8(ui_->preUninstallEdit->text());
    options.postUninstall = kit::toUtf8(ui_->postUninstallEdit->text());
    options.filesToRemove = kit::toUtf8(ui_->removeFilesEdit->toPlainText());
    return options;
}

QString CreatePackageWindow::unstorableTextMessage() const {
    BuildOptions options = typedOptions();
    return kit::fromUtf8(takeTypedTexts(options));
}

CreatePackageWindow::CreatePackageWindow(kit::Prompts& prompts, QString& dialogFolder, QWidget* parent)
    : SwitcherDialog(parent), ui_(std::make_unique<Ui::CreatePackageWindow>()), prompts_(prompts),
      dialogFolder_(dialogFolder) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(programIcon());
    // Folders dropped anywhere on the window reach the window, not the text field under the mouse.
    setAcceptDrops(true);
    for (QWidget* child : ui_->clientArea->findChildren<QWidget*>())
        child->setAcceptDrops(false);

    // The units are kept in a member because makePackage needs them later to scale the progress
    // bar's place.
    units_ = fitToFont(this, {ui_->clientArea});
    const QSize client = scaledSize(ui_->clientArea->size(), units_);
    ui_->clientArea->setGeometry(0, 0, client.width(), client.height());
    // The menu bar sits above the client area, as a window menu does.
    const int menuHeight = ui_->menuBar->sizeHint().height();
    // The menu bar takes the top of the window and the client area moves down by its height, so
    // the fixed height is the sum of both. The width is that of the client area.
    ui_->menuBar->setGeometry(0, 0, client.width(), menuHeight);
    ui_->clientArea->move(0, menuHeight);
    setFixedSize(client.width(), client.height() + menuHeight);

    ui_->dataFolderEdit->setText(dataFolderHint());
    // With the cursor at the start, a hint longer than the field shows its beginning, not its end.
    ui_->dataFolderEdit->setCursorPosition(0);

    connect(ui_->findFolderButton, &QPushButton::clicked, this, &CreatePackageWindow::findDataFolder);
    connect(ui_->makeAction, &QAction::triggered, this, &CreatePackageWindow::makePackage);
    connect(ui_->exitAction, &QAction::triggered, this, &QDialog::accept);
    connect(ui_->aboutAction, &QAction::triggered, this, &CreatePackageWindow::showAbout);
    connect(ui_->helpAction, &QAction::triggered, this, &CreatePackageWindow::showUsage);
}

CreatePackageWindow::~CreatePackageWindow() = default;

QString CreatePackageWindow::dataFolder() const {
    return ui_->dataFolderEdit->text();
}

// Items are taken in the order given, and each one before the first data folder brings up its own
// warning. For a text file, a data folder and another file, there is one warning, the folder is
// taken and the last file is not looked at.
void CreatePackageWindow::dropPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir() && isDataFolderPath(path)) {
            ui_->dataFolderEdit->setText(QDir::toNativeSeparators(path));
            return;
        }
        prompts_.message(this, QStringLiteral("Drag the \"DATA\" folder of the mod!"), kProgramCaption,
                         kit::MessageIcon::Warning);
    }
}

// Runs until a data folder is picked or the user gives up. OK on the warning opens the browser
// again at the same starting folder. Cancelling either dialog leaves the folder field as it was,
// and since nothing is returned, a caller has to look at the field.
void CreatePackageWindow::findDataFolder() {
    // The browser starts at the desktop (the home folder where there is no desktop folder).
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    for (;;) {
        const QString folder =
            prompts_.browseFolder(nullptr, QStringLiteral("Locate the DATA folder of the mod"), desktop);
        if (folder.isEmpty())
            return;
        if (isDataFolderPath(folder)) {
            ui_->dataFolderEdit->setText(QDir::toNativeSeparators(folder));
            return;
        }
        if (prompts_.message(this, QStringLiteral("Open the \"DATA\" folder of the mod!"), kProgramCaption,
                             kit::MessageIcon::Warning,
                             kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
            return;
    }
}

void CreatePackageWindow::makePackage() {
    for (;;) {
        savedPath_.clear();
        // Checked before the text becomes bytes, where such characters would silently turn into '?'; the
        // rule and its words are the builder's, so lantrix-cli pack refuses the same.
        BuildOptions options = typedOptions();
        const std::string unstorable = takeTypedTexts(options);
        if (!unstorable.empty()) {
            prompts_.message(this, kit::fromUtf8(unstorable), kProgramCaption, kit::MessageIcon::Warning);
            return;
        }

        const BuildPreparation preparation = prepareBuild(options);
        if (preparation.status == BuildPreparation::Status::SelectFolder) {
            if (prompts_.message(this, text(kSelectDataFolder), kProgramCaption, kit::MessageIcon::Warning,
                                 kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
                return;
            findDataFolder();
            if (!isDataFolderPath(ui_->dataFolderEdit->text()))
                return;
            continue; // start again with the folder now chosen
        }
        if (preparation.status == BuildPreparation::Status::Refused) {
            prompts_.message(this, text(preparation.message), kProgramCaption, kit::MessageIcon::Warning);
            return;
        }

        kit::FileDialogRequest request;
        request.title = QStringLiteral("File name to save RMOD");
        request.filter = QStringLiteral("RMOD Files (*.rmd);;All Files (*.*)");
        request.defaultSuffix = QStringLiteral("rmd");
        request.folder = dialogFolder_;
        request.fileName = proposedFileName();
        request.mustExist = false;
        request.confirmOverwrite = false;
        const QString chosen = prompts_.saveFile(this, request);
        if (chosen.isEmpty())
            return;
        savedPath_ = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
        dialogFolder_ = QFileInfo(chosen).absolutePath();

        // The package is written beside the window, which goes on painting; its fields and menu take no
        // input meanwhile (a click is dropped, not replayed once the package is written).
        BuildResult result;
        setBusy(true);
        {
            ProgressFeedback feedback(ui_->clientArea, scaledRect(progressBarRect(), units_));
            QList<QWidget*> disabled;
            for (QWidget* child : ui_->clientArea->findChildren<QWidget*>())
                if (child != feedback.bar() && child->isEnabled() && child->parentWidget() == ui_->clientArea)
                    disabled.append(child);
            disabled.append(ui_->menuBar);
            for (QWidget* widget : disabled)
                widget->setEnabled(false);
            WorkerProgress progress(feedback.bar());
            const std::filesystem::path target = kit::toPath(chosen);
            result = runOffThread([&] { return writePackageFile(preparation.plan, target, &progress); });
            for (QWidget* widget : disabled)
                widget->setEnabled(true);
        }
        setBusy(false);
        for (const std::string& message : result.messages)
            prompts_.message(this, QFile::decodeName(QByteArray::fromStdString(message)), kProgramCaption,
                             message == kPackageCreated ? kit::MessageIcon::Information
                                                        : kit::MessageIcon::Warning);
        if (result.ok)
            created_ = true;
        return;
    }
}

void CreatePackageWindow::keyPressEvent(QKeyEvent* event) {
    // Enter in a field would close the window and lose what was typed: it presses a focused button and
    // otherwise does nothing. The "Files to remove:" box takes Enter itself, for a new line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The cast gives null when the focus is on something other than a push button, and the key
        // is then swallowed without effect. The keypad's Enter has a key code of its own, so both
        // codes are tested above.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    SwitcherDialog::keyPressEvent(event);
}

void CreatePackageWindow::showAbout() {
    AboutBox about(this);
    about.exec();
}

void CreatePackageWindow::showUsage() {
    UsageWindow usage(this);
    usage.exec();
}

namespace {
// Keeps the order of the dropped items and leaves out links that are not local files. Missing data
// or data without links gives an empty list, for which dropPaths does nothing.
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}
} // namespace

// Whether an item is a data folder is not judged while dragging: anything with links is accepted,
// and dropPaths decides after the drop.
void CreatePackageWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CreatePackageWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CreatePackageWindow::dropEvent(QDropEvent* event) {
    // The paths are copied out now because the event's data must not be used once this handler has
    // returned. The timer is tied to this window, so it does not fire if the window is destroyed
    // first.
    const QStringList paths = localPaths(event->mimeData());
    event->acceptProposedAction();
    // The drop is finished first; its items are looked at (and any message shown) once the desktop's drag
    // has ended.
    QTimer::singleShot(0, this, [this, paths] { dropPaths(paths); });
}

} // namespace lantrix
