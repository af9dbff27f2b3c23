#include "contentgen.h"

namespace contentgen {

bool GenerateCatalogues(const Context&) { return true; }

}  // namespace contentgen
