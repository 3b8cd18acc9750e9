#pragma once
// The switcher's main window: the packages of the game folder ("Available mods"), the installed packages
// ("Current mod"), Install with the conflict check, Uninstall, the package creation window, Launch Game and
// the About box. The program is this one window; it ends when the window closes.

#include "dialog_units.h"
#include "lantrix/error_log.h"
#include "lantrix/state.h"
#include "switcher_dialog.h"

#include <QRect>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    // `gameFolder`: the folder the program was started in, fixed for the whole run.
    MainWindow(kit::Prompts& prompts, ErrorLog& log, std::filesystem::path gameFolder,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Rebuilds both lists from the game folder and the state file.
    void refreshLists();

    void install();
    void uninstall();
    void launchGame();
    void createPackage();
    void showAbout();

    const std::filesystem::path& gameFolder() const { return gameFolder_; }
    // The file names of the available packages, in the order of the available list.
    const std::vector<std::string>& packageFileNames() const { return packageFileNames_; }
    // The path each current-mod item stands for (empty for the placeholder).
    std::vector<std::string> installedPaths() const;
    const std::string& gameExecutable() const { return gameExecutable_; }
    // Where the next Open or Save dialog starts: the game folder at first, then the folder of the last file
    // chosen in one, as the switcher's dialogs have always done.
    QString& dialogFolder() { return dialogFolder_; }

    // The progress bar's place, client pixels for the standard dialog font.
    static QRect progressBarRect();

private:
    struct InstalledItem {
        int index = -1;   // the available package it is tied to, or -1
        std::string path; // the path the state file named
    };

    void addInstalled(const std::string& displayText, const InstalledItem& item);
    void showPlaceholderIfEmpty();
    bool hasInstalled() const { return !installed_.empty(); }
    std::string packagePathAt(int index) const;
    std::string itemPath(const InstalledItem& item) const;
    void writeState();
    void locateGameExecutable();
    void setStatus(const QString& text);
    QRect scaledProgressRect() const;

    std::unique_ptr<Ui::MainWindow> ui_;
    kit::Prompts& prompts_;
    ErrorLog& log_;
    std::filesystem::path gameFolder_;
    std::vector<std::string> packageFileNames_;
    std::vector<InstalledItem> installed_; // one per current-mod item; empty while the placeholder shows
    // Installed packages the state file names whose file cannot be read now (moved away, damaged): not
    // listed, but written back, so the switcher does not forget a mod whose backups lie in the game folder.
    std::vector<std::string> unreadableInstalled_;
    std::string gameExecutable_ = kDefaultGameExecutable;
    QString dialogFolder_;
    BaseUnits units_;
};

} // namespace lantrix
