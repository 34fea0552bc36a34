#pragma once
// The present-timing summary of a windowed trace, read back from the written file.
#include <optional>
#include <string>
#include <string_view>

namespace vorn::tooling::trace {

// "present: ..." for the trace text `file`, counting frames, presents, skipped presents, the
// intervals between presents and their lag behind the target times; none when no line has a
// present time. Lines that are not JSON are passed over; a header without a positive "hz" counts
// as 60 Hz.
std::optional<std::string> present_summary(std::string_view file);

}  // namespace vorn::tooling::trace
