/*
 * What a TextEdit shows is checked against what it holds: masked text, an input method's
 * unfinished text, formatting and pills. Positions are UTF-8 byte offsets on both sides, so most
 * checks follow an offset from the stored text to the shown one or back.
 */
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using Range = std::pair<uint32_t, uint32_t>;

// One character of three bytes, so in masked text a display offset is three times the number of
// characters before it.
const std::string kBullet = "\xe2\x80\xa2";

std::string bullets(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kBullet;
  return out;
}

TEST(Display, SecureMasks) {
  TextEdit single("a\xc3\xa9z");  // three characters, one of them two bytes
  single.set_secure(true);
  EXPECT_EQ(single.display().text.view(), bullets(3));
  // Offset 4 is the end of the text, after three characters: 3 x 3 = 9.
  EXPECT_EQ(single.display_index(4), 9u);
  EXPECT_EQ(single.model_index(9), 4u);
  EXPECT_EQ(single.display_selection_range(1, 4), edit_test::pos(3, 9));

  TextEdit multi("a much longer secret");
  // In this mode the mask is always twelve bullets for a text that is not empty, so its length
  // gives nothing away. Single positions then map to the end, and a selection shows as all (0 to
  // 36) or nothing.
  multi.line_mode = 2;
  multi.set_secure(true);
  EXPECT_EQ(multi.display().text.view(), bullets(12));
  EXPECT_EQ(multi.display_index(3), 36u);
  EXPECT_EQ(multi.model_index(0), multi.text().size());
  EXPECT_EQ(multi.display_selection_range(1, 2), edit_test::pos(0, 36));
  EXPECT_EQ(multi.display_selection_range(2, 2), edit_test::pos(0, 0));
  TextEdit empty("");
  empty.line_mode = 2;
  empty.set_secure(true);
  EXPECT_EQ(empty.display().text.view(), "");
  EXPECT_EQ(empty.display_index(0), 0u);

  TextEdit revealed("open sesame");
  revealed.set_secure(true);
  revealed.revealed = true;
  EXPECT_EQ(revealed.display().text.view(), "open sesame");
  EXPECT_EQ(revealed.next_word(0), 4u);
  EXPECT_EQ(revealed.display_index(4), 4u);

  revealed.conceal();
  EXPECT_EQ(revealed.text(), bullets(11));  // the hidden value is gone from this copy
}

TEST(Display, PreeditSplicingAndRangeMapping) {
  TextEdit doc("0123456789");
  doc.set_selection(2, 5);
  // The unfinished text takes the place of the selection: "01" + "abcd" + "56789". Four bytes
  // stand for three, so everything after moves by one.
  doc.ime(ime::Preedit{vorn::SecretBuffer("abcd"), std::nullopt});
  DisplayText shown = doc.display();
  EXPECT_EQ(shown.text.view(), "01abcd56789");
  EXPECT_EQ(shown.preedit, Range(2, 6));
  // A range across the replaced part splits around it, and one wholly inside, such as 3 to 4, has
  // nothing to show.
  EXPECT_EQ(doc.map_range_to_display(0, 10), (std::vector<Range>{{0, 2}, {6, 11}}));
  EXPECT_TRUE(doc.map_range_to_display(3, 4).empty());
  EXPECT_EQ(doc.map_range_to_display(6, 8), (std::vector<Range>{{7, 9}}));
  EXPECT_EQ(doc.map_range_to_display(0, 1), (std::vector<Range>{{0, 1}}));
}

TEST(Display, RichSpecs) {
  struct Case {
    float weight;
    float want;
  };
  // The rows fit the base weight plus 250, held between 600 and 900: 200 + 250 = 450 is raised to
  // 600.
  for (Case c : {Case{400, 650}, Case{700, 900}, Case{200, 600}}) {
    TextEdit doc = TextEdit::from_parts("bold", {{Mark::strong(), 0, 4}}, {});
    auto specs = doc.rich_display_specs(c.weight, model::RichStyle{});
    ASSERT_EQ(specs.spans.size(), 1u);
    EXPECT_EQ(specs.spans[0].weight, c.want);
  }

  const Block code{model::CodeBlock, 0};
  TextEdit code_doc = TextEdit::from_parts("ab\n\ncd", {}, {code, code, code});
  auto specs = code_doc.rich_display_specs(400, model::RichStyle{});
  // Three lines but two spans, because the empty middle line has nothing to style; "cd" starts at
  // byte 4.
  ASSERT_EQ(specs.spans.size(), 2u);
  EXPECT_EQ(specs.spans[0].start, 0u);
  EXPECT_EQ(specs.spans[1].start, 4u);
  EXPECT_TRUE(specs.spans[1].mono);

  TextEdit link = TextEdit::from_parts("go there~", {{Mark::link("https://x"), 3, 8}, {Mark::strike(), 0, 2}}, {});
  auto link_specs = link.rich_display_specs(400, model::RichStyle{});
  ASSERT_EQ(link_specs.links.size(), 1u);
  EXPECT_EQ(link_specs.links[0].url, "https://x");
  EXPECT_EQ(link_specs.links[0].kind, "link");
  ASSERT_EQ(link_specs.strikes.size(), 1u);
  // The strike goes to its own list, so the first span is the link's.
  EXPECT_EQ(link_specs.spans[0].underline->a, 0.65f);
  EXPECT_EQ(link_specs.blocks.size(), 1u);

  TextEdit secure = TextEdit::from_parts("x", {{Mark::strong(), 0, 1}}, {});
  secure.set_secure(true);
  EXPECT_TRUE(secure.rich_display_specs(400, model::RichStyle{}).blocks.empty());
}

TEST(Display, SecureEntryDropsFormattingAndComesBackPlain) {
  TextEdit doc = TextEdit::from_parts("a\nb", {{Mark::strong(), 0, 1}}, {Block{model::Quote, 1}, Block{}});
  doc.set_secure(true);
  EXPECT_EQ(doc.text(), "a\nb");
  EXPECT_TRUE(doc.marks.empty());
  EXPECT_TRUE(doc.blocks.empty());
  doc.set_secure(false);
  // The two lines get a default block each; the quote is not restored.
  EXPECT_EQ(doc.blocks.size(), 2u);
}

TEST(Display, IndentsAndPills) {
  struct Case {
    uint8_t kind, level;
    float size, want;
  };
  for (Case c : {Case{model::Bullet, 5, 12, 72}, Case{model::Bullet, 1, 16, 46}, Case{model::Quote, 0, 16, 18},
                 Case{model::CodeBlock, 0, 12, 10}, Case{model::Paragraph, 0, 30, 0}}) {
    EXPECT_EQ(Block::indent_pt(c.kind, c.level, c.size), c.want) << int(c.kind);
  }

  TextEdit doc = TextEdit::from_parts("hi @al", {{Mark::pill("al"), 3, 6}}, {});
  // Added directly to marks. It runs to 40 in a text of six bytes, so pills has to skip it.
  doc.marks.push_back({Mark::pill("gone"), 4, 40});  // past the text
  EXPECT_EQ(doc.pills().size(), 1u);
  auto shown = doc.display_pills();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].label, "al");
}

}  // namespace
