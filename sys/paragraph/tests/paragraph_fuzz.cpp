// Fuzz target: arbitrary bytes as a paragraph's text, shaped and broken at a narrow width. The
// clusters must cover the text in order without gaps, none may hold a longer run of combining
// marks than the shaper is given at once, and every line must be finite.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/src/source_dir.h"
#include "sys/paragraph/builder.h"
#include "sys/paragraph/mark_runs.h"

namespace {

using namespace sys::paragraph;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "paragraph fuzz: %s\n", what);
  std::abort();
}

uint32_t non_starters(std::string_view s) {
  uint32_t n = 0;
  for (int32_t i = 0; i < int32_t(s.size());) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, int32_t(s.size()), c);
    if (c >= 0 && u_getCombiningClass(c) != 0) ++n;
  }
  return n;
}

struct Shared {
  sys::font_collection::FontCollection fonts;
  LayoutContext context;
  Shared() {
    fonts.load_files(std::vector<std::string>{std::string(vorn::source_dir()) + "/deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf"});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Shared* shared = new Shared();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Builder b(shared->context, shared->fonts, text, 1.0f, false);
  b.push_default(prop::Families{std::make_shared<FamilyStack>(FamilyStack{{"Geist", false}})});
  b.push_default(prop::Size{16});
  Layout l = b.build();
  l.break_all_lines(60);
  uint32_t at = 0;
  for (const Cluster& c : l.clusters()) {
    check(c.start == at && c.end > c.start, "clusters cover the text in order");
    check(non_starters(text.substr(c.start, c.end - c.start)) <= kMaxNonStarters,
          "no cluster holds more non-starters than a run may");
    at = c.end;
  }
  check(at == size, "clusters reach the end of the text");
  for (const Line& line : l.lines()) check(std::isfinite(line.width) && std::isfinite(line.bottom), "lines are finite");
  return 0;
}
