#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "base/src/source_dir.h"
#include "sys/font_collection/testing/tiny_font.h"
#include "vorn/src/view/text_spec/spec_layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/text/engine/families.h"
#include "vorn/src/text/engine/hash.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/line_break.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

using namespace vorn::text;
namespace fs = std::filesystem;

namespace {

const std::string kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A text system over Geist and Geist Mono with no installed fonts unless given.
TextSystem make(std::vector<sys::font_collection::FontFile> files = {}) {
  TextSystem::Options options;
  options.system_files = std::move(files);
  return TextSystem({geist::font(geist::kSans), geist::font(geist::kMono)},
                    {"Geist", "Geist Mono"}, std::move(options));
}

FontSpec font(float size = 16, float line_height = 20) {
  FontSpec f;
  f.size = size;
  f.line_height = line_height;
  return f;
}

LayoutRequest request(std::string_view text, std::optional<float> width, FontSpec f = font()) {
  LayoutRequest r;
  r.text = text;
  r.width = width;
  r.font = std::move(f);
  return r;
}

const std::string kSentence = "The quick brown fox jumps over the lazy dog and keeps running";

}  // namespace

TEST(TextSystem, AnotherWidthReBreaksWithoutShaping) {
  TextSystem ts = make();
  ASSERT_TRUE(ts.collection().family_id("Geist")) << "fonts missing: run scripts/setup.sh";
  SharedLayout narrow = ts.layout_keyed(request(kSentence, 200));
  size_t narrow_lines = narrow->lines().size();
  uint64_t shaped = sys::paragraph::shape_count();
  SharedLayout wide = ts.layout_keyed(request(kSentence, 300));
  EXPECT_EQ(ts.built(), 1u);
  EXPECT_EQ(ts.rebroken(), 1u);
  EXPECT_EQ(sys::paragraph::shape_count(), shaped);
  EXPECT_LT(wide->lines().size(), narrow_lines);
  EXPECT_EQ(narrow->lines().size(), narrow_lines);  // a holder keeps its own lines
  EXPECT_EQ(ts.layout_keyed(request(kSentence, 300)), wide);  // a hit
  EXPECT_EQ(ts.built(), 1u);
  // Re-broken in place when only the cache holds it and it was not used this commit.
  wide.reset();
  narrow.reset();
  ts.end_commit();
  ASSERT_EQ(ts.aliases().size(), 1u);
  const sys::paragraph::Layout* before = ts.layouts().at(ts.aliases().begin()->second).value.get();
  SharedLayout again = ts.layout_keyed(request(kSentence, 250));
  EXPECT_EQ(again.get(), before);
  EXPECT_EQ(ts.rebroken(), 2u);
}

TEST(TextSystem, UnkeyedTextIsStoredUnderItsShapeKeyAndSecretsAreNotStored) {
  TextSystem ts = make();
  ts.layout_keyed(request("plain", std::nullopt));
  EXPECT_EQ(ts.layouts().size(), 1u);
  EXPECT_TRUE(ts.aliases().contains(ts.layouts().begin()->first));
  LayoutRequest secret = request("hunter2", std::nullopt);
  secret.concealed = true;
  secret.cached = false;
  ts.layout_keyed(secret);
  ts.layout_keyed(secret);
  EXPECT_EQ(ts.built(), 3u);
  EXPECT_EQ(ts.layouts().size(), 1u);
}

// The bundled sans is a static face: a variation setting it cannot apply is told once per family
// and settings text, however often the text is laid out.
TEST(TextSystem, AnAxisTheFaceLacksIsToldOnce) {
  TextSystem ts = make();
  FontSpec f = font();
  f.variation_settings = "'SOFT' 40, 'WONK' 0";
  ::testing::internal::CaptureStderr();
  ts.layout_live("88", f, 1);
  ts.layout_live("72", f, 1);
  f.variation_settings.clear();
  ts.layout_live("61", f, 1);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(told,
            "vorn: font \"Geist\" has no 'SOFT' axis; that variation setting is not applied\n"
            "vorn: font \"Geist\" has no 'WONK' axis; that variation setting is not applied\n");
}

TEST(TextSystem, LiveTextLeavesTheCachesAsTheyWere) {
  TextSystem ts = make();
  ts.layout_live("12:00", font(), 1);
  EXPECT_TRUE(ts.layouts().empty());
  EXPECT_TRUE(ts.aliases().empty());
  ts.layout_keyed(request("cached", std::nullopt));
  ts.end_commit();
  ts.end_commit();
  ts.layout_live("cached", font(), 1);
  EXPECT_EQ(ts.layouts().begin()->second.last_used, ts.commit());
}

// The end of a commit keeps each of the three caches within its budget the same way: two old
// results of 2 MiB each, one commit apart, and the older one goes, in the run-layout and the
// elision caches as in the layout cache.
TEST(TextSystem, EndCommitEvictsRunLayoutsAndElisionsToo) {
  TextSystem ts = make();
  const std::string long_a(32768, 'a'), long_b(32768, 'b');
  ts.run_layout(long_a, 1, font(), 1);
  ts.store_elided(11, {ts.layout_keyed(request("a", std::nullopt)), 0, 0}, 0, long_a.size());
  ts.end_commit();
  ts.run_layout(long_b, 2, font(), 1);
  ts.store_elided(12, {ts.layout_keyed(request("b", std::nullopt)), 0, 0}, 0, long_b.size());
  ts.end_commit();
  ts.end_commit();
  ASSERT_EQ(ts.runs().size(), 2u) << "4 MiB in all, but only one of them old";
  ASSERT_EQ(ts.elisions().size(), 2u);
  ts.end_commit();
  EXPECT_EQ(ts.runs().size(), 1u);
  EXPECT_EQ(ts.elisions().size(), 1u);
  EXPECT_TRUE(ts.elisions().contains(12));
}

