/*
 * Builds the module's actor, prop and location catalogues as text from the band and location
 * tables, and writes three particle parameter files as little-endian binary records.
 * GenerateCatalogues is the one entry point: it writes the catalogues into the module folder, then
 * the particle files into the working folder itself. Each writer prints its own message on stderr
 * and returns false, and the && chain stops at the first failure, so later files are then skipped.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "band.h"
#include "contentgen.h"
#include "imagewrite.h"

namespace contentgen {

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    if (WriteFile(path, text.data(), text.size()))
        return true;
    fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
    return false;
}

std::string ActorsCatalogue()
{
    // One entry per band member: the member's own actor first (the selected item), then the
    // others, so that every entry offers the whole band for the member's place on the stage.
    std::string t = "Actors\n";
    for (int row = 0; row < 4; row++) {
        // Each line is "actor &persona". For row 2 the order is member 2, then 0, 1 and 3.
        auto item = [&](int m) { t += std::string(kBand[m].actor) + " &" + kBand[m].persona + "\n"; };
        item(row);
        for (int m = 0; m < 4; m++)
            if (m != row)
                item(m);
        // The "#spot" line names the stage place for the entry, and "." closes the entry.
        t += "#" + std::string(kBand[row].spot) + "\n.\n";
    }
    return t;
}

std::string PropsCatalogue()
{
    std::string t = "Props\n";
    for (const BandMember& m : kBand)
        t += std::string(m.actor) + " #" + m.instrument + "\n.\n";
    return t;
}

std::string LocationsCatalogue()
{
    std::string t = "Locations\n";
    // A location "x" becomes the line "x &d_x". Every location shares the single entry closed by
    // "#scenes" and ".".
    for (const char* l : kLocations)
        t += std::string(l) + " &d_" + l + "\n";
    return t + "#scenes\n.\n";
}

// A particle parameter file: the 80-byte record (20 four-byte fields), then the name. The
// reader scales fields 1, 2, 3 and 14 (rate, size, life, gravity) by 20, so they are stored
// divided by 20.
struct Particles
{
    const char* file;
    int count;
    float rate, size, life;
    int batch;
    float from[4], to[4];
    float spread, gravity, fade, speedMin, speedMax;
    int frames, flags;
};

bool WriteParticles(const std::string& dir, const Particles& p)
{
    std::vector<uint8_t> b;
    // Writes the lowest byte first, so the file is little-endian whatever the host's byte order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // memcpy takes the float's bit pattern without breaking aliasing rules.
    auto f32 = [&](float v) {
        uint32_t u;
        memcpy(&u, &v, 4);
        u32(u);
    };
    u32(80);
    u32(static_cast<uint32_t>(p.count));
    // Smoke's rate 2.0 is stored as 0.1, and its life 160 as 8.
    f32(p.rate / 20.0f);
    f32(p.size / 20.0f);
    f32(p.life / 20.0f);
    u32(static_cast<uint32_t>(p.batch));
    for (float v : p.from)
        f32(v);
    for (float v : p.to)
        f32(v);
    f32(p.spread);
    // Gravity -10 is stored as -0.5.
    f32(p.gravity / 20.0f);
    f32(p.fade);
    f32(p.speedMin);
    f32(p.speedMax);
    u32(static_cast<uint32_t>(p.frames));
    u32(static_cast<uint32_t>(p.flags));
    // "smoke.par" gives "smoke". With no '.', find returns npos and the whole name is kept.
    const std::string name = std::string(p.file).substr(0, std::string(p.file).find('.'));
    // The name is written as a length followed by its raw bytes, with no terminator.
    u32(static_cast<uint32_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (WriteFile(dir + p.file, b.data(), b.size()))
        return true;
    fprintf(stderr, "contentgen: cannot write %s%s\n", dir.c_str(), p.file);
    return false;
}

} // namespace

bool GenerateCatalogues(const Context& ctx)
{
    const std::string dir = ctx.root + "/modules/" + kModule + "/";
    bool ok = WriteText(dir + "actors.txt", ActorsCatalogue()) && WriteText(dir + "props.txt", PropsCatalogue()) &&
              WriteText(dir + "locations.txt", LocationsCatalogue());
    // Smoke and two fires, read from the working folder when a module loads.
    const Particles effects[] = {
        {"smoke.par",
         250,
         2.0f,
         2.0f,
         160.0f,
         5,
         {0.55f, 0.55f, 0.6f, 0.7f},
         {0.2f, 0.2f, 0.25f, 0.0f},
         0.25f,
         -10.0f,
         0.8f,
         2.0f,
         2.0f,
         6,
         0},
        {"fire1.par",
         250,
         2.0f,
         2.0f,
         160.0f,
         5,
         {1.0f, 0.85f, 0.4f, 1.0f},
         {1.0f, 0.25f, 0.05f, 0.0f},
         0.25f,
         -10.0f,
         0.8f,
         2.0f,
         2.0f,
         6,
         0},
        {"fire2.par",
         180,
         1.5f,
         1.5f,
         120.0f,
         4,
         {1.0f, 0.6f, 0.2f, 1.0f},
         {0.6f, 0.1f, 0.05f, 0.0f},
         0.2f,
         -8.0f,
         0.7f,
         1.5f,
         2.5f,
         6,
         0},
    };
    // Particle files go into the working folder, not the module folder. Once ok is false, no
    // further file is written.
    for (const Particles& p : effects)
        ok = ok && WriteParticles(ctx.root + "/", p);
    return ok;
}

} // namespace contentgen
