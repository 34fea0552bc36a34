/*
 * Lays out stored paragraphs and compares the byte or character offset at which each line starts
 * with recorded values. Font paths, size, line height and cases come from one JSON file, and one
 * text system with the base font and two fallback files serves all cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/src/source_dir.h"
#include "vorn/src/text/engine/text_system.h"

using namespace vorn::text;

namespace {

// A file that cannot be opened gives an empty string and no error, so callers have to check the
// result.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Paragraphs set in Geist at 16 px break where headless Chromium breaks them; Chinese goes to
// the CJK fallback and breaks between ideographs, emoji go to the colour emoji family at its
// own advances.
TEST(ChromiumBreaks, LinesStartWhereChromiumStartsThem) {
  auto goldens = nlohmann::json::parse(slurp(std::string(vorn::source_dir()) + "/vorn/tests/text/engine/goldens/chromium_breaks.json"));
  const std::string font = std::string(vorn::source_dir()) + "/" + goldens["font"].get<std::string>();
  const std::string cjk = goldens["fallback"].get<std::string>();
  const std::string emoji = goldens["emoji"].get<std::string>();
  // The fallback paths are used as given, not joined to the source directory, so they depend on
  // the machine; without these fonts the test is skipped.
  if (!std::filesystem::exists(cjk) || !std::filesystem::exists(emoji))
    GTEST_SKIP() << "fonts-noto-cjk or fonts-noto-color-emoji not installed";
  const std::string file = slurp(font);
  auto bytes = sys::font_collection::font_bytes(std::vector<uint8_t>(file.begin(), file.end()));
  ASSERT_FALSE(bytes->empty()) << "fonts missing: run scripts/setup.sh";
  TextSystem::Options options;
  options.system_files =
      std::vector<sys::font_collection::FontFile>{{"notosanscjkregularttc", cjk}, {"notocoloremojittf", emoji}};
  TextSystem ts({bytes}, {"Geist", "Geist Mono"}, std::move(options));
  FontSpec base_font;
  base_font.size = goldens["size"].get<float>();
  base_font.line_height = goldens["line_height"].get<float>();
  base_font.optical_mode = OpticalSize::None;
  int compared = 0;
  for (const auto& c : goldens["cases"]) {
    std::string text = c["text"];
    LayoutRequest r;
    r.text = text;
    r.width = c["width"].get<float>();
    r.font = base_font;
    auto layout = ts.layout_keyed(r);
    std::vector<uint32_t> starts;
    for (const auto& line : layout->lines()) starts.push_back(line.start);
    EXPECT_EQ(starts, c["starts"].get<std::vector<uint32_t>>()) << "width " << *r.width << ": " << text;
    ++compared;
  }
  // Guards against a shortened case list, which would otherwise pass unnoticed.
  EXPECT_EQ(compared, 70);
}
