// Lantrix, the mod package switcher for Rome: Total War. Start it in the game folder: that folder holds the
// packages, the state file and the error log for the whole run.
#include "mainwindow.h"
#include "program_icon.h"

#include "kit/prompts.h"
#include "lantrix/error_log.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path gameFolder = std::filesystem::current_path(error);

    // The log is opened before any window and closed (with its closing banner) when the program ends; a
    // folder that cannot take it runs without a log.
    lantrix::ErrorLog log;
    log.open(gameFolder / lantrix::kErrorLogFileName);
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Lantrix"));
        QApplication::setWindowIcon(lantrix::programIcon());
        kit::DialogPrompts prompts;
        lantrix::MainWindow window(prompts, log, gameFolder);
        window.exec();
    }
    log.close();
    return 0;
}
