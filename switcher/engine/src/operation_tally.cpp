#include "operation_tally.h"

#include "lantrix/switcher.h"

namespace lantrix::detail {

void fill(OperationResult& result, const Tally& tally) {
    result.filesWritten = tally.filesWritten;
    result.backupsMade = tally.backupsMade;
    result.restored = tally.restored;
    result.filesRemoved = tally.removed;
    result.changedFilesKept = tally.kept.size();
    result.keptChangedFiles = tally.kept;
    result.missingBackups = tally.missingBackups;
    result.journalSeconds = tally.journalSeconds;
    result.hashSeconds = tally.hashSeconds;
    result.flushSeconds = tally.flushSeconds;
}

OperationResult failure(std::string_view message, std::string_view caption, OperationResult::Outcome outcome,
                        const std::string& cause) {
    OperationResult result;
    result.outcome = outcome;
    result.caption = std::string(caption);
    result.message = std::string(message);
    if (!cause.empty()) {
        result.details.push_back(cause);
    }
    switch (outcome) {
    case OperationResult::Outcome::NothingChanged:
        result.details.emplace_back(kNothingChanged);
        break;
    case OperationResult::Outcome::RolledBack:
        result.details.emplace_back(kRolledBack);
        break;
    case OperationResult::Outcome::Incomplete:
        result.details.emplace_back(kNotRolledBack);
        break;
    case OperationResult::Outcome::Done:
        break;
    }
    for (const std::string& line : result.details) {
        result.message += "\n" + line;
    }
    return result;
}

OperationResult journalLeft(std::string_view message, const std::string& cause, const Tally& tally) {
    OperationResult result;
    result.outcome = OperationResult::Outcome::Incomplete;
    result.caption = std::string(kErrorCaptionBang);
    result.message = std::string(message);
    result.details = {cause, std::string(kJournalLeftFinish)};
    for (const std::string& line : result.details) {
        result.message += "\n" + line;
    }
    fill(result, tally);
    return result;
}

} // namespace lantrix::detail
