#include <cstdio>
#include <string>

#include "band.h"
#include "contentgen.h"
#include "imagewrite.h"

namespace contentgen {

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    if (WriteFile(path, text.data(), text.size())) return true;
    fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
    return false;
}

std::string ActorsCatalogue() {
    // One entry per band member: the member's own actor first (the selected item), then the
    // others, so that every entry offers the whole band for the member's place on the stage.
    std::string t = "Actors\n";
    for (int row = 0; row < 4; row++) {
        auto item = [&](int m) { t += std::string(kBand[m].actor) + " &" + kBand[m].persona + "\n"; };
        item(row);
        for (int m = 0; m < 4; m++)
            if (m != row) item(m);
        t += "#" + std::string(kBand[row].spot) + "\n.\n";
    }
    return t;
}

std::string PropsCatalogue() {
    std::string t = "Props\n";
    for (const BandMember& m : kBand) t += std::string(m.actor) + " #" + m.instrument + "\n.\n";
    return t;
}

std::string LocationsCatalogue() {
    std::string t = "Locations\n";
    for (const char* l : kLocations) t += std::string(l) + " &d_" + l + "\n";
    return t + "#scenes\n.\n";
}

}  // namespace

bool GenerateCatalogues(const Context& ctx) {
    const std::string dir = ctx.root + "/modules/" + kModule + "/";
    return WriteText(dir + "actors.txt", ActorsCatalogue()) && WriteText(dir + "props.txt", PropsCatalogue()) &&
           WriteText(dir + "locations.txt", LocationsCatalogue());
}

}  // namespace contentgen
