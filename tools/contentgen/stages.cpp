#include "contentgen.h"

namespace contentgen {

bool GenerateStages(const Context&) { return true; }

}  // namespace contentgen
