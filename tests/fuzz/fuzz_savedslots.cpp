// The load screen's checks of single slot files over arbitrary bytes: the first byte picks the
// file kind, the rest is its text. A check that refuses a text always gives the reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "savedslots.h"

namespace {

// Count is the number of file kinds and is never one of them.
enum class Kind : uint8_t { Scene, Camera, Locations, Misc, Actor, CameraEdit, Light, Count };

fuzz::Seed Input(Kind kind, const std::string& text)
{
    // The first byte is the kind, and the text follows it unchanged.
    fuzz::Seed b{static_cast<unsigned char>(kind)};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::WriteSeeds("savedslots",
                     {Input(Kind::Scene, "3\n0 0\n250000 2\n500000 4\n"), Input(Kind::Camera, "2\n0 -1\n2000 3\n"),
                      Input(Kind::Locations, "4\n0 1 2 0\n"), Input(Kind::Misc, "korim 2\ntuvo 0\n"),
                      Input(Kind::Actor, "2\nkorim_castle korim_castle(2)\ntuvo_castle ../tuvo\n"),
                      Input(Kind::CameraEdit, "1.710000\n4 3 2 1 0 \n5\n1 2 3 4 5 6\n"),
                      Input(Kind::Light, "1.200000\n1\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The modulo maps every byte to a real kind. For example, byte 9 gives 9 % 7 = 2, which is
    // Locations, and byte 255 gives 3, which is Misc. Count is never picked.
    const Kind kind = static_cast<Kind>(data[0] % static_cast<uint8_t>(Kind::Count));
    // Size is at least one here, so the text takes the remaining size - 1 bytes. It may be empty,
    // and it may hold zero bytes.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string reason;
    bool ok = false;
    switch (kind) {
    case Kind::Scene:
        // Scene and camera files go through the same check; only the flag tells them apart.
        ok = CheckTimelineText(text, false, &reason);
        break;
    case Kind::Camera:
        ok = CheckTimelineText(text, true, &reason);
        break;
    case Kind::Locations:
        ok = CheckLocationsText(text, &reason);
        break;
    case Kind::Misc:
        ok = CheckMiscText(text, &reason);
        break;
    case Kind::Actor:
        ok = CheckActorText(text, &reason);
        break;
    case Kind::CameraEdit:
        ok = CheckCameraEditText(text, &reason);
        break;
    case Kind::Light:
        ok = CheckLightText(text, &reason);
        break;
    case Kind::Count:
        break;
    }
    // A refusal must leave a reason. An accepted text is not checked for an empty reason.
    if (!ok && reason.empty())
        __builtin_trap();
    return 0;
}
