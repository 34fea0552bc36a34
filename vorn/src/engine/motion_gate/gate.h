#pragma once
// The evidence a sampled run leaves beside its findings file when asked: a text dump of chosen
// elements (MOTION_GATE_DUMP) and a contact sheet (MOTION_GATE_SHEET).
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/core/motion_rules/recording.h"
#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate { class Sampler; }

namespace vorn::motion_gate::gate {

// Reads MOTION_GATE_DUMP and MOTION_GATE_SHEET and writes what they ask for beside `base`. A
// failed write is one "vorn: " line on standard error; the run goes on.
void evidence(std::string_view cell, const check::Recording& recording, std::optional<std::string> base);

// The same with the two values given: what the variables would hold, none for unset.
void evidence_with(std::string_view cell, const check::Recording& recording, const std::optional<std::string>& base,
                   const std::optional<std::string>& dump_spec, const std::optional<std::string>& sheet_spec);

// Writes the findings file: each finding's line and a line feed, no findings an empty file. It is
// written whole beside the path and renamed into place, so an interrupted run never leaves a
// shorter list that reads as fewer faults. The error is "{path}: {what went wrong}".
std::expected<void, std::string> write_findings(const std::string& path, const std::vector<check::Finding>& findings);

// Writes the sampler's recording in the form motion-gate-probe reads (for tests that check a
// run's recording again outside the run), whole and renamed into place like the findings. The
// error is "{path}: {what went wrong}".
std::expected<void, std::string> write_recording(const std::string& path, const Sampler& sampler);

}  // namespace vorn::motion_gate::gate
