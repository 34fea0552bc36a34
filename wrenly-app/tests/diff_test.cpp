#include <gtest/gtest.h>

#include "wrenly-app/src/diff.h"

namespace {

using namespace wrenly_app::diff;

std::vector<std::string> token_texts(std::string_view text) {
  std::vector<std::string> out;
  for (Range r : tokens(text)) out.emplace_back(text.substr(r.start, r.end - r.start));
  return out;
}

// "text|changed" pieces: changed ones in brackets.
std::string render(std::string_view text, const std::vector<Piece>& pieces) {
  std::string out;
  size_t at = 0;
  for (const Piece& p : pieces) {
    EXPECT_EQ(p.start, at);
    at = p.end;
    const std::string_view s = text.substr(p.start, p.end - p.start);
    out += p.changed ? "[" + std::string(s) + "]" : std::string(s);
  }
  EXPECT_EQ(at, text.size());
  return out;
}

TEST(Tokens, Classes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(token_texts(""), V{});
  EXPECT_EQ(token_texts("'tis don't rock'n'roll 3pm"), (V{"'tis", " ", "don't", " ", "rock'n'roll", " ", "3pm"}));
  EXPECT_EQ(token_texts("我想去 \u3000안녕a-b_c.\t\n"),
            (V{"我", "想", "去", " \u3000", "안", "녕", "a", "-", "b", "_", "c", ".", "\t\n"}));
  EXPECT_EQ(token_texts("it\u2019s café ①"), (V{"it\u2019s", " ", "café", " ", "①"}));
}

TEST(Diff, Examples) {
  struct Case {
    const char* a;
    const char* b;
    const char* pieces_a;
    const char* pieces_b;
  };
  const Case cases[] = {
      {"she go to school", "she goes to school", "she [go] to school", "she [goes] to school"},
      {"我想去", "我想走", "我想[去]", "我想[走]"},
      {"same text", "same text", "same text", "same text"},
      {"", "  new words here ", "", "  [new words here] "},
      {"I like it", "I like it.", "I like it", "I like it[.]"},
      {"don't", "do not", "[don't]", "[do not]"},
      {"a b c", "", "[a b c]", ""},
  };
  for (const Case& c : cases) {
    const auto [pa, pb] = diff(c.a, c.b);
    EXPECT_EQ(render(c.a, pa), c.pieces_a) << c.a;
    EXPECT_EQ(render(c.b, pb), c.pieces_b) << c.b;
  }
}

TEST(Diff, Added) {
  EXPECT_EQ(added("she go to school", "she goes to school"), (std::vector<Range>{{4, 8}}));
  EXPECT_TRUE(added("I like it", "I like it.").empty());
  EXPECT_TRUE(added("same", "same").empty());
  EXPECT_EQ(added("", " hi "), (std::vector<Range>{{1, 3}}));
  EXPECT_EQ(added("a", "a ，"), (std::vector<Range>{{2, 5}}));  // non-ASCII punctuation counts
}

std::string words(size_t n, const char* middle = nullptr, const char* first = nullptr, const char* last = nullptr) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    const char* w = (i == 0 && first) ? first : (i == n - 1 && last) ? last : (i == n / 2 && middle) ? middle : "w";
    s += w;
  }
  return s;
}

TEST(Diff, BeyondTheTableLimit) {
  // 1500 words and 1499 spaces: 2999 tokens, over the 2600 limit.
  const std::string a = words(1500);
  const std::string b = words(1500, "X");
  const auto [pa, pb] = diff(a, b);
  ASSERT_EQ(pa.size(), 3u);
  EXPECT_TRUE(pa[1].changed);
  EXPECT_EQ(a.substr(pa[1].start, pa[1].end - pa[1].start), "w");
  EXPECT_EQ(b.substr(pb[1].start, pb[1].end - pb[1].start), "X");

  const std::string c = words(1500, nullptr, "F", "L");
  const auto [pa2, pc] = diff(a, c);
  ASSERT_EQ(pa2.size(), 1u);
  EXPECT_TRUE(pa2[0].changed);
  ASSERT_EQ(pc.size(), 1u);
  EXPECT_TRUE(pc[0].changed);
}

TEST(Diff, AtTheTableLimit) {
  // 1299 words and 1298 spaces, and b two tokens more: 2599 tokens, still diffed by the table.
  const std::string a = words(1299);
  std::string b = "Z " + a;  // prefix rule would keep nothing; the table keeps all of a
  const auto [pa, pb] = diff(a, b);
  ASSERT_EQ(pa.size(), 1u);
  EXPECT_FALSE(pa[0].changed);
  EXPECT_EQ(render(b, pb).substr(0, 4), "[Z] ");
}

}  // namespace