TEST(TextSystem, EndCommitDropsReleasedKeysAndStaleAliases) {
  TextSystem ts = make();
  SharedLayout held = ts.layout_keyed(request(kSentence, 200));
  uint64_t shape = ts.layouts().begin()->second.source;
  ts.end_commit();
  ts.release(shape);
  ts.end_commit();
  EXPECT_TRUE(ts.layouts().empty());
  EXPECT_TRUE(ts.aliases().empty());
  EXPECT_FALSE(held->lines().empty());  // the holder's layout stays valid
  // A released key looked up again in the same commit keeps its entry.
  ts.layout_keyed(request(kSentence, 200));
  ts.end_commit();
  ts.layout_keyed(request(kSentence, 200));
  ts.release(shape);
  ts.end_commit();
  EXPECT_EQ(ts.layouts().size(), 1u);
  // Counters wrap without making recent entries look old.
  ts.set_commit_for_testing(0xFFFFFFFFu);
  ts.layout_keyed(request(kSentence, 200));
  ts.end_commit();
  ts.end_commit();
  EXPECT_EQ(ts.layouts().size(), 1u);
}

TEST(TextSystem, FamilySwitchDropsShapedResultsOnce) {
  families::choose_families("Geist", "Geist Mono");
  TextSystem ts = TextSystem::for_window({geist::font(geist::kSans)}, {"X", "Y"},
                                         TextSystem::Options{std::vector<sys::font_collection::FontFile>{}});
  EXPECT_EQ(ts.families().first, "Geist");
  EXPECT_FALSE(ts.follow_chosen());
  ts.layout_keyed(request("hello", std::nullopt));
  families::choose_families("Geist", "Geist Mono");  // same pair: no new version
  EXPECT_FALSE(ts.families_behind());
  families::choose_families("Geist Mono", "Geist");
  EXPECT_TRUE(ts.families_behind());
  EXPECT_TRUE(ts.follow_chosen());
  EXPECT_FALSE(ts.follow_chosen());
  EXPECT_TRUE(ts.layouts().empty());
  ts.layout_keyed(request("hello", std::nullopt));
  EXPECT_EQ(ts.built(), 2u);
  EXPECT_FALSE(ts.set_families("Geist Mono", "Geist"));
  families::choose_families("Geist", "Geist Mono");
}

