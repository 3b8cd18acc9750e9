// The operations on a game folder besides install, uninstall and recovery: listing it, setting the game
// executable, launching the game. The rest lives by what it does: journal.h (the journal's format),
// install_plan.h (planning and the conflict check), install_run.cpp, uninstall_run.h, install_rollback.h,
// recovery.cpp; game_folder_access.h and operation_tally.h hold what they share.

#include "lantrix/game_operations.h"

#include "game_folder_access.h"
#include "journal.h"
#include "lantrix/folder_changes.h"
#include "lantrix/inspection.h"
#include "lantrix/install_record.h"
#include "lantrix/installer.h"
#include "operation_tally.h"

namespace lantrix {

namespace fs = std::filesystem;
using namespace detail;

GameListing listGame(const fs::path& game, ErrorLog& log) {
    GameListing listing;
    listing.available = listAvailablePackages(game, log);
    // Read without the lock, so a listing neither waits for a running operation nor creates the
    // data folder.
    const StateRead state = readStateChecked(game);
    listing.stateOk = state.ok;
    listing.stateError = state.error;
    // An unreadable switcher.ini is treated as an empty one for the listing only. The available
    // packages can still be shown, and stateOk and stateError tell the caller what happened.
    listing.state = state.ok ? state.state : parseState("", game);
    listing.installed = listInstalledPackages(listing.state, listing.available, log);
    for (ListedPackage& p : listing.installed) {
        const fs::path file = installRecordFile(game, p.path);
        if (onDisk(file)) {
            const InstallRecordRead record = readInstallRecord(file);
            if (record && p.displayText.empty()) {
                p.displayText =
                    record.record->displayText; // the package file is gone; its record says what it was
            }
        }
    }
    // Only the journal's presence is tested, so this is also true while another program is in the
    // middle of an operation. recoverGameFolder settles the matter by waiting for the lock.
    listing.recoveryPending = onDisk(journalFile(game));
    return listing;
}

OperationResult setGameExecutable(const fs::path& game, const std::string& executable, ErrorLog& log) {
    // Kept in switcher.ini of the game folder: a folder that is no game folder gets no file at all.
    if (!isGameFolder(game)) {
        return failure(notGameFolderMessage(gameFolderText(game)), kProgramName,
                       OperationResult::Outcome::NothingChanged);
    }
    LockedState locked = lockAndRead(game, log);
    if (!locked.lock) {
        return failure(locked.error, kErrorCaption, OperationResult::Outcome::NothingChanged);
    }
    SwitcherState state = locked.state.state;
    state.gameExecutable = executable;
    if (std::string error = changes::replaceWholeFile(game / kStateFileName, formatState(state));
        !error.empty()) {
        log.error(error);
        return failure(error, kErrorCaption, OperationResult::Outcome::NothingChanged);
    }
    OperationResult result;
    result.ok = true;
    result.outcome = OperationResult::Outcome::Done;
    return result;
}

StartResult launchGame(const fs::path& gameFolder, const std::string& gameExecutable) {
    fs::path program(gameExecutable);
    // With a relative "bin/game" the program is the one below the game folder, and it is started
    // with that "bin" as its working folder. An absolute path is used as it stands.
    if (program.is_relative()) {
        program = gameFolder / program;
    }
    return startProgram(program, program.parent_path(), WaitForProgram::No);
}

} // namespace lantrix
