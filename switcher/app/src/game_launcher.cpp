/*
 * Starts an executable as a detached process and reports the outcome in a LaunchResult. launchGame
 * rules out a missing file first, then picks a direct start or one through wine by platform and
 * suffix, and turns a failed start into a reason text.
 */
#include "game_launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lantrix {

bool isWindowsProgram(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("exe") || suffix == QLatin1String("bat") ||
           suffix == QLatin1String("cmd") || suffix == QLatin1String("com");
}

LaunchResult launchGame(const QString& executable, const QString& startFolder) {
    LaunchResult result;
    const QFileInfo info(executable);
    if (!info.exists() || info.isDir()) {
        result.status = LaunchResult::Status::NotFound;
        return result;
    }
    // Set in advance, so that the early returns below need to add only a reason; a successful
    // start overwrites it at the end.
    result.status = LaunchResult::Status::CannotStart;

    QProcess process;
    process.setWorkingDirectory(startFolder.isEmpty() ? info.absolutePath() : startFolder);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setProgram(info.absoluteFilePath());
#else
    if (isWindowsProgram(executable)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty()) {
            result.reason =
                QStringLiteral("wine is not installed (it is needed to run %1)").arg(info.fileName());
            return result;
        }
        process.setProgram(wine);
        // The path is absolute because the child runs in another working directory, where a
        // relative path would be looked up wrongly.
        process.setArguments({info.absoluteFilePath()});
    } else {
        process.setProgram(info.absoluteFilePath());
    }
#endif
    if (!process.startDetached()) {
        result.reason = process.errorString();
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("the program could not be started");
        return result;
    }
    result.status = LaunchResult::Status::Started;
    return result;
}

} // namespace lantrix
