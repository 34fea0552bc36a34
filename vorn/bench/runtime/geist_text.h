#pragma once
// Benchmarks that lay out text use the bundled Geist face only, never the installed fonts, so the
// figures do not depend on the machine.
#include <memory>
#include <string>

#include "vorn/src/text/engine/testing/geist.h"

namespace vorn::bench {

inline std::unique_ptr<text::TextSystem> geist_text() { return text::geist::make_text_system(); }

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
