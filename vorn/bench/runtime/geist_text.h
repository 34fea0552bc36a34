#pragma once
// Benchmarks that lay out text use the bundled Geist face only, never the installed fonts, so the
// figures do not depend on the machine.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "vorn/src/text/text_system.h"

namespace vorn::bench {

inline std::unique_ptr<text::TextSystem> geist_text() {
  std::ifstream in(VORN_SOURCE_DIR "/deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf",
                   std::ios::binary);
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
  text::TextSystem::Options options;
  options.system_files.emplace();
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{bytes},
                                            std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options));
}

// Prose of at least `bytes` bytes from a small word list.
inline std::string prose(size_t bytes) {
  static const char* kWords[] = {"the", "quiet", "river", "carries", "light", "across", "stones", "and", "evening"};
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += kWords[i % 9];
    out += ' ';
  }
  return out;
}

}  // namespace vorn::bench
