/*
 * Starts a program as a child process, through wine when it is a Windows program and this is
 * another system. startProgram checks the file and builds the command words, then hands them to
 * startCommand, which looks up a bare command on PATH, merges the environment and spawns. Failures
 * come back as a reason in the result. The caller either waits for the child to end or lets it run
 * while a background thread collects it.
 */
#include "lantrix/program_start.h"

#include "kit/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lantrix {

namespace fs = std::filesystem;

namespace {

// Empty entries are skipped: "/usr/bin::/bin" tries two folders, where a shell would also try the
// current one. A folder, or a file without execute permission, is no match and the search goes on.
std::optional<fs::path> findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            fs::path candidate = fs::path(std::string(dir)) / std::string(name);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

// Only the extension decides, in any letter case: "Game.EXE" counts, and the content is not looked
// at.
bool isWindowsProgram(const fs::path& program) {
    const std::string ext = kit::files::lowerAscii(program.extension().string());
    return ext == ".exe" || ext == ".bat" || ext == ".cmd" || ext == ".com";
}

StartResult startProgram(const fs::path& program, const fs::path& workingFolder, WaitForProgram wait) {
    StartResult result;
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        result.status = StartResult::Status::NotFound;
        // st starts zeroed, so S_ISDIR is false when stat failed, and errno then picks the text. A
        // folder is reported like a missing file.
        result.reason = errno == ENOENT || S_ISDIR(st.st_mode) ? "no program at " + program.string()
                                                               : kit::files::reasonOf(errno);
        return result;
    }
    std::vector<std::string> args;
#ifndef _WIN32
    if (isWindowsProgram(program)) {
        const std::optional<fs::path> wine = findOnPath("wine");
        if (!wine) {
            result.reason = "wine is not installed (it is needed to run " + program.filename().string() + ")";
            return result;
        }
        args.push_back(wine->string());
    }
#endif
    // A bare name is the file in the current folder, as it always was, not a program looked up on PATH.
    args.push_back(args.empty() && program.string().find('/') == std::string::npos ? "./" + program.string()
                                                                                   : program.string());
    // Without a working folder the program's parent path is used; for a bare name that is empty,
    // which startCommand takes as no change of folder.
    return startCommand(args, {}, workingFolder.empty() ? program.parent_path() : workingFolder, wait);
}

StartResult startCommand(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                         const fs::path& folder, WaitForProgram wait) {
    StartResult result;
    if (words.empty()) {
        result.reason = "no program to start";
        return result;
    }
    std::vector<std::string> args = words;
    if (args[0].find('/') == std::string::npos) {
        const std::optional<fs::path> found = findOnPath(args[0]);
        if (!found) {
            result.reason = args[0] == "wine"
                                ? std::string("wine is not installed (it is needed to run the game)")
                                : args[0] + " is not installed (no such program on PATH)";
            return result;
        }
        args[0] = found->string();
    }
    // argv points into the strings of args, so args must not change between here and the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The inherited environment, with the given variables set over it.
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const std::string_view name = inherited.substr(0, inherited.find('='));
        bool overridden = false;
        for (const std::string& v : environment) {
            // Names are compared up to the equals sign: a given "HOME=/x" replaces an inherited
            // "HOME=/y" but leaves "HOMEDIR=/z" alone.
            overridden = overridden || std::string_view(v).substr(0, v.find('=')) == name;
        }
        if (!overridden) {
            variables.emplace_back(inherited);
        }
    }
    // Pointers are taken only once variables is complete, as growing the vector could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        // This changes the folder in the child alone; the calling process keeps its own.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    if (wait == WaitForProgram::No) {
        // A program left to run on its own reads nothing of ours.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno.
    if (rc != 0) {
        result.reason = kit::files::reasonOf(rc);
        return result;
    }
    // pid is captured by value because the detached thread can outlive this call. A signal can
    // interrupt waitpid, hence the retry on EINTR. The exit status is dropped: Started means that
    // the program was launched, not that it succeeded.
    const auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    if (wait == WaitForProgram::Yes) {
        reap();
    } else {
        // Nobody else waits for it, so it would stay behind as a zombie until this process ends.
        std::thread(reap).detach();
    }
    result.status = StartResult::Status::Started;
    return result;
}

} // namespace lantrix
