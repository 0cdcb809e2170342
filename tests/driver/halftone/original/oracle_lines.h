// Reference line routines of the Original engine (see oracle_lines.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "driver/halftone/original/original_engine.h"

namespace original_oracle {

// One processing call of any mode, done pixel by pixel; the span, phase and
// line count must already be valid.  `replica` is the scratch row of mode 6's
// input replication.
int process(inkdrv::original::ORIGINAL_INSTANCE_STRUCT_tag* inst, const inkdrv::original::PROCESS_ARGS_STRUCT_tag& a,
            std::vector<uint8_t>& replica);

}  // namespace original_oracle
