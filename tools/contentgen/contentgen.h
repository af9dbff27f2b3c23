// The demo content pack: every file the program reads, generated deterministically.
#pragma once

#include <string>

namespace contentgen {

struct Context
{
    std::string root;     // the working folder being written (art/, modules/, sounds/)
    std::string fixtures; // test fixtures that do not belong in the working folder
};

// Each step writes its part below ctx.root and returns false (with a message on stderr) on
// failure.
bool GenerateSong(const Context& ctx);
bool GenerateCatalogues(const Context& ctx);
bool GenerateMenus(const Context& ctx);
bool GenerateStages(const Context& ctx);
bool GenerateActors(const Context& ctx);
bool GenerateDefaultRemake(const Context& ctx);
bool GenerateMovie(const Context& ctx);

} // namespace contentgen
