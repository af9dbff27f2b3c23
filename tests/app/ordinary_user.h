// File checks as an ordinary user meets them, also where the tests run as root.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// While it lives, this thread's file accesses are checked as those of the user "nobody" where
// the test runs as root (whose file accesses no mode refuses); as the user itself otherwise.
class OrdinaryUserFiles
{
public:
    OrdinaryUserFiles()
    {
        if (geteuid() != 0)
            return;
        setfsgid(kNobody);
        setfsuid(kNobody);
        m_dropped = true;
    }
    ~OrdinaryUserFiles() { Restore(); }
    OrdinaryUserFiles(const OrdinaryUserFiles&) = delete;
    OrdinaryUserFiles& operator=(const OrdinaryUserFiles&) = delete;

    void Restore()
    {
        if (!m_dropped)
            return;
        setfsuid(0);
        setfsgid(0);
        m_dropped = false;
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_dropped = false;
};
