#include "contentgen.h"

namespace contentgen {

bool GenerateDefaultRemake(const Context&) { return true; }

}  // namespace contentgen
