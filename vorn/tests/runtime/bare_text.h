#pragma once
// A text system without any font data: runtimes in tests that lay out no text start fast.
#include <memory>

#include "vorn/src/text/text_system.h"

namespace vorn::runtime::test {

inline std::unique_ptr<text::TextSystem> bare_text() {
  text::TextSystem::Options options;
  options.system_files.emplace();  // no installed fonts
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options));
}

}  // namespace vorn::runtime::test
