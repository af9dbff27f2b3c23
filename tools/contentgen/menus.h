// The 2D interface art: layout bitmaps, screen backgrounds, button pictures, icons and digits.
#pragma once

#include <string>
#include <vector>

#include "imagewrite.h"
#include "layout.h"

namespace contentgen {

// Every button folder the generator writes under art/textures/buttons/.
std::vector<std::string> ButtonFolders();
// The layout bitmap of a screen: black with one-pixel frames in the region colours.
Image RenderLayout(const MenuLayout& layout);

} // namespace contentgen
