/*
 * Loads the Simple MAPI library for one send, looks up its four entry points, logs on to a new
 * session and tries the send-documents call. It falls back to the prepared message only when the
 * client does not support that call. The library is freed on every return after it loaded.
 */
#include "mail.h"

#include "mapi/mapi.h"
#include "win32/win32.h"

namespace {

using namespace mapi;

MapiLogonFunc g_mapiLogon = nullptr;
MapiSendDocumentsFunc g_mapiSendDocuments = nullptr;
MapiSendMailFunc g_mapiSendMail = nullptr;
MapiLogoffFunc g_mapiLogoff = nullptr;

char g_mailSubject[] = "Greetings";
char g_mailText[] = "Hello!\n";
char g_mailDelimiter[] = ";";

// The prepared message: one recipient the mail program asks the user for, one attachment
// whose path is set just before sending.
MapiRecipDesc g_mailRecipient = {0, MAPI_TO, nullptr, nullptr, 0, nullptr};
// The path stays null between sends; SendFileByMail points it at the caller's path only around the
// send-mail call.
MapiFileDesc g_mailAttachment = {0, 0, 0, nullptr, nullptr, nullptr};
MapiMessage g_mailMessage = {0, g_mailSubject, g_mailText, nullptr,          nullptr, nullptr,
                             0, nullptr,       1,          &g_mailRecipient, 1,       &g_mailAttachment};

template <typename Func>
Func EntryPoint(win32::HMODULE library, const char* name)
{
    return reinterpret_cast<Func>(win32::GetProcAddress(library, name));
}

} // namespace

int SendFileByMail(const char* path)
{
    if (!path)
        return -1;
    win32::HMODULE library = win32::LoadLibraryA("MAPI32.DLL");
    if (!library)
        return -1;
    g_mapiLogon = EntryPoint<MapiLogonFunc>(library, "MAPILogon");
    g_mapiSendDocuments = EntryPoint<MapiSendDocumentsFunc>(library, "MAPISendDocuments");
    g_mapiSendMail = EntryPoint<MapiSendMailFunc>(library, "MAPISendMail");
    g_mapiLogoff = EntryPoint<MapiLogoffFunc>(library, "MAPILogoff");
    // All four must be found, even when send-mail is never called.
    if (!g_mapiLogon || !g_mapiSendDocuments || !g_mapiSendMail || !g_mapiLogoff) {
        win32::FreeLibrary(library);
        return -1;
    }

    LHANDLE session = 0;
    ULONG result = g_mapiLogon(0, nullptr, nullptr, MAPI_NEW_SESSION, 0, &session);
    if (result != SUCCESS_SUCCESS) {
        win32::FreeLibrary(library);
        return static_cast<int>(result);
    }

    result = g_mapiSendDocuments(0, g_mailDelimiter, path, nullptr, 0);
    const bool documentsSent = result == SUCCESS_SUCCESS;
    // Any other failure of send-documents is returned as it is, without the fallback.
    if (result == MAPI_E_NOT_SUPPORTED) {
        g_mailAttachment.pathName = const_cast<char*>(path);
        result = g_mapiSendMail(0, 0, &g_mailMessage, 0, 0);
        g_mailAttachment.pathName = nullptr;
    }
    const ULONG logoff = g_mapiLogoff(session, 0, 0, 0);
    // After a send-documents success the log-off's result is returned; after the fallback or a
    // failure, the send's result is returned, whatever log-off says.
    if (documentsSent)
        result = logoff;
    win32::FreeLibrary(library);
    return static_cast<int>(result);
}

win32::ProgramWatch TakeMailProgram() { return mapi::TakeMailProgram(); }
