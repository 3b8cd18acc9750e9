// Lantrix, the mod package switcher for Rome: Total War. Start it in the game folder: that folder holds the
// packages, the state file and the error log. Started elsewhere, it works on the game folder the user chose
// before (remembered in the user's settings), or says that the folder is none and offers to choose one.
#include "mainwindow.h"
#include "program_icon.h"

#include "kit/prompts.h"
#include "lantrix/error_log.h"
#include "lantrix/inspection.h"

#include <QApplication>
#include <QSettings>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path startedIn = std::filesystem::current_path(error);

    lantrix::ErrorLog log;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Lantrix"));
        QApplication::setWindowIcon(lantrix::programIcon());
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lantrix"),
                           QStringLiteral("Lantrix"));
        const std::filesystem::path gameFolder = lantrix::MainWindow::startFolder(startedIn, &settings);
        // The log is opened before the window and closed (with its closing banner) when the program ends. A
        // folder that is no game folder gets none; a folder that cannot take it runs without one.
        if (lantrix::isGameFolder(gameFolder))
            log.open(gameFolder / lantrix::kErrorLogFileName);
        kit::DialogPrompts prompts;
        lantrix::MainWindow window(prompts, log, gameFolder, &settings);
        window.show();
        window.startUp();
        window.exec();
    }
    log.close();
    return 0;
}
