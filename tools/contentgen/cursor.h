// The animated busy cursor (.ani: a RIFF "ACON" of eight 32 x 32 cursor frames).
#pragma once

#include <cstdint>
#include <vector>

namespace contentgen {

std::vector<uint8_t> BusyCursor();

} // namespace contentgen
