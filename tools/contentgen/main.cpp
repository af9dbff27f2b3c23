// contentgen OUTPUT_FOLDER [FIXTURE_FOLDER]: writes the working folder the program reads.
#include <cstdio>

#include "contentgen.h"

int main(int argc, char** argv)
{
    // Only the output folder is required. Without it the program exits with 2, distinct from the 1
    // of a failed step.
    if (argc < 2) {
        fprintf(stderr, "usage: contentgen OUTPUT_FOLDER [FIXTURE_FOLDER]\n");
        return 2;
    }
    contentgen::Context ctx;
    ctx.root = argv[1];
    // Without a second argument, the fixtures are taken from content-fixtures beside the output
    // folder.
    ctx.fixtures = argc > 2 ? argv[2] : ctx.root + "/../content-fixtures";
    struct Step
    {
        const char* name;
        bool (*run)(const contentgen::Context&);
    } steps[] = {
        {"song", contentgen::GenerateSong},     {"catalogues", contentgen::GenerateCatalogues},
        {"menus", contentgen::GenerateMenus},   {"stages", contentgen::GenerateStages},
        {"actors", contentgen::GenerateActors}, {"default remake", contentgen::GenerateDefaultRemake},
        {"movie", contentgen::GenerateMovie},
    };
    // Steps run in the listed order, and the first failure stops all later ones.
    for (const Step& s : steps) {
        if (!s.run(ctx)) {
            fprintf(stderr, "contentgen: the %s could not be generated\n", s.name);
            return 1;
        }
    }
    return 0;
}
