// measure-probe: measures and settles one of the fixed views and prints its nodes.
//
//   measure-probe --scene NAME [--width W] [--height H] [--fit-height] [--scale S]
//                 [--rows N] [--scroll Y]      (the list scene: its row count, its offset)
//   measure-probe --list
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/help_option.h"
#include "vorn/tools/measure-probe/probe.h"

namespace {

namespace probe = vorn::tools::measure_probe;

constexpr const char* kUsage =
    "usage: measure-probe --scene NAME [--width W] [--height H] [--fit-height] [--scale S] [--rows N] "
    "[--scroll Y] | --list";

int usage(const std::string& message) {
  std::fprintf(stderr, "vorn: measure-probe: %s\n%s\n", message.c_str(), kUsage);
  return 2;
}

// A finite number above zero, written whole.
std::optional<float> positive(const char* text) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

// The list keeps a key, a height and a running total for every row, whether mounted or not
// (about 220 bytes a row), so two million rows take about 450 MB before one is drawn.
constexpr unsigned long long kMaxRows = 2'000'000;

// A whole number of rows, at most kMaxRows.
std::optional<size_t> row_count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || v > kMaxRows) return std::nullopt;
  return static_cast<size_t>(v);
}

// A finite offset of 0 or more.
std::optional<double> offset(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  probe::Options options;
  bool list = false, have_scene = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if (arg == "--fit-height") {
      options.fit_height = true;
    } else if (arg == "--rows" || arg == "--scroll") {
      if (i + 1 >= argc) return usage(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      if (arg == "--rows") {
        const auto n = row_count(value);
        if (!n)
          return usage("--rows needs a whole number from 0 to " + std::to_string(kMaxRows) + ", got \"" +
                       std::string(value) + "\"");
        options.rows = *n;
      } else {
        const auto y = offset(value);
        if (!y) return usage("--scroll needs a number of 0 or more, got \"" + std::string(value) + "\"");
        options.scroll = *y;
      }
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
