// Fuzz target: arbitrary bytes as a layout-probe document. Whatever the reader accepts must lay
// out in bounded time with every rectangle finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vorn-layout/tools/fixture.h"

namespace {

// Documents large enough to take seconds say nothing new; the reader's own limits keep the rest small.
constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto json = vorn::json::parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto doc = vorn_layout::tools::read_document(*json);
  if (!doc) return 0;
  auto rects = vorn_layout::tools::lay_out(*doc);
  if (!rects) return 0;  // refused (a tree too deep to lay out)
  for (const vorn_layout::tools::Rect& r : *rects) {
    for (double v : r) {
      if (!std::isfinite(v)) {
        std::fprintf(stderr, "document fuzz: a rectangle is not finite\n");
        std::abort();
      }
    }
  }
  return 0;
}
