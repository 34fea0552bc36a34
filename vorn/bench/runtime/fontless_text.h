#pragma once
// Benchmarks whose text is there to be measured, not drawn, use a text system with no faces at
// all, bundled or installed: no font file is read and the figures do not depend on the machine.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sys/font_collection/font_file.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::bench {

inline std::unique_ptr<text::TextSystem> fontless_text() {
  text::TextSystem::Options no_fonts;
  no_fonts.system_files = std::vector<sys::font_collection::FontFile>{};
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Inter", "Inter"},
                                            std::move(no_fonts));
}

}  // namespace vorn::bench
