#pragma once
// A commit-probe scene: the view of each commit, and what a line reports beyond the frame.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/src/el/el.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace commit_probe {

struct Scene {
  std::function<vorn::el::El()> before, after;
  // A third view, committed once when sampling reaches `again_at` seconds.
  std::function<vorn::el::El()> again;
  double again_at = 0;
  // Fields appended to each line, each starting with a comma.
  std::function<std::string(const vorn::runtime::Runtime&, const vorn::runtime::types::Node&)> extra;
};

// A number rounded to 4 decimals in its shortest form; -0 prints as 0.
std::string num(double v);

// The scenes of colours, named handover and word reveals: colors, match, reveal.
std::optional<Scene> props_scene(std::string_view name);

}  // namespace commit_probe
