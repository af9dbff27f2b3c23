// The featured band and its locations: the names every part of the content pack agrees on.
#pragma once

namespace contentgen {

struct BandMember
{
    const char* name;       // display name, lower case
    const char* actor;      // actor folder: actors/<actor>/, art/textures/actors/<actor>/set1..3
    const char* persona;    // "&" name in the actors catalogue, button art of the costumes
    const char* instrument; // "microphone", "guitar", "bass" or "drums"
    const char* spot;       // where the member stands on every stage, seen from the audience
};

inline constexpr BandMember kBand[4] = {
    {"korim", "korim_castle", "d_korim", "microphone", "front"},
    {"tuvo", "tuvo_castle", "d_tuvo", "guitar", "left"},
    {"pell", "pell_castle", "d_pell", "bass", "right"},
    {"brel", "brel_castle", "d_brel", "drums", "back"},
};

// Costume variants as the program names them: persona, persona + "zombie", persona + "devil";
// texture sets set1, set2, set3 in that order.
inline constexpr const char* kCostumeSuffix[3] = {"", "zombie", "devil"};

// Locations in scene order.
inline constexpr const char* kLocations[5] = {"castle", "graveyard", "hallway", "jail", "kitchen"};

inline constexpr const char* kModule = "Vantrel";

} // namespace contentgen
