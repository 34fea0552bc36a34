/*
 * Exercises flatten_spans, which turns overlapping style spans into sorted ranges that no longer
 * overlap. Each test builds its input with small helpers that set one attribute at a time,
 * flattens it, and compares ranges and styles with what is expected. Input that is already flat
 * takes a shorter path and is returned as it is, so tests about merging pass their spans
 * overlapping or in reverse order to reach the full path.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/core/text_span/span.h"

namespace {

using vorn::color::Color;
using vorn::text::span::flatten_spans;
using vorn::text::span::Span;

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

Span make(uint32_t start, uint32_t end) {
  Span s;
  s.start = start;
  s.end = end;
  return s;
}
Span bold(uint32_t start, uint32_t end) {
  Span s = make(start, end);
  s.weight = 700;
  return s;
}
Span colored(uint32_t start, uint32_t end, Color c) {
  Span s = make(start, end);
  s.color = c;
  return s;
}

struct Expect {
  uint32_t start, end;
  std::optional<float> weight;
  std::optional<Color> color;
};

void expect_spans(const std::vector<Span>& got, const std::vector<Expect>& want) {
  // A size mismatch leaves this helper before the loop, so `got` is never indexed past its end;
  // the calling test itself carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << i;
    EXPECT_EQ(got[i].end, want[i].end) << i;
    EXPECT_EQ(got[i].weight, want[i].weight) << i;
    EXPECT_EQ(got[i].color, want[i].color) << i;
  }
}

TEST(FlattenSpans, OverlapsSplitWithLaterSpansWinning) {
  // The edges 0, 5, 10 and 15 cut three pieces. The middle one is covered by both spans and takes
  // its weight from one and its colour from the other.
  expect_spans(flatten_spans({bold(0, 10), colored(5, 15, kRed)}),
               {{0, 5, 700, {}}, {5, 10, 700, kRed}, {10, 15, {}, kRed}});

  Span a = colored(0, 4, kRed);
  a.mono = true;
  Span b = colored(0, 4, kBlue);
  // Styles combine attribute by attribute: `b` overrides the colour, but `mono` survives from `a`
  // because `b` leaves it unset.
  auto same_range = flatten_spans({a, b, make(9, 9)});
  ASSERT_EQ(same_range.size(), 1u);
  EXPECT_EQ(same_range[0].color, kBlue);
  EXPECT_TRUE(same_range[0].mono);
}

TEST(FlattenSpans, OrderGapsAndEmptySpans) {
  // Reverse order without overlap takes the full path and comes back sorted.
  expect_spans(flatten_spans({colored(10, 12, kBlue), colored(0, 3, kRed)}), {{0, 3, {}, kRed}, {10, 12, {}, kBlue}});
  // Touching equal spans in order are already flat and stay two; reversed they merge.
  expect_spans(flatten_spans({colored(0, 5, kRed), colored(5, 10, kRed)}), {{0, 5, {}, kRed}, {5, 10, {}, kRed}});
  expect_spans(flatten_spans({colored(5, 10, kRed), colored(0, 5, kRed)}), {{0, 10, {}, kRed}});
  // An empty span in the middle is dropped; a gap produces nothing.
  expect_spans(flatten_spans({bold(0, 2), make(4, 4), bold(1, 3), colored(6, 8, kRed)}),
               {{0, 3, 700, {}}, {6, 8, {}, kRed}});
  // One span comes back unchanged, even empty.
  expect_spans(flatten_spans({make(7, 3)}), {{7, 3, {}, {}}});
  EXPECT_TRUE(flatten_spans({}).empty());
}

TEST(FlattenSpans, HighlightAndPadComeFromTheSameSpan) {
  Span lit = make(0, 10);
  lit.highlight = kRed;
  lit.highlight_pad = 2;
  Span padded_only = make(0, 10);
  padded_only.highlight_pad = 9;  // no highlight of its own: its pad must not apply
  Span relit = make(5, 10);
  relit.highlight = kBlue;
  relit.highlight_pad = 4;
  // `relit` cuts the range at 5, so 0 to 5 keeps red with pad 2 and 5 to 10 takes blue with pad 4.
  // The empty span at 20 adds no third entry.
  auto out = flatten_spans({lit, padded_only, relit, make(20, 20)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].highlight, kRed);
  EXPECT_EQ(out[0].highlight_pad, 2);
  EXPECT_EQ(out[1].highlight, kBlue);
  EXPECT_EQ(out[1].highlight_pad, 4);
}

TEST(FlattenSpans, NanNeverMergesNeighbours) {
  Span a = make(0, 5);
  a.size = std::nanf("");
  Span b = make(5, 10);
  b.size = std::nanf("");
  // NaN compares unequal to itself, so the two sizes never count as the same style. The reversed
  // order matters: in order, touching spans stay two anyway and the test would prove nothing.
  auto out = flatten_spans({b, a});
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
