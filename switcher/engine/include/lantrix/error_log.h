#pragma once
// The switcher's error log, "errorLog.txt" in the game folder: one line for every step of every install
// and uninstall and for every error. Lines end with CR LF and are appended in binary mode, so the bytes on
// disk are exactly those of the formats below. A log that could not be opened silently drops its lines.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace lantrix {

inline constexpr const char* kErrorLogFileName = "errorLog.txt";

// At start-up a log larger than this (more than 1 MiB) is emptied; a log of exactly this size is kept.
inline constexpr std::uintmax_t kErrorLogResetSize = 1048576;

class ErrorLog {
public:
    ErrorLog() = default;
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    // Writes the closing banner if the log is open.
    ~ErrorLog();

    // Opens (appending) the log file, empties it first when it is larger than 1 MiB, and writes the opening
    // banner. Returns false when the file cannot be opened; the log then stays closed.
    bool open(const std::filesystem::path& file);
    // Writes the closing banner and closes the file.
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

    // Buffered, info lines wait until flush(), the next error line or close(): an operation that writes two
    // lines per file flushes once per file. Unbuffered (the default), every line is flushed at once.
    void setBuffered(bool buffered);
    void flush();

    // "---%s\r\n"
    void info(std::string_view text);
    // "---Error: %s\r\n"; always flushed at once.
    void error(std::string_view text);

    // "--------Error Log Opened: MM/DD/YY HH:MM:SS--------\r\n\r\n" for the given local time.
    static std::string openingBanner(const std::tm& localTime);
    // "--------Error Log Closed: MM/DD/YY HH:MM:SS--------\r\n\r\n"
    static std::string closingBanner(const std::tm& localTime);

private:
    void write(std::string_view bytes);

    std::FILE* file_ = nullptr;
    bool buffered_ = false;
    std::filesystem::path path_;
};

} // namespace lantrix
