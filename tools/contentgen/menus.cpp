#include "contentgen.h"

namespace contentgen {

bool GenerateMenus(const Context&) { return true; }

}  // namespace contentgen
