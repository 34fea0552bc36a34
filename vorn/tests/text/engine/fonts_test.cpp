/*
 * Checks how font data turns into text settings: tracking values from a trak table, hidden axes
 * that follow the weight, settings a face has no axis for, system font lookup and fallback order.
 * Tests that need a font build a tiny one in memory, register it in a FontCollection and hand the
 * resulting face or family id to the function under test. A face is a reference into its
 * collection, so the collection has to outlive each use of it. The system font tests work on names
 * and paths alone.
 */
#include <gtest/gtest.h>

#include "sys/font_collection/testing/tiny_font.h"
#include "vorn/src/text/engine/hidden_axes.h"
#include "vorn/src/text/engine/language.h"
#include "vorn/src/text/engine/missing_axes.h"
#include "vorn/src/text/engine/settings.h"
#include "vorn/src/text/engine/system_fonts.h"
#include "vorn/src/text/engine/trak.h"

using namespace vorn::text;
using sys::font_collection::FontCollection;
using sys::font_collection::tiny::TinyFont;
using sys::font_collection::tiny::TinyTrack;

namespace {

// Registers one tiny font and returns its face (the collection keeps it alive).
const sys::font_collection::Face& load(FontCollection& c, const TinyFont& f) {
  auto ids = c.register_blob(sys::font_collection::font_bytes(sys::font_collection::tiny::build_tiny_font(f)));
  EXPECT_EQ(ids.size(), 1u);
  return *c.best_face(ids.at(0), f.weight, f.italic);
}

// Each track must carry two values, one for size 9 and one for size 12, in that order.
TinyFont tracked(std::vector<TinyTrack> tracks, bool stat = true) {
  TinyFont f;
  f.family = "Tracked";
  f.stat = stat;
  f.trak_sizes = {9, 12};
  f.tracks = std::move(tracks);
  return f;
}

}  // namespace

