#pragma once
// The bundled Geist faces for tests, benchmarks and probes: the same metrics on every machine,
// never the installed fonts. The files come with the other fonts from the set-up script.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/src/source_dir.h"
#include "sys/font_collection/font_file.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::text::geist {

inline const std::string kFontDir = std::string(vorn::source_dir()) + "/deps/npm/node_modules/geist/dist/fonts/";
inline const std::string kSans = "geist-sans/Geist-Regular.ttf";
inline const std::string kMono = "geist-mono/GeistMono-Regular.ttf";

// One file under the Geist font folder. A missing file stops the program with a clear message:
// everything after it would measure with the wrong face.
inline sys::font_collection::FontBytes font(const std::string& file) {
  sys::font_collection::FontBytes bytes = sys::font_collection::read_whole_file(kFontDir + file);
  if (!bytes) {
    std::fprintf(stderr, "vorn: font %s%s is missing (run scripts/setup.sh)\n", kFontDir.c_str(), file.c_str());
    std::abort();
  }
  return bytes;
}

// A text system over Geist for both families (with Geist Mono as the second when asked), and no
// installed fonts.
inline TextSystem text_system(bool with_mono = false) {
  TextSystem::Options options;
  options.system_files.emplace();
  if (with_mono) return TextSystem({font(kSans), font(kMono)}, {"Geist", "Geist Mono"}, std::move(options));
  return TextSystem({font(kSans)}, {"Geist", "Geist"}, std::move(options));
}

inline std::unique_ptr<TextSystem> make_text_system(bool with_mono = false) {
  return std::make_unique<TextSystem>(text_system(with_mono));
}

}  // namespace vorn::text::geist
