#pragma once
// The switcher's main window: the packages of the game folder ("Available mods", installed ones marked), the
// installed packages ("Current mod", and the "Installed" list with each one's version, file count and
// whether its files are still as installed), Install with the conflict check, Uninstall, the package
// creation window, Launch Game with its settings and the About box; below them the game folder it works on,
// Add package…, the Details… view of a package and a line that says what the last command did. Packages
// dropped on the window are copied into the game folder. The program is this one window; it ends when the
// window closes. The window is laid out in rows that grow with it: room for more controls about installed
// packages stands in the "Installed" frame (its button column and the rows below its list).
//
// Install and uninstall run on a thread of their own (operation_runner.h): while one runs, every control
// that could start another is disabled (so a click on it is dropped, not replayed afterwards), the progress
// bar moves and Cancel stops the operation before its next change, undoing what it did.

#include "lantrix/error_log.h"
#include "lantrix/state.h"
#include "switcher_dialog.h"

#include <QFileSystemWatcher>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <functional>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QSettings;
class QThread;

namespace Ui {
class MainWindow;
}
namespace kit {
class Prompts;
}

namespace lantrix {

struct OperationResult;

class WorkerProgress;
struct GameListing;
struct Verification;

class MainWindow : public SwitcherDialog {
    Q_OBJECT
public:
    // `gameFolder`: the folder the window works on (the folder the program was started in, or the game
    // folder chosen before). `settings`: where a game folder the user chooses is remembered (none: it is
    // not).
    MainWindow(kit::Prompts& prompts, ErrorLog& log, std::filesystem::path gameFolder,
               QSettings* settings = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the program does once the window is shown: an operation that was interrupted is finished (and
    // what was done shown in a message); a folder that is no game folder is said so, with the offer to
    // choose the game folder.
    void startUp();

    // Rebuilds both lists from the game folder and the state file, keeping the selected packages selected.
    void refreshLists();

    void install();
    void uninstall();
    // "Restore plain game": every installed package uninstalled, top first, in one step (after a question).
    void restorePlainGame();
    // The Profiles row: switch to the chosen profile, save the installed packages as one (asking its name),
    // delete the chosen one (after a question). All run through the engine's profile operations.
    void switchToProfile();
    void saveProfileAs();
    void deleteProfile();
    // The names of the saved profiles, in the order of the Profiles box.
    const std::vector<std::string>& profileNames() const { return profileNames_; }
    void launchGame();
    // The launch settings window; the settings are kept in the game folder (lantrix/launch.txt).
    void editLaunchSettings();
    // "Add package…": an Open dialog for .rmd files, each copied into the game folder.
    void addPackage();
    // Copies package files into the game folder (asking before one replaces a package there), as a drop on
    // the window does. Files that are no package are named and left alone.
    void addPackageFiles(const QStringList& paths);
    // "Owner…": which installed package put a file of the game folder there.
    void showOwner();
    // Checks every installed package against its install record again (in the background) and shows the
    // result in the "Installed" list.
    void verifyInstalledSoon();
    // Cancel while an operation runs.
    void cancelOperation();
    bool operationRunning() const { return busy(); }
    void createPackage();
    void showAbout();
    // The Details… window for the package of the list used last (the available one by default).
    void showDetails();
    // Asks for the game folder (the folder browser, until a game folder is picked or the user cancels);
    // remembers it in the settings. Returns true when one was chosen.
    bool chooseGameFolder();
    // Works on another folder from now on: the error log, the lists and the folder shown follow it.
    void setGameFolder(const std::filesystem::path& folder);

    const std::filesystem::path& gameFolder() const { return gameFolder_; }
    // The file names of the available packages, in the order of the available list.
    const std::vector<std::string>& packageFileNames() const { return packageFileNames_; }
    // The path each current-mod item stands for (empty for the placeholder).
    std::vector<std::string> installedPaths() const;
    const std::string& gameExecutable() const { return gameExecutable_; }
    // Where the next Open or Save dialog starts: the game folder at first, then the folder of the last file
    // chosen in one, as the switcher's dialogs have always done.
    QString& dialogFolder() { return dialogFolder_; }

    // The settings key of the remembered game folder.
    static QString gameFolderKey();
    // The folder to work on at start-up: `start` when it is a game folder, else the remembered one when
    // that still is one, else `start` (the window then says it is none).
    static std::filesystem::path startFolder(const std::filesystem::path& start, const QSettings* settings);

    // Called on the window's thread while an operation runs, once its progress bar is shown (tests use it
    // to act in the middle of an operation).
    void setWhileRunning(std::function<void()> hook) { whileRunning_ = std::move(hook); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct InstalledItem {
        int index = -1;   // the available package it is tied to, or -1
        std::string path; // the path the state file named
    };
    enum class List { Available, Installed };

    void addInstalled(const QString& itemText, const InstalledItem& item);
    void showPlaceholderIfEmpty();
    bool hasInstalled() const { return !installed_.empty(); }
    std::string packagePathAt(int index) const;
    std::string itemPath(const InstalledItem& item) const;
    int selectedAvailable() const;
    int selectedInstalled() const;
    void locateGameExecutable();
    void setStatus(const QString& text);
    void setSummary(const QString& text);
    void updateControls();
    void refreshProfiles();
    std::string selectedProfile() const;
    void selectProfile(const std::string& name);
    // Ends a change of the installed set (switch, restore): its summary line or its message, fresh lists.
    void reportChange(const OperationResult& result, const QString& done, const QString& notDone);
    void setRunning(bool running);
    template <typename Work> auto runOperation(const QString& status, Work&& work);
    void fillInstalledList(const GameListing& game);
    void showVerification(unsigned generation, const Verification& verification);
    void markInstalledAvailable();
    void showGameFolder();
    void watchGameFolder();
    void folderChanged();
    bool offerGameFolder(const QString& why);
    void recover();

    std::unique_ptr<Ui::MainWindow> ui_;
    kit::Prompts& prompts_;
    ErrorLog& log_;
    std::filesystem::path gameFolder_;
    QSettings* settings_;
    std::vector<std::string> packageFileNames_;
    std::vector<std::string> profileNames_;
    std::vector<InstalledItem> installed_; // one per current-mod item; empty while the placeholder shows
    // Unreadable packages already reported: a refresh because the folder changed does not report them again.
    std::set<std::string> reportedUnreadable_;
    std::string gameExecutable_ = kDefaultGameExecutable;
    QString dialogFolder_;
    List lastUsedList_ = List::Available;
    // The lists follow the game folder: packages copied in or deleted, switcher.ini replaced by another
    // program. Changes come in bursts (a copy, an install), so the lists are rebuilt once they settle.
    QFileSystemWatcher watcher_;
    QTimer refreshSoon_;
    // The operation running now (null when none): its Cancel goes there.
    WorkerProgress* running_ = nullptr;
    std::function<void()> whileRunning_;
    // Each refresh starts a verification of the installed packages; only the latest one is shown.
    unsigned verifyGeneration_ = 0;
    std::vector<QThread*> verifiers_;
};

} // namespace lantrix
