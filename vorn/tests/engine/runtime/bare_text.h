#pragma once
// Text systems for runtime tests: without any font data (runtimes that lay out no text start
// fast), or with the bundled Geist face only (never the installed fonts).
#include <memory>

#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::test {

inline std::unique_ptr<text::TextSystem> bare_text() {
  text::TextSystem::Options options;
  options.system_files.emplace();  // no installed fonts
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options));
}

inline std::unique_ptr<text::TextSystem> geist_text() { return text::geist::make_text_system(); }

}  // namespace vorn::runtime::test
