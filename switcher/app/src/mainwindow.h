#pragma once
// The switcher's main window: the packages of the game folder ("Available mods"), the installed packages
// ("Current mod"), Install with the conflict check, Uninstall, the package creation window, Launch Game and
// the About box; below them the game folder it works on, the Details… view of a package and a line that says
// what the last command did. The program is this one window; it ends when the window closes.

#include "dialog_units.h"
#include "lantrix/error_log.h"
#include "lantrix/state.h"
#include "switcher_dialog.h"

#include <QFileSystemWatcher>
#include <QRect>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSettings;

namespace Ui {
class MainWindow;
}
namespace kit {
class Prompts;
}

namespace lantrix {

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
    void launchGame();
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

    // The progress bar's place, client pixels for the standard dialog font.
    static QRect progressBarRect();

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
    void showGameFolder();
    void watchGameFolder();
    void folderChanged();
    bool offerGameFolder(const QString& why);
    void recover();
    QRect scaledProgressRect() const;

    std::unique_ptr<Ui::MainWindow> ui_;
    kit::Prompts& prompts_;
    ErrorLog& log_;
    std::filesystem::path gameFolder_;
    QSettings* settings_;
    std::vector<std::string> packageFileNames_;
    std::vector<InstalledItem> installed_; // one per current-mod item; empty while the placeholder shows
    // Unreadable packages already reported: a refresh because the folder changed does not report them again.
    std::set<std::string> reportedUnreadable_;
    std::string gameExecutable_ = kDefaultGameExecutable;
    QString dialogFolder_;
    BaseUnits units_;
    List lastUsedList_ = List::Available;
    // The lists follow the game folder: packages copied in or deleted, switcher.ini replaced by another
    // program. Changes come in bursts (a copy, an install), so the lists are rebuilt once they settle.
    QFileSystemWatcher watcher_;
    QTimer refreshSoon_;
};

} // namespace lantrix