namespace {

// A folder holding one installed font, "Tiny Hebrew" as the Hebrew script's fallback file.
fs::path tiny_hebrew_folder() {
  fs::path dir = fs::temp_directory_path() / ("hebrew-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  sys::font_collection::tiny::TinyFont hebrew;
  hebrew.family = "Tiny Hebrew";
  hebrew.code_points = {0x05D0, 0x05D1, ' '};
  auto bytes = sys::font_collection::tiny::build_tiny_font(hebrew);
  std::ofstream(dir / "ArialHB.ttf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return dir;
}

bool has_family(const sys::paragraph::Layout& layout, std::string_view family) {
  for (const auto& run : layout.runs())
    if (run.face && run.face->family == family) return true;
  return false;
}

}  // namespace

TEST(TextSystem, ScriptAndSymbolFallbacksRegisterOnce) {
  const fs::path dir = tiny_hebrew_folder();
  TextSystem ts = make({{"arialhbttf", (dir / "ArialHB.ttf").string()}});
  ts.layout_keyed(request("ascii only", std::nullopt));
  EXPECT_EQ(ts.fallback_scripts(), 0u);
  EXPECT_FALSE(ts.math_families());
  auto layout = ts.layout_keyed(request("a \xD7\x90\xD7\x91", std::nullopt));
  EXPECT_EQ(ts.fallback_scripts(), 1u);
  size_t loaded = ts.loaded_file_count();
  EXPECT_TRUE(has_family(*layout, "Tiny Hebrew"));
  ts.layout_keyed(request("\xD7\x91\xD7\x90", std::nullopt));
  EXPECT_EQ(ts.loaded_file_count(), loaded);
  // No math font installed: the symbol families become an empty list, never retried.
  ts.layout_keyed(request("a \xE2\x86\x92 b", std::nullopt));
  ASSERT_TRUE(ts.math_families());
  EXPECT_TRUE(ts.math_families()->empty());
  ts.drop_shaped();
  EXPECT_EQ(ts.fallback_scripts(), 1u);
  fs::remove_all(dir);
}

// A system given its installed-font list keeps reading that list after it is moved (windows
// and tests move their text system into place once built).
TEST(TextSystem, AMovedSystemStillFindsItsInstalledFonts) {
  const fs::path dir = tiny_hebrew_folder();
  auto ts = std::make_unique<TextSystem>(make({{"arialhbttf", (dir / "ArialHB.ttf").string()}}));
  EXPECT_TRUE(has_family(*ts->layout_keyed(request("a \xD7\x90\xD7\x91", std::nullopt)), "Tiny Hebrew"));
  fs::remove_all(dir);
}

TEST(TextSystem, ChineseUsesTheCjkFallbackAndBreaksBetweenIdeographs) {
  if (!fs::exists(kCjk)) GTEST_SKIP() << "fonts-noto-cjk not installed";
  TextSystem ts = make({{"notosanscjkregularttc", kCjk}});
  auto layout = ts.layout_keyed(request("Mixed 中文文本中文文本中文文本中文文本 text", 120));
  bool cjk = false;
  for (const auto& run : layout->runs()) cjk = cjk || (run.face && run.face->family == "Noto Sans CJK SC");
  EXPECT_TRUE(cjk);
  ASSERT_GT(layout->lines().size(), 1u);
  const auto& first = layout->lines()[0];
  EXPECT_GT(first.end, 6u);
  EXPECT_EQ((first.end - 6) % 3, 0u);
}

// A serif family that lacks Chinese, followed by the generic serif family, draws it in the serif
// CJK face; without the generic, or as plain sans text, it takes the first CJK face, a sans.
TEST(TextSystem, TheGenericSerifFamilyTakesTheSerifCjkFace) {
  const std::string serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  if (!fs::exists(kCjk) || !fs::exists(serif)) GTEST_SKIP() << "fonts-noto-cjk not installed";
  TextSystem ts = make({{"notosanscjkregularttc", kCjk}, {"notoserifcjkregularttc", serif}});
  struct Case {
    Family family;
    const char* latin;  // the family of the Latin run
    const char* han;    // of the Chinese run
  };
  const Case cases[] = {
      {{Family::Kind::Named, "Geist, serif"}, "Geist", "Noto Serif CJK SC"},
      {{Family::Kind::Named, "'Geist', serif"}, "Geist", "Noto Serif CJK SC"},
      {{Family::Kind::Named, "Geist"}, "Geist", "Noto Sans CJK SC"},
      {{Family::Kind::Sans, {}}, "Geist", "Noto Sans CJK SC"},
  };
  for (const Case& c : cases) {
    FontSpec f = font();
    f.family = c.family;
    auto layout = ts.layout_keyed(request("Settings 設定會即刻改變。", std::nullopt, f));
    ASSERT_EQ(layout->runs().size(), 2u) << c.family.name;
    EXPECT_EQ(layout->runs()[0].face->family, c.latin) << c.family.name;
    EXPECT_EQ(layout->runs()[1].face->family, c.han) << c.family.name;
    EXPECT_EQ(ts.primary_font(c.family, false, 400)->family, "Geist") << c.family.name;
  }
}

// A wrapped paragraph whose last line would hold one word (or one ideograph and its full stop)
// takes the word before it along when asked to; lines otherwise break as a browser breaks them,
// and a paragraph that would grow a line, or whose line before holds one word, keeps its breaks.
TEST(TextSystem, AvoidingOrphansTakesTheWordBeforeTheLoneOneAlong) {
  TextSystem ts = make(fs::exists(kCjk) ? std::vector<sys::font_collection::FontFile>{{"notosanscjkregularttc", kCjk}}
                                        : std::vector<sys::font_collection::FontFile>{});
  auto width_of = [&](std::string_view text) { return ts.layout_keyed(request(text, std::nullopt))->width(); };
  struct Case {
    std::string text;
    std::string fits;  // the widest first line: the width is its advance and a little
    std::vector<uint32_t> plain, avoided;  // line starts
    bool cjk = false;
  };
  const std::vector<Case> cases = {
      {"Write the way you think.", "Write the way you", {0, 18}, {0, 14}},
      {"What you keep fixing\nAnd more", "What you keep", {0, 14, 21}, {0, 9, 21}},
      {"A gigantic hippopotamus", "A gigantic", {0, 11}, {0, 11}},  // the pair is wider than a line
      {"Tiny wordsmiths", "wordsmiths", {0, 5}, {0, 5}},             // one word before the lone one
      {"你寫嘅嘢唔會因為呢度而改變。", "你寫嘅嘢唔會因為呢度而改", {0, 36}, {0, 33}, true},
  };
  for (const Case& c : cases) {
    if (c.cjk && !fs::exists(kCjk)) continue;
    const float width = width_of(c.fits) + 0.5f;
    for (const bool avoid : {false, true}) {
      LayoutRequest r = request(c.text, width);
      r.avoid_orphans = avoid;
      std::vector<uint32_t> starts;
      for (const auto& line : ts.layout_keyed(r)->lines()) starts.push_back(line.start);
      EXPECT_EQ(starts, avoid ? c.avoided : c.plain) << c.text << (avoid ? " (avoiding orphans)" : "");
    }
  }
}

// Installed fonts are registered from their catalogues and read when a text first needs them:
// Latin text reads none, Chinese reads the CJK file only (the emoji family's character map
// says it has no ideographs), an emoji then reads the emoji file.
TEST(TextSystem, InstalledFontsAreReadWhenATextFirstNeedsThem) {
  const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  if (!fs::exists(kCjk) || !fs::exists(emoji)) GTEST_SKIP() << "system fonts missing";
  TextSystem ts = make({{"notosanscjkregularttc", kCjk}, {"notocoloremojittf", emoji}});
  ASSERT_TRUE(ts.collection().family_id("Noto Sans CJK SC"));
  ASSERT_TRUE(ts.collection().family_id("Noto Color Emoji"));
  struct Step {
    const char* text;
    size_t files_read;
    const char* family;  // of the last run
  };
  const Step steps[] = {
      {"Plain English text", 0, "Geist"},
      {"Mixed 中文 text", 1, "Geist"},
      {"中文", 1, "Noto Sans CJK SC"},
      {"😀", 2, "Noto Color Emoji"},
  };
  for (const Step& step : steps) {
    auto layout = ts.layout_keyed(request(step.text, std::nullopt));
    EXPECT_EQ(ts.collection().files_read(), step.files_read) << step.text;
    ASSERT_FALSE(layout->runs().empty());
    ASSERT_TRUE(layout->runs().back().face) << step.text;
    EXPECT_EQ(layout->runs().back().face->family, step.family) << step.text;
  }
}

// This machine's stand-ins for the interface roles: emoji in the colour emoji family (with or
// without the presentation selector) at its strike's advance scaled to the size, never a
// monochrome symbol font's glyph; symbols in the symbol families.
TEST(TextSystem, EmojiAndSymbolsReachThisMachinesInterfaceFamilies) {
  const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  const std::string symbols = "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf";
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(emoji) || !fs::exists(symbols) || !fs::exists(dejavu)) GTEST_SKIP() << "system fonts missing";
  TextSystem ts = make({{"notocoloremojittf", emoji},
                        {"notosanssymbols2-regularttf", symbols},
                        {"dejavusans-boldttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
                        {"dejavusansttf", dejavu}});
  ASSERT_EQ(ts.system_families().size(), 3u) << "one regular DejaVu file only, bold left unread";
  EXPECT_EQ(ts.system_families().back(), "Noto Color Emoji");
  EXPECT_EQ(ts.collection().face_count(), 5u) << "Geist, Geist Mono and the three";
  struct Case {
    const char* text;
    const char* family;
    float em;  // advance of the whole text per pixel of size
  };
  const float strike = 136.0f / 109;  // the emoji strike: 136 px advance at 109 px per em
  const Case cases[] = {
      {"\U0001F600", "Noto Color Emoji", strike},           // 😀, emoji by default
      {"\u2764\uFE0F", "Noto Color Emoji", strike},        // ❤️, emoji through its selector
      {"\U0001F44D\U0001F3FD", "Noto Color Emoji", strike},  // 👍🏽, one glyph with its tone
      {"\u2654", nullptr, 0},                                       // ♔, a symbol family
  };
  for (const Case& c : cases) {
    for (float size : {9.0f, 20.0f, 109.0f, 200.0f}) {
      auto layout = ts.layout_keyed(request(c.text, std::nullopt, font(size, size)));
      ASSERT_EQ(layout->runs().size(), 1u) << c.text;
      const auto* face = layout->runs()[0].face;
      ASSERT_TRUE(face) << c.text;
      if (c.family) {
        EXPECT_EQ(face->family, c.family) << c.text;
        EXPECT_NEAR(layout->width(), c.em * size, 0.01f) << c.text << " at " << size;
      } else {
        EXPECT_TRUE(face->family == "Noto Sans Symbols2" || face->family == "Noto Sans Symbols 2") << face->family;
        EXPECT_GT(layout->width(), 0.5f * size);
      }
    }
  }
}

// The colour emoji font has bitmap strikes only: every size draws the nearest strike scaled to
// the size, never an empty or missing glyph.
TEST(TextSystem, BitmapOnlyEmojiDrawAtEverySize) {
  const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  if (!fs::exists(emoji)) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
  TextSystem ts = make({{"notocoloremojittf", emoji}});
  ts.begin_frame_pinned(0);
  for (float size : {7.0f, 13.0f, 20.0f, 54.5f, 109.0f, 300.0f}) {
    auto layout = ts.layout_keyed(request("\U0001F389", std::nullopt, font(size, size)));  // 🎉
    std::vector<atlas::GlyphQuad> quads;
    ts.glyphs_for_layout(*layout, 0, 0, false, quads);
    ASSERT_EQ(quads.size(), 1u) << size;
    EXPECT_NE(quads[0].color, 0u) << size;
    EXPECT_NEAR(quads[0].w, size * 136 / 109, 1.0f) << size;  // the strike is 136 px wide at 109 px
    EXPECT_NEAR(quads[0].h, size * 128 / 109, 1.0f) << size;
  }
}

// Without the platform's monospaced family, ui-monospace means the application's own one.
TEST(TextSystem, SystemMonospaceFallsBackToTheEmbeddedMono) {
  TextSystem ts = make();
  FontSpec f = font();
  f.family = {Family::Kind::SystemMono, {}};
  const auto* face = ts.primary_font(f.family, false, 400);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family, "Geist Mono");
  auto layout = ts.layout_keyed(request("iiii", std::nullopt, f));
  auto wide = ts.layout_keyed(request("MMMM", std::nullopt, f));
  EXPECT_FLOAT_EQ(layout->width(), wide->width());
}

TEST(TextSystem, TabsReachTheirStopsInMonospacedText) {
  TextSystem ts = make();
  FontSpec mono = font();
  mono.family = {Family::Kind::Mono, {}};
  auto one = ts.layout_keyed(request("a", std::nullopt, mono));
  float column = one->clusters()[0].advance;
  auto tabbed = ts.layout_keyed(request("a\tb", std::nullopt, mono));
  ASSERT_EQ(tabbed->clusters().size(), 3u);
  EXPECT_NEAR(tabbed->clusters()[1].advance, 3 * column, 1e-3);
  EXPECT_EQ(ts.built(), 2u);  // measuring the space did not count
  auto proportional = ts.layout_keyed(request("a\tb", std::nullopt));
  auto space = ts.layout_keyed(request("a b", std::nullopt));
  EXPECT_FLOAT_EQ(proportional->clusters()[1].advance, space->clusters()[1].advance);
}

TEST(TextSystem, LineHeightsScaleWithSpanSizes) {
  TextSystem ts = make();
  std::vector<Span> spans(1);
  spans[0].size = 20.0f;
  spans[0].end = 2;
  LayoutRequest r = request("ab", std::nullopt, font(10, 15));
  r.spans = spans;
  auto big = ts.layout_keyed(r);
  EXPECT_FLOAT_EQ(big->lines()[0].bottom - big->lines()[0].top, 30);
  auto automatic = ts.layout_keyed(request("ab", std::nullopt, font(16, 0)));
  EXPECT_FLOAT_EQ(automatic->lines()[0].bottom - automatic->lines()[0].top, 20);
}

TEST(LineBreak, BlockIndents) {
  struct Case {
    Block block;
    float size, scale;
    float left, right;
  };
  const Case cases[] = {
      {{1, 0}, 16, 1, 23, 0}, {{2, 5}, 16, 1, 92, 0}, {{3, 0}, 10, 1, 14, 0},
      {{4, 0}, 10, 2, 20, 20}, {{0, 0}, 16, 1, 0, 0}, {{7, 0}, 16, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto in = line_break::block_indent(c.block, c.size, c.scale);
    EXPECT_EQ(in.left, c.left) << int(c.block.kind);
    EXPECT_EQ(in.right, c.right) << int(c.block.kind);
  }
  TextSystem ts = make();
  std::vector<Block> blocks = {{1, 0}, {4, 0}};
  LayoutRequest r = request("item\ncode that wraps onto more lines", 150);
  r.blocks = blocks;
  auto layout = ts.layout_keyed(r);
  ASSERT_GT(layout->lines().size(), 2u);
  EXPECT_EQ(layout->lines()[0].x, 23);
  for (size_t i = 1; i < layout->lines().size(); ++i) {
    EXPECT_EQ(layout->lines()[i].x, 12);
    EXPECT_LE(layout->lines()[i].width, 150 - 24);
  }
}

TEST(LineBreak, PillsAreNeverSplit) {
  TextSystem ts = make();
  const std::string text = "see the tagged words here and there";
  static const icon::Icon tag{"tag", "", 16};
  std::vector<PillChip> pills = {{8, 19, &tag, std::nullopt}};  // "tagged word"
  int most_passes = 0;
  for (float width = 150; width <= 300; width += 7) {
    LayoutRequest r = request(text, width);
    r.pills = pills;
    auto layout = ts.layout_keyed(r);
    most_passes = std::max(most_passes, line_break::last_pass_count());
    int start_line = -1, end_line = -1;
    for (size_t i = 0; i < layout->lines().size(); ++i) {
      for (const auto& b : layout->lines()[i].boxes) {
        if (b.id == (line_break::kPillBit | 0)) start_line = int(i);
        if (b.id == (line_break::kPillBit | 1)) end_line = int(i);
      }
    }
    EXPECT_EQ(start_line, end_line) << width;
    EXPECT_GE(start_line, 0) << width;
  }
  EXPECT_GE(most_passes, 2);  // some width needed the reflow
  // Pill widths at size 20 with an icon: (19 + 4.4 + 2.4 + 7.2) and (2.4 + 7.2).
  LayoutRequest r = request(text, std::nullopt, font(20, 25));
  r.pills = pills;
  auto layout = ts.layout_keyed(r);
  ASSERT_EQ(layout->inline_boxes().size(), 2u);
  EXPECT_FLOAT_EQ(layout->inline_boxes()[0].width, 33);
  EXPECT_FLOAT_EQ(layout->inline_boxes()[1].width, 10);
  // A chip over a line feed or inside a character gets no boxes.
  std::vector<PillChip> bad = {{0, 5, nullptr, std::nullopt}, {1, 3, nullptr, std::nullopt}};
  LayoutRequest b = request("ab\ncd \xE4\xB8\xAD", std::nullopt);
  b.pills = bad;
  EXPECT_TRUE(ts.layout_keyed(b)->inline_boxes().empty());
  LayoutRequest c = request("ab \xE4\xB8\xAD", std::nullopt);
  std::vector<PillChip> inside = {{3, 4, nullptr, std::nullopt}};
  c.pills = inside;
  EXPECT_TRUE(ts.layout_keyed(c)->inline_boxes().empty());
}

TEST(LineBreak, PillBoxIdsAreTheChipIndexEvenAfterSkippedChips) {
  TextSystem ts = make();
  // The first two chips are unusable (empty, over a line feed); the third keeps index 2.
  std::vector<PillChip> pills = {{1, 1, nullptr, std::nullopt}, {0, 6, nullptr, std::nullopt}, {6, 9, nullptr, std::nullopt}};
  LayoutRequest r = request("ab\ncd tag", std::nullopt);
  r.pills = pills;
  auto layout = ts.layout_keyed(r);
  std::vector<uint64_t> ids;
  for (const auto& box : layout->inline_boxes()) ids.push_back(box.id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{line_break::kPillBit | 4, line_break::kPillBit | 5}));
}

TEST(LineMetrics, StreamHeightLag) {
  TextSystem ts = make();
  auto layout = ts.layout_keyed(request("streaming", std::nullopt));
  float w = layout->lines()[0].width;
  EXPECT_FLOAT_EQ(line_metrics::stream_height_lag(*layout, 4 * w, 1), 499.0f / 64);
  auto two = ts.layout_keyed(request("streaming\nstreaming", std::nullopt));
  EXPECT_FLOAT_EQ(line_metrics::stream_height_lag(*two, 4 * w, 1), std::round(0.75f * 20 * 0.82f * 64) / 64);
}

TEST(TextSystem, TrackingTablesSetLetterSpacing) {
  using sys::font_collection::tiny::build_tiny_font;
  sys::font_collection::tiny::TinyFont tracked;
  tracked.family = "Tracked";
  tracked.stat = true;
  tracked.code_points = {' ', 'a', 'b', 'x'};
  tracked.trak_sizes = {9, 12};
  tracked.tracks = {{-1, {40, 30}}, {0, {20, 10}}, {1, {0, -10}}};
  sys::font_collection::tiny::TinyFont plain;
  plain.family = "Plain";
  plain.code_points = {' ', 'a', 'b'};
  auto blob = [](const auto& f) { return sys::font_collection::font_bytes(build_tiny_font(f)); };
  TextSystem::Options none{std::vector<sys::font_collection::FontFile>{}};
  // At 10 pt the table gives 16.67 units: whole tracking rounds against truncation (-1 unit);
  // with 'trak' 0 only the rounded value counts (-17 units), 1000 units per em.
  struct Case {
    const char* features;
    float spacing;
  };
  for (const Case& c : {Case{"", -0.01f}, Case{"'trak' 0", -0.17f}}) {
    TextSystem ts({blob(tracked)}, {"Tracked", "Tracked"}, none);
    FontSpec base_font = font(10, 12);
    base_font.optical_mode = OpticalSize::None;
    base_font.feature_settings = c.features;
    auto layout = ts.layout_keyed(request("ab", std::nullopt, base_font));
    EXPECT_NEAR(layout->clusters()[0].advance, 5 + c.spacing, 1e-5) << c.features;

    // A fallback face that tracks differently from the primary gets its own spacing.
    TextSystem mixed({blob(plain), blob(tracked)}, {"Plain", "Plain"}, none);
    auto both = mixed.layout_keyed(request("ax", std::nullopt, base_font));
    ASSERT_EQ(both->clusters().size(), 2u);
    EXPECT_NEAR(both->clusters()[0].advance, 5, 1e-5) << c.features;
    EXPECT_NEAR(both->clusters()[1].advance, 5 + c.spacing, 1e-5) << c.features;
  }
}

TEST(TextSystem, DefaultFacesOnlyWithoutEmbeddedFonts) {
  TextSystem::Options none{std::vector<sys::font_collection::FontFile>{}};
  TextSystem defaults({}, {"Inter", "Inter"}, none);
  auto inter = defaults.collection().family_id("Inter");
  ASSERT_TRUE(inter) << "fonts missing: run scripts/setup.sh";
  EXPECT_EQ(defaults.collection().face_count(), 3u);
  EXPECT_EQ(defaults.primary_font({Family::Kind::Sans, {}}, false, 600)->weight, 600);
  TextSystem given = make();
  EXPECT_FALSE(given.collection().family_id("Inter"));
}

TEST(TextSystem, EmbeddedFamiliesLoadFromTheFetchedFonts) {
  const std::string fraunces = std::string(vorn::source_dir()) + "/deps/npm/node_modules/@fontsource-variable/fraunces/files/"
                               "fraunces-latin-full-normal.woff2";
  TextSystem::Options none{std::vector<sys::font_collection::FontFile>{}};
  TextSystem ts({geist::font("geist-sans/Geist-Variable.ttf"), geist::font("geist-mono/GeistMono-Variable.ttf"),
                 sys::font_collection::read_whole_file(fraunces)},
                {"Geist", "Geist Mono"}, none);
  for (const char* family : {"Geist", "Geist Mono", "Fraunces"}) {
    EXPECT_TRUE(ts.collection().family_id(family)) << family;
  }
  // A variable face serves every weight: 650 is asked of the shaper, not snapped to a face.
  const auto* face = ts.primary_font({Family::Kind::Sans, {}}, false, 650);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->variable_weight);
  FontSpec bold = font();
  bold.weight = 650;
  auto heavy = ts.layout_keyed(request("Weight", std::nullopt, bold));
  auto regular = ts.layout_keyed(request("Weight", std::nullopt));
  EXPECT_GT(heavy->lines()[0].width, regular->lines()[0].width);
}

