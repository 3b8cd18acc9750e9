/*
 * Fills a dialog with one folder's launch settings, keeps a preview of the resulting command
 * current while the player edits, and hands the edited values back as a LaunchSettings. The
 * constructor loads the widgets and then connects their signals. From then on a changed field runs
 * showFieldsOfRunner, which rebuilds the settings from the widgets, enables the fields the chosen
 * runner uses and renews the preview. The widgets are the one store of the edited state:
 * settings() reads them anew on each call, and nothing is written to disk here.
 */
#include "launchsettingswindow.h"

#include "program_icon.h"
#include "ui_launchsettingswindow.h"

#include "kit/prompts.h"
#include "kit/text.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

// LaunchSettings holds bytes and the edits hold text. Both helpers convert through a file system
// path, so a value that is loaded and read back goes through the same encoding in both directions.
QString local(const std::string& bytes) {
    return kit::fromPath(fs::path(bytes));
}

std::string bytesOf(const QString& text) {
    return kit::toPath(text).string();
}

// The order must match the entries of runnerBox, because a box index is used directly as an index
// here. Another runner needs an entry in both, and the bounds 4 and 3 used with this array must
// follow.
constexpr LaunchSettings::Runner kRunners[] = {
    LaunchSettings::Runner::Wine, LaunchSettings::Runner::WinePrefix, LaunchSettings::Runner::Native,
    LaunchSettings::Runner::Command};

} // namespace

LaunchSettingsWindow::LaunchSettingsWindow(kit::Prompts& prompts, fs::path gameFolder,
                                           std::string gameExecutable, const LaunchSettings& settings,
                                           QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LaunchSettingsWindow>()), prompts_(prompts),
      gameFolder_(std::move(gameFolder)), gameExecutable_(std::move(gameExecutable)) {
    ui_->setupUi(this);
    setWindowIcon(programIcon());
    // The empty first entry lets the player go back to no mod folder. The box is editable too, so
    // a stored folder that the scan did not find can still be shown.
    ui_->modBox->addItem(QString());
    ui_->modBox->addItems(modFolders(gameFolder_));
    for (int i = 0; i < 4; ++i)
        if (kRunners[i] == settings.runner)
            ui_->runnerBox->setCurrentIndex(i);
    ui_->programEdit->setText(local(settings.program));
    ui_->prefixEdit->setText(local(settings.prefix));
    ui_->commandEdit->setText(local(settings.command));
    ui_->argumentsEdit->setText(local(settings.arguments));
    ui_->modBox->setEditText(local(settings.mod));

    // Connected after the fields were loaded, so loading does not run the handler once per field;
    // the call at the end sets the first state.
    connect(ui_->runnerBox, &QComboBox::currentIndexChanged, this, &LaunchSettingsWindow::showFieldsOfRunner);
    for (QLineEdit* edit : {ui_->programEdit, ui_->prefixEdit, ui_->commandEdit, ui_->argumentsEdit})
        connect(edit, &QLineEdit::textChanged, this, &LaunchSettingsWindow::showFieldsOfRunner);
    connect(ui_->modBox, &QComboBox::editTextChanged, this, &LaunchSettingsWindow::showFieldsOfRunner);
    connect(ui_->programBrowseButton, &QPushButton::clicked, this, &LaunchSettingsWindow::browseProgram);
    connect(ui_->prefixBrowseButton, &QPushButton::clicked, this, &LaunchSettingsWindow::browsePrefix);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showFieldsOfRunner();
}

LaunchSettingsWindow::~LaunchSettingsWindow() = default;

LaunchSettings LaunchSettingsWindow::settings() const {
    LaunchSettings s;
    // currentIndex() is -1 when no entry is selected; the clamp turns that into 0, which is Wine,
    // and keeps the array access in range.
    s.runner = kRunners[std::clamp(ui_->runnerBox->currentIndex(), 0, 3)];
    s.program = bytesOf(ui_->programEdit->text().trimmed());
    s.prefix = bytesOf(ui_->prefixEdit->text().trimmed());
    s.command = bytesOf(ui_->commandEdit->text());
    s.arguments = bytesOf(ui_->argumentsEdit->text());
    s.mod = bytesOf(ui_->modBox->currentText().trimmed());
    return s;
}

QString LaunchSettingsWindow::preview() const {
    const LaunchCommand command = launchCommand(gameFolder_, settings(), gameExecutable_);
    if (!command.error.empty())
        return local(command.error);
    return QStringLiteral("Launch Game runs: ") + local(command.text());
}

void LaunchSettingsWindow::showFieldsOfRunner() {
    const LaunchSettings::Runner runner = settings().runner;
    const bool command = runner == LaunchSettings::Runner::Command;
    ui_->programEdit->setEnabled(!command);
    ui_->programBrowseButton->setEnabled(!command);
    ui_->programEdit->setPlaceholderText(runner == LaunchSettings::Runner::Native
                                             ? QStringLiteral("the game's native executable")
                                             : QStringLiteral("RomeTW.exe of the game folder"));
    ui_->prefixEdit->setEnabled(runner == LaunchSettings::Runner::WinePrefix);
    ui_->prefixBrowseButton->setEnabled(runner == LaunchSettings::Runner::WinePrefix);
    ui_->commandEdit->setEnabled(command);
    ui_->previewText->setText(preview());
}

void LaunchSettingsWindow::browseProgram() {
    kit::FileDialogRequest request;
    request.title = QStringLiteral("The program that starts the game");
    request.filter = QStringLiteral("All Files (*)");
    request.folder = kit::fromPath(gameFolder_);
    request.mustExist = true;
    const QString chosen = prompts_.openFile(this, request);
    if (!chosen.isEmpty())
        ui_->programEdit->setText(QFileInfo(chosen).absoluteFilePath());
}

void LaunchSettingsWindow::browsePrefix() {
    const QString chosen =
        prompts_.browseFolder(this, QStringLiteral("The wine prefix the game is installed in"),
                              ui_->prefixEdit->text().isEmpty() ? QDir::homePath() : ui_->prefixEdit->text());
    if (!chosen.isEmpty())
        ui_->prefixEdit->setText(chosen);
}

QStringList LaunchSettingsWindow::modFolders(const fs::path& gameFolder) {
    QStringList folders;
    std::error_code ec;
    // The error code overloads do not throw on a file system error: a folder that cannot be read
    // ends the loop, and the folders found so far are kept.
    for (fs::directory_iterator it(gameFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        const std::string name = it->path().filename().string();
        if (!it->is_directory(e) || name == "data" || name == "mods" || name == "lantrix")
            continue;
        if (fs::is_directory(it->path() / "data", e))
            folders.append(kit::fromPath(it->path().filename()));
    }
    // Constructing the iterator sets ec anew, so an error of the first loop does not stop this
    // one. Without a "mods" folder nothing is added.
    for (fs::directory_iterator it(gameFolder / "mods", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (it->is_directory(e))
            folders.append(QStringLiteral("mods/") + kit::fromPath(it->path().filename()));
    }
    folders.sort(Qt::CaseInsensitive);
    return folders;
}

} // namespace lantrix
