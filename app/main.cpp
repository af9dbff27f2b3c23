#include "remakeapp.h"
#include "sanitizer_suppressions.h"

SCENORIA_LEAK_SUPPRESSIONS

int main() { return RemakeMain(nullptr); }
