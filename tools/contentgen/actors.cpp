#include "contentgen.h"

namespace contentgen {

bool GenerateActors(const Context&) { return true; }

}  // namespace contentgen
