/*
 * Collects a data folder and the typed fields, and turns them into a package file. Dropping and
 * browsing both end in the folder field, which makePackage reads afresh on each pass. It checks
 * the typed characters, prepares the build, asks for a file name and then writes, stopping at the
 * first step that fails or is cancelled. Questions and messages go through prompts_, and the last
 * folder used goes back to the caller through dialogFolder_. Both are references, so the objects
 * behind them must outlive the window.
 */
#include "createpackagewindow.h"

#include "aboutbox.h"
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

// The characters of a text that do not fit the 8-bit set packages are written in, each named once, in
// the order they appear.
QString unstorableCharacters(const QString& text) {
    QString found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character above U+FFFF takes two QChars, which are joined here so that the message
        // names it whole. A surrogate without its partner keeps its own value, which is above 0xFF
        // and so is reported.
        const char32_t code =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                : text.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        const QString character = text.mid(i, width);
        // The loop itself adds one, so a pair needs one more step or its second half would be
        // examined again.
        i += width - 1;
        // For "aЖbЖ€" the letters a and b fit, the second Ж is already in the result, and "Ж€" is
        // returned.
        if (code <= 0xFF || found.contains(character))
            continue;
        found += character;
    }
    return found;
}

// "a", "b" and "c" for the message.
QString quotedList(const QString& characters) {
    // Takes the string that unstorableCharacters returns, in which a character may fill two
    // QChars: "Ж€" gives two quoted items with a comma between them.
    QStringList quoted;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const qsizetype width = characters.at(i).isHighSurrogate() ? 2 : 1;
        quoted.append(QLatin1Char('"') + characters.mid(i, width) + QLatin1Char('"'));
        i += width - 1;
    }
    return quoted.join(QStringLiteral(", "));
}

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

// The data folder is not among these fields, because it is encoded as a path and not as 8-bit
// text. A new text field that makePackage passes through kit::toBytes needs a row here.
QString CreatePackageWindow::unstorableTextMessage() const {
    const struct {
        const char* label;
        QString text;
    } fields[] = {
        {"mod name", ui_->modNameEdit->text()},
        {"mod version", ui_->modVersionEdit->text()},
        {"list of files to remove", ui_->removeFilesEdit->toPlainText()},
        {"pre-install executable", ui_->preInstallEdit->text()},
        {"post-install executable", ui_->postInstallEdit->text()},
        {"pre-uninstall executable", ui_->preUninstallEdit->text()},
        {"post-uninstall executable", ui_->postUninstallEdit->text()},
    };
    // The search ends at the first field with a bad character, so two bad fields are reported one
    // after the other, in two attempts.
    for (const auto& field : fields) {
        const QString characters = unstorableCharacters(field.text);
        if (characters.isEmpty())
            continue;
        return QStringLiteral("The %1 holds characters that a package cannot store: %2. Use letters, digits "
                              "and signs of the Western European (Latin-1) set instead.")
            .arg(QLatin1String(field.label), quotedList(characters));
    }
    return QString();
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

// A pass through the loop is one attempt, and it is repeated in one case: the preparation asked
// for a folder and the field now holds one. The other outcomes leave the loop, with the window
// still open.
void CreatePackageWindow::makePackage() {
    for (;;) {
        // Cleared first, so an attempt that ends before a file is chosen does not leave the path
        // of an earlier package behind.
        savedPath_.clear();
        // Checked before the text becomes bytes, where such characters would silently turn into '?'.
        const QString unstorable = unstorableTextMessage();
        if (!unstorable.isEmpty()) {
            prompts_.message(this, unstorable, kProgramCaption, kit::MessageIcon::Warning);
            return;
        }
        BuildOptions options;
        options.dataFolder = pathBytes(ui_->dataFolderEdit->text());
        options.modName = kit::toBytes(ui_->modNameEdit->text());
        options.versionText = kit::toBytes(ui_->modVersionEdit->text());
        options.preInstall = kit::toBytes(ui_->preInstallEdit->text());
        options.postInstall = kit::toBytes(ui_->postInstallEdit->text());
        options.preUninstall = kit::toBytes(ui_->preUninstallEdit->text());
        options.postUninstall = kit::toBytes(ui_->postUninstallEdit->text());
        options.filesToRemove = kit::toBytes(ui_->removeFilesEdit->toPlainText());

        const BuildPreparation preparation = prepareBuild(options);
        if (preparation.status == BuildPreparation::Status::SelectFolder) {
            if (prompts_.message(this, text(kSelectDataFolder), kProgramCaption, kit::MessageIcon::Warning,
                                 kit::MessageButtons::OkCancel) != kit::MessageAnswer::Ok)
                return;
            findDataFolder();
            // A cancelled search leaves the old text in the field. If that is no data folder the
            // attempt ends here, since repeating it would ask the same question again.
            if (!isDataFolderPath(ui_->dataFolderEdit->text()))
                return;
            continue; // start again with the folder now chosen
        }
        if (preparation.status == BuildPreparation::Status::Refused) {
            prompts_.message(this, text(preparation.message), kProgramCaption, kit::MessageIcon::Warning);
            return;
        }

        // The preparation has passed by now, so the user is not asked for a file name when the
        // build would be refused.
        kit::FileDialogRequest request;
        request.title = QStringLiteral("File name to save RMOD");
        request.filter = QStringLiteral("RMOD Files (*.rmd);;All Files (*.*)");
        request.defaultSuffix = QStringLiteral("rmd");
        request.folder = dialogFolder_;
        request.fileName = proposedFileName();
        // The package is normally a new file, so the dialog has to accept a name that does not
        // exist yet.
        request.mustExist = false;
        request.confirmOverwrite = false;
        const QString chosen = prompts_.saveFile(this, request);
        if (chosen.isEmpty())
            return;
        // Both are set before writing, so they hold the chosen place even when the write fails. A
        // cancelled dialog has returned above and leaves dialogFolder_ unchanged.
        savedPath_ = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
        dialogFolder_ = QFileInfo(chosen).absolutePath();

        BuildResult result;
        setBusy(true);
        {
            // The inner block destroys the progress object before the window stops being busy. The
            // result is declared outside it because the messages are shown afterwards.
            ProgressFeedback progress(ui_->clientArea, scaledRect(progressBarRect(), units_));
            result = writePackageFile(preparation.plan, kit::toPath(chosen), &progress);
        }
        setBusy(false);
        // The messages are decoded as file-system text, the reverse of pathBytes. One that equals
        // kPackageCreated exactly gets the information icon and others get the warning icon, so
        // adding words to that message would change its icon.
        for (const std::string& message : result.messages)
            prompts_.message(this, QFile::decodeName(QByteArray::fromStdString(message)), kProgramCaption,
                             message == kPackageCreated ? kit::MessageIcon::Information
                                                        : kit::MessageIcon::Warning);
        // Set on success and not reset by a later failure: one package made in three attempts
        // still counts.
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
