#include "vorn/src/view/playground/icons.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vorn/src/text/engine/icon.h"

namespace vorn::playground::view {
namespace {

// Every icon the chrome draws reads and covers something; the moon's two arcs outline a crescent,
// so its rim is drawn and the inside of its body stays empty.
TEST(ChromeIcons, EachIconRastersToAShape) {
  for (const el::IconRecord* record : {&GRID, &MOTION, &SUN, &MOON, &CHEVRON_DOWN, &CHEVRON_RIGHT, &CHEVRON_LEFT}) {
    const text::icon::Icon icon{record->name, record->svg_body, record->design_size};
    const std::vector<uint8_t> coverage = text::icon::icon_coverage(icon, 32);
    ASSERT_EQ(coverage.size(), 32u * 32u) << record->name;
    EXPECT_TRUE(std::any_of(coverage.begin(), coverage.end(), [](uint8_t c) { return c > 0; })) << record->name;
  }
  const text::icon::Icon moon{MOON.name, MOON.svg_body, MOON.design_size};
  const std::vector<uint8_t> coverage = text::icon::icon_coverage(moon, 32);
  const auto at = [&](float x, float y) { return coverage[size_t(y * 2) * 32 + size_t(x * 2)]; };
  EXPECT_GT(at(8, 13.5f), 0) << "the outer rim, below the middle";
  EXPECT_EQ(at(4, 10), 0) << "inside the crescent's body";
}

}  // namespace
}  // namespace vorn::playground::view
