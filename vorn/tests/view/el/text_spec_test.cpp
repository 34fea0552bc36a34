// The text record's own operations: case transforms with their index maps, concealment, source
// lookups, copying and content replacement.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::el::text_spec {
namespace {

using text::case_::Case;
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

text::span::Link link(uint32_t start, uint32_t end) {
  text::span::Link l;
  l.url = "https://example.com";
  l.start = start;
  l.end = end;
  l.kind = "link";
  return l;
}

text::span::PillChip pill(uint32_t start, uint32_t end) {
  text::span::PillChip chip;
  chip.start = start;
  chip.end = end;
  return chip;
}

// Each bullet takes three bytes in UTF-8, so twelve of them make a string of 36 bytes.
std::string bullets(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\u2022";
  return out;
}

text::span::Span span(uint32_t start, uint32_t end) {
  text::span::Span s;
  s.start = start;
  s.end = end;
  return s;
}

// Works for any item with start and end members, which lets spans, rings, links, strikes,
// highlights and no-copy ranges be compared in one form.
template <class T>
Ranges ranges_of(const std::vector<T>& items) {
  Ranges out;
  for (const T& item : items) out.emplace_back(item.start, item.end);
  return out;
}

TEST(TextSpecCase, TransformsTheContentWithItsIndexMap) {
  struct Row {
    const char* name;
    std::string content;
    Case c;
    std::string want;
    Ranges map;
    std::pair<uint32_t, uint32_t> source_span, display_span;
  };
  const std::vector<Row> rows{
      {"sharp s becomes two capitals", "\u00DF", Case::Upper, "SS", {{0, 0}, {2, 2}}, {0, 2}, {0, 2}},
      {"final sigma in lower case", "\u03A3\u0391\u03A3", Case::Lower, "\u03C3\u03B1\u03C2",
       {{0, 0}, {2, 2}, {4, 4}, {6, 6}}, {2, 4}, {2, 4}},
      // The ligature shrinks from three bytes to two letters: offsets after it move back.
      {"a mapping that changes length", "x\uFB01y", Case::Upper, "XFIY", {{0, 0}, {1, 1}, {4, 3}, {5, 4}},
       {1, 4}, {1, 3}},
      {"inside a character: start goes back, end goes on", "x\uFB01y", Case::Upper, "XFIY",
       {{0, 0}, {1, 1}, {4, 3}, {5, 4}}, {2, 3}, {1, 3}},
      {"empty text", "", Case::Upper, "", {{0, 0}}, {0, 0}, {0, 0}},
      // A stray byte: every character still mapped, the map still inside the display.
      {"malformed text", "\u0149\u0149\xFF", Case::Upper, "\u02BCN\u02BCN\xFF", {{0, 0}, {2, 3}, {4, 6}, {5, 7}},
       {2, 5}, {3, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextSpec spec;
    spec.content = row.content;
    spec.case_ = row.c;
    // Set beforehand so that the reset is visible: a key computed for the old content must not
    // stay valid once the content changes.
    spec.key_valid = true;
    spec.spans = {span(row.source_span.first, row.source_span.second)};
    spec.apply_case();
    EXPECT_EQ(spec.content, row.want);
    EXPECT_FALSE(spec.key_valid);
    // The source and its map are read through this optional below, so the row ends here if it is
    // missing.
    ASSERT_TRUE(spec.rare->case_source);
    EXPECT_EQ(spec.rare->case_source->text, row.content);
    EXPECT_EQ(spec.rare->case_source->map, row.map);
    EXPECT_EQ(ranges_of(spec.spans), (Ranges{row.display_span}));
    // The original text remains available after the transform, which copying and source lookups
    // depend on.
    EXPECT_EQ(spec.source_text(), row.content);
  }
}

// All ranges are stored as offsets into the text, so a transform that changes lengths has to move
// each kind along with it. A kind left behind would mark the wrong characters.
TEST(TextSpecCase, MovesEveryStoredRangeAndCutsSpansAtRings) {
  TextSpec spec;
  spec.content = "x\uFB01y";  // display "XFIY": source 4 is display 3
  spec.case_ = Case::Upper;
  spec.spans = {span(0, 5)};
  spec.rare.deref_mut().rings = {{{1, 0, 0, 1}, 1, 4, 1.5f}};
  spec.rare.deref_mut().links = {link(4, 5)};
  spec.rare.deref_mut().no_copy = {{0, 1}};
  // Starts at 2, inside the ligature, so the start falls back to 1. The end, 5, is the end of the
  // source and becomes display 4.
  spec.rare.deref_mut().strikes = {{2, 5, std::nullopt}};
  spec.rare.deref_mut().highlights.resize(1);
  spec.rare.deref_mut().highlights[0].start = 1;
  spec.rare.deref_mut().highlights[0].end = 4;
  spec.apply_case();
  // The span 0..5 becomes display 0..4 and the ring 1..4 becomes 1..3. Cutting the span at both
  // ring edges gives 0..1, 1..3 and 3..4.
  EXPECT_EQ(ranges_of(spec.spans), (Ranges{{0, 1}, {1, 3}, {3, 4}})) << "one span per piece between ring edges";
  EXPECT_EQ(ranges_of(spec.rare->rings), (Ranges{{1, 3}}));
  EXPECT_EQ(ranges_of(spec.rare->links), (Ranges{{3, 4}}));
  EXPECT_EQ(ranges_of(spec.rare->no_copy), (Ranges{{0, 1}}));
  EXPECT_EQ(ranges_of(spec.rare->strikes), (Ranges{{1, 4}}));
  EXPECT_EQ(ranges_of(spec.rare->highlights), (Ranges{{1, 3}}));

  // Rings alone cut the spans without a case; the text stays as it is.
  TextSpec plain;
  plain.content = "abcdef";
  plain.spans = {span(0, 6), span(4, 5)};
  plain.rare.deref_mut().rings = {{{1, 0, 0, 1}, 2, 4, 1}, {{1, 0, 0, 1}, 4, 9, 1}};
  plain.apply_case();
  EXPECT_EQ(plain.content, "abcdef");
  EXPECT_FALSE(plain.rare->case_source);
  // The first span is cut at 2 and at 4, where the two rings meet. The ring end at 9 lies past the
  // text and adds no cut. The span 4..5 has no ring edge inside it, so it stays whole and keeps
  // its place after the pieces of the first.
  EXPECT_EQ(ranges_of(plain.spans), (Ranges{{0, 2}, {2, 4}, {4, 6}, {4, 5}}));
}

// For secure text the requested case is dropped, and no copy of the content is kept as a case
// source. The layout key is still invalidated although the text is unchanged.
TEST(TextSpecCase, SecureTextGetsNoCase) {
  TextSpec spec;
  spec.content = "hunter2";
  spec.secure = true;
  spec.case_ = Case::Upper;
  spec.key_valid = true;
  spec.apply_case();
  EXPECT_EQ(spec.content, "hunter2");
  EXPECT_FALSE(spec.case_);
  EXPECT_FALSE(spec.rare->case_source);
  EXPECT_FALSE(spec.key_valid);
}

// Offsets are given in display bytes and the result is source text. Without a case the two are the
// same, and an offset inside a character, a reversed range or an end past the text is refused.
// With a case map, offsets are widened to whole characters: display 5..6 is the second S of "SS"
// and yields the full sharp s, source bytes 4..6.
TEST(TextSpecSource, SlicesAreOnCharacterBoundariesOfTheSource) {
  struct Row {
    const char* name;
    std::string content;
    std::optional<Case> c;
    uint32_t start, end;
    std::optional<std::string> want;
  };
  const std::vector<Row> rows{
      {"plain", "a\u00E9b", std::nullopt, 1, 3, "\u00E9"},
      {"start inside a character", "a\u00E9b", std::nullopt, 2, 3, std::nullopt},
      {"end inside a character", "a\u00E9b", std::nullopt, 0, 2, std::nullopt},
      {"reversed", "abc", std::nullopt, 2, 1, std::nullopt},
      {"past the end", "abc", std::nullopt, 1, 4, std::nullopt},
      {"empty at the end", "abc", std::nullopt, 3, 3, ""},
      // "STRASSE": display 4..6 is the sharp s of "straße".
      {"through a case map", "stra\u00DFe", Case::Upper, 4, 6, "\u00DF"},
      {"half of a mapped character widens to all of it", "stra\u00DFe", Case::Upper, 5, 6, "\u00DF"},
      {"whole text through a case map", "stra\u00DFe", Case::Upper, 0, 7, "stra\u00DFe"},
      {"past the display end: up to the source end", "stra\u00DFe", Case::Upper, 6, 99, "e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextSpec spec;
    spec.content = row.content;
    spec.case_ = row.c;
    spec.apply_case();
    const auto got = spec.source_slice(row.start, row.end);
    // Copies the slice into an optional string, so a refused slice stays distinct from a valid
    // empty one such as 3..3 in "abc".
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, row.want);
  }
}

// The pieces between the left-out ranges are joined. With 1..2 and 3..4 left out of "abcdef", what
// remains is "a", "c" and "ef", and the range 9..12 plays no part. Leaving out everything gives an
// empty string, while secure text and reversed ranges give no result at all.
TEST(TextSpecSource, CopySlicesLeaveOutNoCopyRanges) {
  struct Row {
    const char* name;
    std::vector<NoCopy> no_copy;
    bool secure;
    std::optional<Case> c;
    uint32_t start, end;
    std::optional<std::string> want;
  };
  const std::vector<Row> rows{
      {"a range left out", {{2, 4}}, false, std::nullopt, 0, 6, "abef"},
      {"starting inside the left-out range", {{2, 4}}, false, std::nullopt, 3, 6, "ef"},
      {"two ranges, out of reach ones ignored", {{1, 2}, {3, 4}, {9, 12}}, false, std::nullopt, 0, 6, "acef"},
      {"all left out", {{0, 6}}, false, std::nullopt, 0, 6, ""},
      {"secure text is never copied", {}, true, std::nullopt, 0, 6, std::nullopt},
      {"the source, not the display", {{0, 1}}, false, Case::Upper, 0, 6, "bcdef"},
      {"a reversed range", {}, false, std::nullopt, 4, 2, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextSpec spec;
    spec.content = "abcdef";
    spec.case_ = row.c;
    spec.apply_case();
    // Assigned after the case is applied, so these ranges are not moved by it. The letters are
    // ASCII and keep their length, so source and display offsets agree.
    spec.rare.deref_mut().no_copy = row.no_copy;
    spec.secure = row.secure;
    EXPECT_EQ(spec.copy_slice(row.start, row.end), row.want);
  }
  TextSpec torn;
  torn.content = "a\u00E9b";
  // The accented letter covers bytes 1 to 3. Leaving out 0..2 makes the remaining piece start at
  // byte 2, in the middle of it, and then the whole copy is refused.
  torn.rare.deref_mut().no_copy = {{0, 2}};
  EXPECT_EQ(torn.copy_slice(0, 4), std::nullopt) << "a piece that starts inside a character";
}

// Every secret that is not empty turns into the same twelve bullets, whether it had one character
// or many. Links, strikes, pills and the other ranges are removed too, since they describe
// positions in the hidden text.
TEST(TextSpecConceal, SecureTextBecomesTwelveBulletsAndLosesItsStyling) {
  struct Row {
    const char* name;
    std::string content;
    bool secure;
    std::string want;
  };
  const std::vector<Row> rows{
      {"long secret", "correct horse battery staple", true, bullets(12)},
      {"short secret", "x", true, bullets(12)},
      {"empty secret", "", true, ""},
      {"not secure: unchanged", "visible", false, "visible"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextSpec spec;
    spec.content = row.content;
    spec.secure = row.secure;
    // This and the following assignments give each field a value other than its default, so a
    // reset can be seen. The row that is not secure runs through the same setup and shows that
    // conceal leaves such text alone.
    spec.revealed = true;
    spec.key_valid = true;
    spec.spans = {span(0, 1)};
    spec.rare.deref_mut().links = {link(0, 1)};
    spec.rare.deref_mut().strikes = {{0, 1, std::nullopt}};
    spec.rare.deref_mut().pills = {pill(0, 1)};
    spec.rare.deref_mut().no_copy = {{0, 1}};
    spec.rare.deref_mut().blocks = {{}};
    spec.rare.deref_mut().soft_breaks = {1};
    spec.case_ = Case::Lower;
    spec.wrap = spec.conceal_glyphs = true;
    spec.max_lines = 3;
    spec.conceal();
    EXPECT_EQ(spec.content, row.want);
    if (!row.secure) {
      EXPECT_TRUE(spec.revealed && spec.wrap && spec.key_valid);
      EXPECT_EQ(spec.spans.size(), 1u);
      // The remaining checks describe a concealed record and do not apply to this row.
      continue;
    }
    EXPECT_FALSE(spec.revealed || spec.key_valid || spec.case_ || spec.rare->case_source);
    EXPECT_TRUE(spec.spans.empty() && spec.rare->links.empty() && spec.rare->strikes.empty() && spec.rare->pills.empty());
    EXPECT_TRUE(spec.rare->no_copy.empty() && spec.rare->blocks.empty() && spec.rare->soft_breaks.empty());
    EXPECT_FALSE(spec.wrap || spec.conceal_glyphs);
    EXPECT_EQ(spec.max_lines, 0u);
  }
}

// Short texts sit inside the record itself, so its bytes show whether they were wiped.
std::string_view bytes_of(const void* p, size_t n) { return {static_cast<const char*>(p), n}; }

TEST(TextSpecWipe, SecretsAreZeroedWhenReplacedOrReleased) {
  alignas(TextSpec) unsigned char storage[sizeof(TextSpec)];
  auto* spec = new (storage) TextSpec();
  spec->content = "hunter2";
  spec->key_valid = true;
  // The record is not marked secure at this point, so the old bytes must be wiped on replacement
  // whatever the flag says.
  spec->replace_content("x");
  EXPECT_EQ(spec->content, "x");
  EXPECT_FALSE(spec->key_valid);
  EXPECT_EQ(bytes_of(storage, sizeof(storage)).find("hunter2"), std::string_view::npos) << "replaced content";

  // A secure record wipes its content and the source of an applied case on release.
  spec->replace_content("swordfish");
  spec->case_ = Case::Upper;
  // The case has to be applied before the record becomes secure, because secure text drops its
  // case. In this order the record holds both "SWORDFISH" and its source when it is released.
  spec->apply_case();
  spec->secure = true;
  // Ends the record by hand while its storage stays in scope, so the bytes can be searched
  // afterwards.
  spec->~TextSpec();
  EXPECT_EQ(bytes_of(storage, sizeof(storage)).find("swordfish"), std::string_view::npos);
  EXPECT_EQ(bytes_of(storage, sizeof(storage)).find("SWORDFISH"), std::string_view::npos);
}

TEST(TextSpecDefaults, MatchTheElementDefaults) {
  const TextSpec spec;
  EXPECT_EQ(spec.font.size, 13);
  EXPECT_EQ(spec.font.weight, 400);
  EXPECT_EQ(spec.color, (color::Color{1, 1, 1, 1}));
  EXPECT_EQ(spec.selection_color, (color::Color{1, 1, 1, 0.2f}));
  EXPECT_EQ(spec.pace, -1.0f);
  EXPECT_EQ(spec.fade_width, 1.5f);
  // Reading through rare works on a record that has never written to it, so these fields need no
  // check for presence first.
  EXPECT_FALSE(spec.rare->pill_color.has_value());
  EXPECT_FALSE(spec.case_ || spec.rare->case_source || spec.rare->live || spec.rare->run_text);
  EXPECT_FALSE(spec.key_valid || spec.color_set || spec.wrap || spec.elide || spec.secure);
}

}  // namespace
}  // namespace vorn::el::text_spec
