// Region radius, view matching and the mode read from the environment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "vorn/src/services/system_material/material.h"

namespace vorn::system_material {
namespace {

TEST(SystemMaterial, ClampRadiusTakesTheLargestCornerWithinHalfTheShorterSide) {
  const float nan = std::nanf("");
  const struct {
    std::array<float, 4> radii;
    std::array<float, 2> size;
    float want;
  } cases[] = {
      {{4, 12, 8, 0}, {10, 40}, 5},
      {{4, 12, 8, 0}, {100, 40}, 12},
      {{-1, -2, -3, -4}, {10, 10}, 0},
      {{nan, 3, nan, -1}, {10, 10}, 3},
      {{6, 0, 0, 0}, {nan, 8}, 4},
      {{6, 0, 0, 0}, {nan, nan}, 6},
      {{6, 0, 0, 0}, {-4, 8}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_radius(c.radii, c.size), c.want) << c.radii[0] << " " << c.size[0];
  }
}

TEST(SystemMaterial, ModeFromTheTrimmedValue) {
  const struct {
    const char* value;
    Mode::Value want;
  } cases[] = {
      {nullptr, Mode::Default}, {"", Mode::Default},          {" off ", Mode::Off},
      {"0", Mode::Off},         {"\tlegacy\n", Mode::Legacy}, {"Legacy", Mode::Default},
      {"unsynced", Mode::Unsynced}, {"OFF", Mode::Default},   {"of f", Mode::Default},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Mode::from_value(c.value).value, c.want) << (c.value ? c.value : "(unset)");
  }
  setenv("VORN_SYSTEM_MATERIAL", " off ", 1);
  EXPECT_EQ(Mode::from_env().value, Mode::Off);
  unsetenv("VORN_SYSTEM_MATERIAL");
  EXPECT_EQ(Mode::from_env().value, Mode::Default);
}

TEST(SystemMaterial, AssignMatchesByKeyFirstThenByKindInOrder) {
  using K = Kind;
  const std::vector<Candidate> views = {{K::Glass, 1}, {K::Glass, 2}, {K::VisualEffect, 3}, {K::Glass, std::nullopt}};
  const struct {
    std::vector<Candidate> wanted;
    std::vector<std::optional<std::size_t>> want;
  } cases[] = {
      // Two regions swapping places keep their views by key.
      {{{K::Glass, 2}, {K::Glass, 1}}, {1, 0}},
      // A new key takes the first free view of its kind; a moved key keeps its own.
      {{{K::Glass, 9}, {K::Glass, 1}}, {1, 0}},
      // The same key of another kind is no match; a kind with no free view gets none.
      {{{K::VisualEffect, 1}, {K::VisualEffect, 3}}, {std::nullopt, 2}},
      {{{K::Glass, 5}, {K::Glass, 6}, {K::Glass, 7}, {K::Glass, 8}}, {0, 1, 3, std::nullopt}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(assign(views, c.wanted), c.want);
}

}  // namespace
}  // namespace vorn::system_material
