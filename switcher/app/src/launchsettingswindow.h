#pragma once
// "Launch settings": how Launch Game starts the game from one game folder - RomeTW.exe through wine, through
// wine in a prefix of the player's own, the native Remastered build, or a command line of the player's (Steam
// Proton, a script) with %GAME% for the game folder - with more arguments and a -mod: folder. The line at the
// bottom shows the command Launch Game will run. The window edits a copy; the main window stores it.

#include "lantrix/launch_settings.h"

#include <QDialog>

#include <filesystem>
#include <memory>
#include <string>

namespace Ui {
class LaunchSettingsWindow;
}
namespace kit {
class Prompts;
}

namespace lantrix {

class LaunchSettingsWindow : public QDialog {
    Q_OBJECT
public:
    LaunchSettingsWindow(kit::Prompts& prompts, std::filesystem::path gameFolder, std::string gameExecutable,
                         const LaunchSettings& settings, QWidget* parent = nullptr);
    ~LaunchSettingsWindow() override;

    // The settings as the fields hold them now.
    LaunchSettings settings() const;
    // The command Launch Game would run with them (the preview line).
    QString preview() const;

    // The folders of the game folder a -mod: argument can name: those that hold a data folder of their own,
    // and those below "mods".
    static QStringList modFolders(const std::filesystem::path& gameFolder);

private:
    void showFieldsOfRunner();
    void browseProgram();
    void browsePrefix();

    std::unique_ptr<Ui::LaunchSettingsWindow> ui_;
    kit::Prompts& prompts_;
    std::filesystem::path gameFolder_;
    std::string gameExecutable_;
};

} // namespace lantrix
