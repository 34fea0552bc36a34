// render-probe --width W --height H [--scale S] --out FILE.png
// render-probe --list-wgsl
// render-probe --print-wgsl NAME
// Reads a JSON array of render records on standard input, draws them in order into a target of
// W x S by H x S device pixels cleared to transparent, and writes the PNG. Record geometry is in
// device pixels. --list-wgsl prints the name of every WGSL module the renderer can build, one a
// line; --print-wgsl prints one module's source exactly as the renderer hands it to the GPU
// interface. Errors go to standard error with exit code 2.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "base/src/help_option.h"
#include "base/src/output_file.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/render/renderer/shaders.h"

namespace {

constexpr const char* kUsage =
    "usage: render-probe --width W --height H [--scale S] --out FILE.png < records.json\n"
    "       render-probe --list-wgsl\n       render-probe --print-wgsl NAME";

int usage(const std::string& problem) {
  std::fprintf(stderr, "render-probe: %s\n%s\n", problem.c_str(), kUsage);
  return 2;
}

bool parse_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(out);
}

int list_wgsl() {
  for (const auto& m : vorn::render::wgsl_modules()) std::printf("%.*s\n", int(m.name.size()), m.name.data());
  return 0;
}

int print_wgsl(std::string_view name) {
  for (const auto& m : vorn::render::wgsl_modules()) {
    if (m.name != name) continue;
    const std::string source = m.source();
    std::fwrite(source.data(), 1, source.size(), stdout);
    return 0;
  }
  return usage("unknown WGSL module \"" + std::string(name) + "\" (see --list-wgsl)");
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  if (argc >= 2 && std::string_view(argv[1]) == "--list-wgsl") {
    return argc == 2 ? list_wgsl() : usage("--list-wgsl takes no other options");
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--print-wgsl") {
    return argc == 3 ? print_wgsl(argv[2]) : usage("--print-wgsl takes one module name");
  }
  double width = 0, height = 0, scale = 1;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage("missing value for " + arg);
    const char* value = argv[++i];
    if (arg == "--width") {
      if (!parse_number(value, width)) return usage("--width takes a number");
    } else if (arg == "--height") {
      if (!parse_number(value, height)) return usage("--height takes a number");
    } else if (arg == "--scale") {
      if (!parse_number(value, scale) || scale <= 0) return usage("--scale takes a positive number");
    } else if (arg == "--out") {
      out = value;
    } else {
      return usage("unknown option " + arg);
    }
  }
  if (out.empty()) return usage("--out is required");
  if (auto place = vorn::check_output_path(out); !place) return usage(place.error());
  if (width == 0 || height == 0) return usage("--width and --height are required");
  const double w = std::round(width * scale), h = std::round(height * scale);
  if (!(w >= 1 && h >= 1 && w <= 8192 && h <= 8192)) return usage("the target must be 1 to 8192 pixels on each side");

  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto records = vorn::render::probe::parse_records(input);
  if (!records) {
    std::fprintf(stderr, "render-probe: %s\n", records.error().message.c_str());
    return 2;
  }
  auto frame = vorn::render::probe::render(*records, std::uint32_t(w), std::uint32_t(h));
  auto written = vorn::write_output_file(out, [&](std::FILE* file) {
    auto encoded = vorn::render::write_png_to(file, frame.width, frame.height, frame.rgba);
    return encoded ? std::string() : encoded.error().message;
  });
  if (!written) {
    std::fprintf(stderr, "render-probe: %s\n", written.error().c_str());
    return 2;
  }
  return 0;
}
