// The measure probe's fixed scenes against their committed goldens.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/src/source_dir.h"
#include "vorn/tools/measure-probe/probe.h"

namespace vorn::tools::measure_probe {
namespace {

std::string golden(const std::string& name) {
  std::ifstream in(std::string(vorn::source_dir()) + "/vorn/tools/measure-probe/goldens/" + name + ".jsonl");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MeasureProbe, ScenesMatchTheirGoldens) {
  struct Case {
    const char* golden;
    Options options;
  };
  const Case cases[] = {
      {"boxes", {"boxes"}},
      {"boxes-narrow", {"boxes", 250.5f, 100}},
      {"text", {"text"}},
      {"text-fit-scale2", {"text", 300, 300, true, 2}},
      {"aspect", {"aspect"}},
      {"popover", {"popover"}},
      {"self-read", {"self-read"}},
      // A 10,000-row list at its top, scrolled to its middle and past its end.
      {"list-top", {"list", 400, 600}},
      {"list-middle", {.scene = "list", .height = 600, .scroll = 200000}},
      {"list-end", {.scene = "list", .height = 600, .scroll = 420000}},
  };
  for (const Case& c : cases) {
    const std::string want = golden(c.golden);
    ASSERT_FALSE(want.empty()) << c.golden;
    EXPECT_EQ(run(c.options), want) << c.golden;
  }
  EXPECT_FALSE(run({"no-such-scene"}));
}

TEST(MeasureProbe, NumbersAreShortestWithoutExponent) {
  const std::pair<float, const char*> cases[] = {
      {0, "0"}, {-0.0f, "0"}, {400, "400"}, {17.296875f, "17.296875"}, {0.1f, "0.1"}, {1e-5f, "0.00001"},
      {123456789.0f, "123456792"}};  // the nearest of the shortest, as to_chars picks
  for (const auto& [v, text] : cases) EXPECT_EQ(number(v), text);
}

}  // namespace
}  // namespace vorn::tools::measure_probe
