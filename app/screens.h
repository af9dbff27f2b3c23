// The application's twelve screens.
#pragma once

#include "characterselection.h"
#include "choosepersona.h"
#include "editvideo.h"
#include "exportvideo.h"
#include "lightingselection.h"
#include "loadsavedvideo.h"
#include "mainmenu.h"
#include "menuscreen.h"
#include "playvideo.h"
#include "propsselection.h"
#include "remakevideo.h"
#include "savevideo.h"
#include "screenoptions.h"
