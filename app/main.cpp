/*
 * Prepares the process through win32, then returns RemakeMain's result.
 */
#include "remakeapp.h"
#include "sanitizer_suppressions.h"
#include "win32/win32.h"

SCENORIA_LEAK_SUPPRESSIONS

int main()
{
    win32::SetUpProcess();
    return RemakeMain(nullptr);
}
