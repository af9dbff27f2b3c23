// The content folder the program starts in: the working folder when it holds the content (its
// art folder), otherwise the content folder beside the executable, as the build lays it out.
#pragma once

#include <string>

// Makes the folder that holds the content the working folder (the engine's root). False when
// neither folder holds it or it cannot be entered; fault then names both folders with the
// system's reasons.
bool EnterContentFolder(std::string* fault);