TEST(Trak, NormalTrackFromTheTable) {
  struct Case {
    const char* name;
    TinyFont font;
    std::optional<std::vector<float>> values;
  };
  // The normal track is the one at 0. With tracks -2 and +1, 0 lies two thirds of the way up, so
  // the first size gives -30 + 2/3 * 60 = 10 and the second 0 + 2/3 * 30 = 20.
  const Case cases[] = {
      {"a 0 track is used as it is", tracked({{-1, {-40, -30}}, {0, {20, 10}}, {1, {50, 60}}}), std::vector<float>{20, 10}},
      {"a lone +1 track gives its values", tracked({{1, {50, 60}}}), std::vector<float>{50, 60}},
      // Without a 0 track the normal track lies halfway between -1 and +1.
      {"-1 and +1 interpolate at 0", tracked({{-1, {-40, -30}}, {1, {40, 50}}}), std::vector<float>{0, 10}},
      {"-2 and +1 interpolate at 0", tracked({{-2, {-30, 0}}, {1, {30, 30}}}), std::vector<float>{10, 20}},
      {"no STAT table: no tracking", tracked({{0, {20, 10}}}, false), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets its own collection because all these fonts share the family name "Tracked".
    FontCollection fonts;
    auto t = trak::font_trak(load(fonts, c.font));
    ASSERT_EQ(t.has_value(), c.values.has_value()) << c.name;
    if (!t) continue;
    ASSERT_EQ(t->entries.size(), 2u) << c.name;
    EXPECT_FLOAT_EQ(t->entries[0].second, (*c.values)[0]) << c.name;
    EXPECT_FLOAT_EQ(t->entries[1].second, (*c.values)[1]) << c.name;
    EXPECT_FLOAT_EQ(t->entries[1].first, 12) << c.name;
  }
}

TEST(Trak, SpacingInterpolatesAndRounds) {
  // Halfway between 9 and 12 the value is 20 + 0.5 * (10 - 20) = 15; sizes outside the table take
  // the value of the nearest end. The 1000 turns font units into a fraction of the size, so the
  // unrounded spacing at 10.5 is 10.5 * -15 / 1000 = -0.1575.
  trak::Trak t{{{9, 20}, {12, 10}}, 1000};
  EXPECT_FLOAT_EQ(t.value_at(10.5f), 15);
  EXPECT_FLOAT_EQ(t.value_at(8), 20);
  EXPECT_FLOAT_EQ(t.value_at(20), 10);
  EXPECT_FLOAT_EQ(t.spacing(false, 10.5f, 10.5f), 10.5f * (0 - 15) / 1000);
  EXPECT_FLOAT_EQ(t.spacing(true, 10.5f, 10.5f), 0);  // whole-number values cancel
  // With rounding on, 20.4 counts as 20 on both sides of the difference, so nothing is left over.
  trak::Trak half{{{9, 20.4f}, {12, 10}}, 1000};
  EXPECT_FLOAT_EQ(half.spacing(true, 9, 9), 9 * (20 - 20) / 1000.0f);
  // Two entries of one size leave no gap to interpolate over; dividing by it would be a division
  // by zero.
  trak::Trak close{{{9, 20}, {9, 10}}, 1000};
  EXPECT_FLOAT_EQ(close.value_at(9), 20);  // the first entry at or above the size
  trak::Trak empty{{}, 1000};
  EXPECT_FLOAT_EQ(empty.spacing(false, 12, 12), 0);
}

TEST(HiddenAxes, ValuesFollowTheNamedInstancesByWeight) {
  TinyFont f;
  f.family = "Axes";
  // Each axis gives tag, minimum, default, maximum and whether it is hidden. The instances below
  // list their coordinates in this axis order.
  f.axes = {{"wght", 100, 400, 900, false}, {"HIDN", 0, 10, 30, true}, {"wdth", 50, 100, 200, false}};
  f.instances = {{400, 10, 100}, {700, 20, 100}, {400, 12, 150}};
  FontCollection fonts;
  const auto& face = load(fonts, f);
  constexpr uint32_t hidn = sys::paragraph::make_tag('H', 'I', 'D', 'N');
  struct Case {
    float weight;
    std::vector<sys::paragraph::Variation> expected;
  };
  // Weight 550 is halfway between the instances at 400 and 700, so HIDN is halfway between 10 and
  // 20. Weight 300 takes the value at 400 and 900 the one at 700. A value equal to the axis
  // default, here 10, is left out of the result, and wdth stays out because it is not hidden.
  const Case cases[] = {{550, {{hidn, 15}}}, {300, {}}, {400, {}}, {900, {{hidn, 20}}}};
  for (const Case& c : cases) EXPECT_EQ(hidden_axes::hidden_axes(face, c.weight), c.expected) << c.weight;

  // Two instances at one weight: the one nearer the axis default wins.
  TinyFont tie = f;
  tie.family = "Tie";
  tie.axes = {{"wght", 100, 400, 900, false}, {"HIDN", 0, 0, 1, true}};
  // The farther instance comes first, so picking by list order would return 0.2 instead of the
  // default and the result would not be empty.
  tie.instances = {{400, 0.2f}, {400, 0.0f}};
  const auto& tie_face = load(fonts, tie);
  EXPECT_TRUE(hidden_axes::hidden_axes(tie_face, 400).empty());

  TinyFont plain;
  plain.family = "Static";
  EXPECT_TRUE(hidden_axes::hidden_axes(load(fonts, plain), 500).empty());
  // Without a weight axis there is nothing to follow, so the instance's HIDN value of 1 is not
  // used although it differs from the default.
  TinyFont no_weight;
  no_weight.family = "NoWeight";
  no_weight.axes = {{"HIDN", 0, 0, 1, true}};
  no_weight.instances = {{1}};
  EXPECT_TRUE(hidden_axes::hidden_axes(load(fonts, no_weight), 500).empty());
}

// A setting that names no axis of the face is found, once per tag, so it can be told rather than
// dropped by the shaper without a word.
TEST(MissingAxes, SettingsTheFaceCannotApply) {
  TinyFont variable;
  variable.family = "Numbers";
  variable.axes = {{"wght", 100, 400, 900, false}, {"opsz", 9, 14, 144, false}, {"SOFT", 0, 0, 100, false}};
  variable.instances = {{400, 14, 0}};
  TinyFont plain;
  plain.family = "Static";
  FontCollection fonts;
  const auto& numbers = load(fonts, variable);
  const auto& fixed = load(fonts, plain);
  // Reads four characters of each name, so every name must be at least that long.
  const auto tags = [](std::initializer_list<const char*> names) {
    std::vector<uint32_t> out;
    for (const char* n : names) out.push_back(sys::paragraph::make_tag(n[0], n[1], n[2], n[3]));
    return out;
  };
  struct Case {
    const sys::font_collection::Face* face;
    std::string settings;
    std::vector<uint32_t> missing;
  };
  // Missing tags come back in the order the settings first name them, whatever their values: WONK
  // appears twice but is reported once, before XTRA. A face without axes misses even wght.
  const Case cases[] = {
      {&numbers, "'opsz' 144, 'SOFT' 40, 'wght' 600", {}},
      {&numbers, "'opsz' 144, 'SOFT' 40, 'WONK' 0, 'WONK' 1, 'XTRA' 2", tags({"WONK", "XTRA"})},
      {&fixed, "'wght' 600, 'opsz' 12", tags({"wght", "opsz"})},
      {&fixed, "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(missing_axes::missing_axes(*c.face, parse_variation_settings(c.settings)), c.missing) << c.settings;
  }
  EXPECT_EQ(missing_axes::quoted_tag(sys::paragraph::make_tag('W', 'O', 'N', 'K')), "'WONK'");
}

TEST(SystemFonts, FilesOrderedByStemThenPath) {
  // Each file pairs a lookup key with its path. The order here differs from the expected one, so
  // the result has to be sorted.
  std::vector<sys::font_collection::FontFile> files = {
      {"menlottc", "/b/Menlo.ttc"},
      {"sfnsttf", "/z/SFNS.ttf"},
      {"sfnsttf", "/a/x/SFNS.ttf"},
      {"ヒラキ\u3099ノ角コ\u3099シックw3ttc", "/c/hiragino-nfd.ttc"},
      {"other", "/a/Other.ttf"},
  };
  // The order of the stems ranks first and the path only breaks ties, so both SFNS files precede
  // Menlo. A stem may be shorter than the key: "menlo" finds "menlottc".
  const std::string_view stems[] = {"sfnsttf", "menlo"};
  EXPECT_EQ(system_fonts::system_font_files(files, stems),
            (std::vector<std::string>{"/a/x/SFNS.ttf", "/z/SFNS.ttf", "/b/Menlo.ttc"}));
  // Key and stem both write the voiced sound mark as a separate U+3099, so they agree code point
  // by code point.
  const std::string_view nfd[] = {"ヒラキ\u3099ノ角コ\u3099シックw3"};
  EXPECT_EQ(system_fonts::system_font_files(files, nfd).size(), 1u);
}

TEST(SystemFonts, FamilyListExpandsUiMonospace) {
  using sys::paragraph::FamilyName;
  std::vector<std::string> none;
  std::vector<std::string> mono = {".SF NS Mono", "Menlo"};
  // With no system monospace family, ui-monospace drops out and the default list is appended at
  // the end. When it does expand, or was not named, the default is not added. The flag in each
  // expected entry marks a generic family.
  auto a = system_fonts::family_list("ui-monospace, monospace", none, "Geist, sans-serif");
  EXPECT_EQ(a, (sys::paragraph::FamilyStack{{"monospace", true}, {"Geist", false}, {"sans-serif", true}}));
  auto b = system_fonts::family_list("ui-monospace, monospace", mono, "Geist");
  EXPECT_EQ(b, (sys::paragraph::FamilyStack{{".SF NS Mono", false}, {"Menlo", false}, {"monospace", true}}));
  auto c = system_fonts::family_list("\"Geist Mono\", monospace", none, "Geist");
  EXPECT_EQ(c, (sys::paragraph::FamilyStack{{"Geist Mono", false}, {"monospace", true}}));
  EXPECT_TRUE(system_fonts::family_list("", mono, "Geist").empty());
  // A list with an unclosed quote gives an empty stack, without the monospace names or the
  // default.
  EXPECT_TRUE(system_fonts::family_list("'unterminated", mono, "Geist").empty());
  // Only the ui-monospace keyword counts, at any place in the list; naming Menlo directly does
  // not.
  EXPECT_TRUE(system_fonts::names_system_mono("Menlo, ui-monospace"));
  EXPECT_FALSE(system_fonts::names_system_mono("Menlo"));
}

TEST(Language, RegistrationAppendsOneOrderedListPerKey) {
  FontCollection fonts;
  std::vector<sys::font_collection::FamilyId> candidates;
  // The registration order matches neither list expected below, so those orders must come from
  // register_fallbacks.
  for (const char* name : {"Hiragino Sans GB", "Hiragino Sans", "PingFang SC"}) {
    TinyFont f;
    f.family = name;
    candidates.push_back(fonts.register_blob(sys::font_collection::font_bytes(sys::font_collection::tiny::build_tiny_font(f)))
                             .at(0));
  }
  language::register_fallbacks(fonts, candidates);
  auto names = [&](std::string_view key) {
    std::vector<std::string> out;
    for (auto id : fonts.fallbacks(key)) out.emplace_back(*fonts.family_name(id));
    return out;
  };
  EXPECT_EQ(names("Hani:ja"), (std::vector<std::string>{"Hiragino Sans", "Hiragino Sans GB", "PingFang SC"}));
  EXPECT_EQ(names("Hani"), (std::vector<std::string>{"PingFang SC", "Hiragino Sans GB", "Hiragino Sans"}));
  // Kana follows the Japanese order, not the one of plain Hani.
  EXPECT_EQ(names("Kana"), names("Hani:ja"));
  EXPECT_EQ(names("Hani:zh-MO").size(), 3u);
}
