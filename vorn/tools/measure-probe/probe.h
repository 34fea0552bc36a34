#pragma once
// The measure probe: fixed views measured and settled with real elements and fonts, printed as
// one JSON line per node in document order and a closing line with the number of passes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text { class TextSystem; }

namespace vorn::tools::measure_probe {

struct Options {
  std::string scene;
  float width = 400;
  float height = 300;
  bool fit_height = false;
  float scale = 1;
  size_t rows = 10000;                 // rows of the list scene
  std::optional<double> scroll;        // the list viewport's offset before measuring
};

// The names of the scenes, in listing order.
std::vector<std::string_view> scene_names();
// The probe's output for one scene; none when the scene is unknown.
std::optional<std::string> run(const Options& options);
// A text system over the Geist face of the source tree, without system fonts.
std::unique_ptr<text::TextSystem> geist();
// A float as its shortest round-trip decimal, never with an exponent.
std::string number(float v);

}  // namespace vorn::tools::measure_probe
