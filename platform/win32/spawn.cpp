#include "win32/win32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32 {

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Reports errno of a failed start through the pipe and leaves (child side only).
[[noreturn]] void FailChild(int reportFd)
{
    const int error = errno;
    const ssize_t written = write(reportFd, &error, sizeof error);
    (void)written;
    _exit(127);
}

} // namespace

std::string FindProgramOnPath(const char* name)
{
    if (!name || !*name)
        return {};
    if (strchr(name, '/'))
        return IsExecutableFile(name) ? std::string(name) : std::string();
    const char* path = getenv("PATH");
    if (!path)
        return {};
    const std::string list(path);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string full = folder + "/" + name;
        if (IsExecutableFile(full))
            return full;
        start = end + 1;
    }
    return {};
}

bool SpawnProgram(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    const std::string program = FindProgramOnPath(argv[0].c_str());
    if (program.empty())
        return false;

    // Everything the children need is made before forking: they only call async-signal-safe
    // functions.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The start is confirmed through a close-on-exec pipe: end of file means the program runs,
    // an errno value means it could not be started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        if (devNull >= 0)
            close(devNull);
        return false;
    }
    if (middle == 0) {
        close(report[0]);
        const pid_t programPid = fork();
        if (programPid < 0)
            FailChild(report[1]);
        if (programPid == 0) {
            setsid();
            if (devNull >= 0)
                dup2(devNull, STDIN_FILENO);
            execv(program.c_str(), args.data());
            FailChild(report[1]);
        }
        _exit(0);
    }

    close(report[1]);
    if (devNull >= 0)
        close(devNull);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SpawnExplorer(const char* folder)
{
    if (!folder)
        return false;
    return SpawnProgram({"xdg-open", folder});
}

} // namespace win32
