#include "lantrix/error_log.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lantrix {

namespace {

std::string banner(const char* word, const std::tm& t) {
    char buffer[96];
    // tm_mon counts from 0 and tm_year from 1900, so a tm_year of 124 is printed as 24.
    std::snprintf(buffer, sizeof buffer,
                  "--------Error Log %s: %02d/%02d/%02d %02d:%02d:%02d--------\r\n\r\n", word, t.tm_mon + 1,
                  t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm result{};
    localtime_r(&now, &result);
    return result;
}

} // namespace

std::string ErrorLog::openingBanner(const std::tm& localTime) {
    return banner("Opened", localTime);
}
std::string ErrorLog::closingBanner(const std::tm& localTime) {
    return banner("Closed", localTime);
}

ErrorLog::~ErrorLog() {
    close();
}

namespace {

// The log is appended to only as a regular file of its own name: never through a symbolic link (it may lead
// out of the game folder), never a device or a pipe.
std::FILE* openForAppending(const std::filesystem::path& file) {
    const int fd =
        ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "a+b");
    if (stream == nullptr) {
        ::close(fd);
    }
    return stream;
}

} // namespace

bool ErrorLog::open(const std::filesystem::path& file) {
    close();
    path_ = file;
    file_ = openForAppending(file);
    if (file_ == nullptr) {
        return false;
    }
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long size = std::ftell(file_);
        if (size > static_cast<long>(kErrorLogResetSize)) {
            std::fclose(file_);
            std::error_code ec;
            std::filesystem::remove(file, ec);
            file_ = openForAppending(file);
            if (file_ == nullptr) {
                return false;
            }
        }
    }
    write(openingBanner(localNow()));
    return true;
}

void ErrorLog::close() {
    if (file_ == nullptr) {
        return;
    }
    write(closingBanner(localNow()));
    std::fclose(file_);
    file_ = nullptr;
}

void ErrorLog::write(std::string_view bytes) {
    if (file_ == nullptr) {
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // Each line reaches the file at once unless an operation buffers them: the user reads the log after a
    // failure, while the program runs.
    if (!buffered_) {
        std::fflush(file_);
    }
}

void ErrorLog::setBuffered(bool buffered) {
    // The flush that follows pushes out lines held back so far, even when buffering is being
    // turned on.
    buffered_ = buffered;
    flush();
}

void ErrorLog::flush() {
    if (file_ != nullptr) {
        std::fflush(file_);
    }
}

void ErrorLog::info(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 5);
    line.append("---").append(text).append("\r\n");
    write(line);
}

void ErrorLog::error(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 12);
    line.append("---Error: ").append(text).append("\r\n");
    write(line);
    // An error reaches the file even while buffering is on, along with the lines held before it.
    flush();
}

} // namespace lantrix
