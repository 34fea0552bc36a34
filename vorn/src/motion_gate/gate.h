#pragma once
// The evidence a sampled run leaves beside its findings file when asked: a text dump of chosen
// elements (MOTION_GATE_DUMP) and a contact sheet (MOTION_GATE_SHEET).
#include <optional>
#include <string>
#include <string_view>

#include "vorn/src/motion_gate/check/recording.h"

namespace vorn::motion_gate::gate {

// Reads MOTION_GATE_DUMP and MOTION_GATE_SHEET and writes what they ask for beside `base`. A
// failed write is one "vorn: " line on standard error; the run goes on.
void evidence(std::string_view cell, const check::Recording& recording, std::optional<std::string> base);

// The same with the two values given: what the variables would hold, none for unset.
void evidence_with(std::string_view cell, const check::Recording& recording, const std::optional<std::string>& base,
                   const std::optional<std::string>& dump_spec, const std::optional<std::string>& sheet_spec);

}  // namespace vorn::motion_gate::gate