namespace {

// Packs a subtag's ASCII bytes into the low bytes of an integer.
uint64_t pack(std::string_view subtag) {
  uint64_t v = 0;
  for (size_t i = 0; i < subtag.size(); ++i) v |= uint64_t(uint8_t(subtag[i])) << (8 * i);
  return v;
}

// Stores a choice the way a writer does: the record under its lock, then a new epoch.
void choose_language(std::optional<language::PackedLocale> locale) {
  {
    std::lock_guard guard(language::CHOSEN.lock);
    language::CHOSEN.present = locale.has_value();
    language::CHOSEN.locale = locale.value_or(language::PackedLocale{});
  }
  language::EPOCH.fetch_add(1);
}

}  // namespace

TEST(Language, PackedLocaleTags) {
  struct Case {
    language::PackedLocale locale;
    std::string tag;
  } cases[] = {
      {{}, ""},
      {{pack("en"), 0, 0}, "en"},
      {{pack("zh"), uint32_t(pack("Hant")), uint32_t(pack("HK"))}, "zh-Hant-HK"},
      {{pack("ja"), 0, uint32_t(pack("JP"))}, "ja-JP"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.locale.tag(), c.tag);
}

TEST(TextSystem, ALanguageChangeDropsShapedResultsOnlyWhenTheChoiceDiffers) {
  TextSystem ts = make();
  ts.layout_keyed(request(kSentence, 200));
  ASSERT_EQ(ts.layouts().size(), 1u);
  EXPECT_FALSE(ts.language());

  // The epoch moves but nothing is chosen, as before: the cache stays.
  choose_language(std::nullopt);
  ts.layout_keyed(request(kSentence, 200));
  EXPECT_EQ(ts.language_epoch(), language::EPOCH.load());
  EXPECT_EQ(ts.layouts().size(), 1u);
  EXPECT_EQ(ts.built(), 1u);

  // A chosen language drops every shaping; the text is shaped again with the new locale.
  language::PackedLocale ja{pack("ja"), 0, 0};
  choose_language(ja);
  ts.layout_keyed(request(kSentence, 200));
  EXPECT_EQ(ts.language(), ja);
  EXPECT_EQ(ts.built(), 2u);
  EXPECT_EQ(ts.layouts().size(), 1u);

  // The same choice under a newer epoch keeps the cache; any byte different drops it.
  choose_language(ja);
  ts.layout_keyed(request(kSentence, 200));
  EXPECT_EQ(ts.built(), 2u);
  choose_language(language::PackedLocale{pack("ja"), 0, uint32_t(pack("JP"))});
  ts.layout_keyed(request(kSentence, 200));
  EXPECT_EQ(ts.built(), 3u);

  choose_language(std::nullopt);
  ts.layout_keyed(request(kSentence, 200));
  EXPECT_FALSE(ts.language());
  EXPECT_EQ(ts.built(), 4u);
}

TEST(TextSystem, LayoutTimeGoesToTheTextSlotOnlyWhileTimingIsOn) {
  namespace budget = vorn::diagnostics::perf_warn::budget;
  namespace interaction = vorn::diagnostics::interaction;
  TextSystem ts = make();
  budget::TIMES = {};
  interaction::TIMES = {};
  ts.layout_keyed(request("timing off", 200));
  EXPECT_EQ(budget::TIMES, (std::array<double, 6>{}));
  EXPECT_EQ(interaction::TIMES, (std::array<double, 6>{}));

  interaction::ACTIVE = true;
  ts.layout_keyed(request("timed interaction", 200));
  EXPECT_GT(interaction::TIMES[3], 0);
  EXPECT_EQ(budget::TIMES[3], 0);
  interaction::ACTIVE = false;

  budget::BUDGET = true;
  ts.layout_keyed(request("timed interaction", 300));  // a re-break is timed too
  EXPECT_GT(budget::TIMES[3], 0);
  double after_rebreak = budget::TIMES[3];
  ts.layout_keyed(request("timed interaction", 300));  // a cache hit is not
  EXPECT_EQ(budget::TIMES[3], after_rebreak);
  budget::BUDGET = false;
  for (size_t slot : {0u, 1u, 2u, 4u, 5u}) {
    EXPECT_EQ(budget::TIMES[slot], 0);
    EXPECT_EQ(interaction::TIMES[slot], 0);
  }
}

TEST(LineBreak, APillWiderThanItsLineStaysWholeAndOverflows) {
  TextSystem ts = make();
  const std::string text = "see a very long tagged label here and there";
  std::vector<PillChip> pills = {{6, 28, nullptr, std::nullopt}};  // "very long tagged label"
  for (float width : {60.0f, 90.0f, 120.0f}) {
    LayoutRequest r = request(text, width);
    r.pills = pills;
    auto layout = ts.layout_keyed(r);
    int start_line = -1, end_line = -1;
    for (size_t i = 0; i < layout->lines().size(); ++i) {
      for (const auto& b : layout->lines()[i].boxes) {
        if (b.id == (line_break::kPillBit | 0)) start_line = int(i);
        if (b.id == (line_break::kPillBit | 1)) end_line = int(i);
      }
    }
    ASSERT_GE(start_line, 0) << width;
    EXPECT_EQ(start_line, end_line) << width;
    const auto& line = layout->lines()[size_t(start_line)];
    EXPECT_LE(line.start, 6u) << width;
    EXPECT_GE(line.end, 28u) << width;
    EXPECT_GT(line.width, width) << width;  // it overflows rather than splitting
  }
}

TEST(TextSystem, JustifiedLinesFillTheWidthExceptAParagraphsLast) {
  TextSystem ts = make();
  const std::string text = kSentence + "\nshort line";
  LayoutRequest start = request(text, 200);
  SharedLayout plain = ts.layout_keyed(start);
  LayoutRequest r = request(text, 200);
  r.alignment = 5;
  SharedLayout justified = ts.layout_keyed(r);
  EXPECT_EQ(ts.built(), 1u);  // alignment re-breaks, it does not reshape
  ASSERT_EQ(justified->lines().size(), plain->lines().size());
  ASSERT_GE(justified->lines().size(), 3u);
  for (size_t i = 0; i < justified->lines().size(); ++i) {
    const auto& line = justified->lines()[i];
    EXPECT_FLOAT_EQ(line.x, 0) << i;
    EXPECT_EQ(line.start, plain->lines()[i].start) << i;
    bool last_of_paragraph = line.reason == sys::paragraph::kParagraph;
    if (last_of_paragraph) {
      EXPECT_FLOAT_EQ(line.width, plain->lines()[i].width) << i;
    } else {
      EXPECT_NEAR(line.width, 200, 0.01) << i;
      float runs = 0;
      for (const auto& run : line.runs) runs += run.advance;
      EXPECT_NEAR(runs, line.full_advance, 0.01) << i;
    }
  }
  // Back to start alignment: the widening is taken back.
  SharedLayout again = ts.layout_keyed(request(text, 250));
  for (size_t i = 0; i < again->lines().size(); ++i) {
    EXPECT_LE(again->lines()[i].width, 250) << i;
  }
  for (const auto& c : again->clusters()) EXPECT_EQ(c.justify, 0);
}

TEST(TextSystem, LayoutForSpecIsTheKeyedLayoutOfTheRecord) {
  TextSystem ts = make();
  vorn::el::text_spec::TextSpec spec;
  spec.content = "styled words in a tagged line\nsecond line";
  spec.font = font(16, 20);
  Span bold;
  bold.start = 0;
  bold.end = 6;
  bold.weight = 700;
  spec.spans = {bold};
  static const icon::Icon tag{"tag", "", 16};
  spec.rare.deref_mut().pills = {{18, 24, &tag, std::nullopt}};
  spec.rare.deref_mut().blocks = {{vorn::edit::model::Bullet, 0}, {vorn::edit::model::Paragraph, 0}};

  SharedLayout from_spec = vorn::el::text_spec::layout_for_spec(ts, spec, 150.0f, 0, 2);
  LayoutRequest direct = request(spec.content, 150.0f, spec.font);
  direct.spans = spec.spans;
  direct.pills = spec.rare->pills;
  direct.blocks = spec.rare->blocks;
  direct.scale = 2;
  EXPECT_EQ(ts.layout_keyed(direct), from_spec) << "the same request, served from the cache";
  EXPECT_EQ(ts.built(), 1u);
  EXPECT_EQ(from_spec->inline_boxes().size(), 2u);

  // A stored key is used only at the scale it was made for.
  const uint64_t key = hash::shape_key(spec.content, spec.spans, spec.font, false, 2, 0, spec.rare->pills);
  spec.shape_key = key ^ 1;  // a key the cache has not seen: proves it was used
  spec.key_scale = 1;
  spec.key_valid = true;
  EXPECT_EQ(vorn::el::text_spec::layout_for_spec(ts, spec, 150.0f, 0, 2), from_spec)
      << "key made for another scale: ignored";
  spec.key_scale = 2;
  vorn::el::text_spec::layout_for_spec(ts, spec, 150.0f, 0, 2);
  EXPECT_TRUE(ts.aliases().contains(key ^ 1));
  spec.key_valid = false;

  // Secure text is shaped on every request and never cached.
  spec.secure = true;
  spec.conceal_glyphs = true;
  const size_t cached = ts.layouts().size();
  const uint32_t built = ts.built();
  vorn::el::text_spec::layout_for_spec(ts, spec, 150.0f, 0, 2);
  vorn::el::text_spec::layout_for_spec(ts, spec, 150.0f, 0, 2);
  EXPECT_EQ(ts.built(), built + 2);
  EXPECT_EQ(ts.layouts().size(), cached);
}

// Text is drawn snapped to device pixels: every line's top, baseline and bottom are whole pixels
// at any scale, even where the line height in pixels has a fraction (13 pt × 1.25 at 2× = 32.5).
TEST(TextSystem, LinesLieOnWholePixels) {
  TextSystem ts = make();
  for (float scale : {1.0f, 1.5f, 2.0f, 3.0f}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale);
    LayoutRequest r = request(kSentence, 80, font(13, 13 * 1.25f));
    r.scale = scale;
    auto layout = ts.layout_keyed(r);
    ASSERT_GT(layout->lines().size(), 2u);
    for (const auto& line : layout->lines()) {
      EXPECT_EQ(line.top, std::round(line.top));
      EXPECT_EQ(line.baseline, std::round(line.baseline));
      EXPECT_EQ(line.bottom, std::round(line.bottom));
    }
  }
}
