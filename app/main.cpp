#include "remakeapp.h"

int main() { return RemakeMain(nullptr); }
