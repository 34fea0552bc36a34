/*
 * Rebuilds present-timing figures from the text of a trace. The first line that parses as JSON is
 * taken as the header, and later objects with a "t" count as frames. Intervals and lags are
 * gathered on the way and summed up once the whole text is read.
 */
#include "vorn/src/tooling/trace/present_summary.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/src/services/frame_timing/present_time.h"

namespace vorn::tooling::trace {

std::optional<std::string> present_summary(std::string_view file) {
  namespace pt = frame::present_time;
  pt::Summary summary;
  std::vector<double> intervals, lags;
  bool header_seen = false, any_present = false;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    std::string_view text = file.substr(start, end - start);
    // Without a final newline `end` is the text's size, so this passes it and ends the loop.
    start = end + 1;
    if (text.ends_with('\r')) text.remove_suffix(1);
    // The false turns exceptions off, so a line cut short comes back as discarded.
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (line.is_discarded()) continue;
    if (!header_seen) {
      header_seen = true;
      const auto hz = line.is_object() ? line.find("hz") : line.end();
      if (hz != line.end() && hz->is_number() && hz->get<double>() > 0) summary.refresh_rate = hz->get<double>();
      continue;
    }
    if (!line.is_object() || !line.contains("t")) continue;
    ++summary.frames;
    const auto present = line.find("present_ms");
    if (present == line.end()) continue;
    // Set before the kind is checked, so a trace whose presents were all skipped still gets a
    // summary.
    any_present = true;
    if (!present->is_number()) {
      ++summary.skipped;
      continue;
    }
    ++summary.presented;
    if (const auto dt = line.find("present_dt_ms"); dt != line.end() && dt->is_number()) intervals.push_back(*dt);
    if (const auto target = line.find("target_ms"); target != line.end() && target->is_number())
      lags.push_back(present->get<double>() - target->get<double>());
  }
  if (!any_present) return std::nullopt;
  for (const double dt : intervals) {
    if (dt < 2.0) ++summary.bunched;
    // One and a half refresh periods in milliseconds: 25 at 60 Hz. The header's rate is taken only
    // when positive, so it cannot bring in a division by zero.
    if (dt > 1500.0 / summary.refresh_rate) ++summary.missed;
  }
  summary.interval = pt::Spread::of(intervals);
  summary.lag = pt::Spread::of(lags);
  std::string out = pt::display(summary);
  if (out.starts_with('\t')) out.erase(0, 1);
  return out;
}

}  // namespace vorn::tooling::trace
