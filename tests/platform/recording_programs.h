// Stand-in desktop programs for tests: scripts in a temporary folder, put first on PATH, that
// write their argument vectors (NUL-separated) to "<folder>/<program>.args".
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "win32/win32.h"

class RecordingPrograms : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/scenoria-programs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        const char* path = getenv("PATH");
        m_savedPath = path ? path : "";
        m_hadPath = path != nullptr;
        // Only the stand-ins are found: the system's own xdg-utils stay out of reach.
        setenv("PATH", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadPath)
            setenv("PATH", m_savedPath.c_str(), 1);
        else
            unsetenv("PATH");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Adds a stand-in program; with waitForGo it records only once "<folder>/go" exists.
    void AddProgram(const std::string& name, bool waitForGo = false) const
    {
        const std::string record = RecordPath(name);
        std::string body;
        if (waitForGo)
            body += "i=0\nwhile [ ! -e '" + m_folder + "/go' ] && [ $i -lt 400 ]; do\n" +
                    "  /bin/sleep 0.05; i=$((i+1))\ndone\n";
        body += "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > '" + record + ".tmp'\n";
        body += "/bin/mv '" + record + ".tmp' '" + record + "'\n";
        AddScript(name, body);
    }
    // Adds a stand-in program that runs the shell script body.
    void AddScript(const std::string& name, const std::string& body) const
    {
        const std::string script = m_folder + "/" + name;
        std::ofstream(script) << "#!/bin/sh\n" << body;
        chmod(script.c_str(), 0755);
    }
    // Adds a stand-in that fails as xdg-utils do when the desktop has no program for the request.
    void AddFailingProgram(const std::string& name) const
    {
        AddScript(name, "echo '" + name + ": no method available' >&2\nexit 3\n");
    }

    // Adds a stand-in that writes "<its pid> <its parent's pid>" to "<folder>/<name>.pids" and
    // then becomes /bin/sleep (which opens nothing) for at most a minute, until the test ends it.
    void AddLingeringProgram(const std::string& name) const
    {
        const std::string record = m_folder + "/" + name + ".pids";
        AddScript(name, "echo $$ $PPID > '" + record + ".tmp'\n/bin/mv '" + record + ".tmp' '" + record +
                            "'\nexec /bin/sleep 60\n");
    }
    struct Lingering
    {
        pid_t pid = 0;
        pid_t parent = 0;
    };
    // The pids of a lingering stand-in once it has become sleep and sleeps (past its start, while
    // which the loader holds the libraries it opens), at most about 20 s; zeros when it never got
    // there.
    Lingering WaitForLingering(const std::string& name) const
    {
        Lingering found;
        const std::string record = m_folder + "/" + name + ".pids";
        for (int i = 0; i < 1000; i++, usleep(20000)) {
            if (found.pid == 0)
                std::ifstream(record) >> found.pid >> found.parent;
            std::string command, stat, waiting;
            if (found.pid != 0) {
                const std::string proc = "/proc/" + std::to_string(found.pid);
                std::ifstream(proc + "/comm") >> command;
                std::getline(std::ifstream(proc + "/stat"), stat);
                std::ifstream(proc + "/wchan") >> waiting;
            }
            // Asleep ("S" after the name in brackets), in its sleep where the kernel tells where a
            // process waits (one that hides it says 0).
            const size_t name = stat.rfind(") ");
            const bool asleep = name != std::string::npos && stat.compare(name + 2, 1, "S") == 0;
            if (command == "sleep" && asleep && (waiting.find("sleep") != std::string::npos || waiting == "0"))
                return found;
        }
        return {};
    }

    // A process's open descriptors: number and what it refers to ("pipe:[...]", a path, ...).
    static std::map<int, std::string> DescriptorsOf(pid_t pid)
    {
        std::map<int, std::string> held;
        const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code ignored;
            held[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry, ignored).string();
        }
        return held;
    }

    std::string RecordPath(const std::string& name) const { return m_folder + "/" + name + ".args"; }

    // The arguments a stand-in was started with (argv[0] left out); waits until it has run,
    // at most about 20 s. Empty when it never ran.
    std::vector<std::string> WaitForArguments(const std::string& name) const
    {
        const std::string record = RecordPath(name);
        for (int i = 0; i < 1000 && access(record.c_str(), F_OK) != 0; i++)
            usleep(20000);
        std::ifstream in(record, std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        return args;
    }

    // The watched program's end, polled without blocking, bounded at about a minute.
    static win32::ProgramWatch::State EndOf(win32::ProgramWatch& watch)
    {
        for (int i = 0; i < 3000; i++) {
            const win32::ProgramWatch::State state = watch.Poll();
            if (state != win32::ProgramWatch::kRunning)
                return state;
            usleep(20000);
        }
        return win32::ProgramWatch::kRunning;
    }

    // Zombie children of this process (ended and never waited for).
    static int ZombieChildren()
    {
        int zombies = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            std::getline(stat, text);
            const size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int parent = 0;
            if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2)
                continue;
            if (parent == getpid() && state == 'Z')
                zombies++;
        }
        return zombies;
    }

    std::string m_folder;
    std::string m_savedPath;
    bool m_hadPath = false;
};
