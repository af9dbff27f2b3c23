#include "contentgen.h"

namespace contentgen {

bool GenerateSong(const Context&) { return true; }

}  // namespace contentgen
