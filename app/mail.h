// Hands a file to the user's mail program through Simple MAPI ("MAPI32.DLL", loaded at run
// time).
#pragma once

#include "win32/win32.h"

// Offers the file through the client's send-documents dialog, or, when the client does not
// support that, opens a prepared new message ("Greetings", "Hello!\n") with the file attached.
// The Simple MAPI result of the last call made (0 on success); -1 when "MAPI32.DLL" cannot be
// loaded or lacks an entry point. The session is logged off on every path.
int SendFileByMail(const char* path);
// The mail program the last successful SendFileByMail handed the file to, to watch without
// waiting: whether it took the message shows when it ends. Idle when none was started since
// the last call.
win32::ProgramWatch TakeMailProgram();
