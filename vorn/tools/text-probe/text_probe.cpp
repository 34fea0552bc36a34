// text-probe: lays out the UTF-8 text on standard input through the text system and prints the
// lines as one JSON object.
//
//   text-probe --font PATH [--font PATH ...] --size PX [--width PX] [--line-height PX] [--glyphs]
//              [--system-fonts]
//
// The first font names the primary family; the others are registered as fallbacks. Scale is 1.
// With --system-fonts the text system is built as the application builds it: the installed
// fonts are walked and the CJK, symbol and emoji families join the named ones.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/help_option.h"
#include "base/src/input_file.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

constexpr const char* kUsage =
    "usage: text-probe --font PATH [--font PATH ...] --size PX [--width PX] [--line-height PX] "
    "[--glyphs] [--system-fonts]";

int usage(const std::string& message) {
  std::fprintf(stderr, "vorn: text-probe: %s\n%s\n", message.c_str(), kUsage);
  return 2;
}

// Accepts a number above 0 and up to 1e7 that fills the whole argument. "12px" is refused because
// parsing stops at the "p", empty text because it gives 0, and NaN because the test is written as
// !(v > 0), which NaN also meets.
std::optional<float> number(const char* text) {
  char* end = nullptr;
  float v = std::strtof(text, &end);
  if (!end || *end != 0 || !(v > 0) || v > 1e7f) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::vector<std::string> fonts;
  std::optional<float> size, width, line_height;
  bool glyphs = false, system_fonts = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves i onto the value it returns, so the loop does not take that value for an option. Null
    // means the option came last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--glyphs") {
      glyphs = true;
    } else if (arg == "--system-fonts") {
      system_fonts = true;
    } else if (arg == "--font" || arg == "--size" || arg == "--width" || arg == "--line-height") {
      const char* v = value();
      if (!v) return usage(arg + " needs a value");
      if (arg == "--font") {
        fonts.push_back(v);
        continue;
      }
      auto n = number(v);
      if (!n) return usage(fmt::format("{} must be a positive number, not \"{}\"", arg, v));
      (arg == "--size" ? size : arg == "--width" ? width : line_height) = n;
    } else {
      return usage(fmt::format("unknown option \"{}\"", arg));
    }
  }
  if (fonts.empty()) return usage("at least one --font is needed");
  if (!size) return usage("--size is needed");

  // Kept in the order of fonts: the glyph output below uses one index for both to get from a
  // face's data back to its path.
  std::vector<sys::font_collection::FontBytes> blobs;
  for (const std::string& path : fonts) {
    auto file = vorn::open_input_file(path, "font");
    if (!file) return usage(file.error());
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell them
    // apart afterwards.
    while (const size_t n = std::fread(chunk, 1, sizeof chunk, file->get()))
      bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(file->get())) return usage(fmt::format("cannot read font \"{}\"", path));
    blobs.push_back(sys::font_collection::font_bytes(std::move(bytes)));
  }
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  // The primary family is the first font's; the others follow it as fallbacks.
  sys::font_collection::FontCollection names;
  // This collection serves only to learn the family names; the text system is given the blobs
  // themselves.
  auto first = names.register_blob(blobs[0]);
  if (first.empty()) return usage(fmt::format("\"{}\" is not a font this probe can read", fonts[0]));
  std::string stack = fmt::format("\"{}\"", *names.family_name(first[0]));
  for (size_t i = 1; i < blobs.size(); ++i) {
    for (auto id : names.register_blob(blobs[i])) {
      std::string family(*names.family_name(id));
      // The search includes the quotes, so a family is not mistaken for part of a longer name:
      // "Geist" is still added when the stack holds only "Geist Mono". A family already listed is
      // not repeated.
      if (stack.find("\"" + family + "\"") == std::string::npos) stack += fmt::format(", \"{}\"", family);
    }
  }
  vorn::text::TextSystem::Options options;
  // Without --system-fonts an explicit empty list replaces the default, so the installed fonts do
  // not affect the result.
  if (!system_fonts) options.system_files = std::vector<sys::font_collection::FontFile>{};
  // blobs is passed without a move because the glyph output still compares faces against it.
  vorn::text::TextSystem system = vorn::text::TextSystem::for_window(blobs, {stack, stack}, std::move(options));

  vorn::text::LayoutRequest request;
  request.text = text;
  request.width = width;
  request.font.size = *size;
  // 0 stands for "not given". It cannot clash with a real value, since number() refuses 0.
  request.font.line_height = line_height.value_or(0);
  request.font.optical_mode = vorn::text::OpticalSize::None;
  auto layout = system.layout_keyed(request);

  nlohmann::ordered_json out;
  out["lines"] = nlohmann::ordered_json::array();
  for (const auto& line : layout->lines()) {
    nlohmann::ordered_json l;
    l["start"] = line.start;
    l["end"] = line.end;
    l["x"] = line.x;
    l["width"] = line.width;
    l["baseline"] = line.baseline;
    l["top"] = line.top;
    l["bottom"] = line.bottom;
    if (glyphs) {
      l["runs"] = nlohmann::ordered_json::array();
      for (const auto& lr : line.runs) {
        if (layout->runs().empty()) break;
        const auto& run = layout->runs()[lr.run];
        nlohmann::ordered_json r;
        r["font"] = run.face ? run.face->path : "";
        // A face without a path is matched by its data against the fonts read above and is
        // reported under the path given on the command line. If none matches, the name stays
        // empty.
        if (run.face && run.face->path.empty()) {
          for (size_t i = 0; i < fonts.size(); ++i) {
            if (run.face->data == blobs[i]) r["font"] = fonts[i];
          }
        }
        // The run's x counts from its line, so the line's own x is added: a line at 10 with a run
        // at 25 prints 35.
        r["x"] = line.x + lr.x;
        auto ids = nlohmann::ordered_json::array();
        auto xs = nlohmann::ordered_json::array();
        auto advances = nlohmann::ordered_json::array();
        // Odd bidi levels run right to left.
        bool rtl = run.level & 1;
        uint32_t n = lr.cluster_end - lr.cluster_start;
        for (uint32_t k = 0; k < n; ++k) {
          // Clusters are stored in text order but printed from left to right, so a right-to-left
          // run is read backwards. With cluster_start 4 and cluster_end 7, it visits 6, 5, 4; a
          // left-to-right run visits 4, 5, 6.
          const auto& c = layout->clusters()[rtl ? lr.cluster_end - 1 - k : lr.cluster_start + k];
          // The number of glyphs can differ from the number of clusters, so the three arrays match
          // each other in length but not necessarily the cluster count.
          for (uint32_t g = 0; g < c.glyph_count; ++g) {
            const auto& glyph = layout->glyphs()[c.glyph_start + g];
            ids.push_back(glyph.id);
            xs.push_back(glyph.x);
            advances.push_back(glyph.advance);
          }
        }
        r["glyphs"] = std::move(ids);
        r["x_offsets"] = std::move(xs);
        r["advances"] = std::move(advances);
        l["runs"].push_back(std::move(r));
      }
    }
    out["lines"].push_back(std::move(l));
  }
  out["width"] = layout->width();
  out["height"] = layout->height();
  std::cout << out.dump() << "\n";
  return 0;
}
