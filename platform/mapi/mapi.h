// Simple MAPI, as far as the program uses it, over the desktop's mail program (xdg-email).
//
// "MAPI32.DLL" loads (win32::LoadLibraryA) when xdg-email is found on PATH. A message goes to
// the mail program as a new message to compose: `xdg-email --subject <subject> --body <text>
// --attach <file> ...`, started with an argument vector and not waited for; the user picks the
// recipient there. The mail program started last is watched until the caller takes the watch
// (TakeMailProgram) to learn, without waiting, whether it took the message. The send-documents
// dialog is not supported by this client (MAPI_E_NOT_SUPPORTED) unless a test switches it on.
#pragma once

#include <cstdint>

#include "win32/win32.h"

namespace mapi {

using ULONG = uint32_t;
using FLAGS = uint32_t;
using LHANDLE = uintptr_t;
using ULONG_PTR = uintptr_t;

// Results.
enum : ULONG {
    SUCCESS_SUCCESS = 0,
    MAPI_E_FAILURE = 2,
    MAPI_E_LOGIN_FAILURE = 3,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_INVALID_SESSION = 19,
    MAPI_E_NOT_SUPPORTED = 26,
};

// Recipient classes and flags.
enum : ULONG { MAPI_ORIG = 0, MAPI_TO = 1 };
enum : FLAGS { MAPI_NEW_SESSION = 8 };

struct MapiRecipDesc
{
    ULONG reserved;
    ULONG recipientClass;
    char* name;
    char* address; // null: the mail program asks the user
    ULONG entryIdSize;
    void* entryId;
};

struct MapiFileDesc
{
    ULONG reserved;
    ULONG flags;
    ULONG position;
    char* pathName; // the file to attach
    char* fileName; // the name shown; null takes it from the path
    void* fileType;
};

struct MapiMessage
{
    ULONG reserved;
    char* subject;
    char* noteText;
    char* messageType;
    char* dateReceived;
    char* conversationId;
    FLAGS flags;
    MapiRecipDesc* originator;
    ULONG recipientCount;
    MapiRecipDesc* recipients;
    ULONG fileCount;
    MapiFileDesc* files;
};

// The entry points, as GetProcAddress hands them out by their names "MAPILogon",
// "MAPISendDocuments", "MAPISendMail" and "MAPILogoff".
using MapiLogonFunc = ULONG (*)(ULONG_PTR uiParam, const char* profileName, const char* password, FLAGS flags,
                                ULONG reserved, LHANDLE* session);
using MapiSendDocumentsFunc = ULONG (*)(ULONG_PTR uiParam, const char* delimiters, const char* filePaths,
                                        const char* fileNames, ULONG reserved);
using MapiSendMailFunc = ULONG (*)(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags,
                                   ULONG reserved);
using MapiLogoffFunc = ULONG (*)(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);

ULONG MAPILogon(ULONG_PTR uiParam, const char* profileName, const char* password, FLAGS flags, ULONG reserved,
                LHANDLE* session);
ULONG MAPISendDocuments(ULONG_PTR uiParam, const char* delimiters, const char* filePaths, const char* fileNames,
                        ULONG reserved);
ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);
ULONG MAPILogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);

// The library behind "MAPI32.DLL": whether it loads, and its entry points by name (null when
// unknown).
bool LibraryAvailable();
win32::FARPROC EntryPoint(const char* name);

// The watch of the mail program the last send started (idle when none since the last take).
win32::ProgramWatch TakeMailProgram();

// Sessions logged on and not yet logged off (tests).
int OpenSessionCount();
// Test seam: a client that supports the send-documents dialog (`xdg-email --attach <file>`
// for each file). Off by default.
void SetSendDocumentsSupported(bool supported);

} // namespace mapi
