#pragma once
// Text systems for runtime tests: without any font data (runtimes that lay out no text start
// fast), or with the bundled Geist face only (never the installed fonts).
#include <fstream>
#include <iterator>
#include <memory>

#include "vorn/src/text/text_system.h"

namespace vorn::runtime::test {

inline std::unique_ptr<text::TextSystem> bare_text() {
  text::TextSystem::Options options;
  options.system_files.emplace();  // no installed fonts
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options));
}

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

}  // namespace vorn::runtime::test
