// measure-probe: measures and settles one of the fixed views and prints its nodes.
//
//   measure-probe --scene NAME [--width W] [--height H] [--fit-height] [--scale S]
//   measure-probe --list
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/tools/measure-probe/probe.h"

namespace {

namespace probe = vorn::tools::measure_probe;

int usage(const std::string& message) {
  std::fprintf(stderr, "vorn: measure-probe: %s\n", message.c_str());
  std::fprintf(stderr, "usage: measure-probe --scene NAME [--width W] [--height H] [--fit-height] [--scale S] | --list\n");
  return 2;
}

// A finite number above zero, written whole.
std::optional<float> positive(const char* text) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  probe::Options options;
  bool list = false, have_scene = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if (arg == "--fit-height") {
      options.fit_height = true;
    } else if (arg == "--scene" || arg == "--width" || arg == "--height" || arg == "--scale") {
      if (i + 1 >= argc) return usage(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      if (arg == "--scene") {
        options.scene = value;
        have_scene = true;
        continue;
      }
      const auto v = positive(value);
      if (!v) return usage(std::string(arg) + " needs a number above 0, got \"" + value + "\"");
      (arg == "--width" ? options.width : arg == "--height" ? options.height : options.scale) = *v;
    } else {
      return usage("unknown option \"" + std::string(arg) + "\"");
    }
  }
  if (list) {
    for (std::string_view name : probe::scene_names()) std::printf("%.*s\n", int(name.size()), name.data());
    return 0;
  }
  if (!have_scene) return usage("--scene is required");
  const auto out = probe::run(options);
  if (!out) return usage("unknown scene \"" + options.scene + "\" (--list names them)");
  std::fwrite(out->data(), 1, out->size(), stdout);
  return 0;
}
