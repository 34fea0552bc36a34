// Word and line units of a multiple press, the shared position rules, and the word segments
// against the Unicode consortium's own word-boundary cases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/src/utf8.h"
#include "vorn/src/engine/runtime/selection/selectable/links.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::selectable {
namespace {

TEST(SelectionUnits, UnitAtPicksCaretWordAndLine) {
  const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
  // man, ZWJ, woman, ZWJ, girl: one emoji sequence
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const struct {
    std::string text;
    size_t index;
    uint8_t unit;
    size_t start, end;
  } cases[] = {
      {"hello world", 2, kWordUnit, 0, 5},
      {"hello world", 5, kWordUnit, 5, 6},  // the space is a unit of its own
      {"hello world", 11, kWordUnit, 6, 11},  // past the end: the last word
      {"hello world", 99, kWordUnit, 6, 11},
      {"hello world", 4, kCaretUnit, 4, 4},
      {"hello world", 11, kCaretUnit, 11, 11},
      {"one\ntwo", 3, kWordUnit, 0, 3},  // on the newline: the line's last word
      {"one\ntwo", 3, kLineUnit, 0, 4},  // the line keeps its newline
      {"one\ntwo", 7, kLineUnit, 4, 7},
      {"one\ntwo", 0, kLineUnit, 0, 4},
      {"a\n\nb", 2, kWordUnit, 2, 3},  // an empty line: its break is the unit
      {"ab\r\ncd", 2, kWordUnit, 0, 2},  // CR of a CR LF pair
      {"ab\r\ncd", 3, kWordUnit, 0, 2},  // its LF
      {"ab\rcd", 3, kLineUnit, 0, 5},    // a lone CR does not end a line
      {"", 0, kWordUnit, 0, 0},
      {"", 5, kCaretUnit, 0, 0},
      {"", 5, kWordUnit, 0, 0},
      {"", 5, kLineUnit, 0, 0},
      {"x " + flag + " y", 3, kWordUnit, 2, 10},  // inside the flag: the whole flag
      {family + "!", 5, kWordUnit, 0, 18},
      {"caf\xC3\xA9 bar", 4, kWordUnit, 0, 5},  // inside a two-byte character
      {"\xC3\xA9", 1, kCaretUnit, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unit_at(c.text, c.index, c.unit), (std::pair{c.start, c.end}))
        << '"' << c.text << "\" at " << c.index << " unit " << int(c.unit);
  }
}

TEST(SelectionUnits, HanTextPicksADictionaryWord) {
  // "我们喜欢学习中文": a double press inside the first characters picks a word, not the sentence.
  const std::string text = "\xE6\x88\x91\xE4\xBB\xAC\xE5\x96\x9C\xE6\xAC\xA2\xE5\xAD\xA6\xE4\xB9\xA0\xE4\xB8\xAD\xE6\x96\x87";
  const auto [start, end] = unit_at(text, 0, kWordUnit);
  EXPECT_EQ(start, 0u);
  EXPECT_LT(end, text.size());
  EXPECT_GT(end, 3u);  // more than one character
}

TEST(SelectionUnits, TrimUncopiedAndExtend) {
  const std::vector<std::pair<uint32_t, uint32_t>> uncopied = {{0, 3}, {8, 10}};
  EXPECT_EQ(trim_uncopied(uncopied, 0, 10), (std::pair<size_t, size_t>{3, 8}));
  EXPECT_EQ(trim_uncopied(uncopied, 4, 6), (std::pair<size_t, size_t>{4, 6}));
  EXPECT_EQ(trim_uncopied(uncopied, 1, 2), (std::pair<size_t, size_t>{1, 2}));  // wholly uncopied: unchanged
  EXPECT_EQ(trim_uncopied({}, 1, 2), (std::pair<size_t, size_t>{1, 2}));
  // The anchor unit [4, 9) stays selected whichever way the drag goes.
  EXPECT_EQ(extend(4, 9, 0, 2), (std::pair<size_t, size_t>{9, 0}));
  EXPECT_EQ(extend(4, 9, 5, 6), (std::pair<size_t, size_t>{4, 9}));
  EXPECT_EQ(extend(4, 9, 10, 14), (std::pair<size_t, size_t>{4, 14}));
  EXPECT_EQ(floor_boundary("a\xE2\x82\xAC", 3), 1u);
  EXPECT_EQ(floor_boundary("a\xE2\x82\xAC", 9), 4u);
}

// Ranges over an elided text [cut 5, resume 20) as drawn: the ellipsis takes 3 bytes.
TEST(SelectionUnits, RangesMapOntoElidedTextWithoutWrapping) {
  types::Node n;
  n.elided_range = std::pair<uint64_t, uint64_t>{5, 20};
  const struct {
    uint32_t start, end, drawn_start, drawn_end;
  } cases[] = {
      {0, 3, 0, 3},    // before the cut
      {2, 10, 2, 5},   // into the cut: up to the ellipsis
      {2, 25, 2, 13},  // across it
      {8, 12, 8, 8},   // wholly elided: empty after the ellipsis
      {22, 24, 10, 12},
      {25, 10, 13, 13},  // reversed: empty at its start, not a wrapped end
  };
  for (const auto& c : cases)
    EXPECT_EQ(links::drawn(n, c.start, c.end), (std::pair{c.drawn_start, c.drawn_end})) << c.start << "-" << c.end;
}

// Every case of the consortium's word-boundary test file: a pick anywhere inside a segment
// (other than on a line break, which picks the word before it) gives exactly that segment. ICU's
// root rules break at a colon between letters (joining there is a Swedish tailoring), so the 15
// cases that join across one are skipped, and counted so that no other case slips out.
TEST(SelectionUnits, WordSegmentsMatchTheUnicodeWordBreakTests) {
  std::ifstream file("/usr/share/unicode/auxiliary/WordBreakTest.txt");
  if (!file) GTEST_SKIP() << "the unicode-data package is not installed";
  size_t lines = 0, colons = 0;
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ++lines;
    if (line.find("\xC3\x97 003A \xC3\x97") != std::string::npos) {
      ++colons;
      continue;
    }
    std::string text;
    std::vector<size_t> breaks;  // byte offsets of the ÷ marks
    std::istringstream in(line);
    for (std::string token; in >> token;) {
      if (token == "\xC3\xB7") {
        breaks.push_back(text.size());
      } else if (token != "\xC3\x97") {
        utf8::append(text, char32_t(std::stoul(token, nullptr, 16)));
      }
    }
    for (size_t b = 0; b + 1 < breaks.size(); ++b) {
      for (size_t i = breaks[b]; i < breaks[b + 1]; ++i) {
        if (utf8::is_continuation(text[i]) || text[i] == '\n' || text[i] == '\r') continue;
        EXPECT_EQ(unit_at(text, i, kWordUnit), (std::pair{breaks[b], breaks[b + 1]})) << line << " at byte " << i;
      }
    }
  }
  EXPECT_GT(lines, 1800u);
  EXPECT_EQ(colons, 15u);
}

}  // namespace
}  // namespace vorn::runtime::selectable
