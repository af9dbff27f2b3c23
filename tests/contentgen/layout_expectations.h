// What each screen's layout bitmap holds: rectangles by colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace layoutcheck {

inline constexpr uint32_t W = 0xFFFFFF, M = 0xFF00FF, G = 0x808080, Y = 0xFFFF00, LY = 0xFFFF80, C = 0x80FFFF,
                          R = 0xFF0000, GR = 0x00FF00, S = 0xC0C0C0;

struct Expected
{
    const char* screen;
    std::map<uint32_t, size_t> counts;
};

// Rectangles each screen takes by colour (the highest index it uses, plus one).
inline const Expected kScreens[] = {
    {"MainMenu", {{G, 4}, {W, 1}}},
    {"remakevideo", {{G, 14}, {LY, 5}, {C, 4}, {W, 1}}},
    {"dl_CharacterSelection", {{G, 18}, {LY, 4}, {W, 1}}},
    {"dl_ChoosePersona", {{G, 14}, {W, 1}}},
    {"LightingSelection", {{G, 4}, {C, 4}, {W, 1}}},
    {"PropsSelection", {{G, 2}, {GR, 4}, {R, 1}, {C, 4}, {W, 1}}},
    {"dl_EditVideo", {{W, 6}, {G, 12}, {M, 8}, {C, 1}, {Y, 11}}},
    {"savevideo", {{G, 11}, {Y, 7}, {R, 1}, {W, 1}}},
    {"loadsavedvideo", {{G, 9}, {Y, 7}, {W, 1}}},
    {"playvideo", {{W, 1}, {G, 6}, {C, 2}, {Y, 1}}},
    {"ExportVideo", {{W, 1}, {G, 8}, {Y, 11}, {R, 1}}},
    {"screenoptions", {{G, 5}, {Y, 1}}},
};

} // namespace layoutcheck
