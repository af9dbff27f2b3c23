/*
 * Carries out the Simple MAPI calls by starting the desktop mail program with an argument vector
 * and never waiting for it. Logon hands out session numbers counting up from one, kept in a list
 * that logoff and send-mail check against; send-mail also takes session 0 with no logon at all.
 * Every attachment is checked as an existing regular file before anything is started, so a missing
 * file fails the call with no program launched. The send-documents call is refused unless the test
 * switch has turned it on.
 */
#include "mapi/mapi.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mapi {

namespace {

const char* const kMailProgram = "xdg-email";

std::vector<LHANDLE> g_sessions;
// Pre-incremented by logon, so the first handle is 1 and 0 is never handed out as a session.
LHANDLE g_lastSession = 0;
bool g_sendDocuments = false;

// True only for a non-null, non-empty path naming an existing regular file; directories and
// missing paths fail.
bool FileExists(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsOpenSession(LHANDLE session)
{
    return std::find(g_sessions.begin(), g_sessions.end(), session) != g_sessions.end();
}

win32::ProgramWatch g_mailProgram;

// SUCCESS_SUCCESS when the program was spawned; whether the user then sends anything is left to
// the watch kept in g_mailProgram.
ULONG Launch(const std::vector<std::string>& argv)
{
    return win32::SpawnProgram(argv, &g_mailProgram) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

} // namespace

// Profile, password and flags are ignored. The session is zeroed before the library check, so a
// failed logon hands back 0.
ULONG MAPILogon(ULONG_PTR, const char*, const char*, FLAGS, ULONG, LHANDLE* session)
{
    if (!session)
        return MAPI_E_FAILURE;
    *session = 0;
    if (!LibraryAvailable())
        return MAPI_E_LOGIN_FAILURE;
    *session = ++g_lastSession;
    g_sessions.push_back(*session);
    return SUCCESS_SUCCESS;
}

// An unknown handle, or one already logged off, gives MAPI_E_INVALID_SESSION.
ULONG MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG)
{
    auto it = std::find(g_sessions.begin(), g_sessions.end(), session);
    if (it == g_sessions.end())
        return MAPI_E_INVALID_SESSION;
    g_sessions.erase(it);
    return SUCCESS_SUCCESS;
}

ULONG MAPISendDocuments(ULONG_PTR, const char* delimiters, const char* filePaths, const char*, ULONG)
{
    if (!g_sendDocuments)
        return MAPI_E_NOT_SUPPORTED;
    if (!filePaths || !delimiters || !*delimiters)
        return MAPI_E_FAILURE;
    std::vector<std::string> argv = {kMailProgram};
    const std::string paths(filePaths);
    size_t start = 0;
    // The test is <= so the piece after the last delimiter is read too. For "a;;b" with ";" the
    // pieces are "a", "" and "b"; the empty one is skipped. If every piece is empty, the program
    // starts with no attachment.
    while (start <= paths.size()) {
        size_t end = paths.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = paths.size();
        const std::string path = paths.substr(start, end - start);
        start = end + 1;
        if (path.empty())
            continue;
        if (!FileExists(path.c_str()))
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        argv.push_back("--attach");
        argv.push_back(path);
    }
    return Launch(argv);
}

ULONG MAPISendMail(LHANDLE session, ULONG_PTR, MapiMessage* message, FLAGS, ULONG)
{
    if (!message)
        return MAPI_E_FAILURE;
    // Session 0 is accepted without a logon; any other handle must still be open.
    if (session != 0 && !IsOpenSession(session))
        return MAPI_E_INVALID_SESSION;
    std::vector<std::string> argv = {kMailProgram};
    if (message->subject) {
        argv.push_back("--subject");
        argv.push_back(message->subject);
    }
    if (message->noteText) {
        argv.push_back("--body");
        argv.push_back(message->noteText);
    }
    if (message->fileCount > 0 && !message->files)
        return MAPI_E_FAILURE;
    for (ULONG i = 0; i < message->fileCount; i++) {
        const char* path = message->files[i].pathName;
        if (!FileExists(path))
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        argv.push_back("--attach");
        argv.push_back(path);
    }
    if (message->recipientCount > 0 && !message->recipients)
        return MAPI_E_FAILURE;
    // Only MAPI_TO recipients with a non-empty address are passed on; other recipients are dropped
    // without failing the call.
    for (ULONG i = 0; i < message->recipientCount; i++) {
        const MapiRecipDesc& r = message->recipients[i];
        // Addresses that could read as options are left to the user.
        if (r.recipientClass == MAPI_TO && r.address && *r.address && r.address[0] != '-')
            argv.push_back(r.address);
    }
    return Launch(argv);
}

bool LibraryAvailable() { return !win32::FindProgramOnPath(kMailProgram).empty(); }

// Looks the name up case-sensitively among the four entry points; any other name, or null, gives
// null.
win32::FARPROC EntryPoint(const char* name)
{
    struct Entry
    {
        const char* name;
        win32::FARPROC proc;
    };
    static const Entry kEntries[] = {
        {"MAPILogon", reinterpret_cast<win32::FARPROC>(&MAPILogon)},
        {"MAPISendDocuments", reinterpret_cast<win32::FARPROC>(&MAPISendDocuments)},
        {"MAPISendMail", reinterpret_cast<win32::FARPROC>(&MAPISendMail)},
        {"MAPILogoff", reinterpret_cast<win32::FARPROC>(&MAPILogoff)},
    };
    if (!name)
        return nullptr;
    for (const Entry& e : kEntries)
        if (strcmp(e.name, name) == 0)
            return e.proc;
    return nullptr;
}

// Moves the watch out to the caller; each later send sets g_mailProgram again.
win32::ProgramWatch TakeMailProgram() { return std::move(g_mailProgram); }

int OpenSessionCount() { return static_cast<int>(g_sessions.size()); }

void SetSendDocumentsSupported(bool supported) { g_sendDocuments = supported; }

} // namespace mapi
