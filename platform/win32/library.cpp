/*
 * Stands in for loading a dynamic library. LoadLibraryA finds the name in a fixed table without
 * regard to case and returns a new heap Module pointing at that entry, but only when the entry's
 * availability check passes. GetProcAddress passes symbol lookups to the entry's own function, and
 * FreeLibrary deletes the Module.
 */
#include <strings.h>

#include "mapi/mapi.h"
#include "win32/win32.h"

namespace win32 {

struct Module
{
    const struct LibraryEntry* library;
};

struct LibraryEntry
{
    const char* name;
    bool (*available)();
    FARPROC (*entryPoint)(const char* name);
};

namespace {

// The run-time libraries this layer stands in for.
const LibraryEntry kLibraries[] = {
    {"MAPI32.DLL", &mapi::LibraryAvailable, &mapi::EntryPoint},
};

} // namespace

HMODULE LoadLibraryA(const char* name)
{
    if (!name)
        return nullptr;
    for (const LibraryEntry& library : kLibraries) {
        if (strcasecmp(library.name, name) != 0)
            continue;
        if (!library.available())
            return nullptr;
        return new Module{&library};
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (!module || !procName)
        return nullptr;
    return module->library->entryPoint(procName);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
        return 0;
    delete module;
    return 1;
}

} // namespace win32
