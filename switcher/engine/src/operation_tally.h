#pragma once
// The counts and timings of one operation, and how they and a failure become its OperationResult; the
// log's buffering for the length of an operation.

#include "lantrix/error_log.h"
#include "lantrix/game_operations.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lantrix::detail {

// Seconds spent, added up.
class Stopwatch {
public:
    explicit Stopwatch(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
    ~Stopwatch() {
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    double& total_;
    std::chrono::steady_clock::time_point start_;
};

// Buffers the log's info lines for the length of an operation (flushed once per record by the operation).
class BufferedLog {
public:
    explicit BufferedLog(ErrorLog& log) : log_(log) { log_.setBuffered(true); }
    ~BufferedLog() { log_.setBuffered(false); }
    BufferedLog(const BufferedLog&) = delete;
    BufferedLog& operator=(const BufferedLog&) = delete;

private:
    ErrorLog& log_;
};

// Counts and lines of one operation, turned into its result at the end.
struct Tally {
    std::size_t filesWritten = 0;
    std::size_t backupsMade = 0;
    std::size_t restored = 0;
    std::size_t removed = 0;
    std::vector<std::string> kept;
    std::vector<std::string> missingBackups;
    std::string cause; // the first failure's cause and path
    double journalSeconds = 0;
    double hashSeconds = 0;
    double flushSeconds = 0;
};

// Copies the tally's counts, lines and timings into the result.
void fill(OperationResult& result, const Tally& tally);

// A failed operation's result: `message`, then the cause (when given) and the outcome's line.
OperationResult failure(std::string_view message, std::string_view caption, OperationResult::Outcome outcome,
                        const std::string& cause = {});

// An operation that did all it was asked but could not remove its journal: not ok (the cause is reported),
// outcome Incomplete (the journal stays; recovery finishes it). `message` is kInstalledJournalLeft or
// kUninstalledJournalLeft.
OperationResult journalLeft(std::string_view message, const std::string& cause, const Tally& tally);

} // namespace lantrix::detail
