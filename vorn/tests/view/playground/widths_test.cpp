/*
 * Checks how the playground's two column widths are fitted to a window, cleaned when set, and kept
 * in the preferences file. The first two tests work on plain numbers. The file tests point the
 * preferences folder at a temporary directory, then drive the loader and saver and compare the
 * exact JSON text.
 */
#include "vorn/src/view/playground/widths.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/services/prefs/prefs.h"
#include "vorn/tests/services/prefs/prefs_env.h"

namespace vorn::playground {
namespace {

using prefs_test::read_file_text;
using prefs_test::write_file_text;

TEST(ClampPair, FitsTheSideColumnFirst) {
  struct Case {
    float list, side, window, want_list, want_side;
  };
  // At 700 the list drops to its minimum of 150 and the side column shrinks only to 348; at 400
  // both sit at their minimums, 150 and 180.
  const Case cases[] = {
      {300, 400, 1200, 300, 400},
      {300, 400, 700, 150, 348},
      {300, 400, 400, 150, 180},
      {600, 100, 2000, 520, 180},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widths::clamp_pair(c.list, c.side, c.window), std::pair(c.want_list, c.want_side)) << c.window;
  }
}

TEST(SetWidths, KeepsUsableValuesInRangeAndWhole) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float list, side, want_list, want_side;
  };
  // Zero, negative, NaN and infinite widths fall back to the defaults, 200 and 264. Finite
  // positive ones are rounded and clamped instead, so 1e30 gives 520 and 1e-3 gives 180.
  const Case cases[] = {
      {100, 1000, 150, 560}, {236.4f, 264, 236, 264}, {236.5f, 300.5f, 237, 301},
      {0, -5, 200, 264},     {nan, inf, 200, 264},    {1e30f, 1e-3f, 520, 180},
  };
  for (const Case& c : cases) {
    Controls controls;
    controls.set_widths(c.list, c.side);
    EXPECT_EQ(controls.list_width, c.want_list) << c.list;
    EXPECT_EQ(controls.side_width, c.want_side) << c.side;
  }
}

class WidthsFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder_.dir / "my_app" / "prefs.json"; }
  // Must be declared before env_, whose initializer reads folder_.dir.
  prefs_test::TempDir folder_;
  prefs_test::EnvGuard env_{"VORN_PREFS_DIR", folder_.dir.string()};
};

TEST_F(WidthsFile, LoadsDefaultsAndStoredValues) {
  widths::Widths widths = widths::Widths::prefs(" my:app ");
  EXPECT_EQ((*widths.loader)(), std::pair(200.0f, 264.0f));
  write_file_text(file(), R"({"playground_sidebar_w":100,"playground_side_w":"300"})");
  // The loader returns the stored 100 although set_widths would raise it to 150. A width stored as
  // a string counts as absent, and the file is not set aside as bad.
  EXPECT_EQ((*widths.loader)(), std::pair(100.0f, 264.0f));
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".bad"));
}

TEST_F(WidthsFile, SavesOnlyWidthsAwayFromTheirDefaults) {
  const widths::Widths widths = widths::Widths::prefs("my:app");
  // 200.3 rounds to the default 200, so there is nothing to store and no file appears.
  widths.saver(200.3f, 264);
  EXPECT_FALSE(std::filesystem::exists(file()));
  widths.saver(201, 264);
  EXPECT_EQ(read_file_text(file()), "{\n  \"playground_sidebar_w\": 201.0\n}");
  // Going back to a default removes the key stored earlier.
  widths.saver(200, 300);
  EXPECT_EQ(read_file_text(file()), "{\n  \"playground_side_w\": 300.0\n}");
  widths.saver(200, 264);
  EXPECT_EQ(read_file_text(file()), "{}");
}

// Both widths reach the file in one save: a reader between two saves would see one width new
// and the other old.
TEST_F(WidthsFile, BothKeysAreWrittenByOneSave) {
  const widths::Widths widths = widths::Widths::prefs("my:app");
  write_file_text(file(), R"({"other":[1]})");
  // The counter stands in for the number of saves: writing the widths separately would raise it by
  // two.
  const uint64_t before = prefs::NEXT_TMP.load();
  widths.saver(236, 300);
  EXPECT_EQ(prefs::NEXT_TMP.load(), before + 1);
  EXPECT_EQ(read_file_text(file()),
            "{\n  \"other\": [\n    1\n  ],\n  \"playground_side_w\": 300.0,\n  \"playground_sidebar_w\": 236.0\n}");
}

}  // namespace
}  // namespace vorn::playground
