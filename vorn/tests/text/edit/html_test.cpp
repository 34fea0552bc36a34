/*
 * Tests HTML on its way into a document and out of it. The import table parses snippets and
 * compares text, blocks, marks and soft breaks; further tables pin entity decoding, attribute
 * lookup and the link test, which shows up in import and export alike. The export table serialises
 * a byte range of a document built by hand, and the round trip feeds such output back to the
 * importer and expects the same document. The last tests check when a selection yields HTML beside
 * its plain text.
 */
#include <gtest/gtest.h>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/tests/text/edit/edit_test_util.h"

namespace {

using namespace vorn::edit;
using model::Block;
using model::Mark;
using edit_test::marks_text;

// The kind is an index into the letters, so these must stay in the order of the kind values,
// Paragraph first and CodeBlock last; a Numbered block at level 2 reads N2.
std::string blocks_text(const TextEdit& doc) {
  std::string out;
  for (const Block& b : doc.blocks) {
    if (!out.empty()) out += ' ';
    out += "PBNQC"[b.kind];
    out += std::to_string(b.level);
  }
  return out;
}

TEST(HtmlImport, Table) {
  struct Case {
    std::string html;
    std::string text;
    std::string blocks;
    std::string marks;
    std::vector<uint32_t> soft = {};
  };
  std::string deep;
  // None of the 600 divs is closed; the importer must still reach the text and give a single
  // paragraph.
  for (int i = 0; i < 600; ++i) deep += "<div>";
  deep += "deep";
  // In the nested lists a to e, the fifth level stays at 3, the deepest one stored. A br makes the
  // line after it soft, but one at the very end adds no line. Closing b while i is still open ends
  // both, so y stays unmarked there. A link opened inside another takes over, and the outer one
  // resumes after it. A font weight of 700 is bold, 599 is not.
  const std::vector<Case> cases = {
      {"", "", "P0", ""},
      {"<ul><li>One</li><li><b>Two</b></li></ul><p>x<br>y</p>", "One\nTwo\nx\ny", "B0 B0 P0 P0", "Strong[4,7)", {3}},
      {"x &amp; <b  y", "x & <b  y", "P0", ""},
      {"<p>one</p><p>two</p>", "one\ntwo", "P0 P0", ""},
      {"<p></p><p>x</p>", "\nx", "P0 P0", ""},
      {"<ul>\n  <li>One</li>\n  <li>Two</li>\n</ul>", "One\nTwo", "B0 B0", ""},
      {"<ul><li>a<ul><li>b<ul><li>c<ul><li>d<ul><li>e</li></ul></li></ul></li></ul></li></ul></li></ul>",
       "a\nb\nc\nd\ne", "B0 B1 B2 B3 B3", ""},
      {"<ol><li>x</li></ol><blockquote>q</blockquote>", "x\nq", "N0 Q1", ""},
      {"a<br>b", "a\nb", "P0 P0", "", {1}},
      {"a<br>", "a", "P0", ""},
      {"a<br><br>b", "a\n\nb", "P0 P0 P0", "", {1, 2}},
      {"<pre>\nx\ny\n</pre>", "x\ny", "C0 C0", ""},
      {"<h2>Title</h2>", "Title", "P0", "Strong[0,5)"},
      {"<b style=\"font-weight: normal\">x</b>", "x", "P0", ""},
      {"<span style=\"font-weight:700\">x</span>", "x", "P0", "Strong[0,1)"},
      {"<span style=\"FONT-WEIGHT:599\">x</span>", "x", "P0", ""},
      {"<u style=\"text-decoration: none\">x</u><span style=\"text-decoration: underline line-through\">y</span>", "xy",
       "P0", "Underline[1,2) Strike[1,2)"},
      {"<a href=\"https://a\">x<a href=\"https://b\">y</a>z</a>", "xyz", "P0",
       "Link[0,1)=https://a Link[1,2)=https://b Link[2,3)=https://a"},
      {"</b>x", "x", "P0", ""},
      {"<b><i>x</b>y</i>", "xy", "P0", "Strong[0,1) Em[0,1)"},
      {"a<script>if (a<b) x</SCRIPT>b", "ab", "P0", ""},
      {"x<!-- y", "x", "P0", ""},
      {"x<!-- c -->y", "xy", "P0", ""},
      {"a  \t\n b", "a b", "P0", ""},
      {"a &nbsp; b", "a \xc2\xa0 b", "P0", ""},
      {deep, "deep", "P0", ""},
      {"<pre/>x\ny</pre>z", "x\nyz", "C0 C0", ""},
      {"<a href=\"https://x\"/>abc", "abc", "P0", "Link[0,3)=https://x"},
      {"<span style=\"font-style:italic\"/>abc", "abc", "P0", "Em[0,3)"},
      {"<P><B>X</B></P>a<br/>b<br />c</br>", "X\na\nb\nc", "P0 P0 P0 P0", "Strong[0,1)", {2, 3}},
      {"<code>c</code><pre><code>p</code></pre>", "c\np", "P0 C0", "Code[0,1)"},
      {"<span data-pill=\"al\">@al</span>", "@al", "P0", "Pill[0,3)=al"},
      // Control characters never enter the document: not through text, references or broken tags.
      {"a&#0;b\x01" "c<pre>d\x02" "e</pre>f<b \x03", "abc\nde\nf<b ", "P0 C0 P0", ""},
      {"<p>a</p>g<x \x01\x7f&#0;y", "a\ng<x y", "P0 P0", ""},
  };
  for (const Case& c : cases) {
    TextEdit doc = html::parse_html(c.html);
    EXPECT_EQ(doc.text(), c.text) << c.html;
    EXPECT_EQ(blocks_text(doc), c.blocks) << c.html;
    EXPECT_EQ(marks_text(doc), c.marks) << c.html;
    EXPECT_EQ(doc.soft_breaks, c.soft) << c.html;
  }
}

TEST(HtmlImport, LinkTestOnImport) {
  // These hide the scheme behind capitals, a tab, a leading space or character references, so the
  // link test has to work on the decoded and stripped value. A refused link costs just the mark:
  // the text t stays.
  const char* refused[] = {"javascript:alert(1)", "JavaScript:x", " java\tscript:x", "jav&#x61;script:x",
                           "javascript&colon;x", "java&#0;script:x", "data:text/html,x", "tel:123", "vbscript:x"};
  for (const char* href : refused) {
    TextEdit doc = html::parse_html(std::string("<a href=\"") + href + "\">t</a>");
    EXPECT_EQ(doc.text(), "t") << href;
    EXPECT_TRUE(doc.marks.empty()) << href;
  }
  // Targets without a scheme pass, and an accepted one is stored as written: the upper-case scheme
  // is not folded.
  for (const char* href : {"/path", "#frag", "?q=1", "HTTPS://x", "mailto:a@b"}) {
    TextEdit doc = html::parse_html(std::string("<a href=\"") + href + "\">t</a>");
    ASSERT_EQ(doc.marks.size(), 1u) << href;
    EXPECT_EQ(doc.marks[0].mark.payload, href);
  }
  // Outer spaces and the zero character are removed from a link that is kept, which joins a and b
  // in the payload.
  TextEdit controls = html::parse_html("<a href=\" https://x/a&#0;b \">t</a>");
  ASSERT_EQ(controls.marks.size(), 1u);
  EXPECT_EQ(controls.marks[0].mark.payload, "https://x/ab");
}

TEST(HtmlEntities, Decode) {
  std::string forty(40, 'a');
  struct Case {
    std::string in, out;
  };
  // Decoding is a single pass, so a doubly escaped ampersand loses one layer. What cannot be
  // decoded stays as written: a surrogate, a number above 0x10FFFF, an empty or negative number, a
  // name without its semicolon. NBSP is known in capitals, Nbsp is not. Zero decodes to a real
  // zero byte here, while parse_html keeps it out of the document.
  const std::vector<Case> cases = {
      {"&#x41;&#65;&#+65;", "AAA"},      {"&#-65;&#x;&#;", "&#-65;&#x;&#;"},
      {"&#xD800;&#x110000;", "&#xD800;&#x110000;"},
      {"&#0;", std::string(1, '\0')},     {"&nbsp &Nbsp; &NBSP;", "&nbsp &Nbsp; \xc2\xa0"},
      {"&" + forty + ";", "&" + forty + ";"}, {"& lt;", "& lt;"},
      {"&amp;amp;", "&amp;"},             {"&lt;&GT;&quot;&apos;&hellip;&colon;", "<>\"'\xe2\x80\xa6:"},
      {"&#99999999999;", "&#99999999999;"}, {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(html::decode_entities(c.in), c.out) << c.in;
}

TEST(HtmlEntities, ExtractAttr) {
  struct Case {
    std::string attributes, name;
    std::optional<std::string> value;
  };
  // An attribute without a value gives nullopt, an empty quoted one gives the empty string. HREF
  // is found as href, the first of two equal names wins, an unclosed quote runs to the end, and an
  // unquoted value stops at a slash.
  const std::vector<Case> cases = {
      {" HREF = \"a b\"", "href", "a b"},
      {" href=https://x/y", "href", "https:"},
      {" title='open", "title", "open"},
      {" href=\"one\" href=\"two\"", "href", "one"},
      {" href data-x=\"1\"", "href", std::nullopt},
      {" data-pill=\"\"", "data-pill", ""},
      {" a=\"&lt;\"", "a", "<"},
      {" x=", "x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(html::extract_attr(c.attributes, c.name), c.value) << c.attributes;
}

TEST(HtmlEntities, SafeHref) {
  std::string hidden = std::string(70, 'a') + "javascript:x";
  struct Case {
    std::string href;
    bool safe;
  };
  // A leading slash, question mark or hash makes the target relative, so the colon in /a:b does
  // not count as the end of a scheme. Blank text and an empty scheme are refused.
  const std::vector<Case> cases = {
      {"HTTPS://x", true}, {"mailto:a@b", true}, {"http://x", true}, {"tel:1", false},   {"ftp://x", false},
      {"data:x", false},   {"vbscript:x", false}, {"   ", false},     {":x", false},      {"/a:b", true},
      {"?q:1", true},      {"#a:b", true},       {"word:", false},   {hidden, true},
  };
  for (const Case& c : cases) EXPECT_EQ(html::is_safe_href(c.href), c.safe) << c.href;
}

TEST(HtmlExport, Table) {
  const Block p{}, b{model::Bullet, 0}, n2{model::Numbered, 2}, n0{model::Numbered, 0}, c{model::CodeBlock, 0};
  struct Case {
    const char* name;
    std::string text;
    std::vector<model::MarkRange> marks;
    std::vector<Block> blocks;
    std::vector<uint32_t> soft;
    uint64_t start, end;
    std::string html;
  };
  // An empty range gives nothing for a paragraph but keeps the shell of a list item. A range that
  // starts at a line's end leaves that empty piece out. Level 2 after a level 0 bullet needs an
  // extra ul for the level between. Overlapping marks are cut at each edge, so strong [0,2) and em
  // [1,3) become three pieces. A pill that is partly outside the range goes out as plain text.
  const std::vector<Case> cases = {
      {"empty range, paragraphs", "ab", {}, {p}, {}, 1, 1, ""},
      {"empty range in a list", "ab", {}, {b}, {}, 1, 1, "<ul><li></li></ul>"},
      {"middle to middle", "abc\ndef", {}, {p, p}, {}, 1, 5, "<p>bc</p><p>d</p>"},
      {"starting at a line end", "abc\ndef", {}, {p, p}, {}, 3, 7, "<p>def</p>"},
      {"soft break joins", "a\nb", {}, {p, p}, {1}, 0, 3, "<p>a<br>b</p>"},
      {"soft line alone", "a\nb", {}, {p, p}, {1}, 2, 3, "<p>b</p>"},
      {"nested lists", "a\nb", {}, {b, n2}, {}, 0, 3, "<ul><li>a</li><ul><ol><li>b</li></ol></ul></ul>"},
      {"list kind change", "a\nb\nc", {}, {b, b, n0}, {}, 0, 5, "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>"},
      {"code lines", "a\nb\nc", {}, {c, c, c}, {}, 0, 5, "<pre><code>a\nb\nc</code></pre>"},
      {"overlapping marks split", "abc", {{Mark::strong(), 0, 2}, {Mark::em(), 1, 3}}, {p}, {}, 0, 3,
       "<p><strong>a</strong><strong><em>b</em></strong><em>c</em></p>"},
      {"link outermost", "t", {{Mark::strong(), 0, 1}, {Mark::link("https://u"), 0, 1}}, {p}, {}, 0, 1,
       "<p><a href=\"https://u\"><strong>t</strong></a></p>"},
      {"escaping", "<&\"'", {}, {p}, {}, 0, 4, "<p>&lt;&amp;&quot;'</p>"},
      {"pill span", "hi @al", {{Mark::pill("a\"l"), 3, 6}}, {p}, {}, 0, 6, "<p>hi <span data-pill=\"a&quot;l\">@al</span></p>"},
      {"pill cut by the range", "hi @al", {{Mark::pill("al"), 3, 6}}, {p}, {}, 0, 5, "<p>hi @a</p>"},
      {"quote with soft break", "q\nr", {}, {Block{model::Quote, 1}, Block{model::Quote, 1}}, {1}, 0, 3,
       "<blockquote>q<br>r</blockquote>"},
      // Links that fail the link test leave the document as text only.
      {"unsafe link dropped", "x", {{Mark::link("javascript:alert(1)"), 0, 1}}, {p}, {}, 0, 1, "<p>x</p>"},
  };
  for (const Case& k : cases) {
    TextEdit doc = TextEdit::from_parts(k.text, k.marks, k.blocks);
    doc.soft_breaks = k.soft;
    EXPECT_EQ(html::serialize_html(doc, k.start, k.end), k.html) << k.name;
  }
}

TEST(HtmlExport, RoundTripsThroughTheImporter) {
  const Block p{}, q{model::Quote, 1}, b1{model::Bullet, 1}, b0{model::Bullet, 0}, n0{model::Numbered, 0},
      c{model::CodeBlock, 0};
  struct Case {
    std::string text;
    std::vector<model::MarkRange> marks;
    std::vector<Block> blocks;
    std::vector<uint32_t> soft;
  };
  // In the first case strong [6,10) and em [8,16) leave as pieces cut at 8 and 10, and the
  // importer has to merge them back into two marks. Others carry characters that need escaping, in
  // a link, a pill payload and code, and a leading tab that must survive in a code line.
  const std::vector<Case> cases = {
      {"Hello bold world\nnext", {{Mark::strong(), 6, 10}, {Mark::em(), 8, 16}}, {p, p}, {}},
      {"a\nb\nc\nd", {{Mark::link("https://x?a=1&b=2"), 0, 1}}, {b0, b1, n0, p}, {}},
      {"quote\nmore\ncode <x>\n\tind", {{Mark::underline(), 0, 3}, {Mark::strike(), 6, 8}}, {q, q, c, c}, {1}},
      {"x & y @pill z", {{Mark::pill("p\"1"), 6, 11}, {Mark::code(), 0, 1}}, {p}, {}},
      {"one\ntwo\nthree", {}, {p, p, b0}, {1}},
  };
  for (const Case& k : cases) {
    TextEdit doc = TextEdit::from_parts(k.text, k.marks, k.blocks);
    doc.soft_breaks = k.soft;
    doc.set_selection(0, doc.text().size());
    std::string exported = doc.selected_html();
    TextEdit back = html::parse_html(exported);
    EXPECT_EQ(back.text(), doc.text()) << exported;
    EXPECT_EQ(marks_text(back), marks_text(doc)) << exported;
    EXPECT_EQ(blocks_text(back), blocks_text(doc)) << exported;
    EXPECT_EQ(back.soft_breaks, doc.soft_breaks) << exported;
  }
}

TEST(HtmlExport, CopyAndCutFromARichEditorCarryTheSelectionsHtml) {
  for (const char32_t letter : {U'c', U'x'}) {
    TextEdit doc = TextEdit::from_parts("Hi Ann!", {{Mark::pill("Name"), 3, 6}}, {});
    doc.rich = true;
    // The range ends exactly at the pill's end, so the pill is selected whole and keeps its span.
    // The payload Name differs from the shown Ann, which tells the two apart in the output.
    doc.set_selection(0, 6);
    const KeyOutcome out = doc.key(keys::KeyEvent::command(letter));
    // Both optionals are dereferenced below, so this has to leave the test when one is missing.
    ASSERT_TRUE(out.copy && out.copy_html);
    EXPECT_EQ(out.copy->view(), "Hi Ann");
    EXPECT_NE(out.copy_html->view().find("<span data-pill=\"Name\">Ann</span>"), std::string_view::npos) << out.copy_html->view();
  }
  TextEdit plain = TextEdit::from_parts("words", {}, {});
  // from_parts makes a rich document, so the flag is cleared to get the plain case.
  plain.rich = false;
  plain.set_selection(0, 5);
  const KeyOutcome out = plain.key(keys::KeyEvent::command(U'c'));
  EXPECT_TRUE(out.copy);
  EXPECT_FALSE(out.copy_html) << "a plain editor copies text alone";
}

TEST(HtmlExport, SelectedHtmlIsEmptyForSecureOrEmpty) {
  TextEdit doc = TextEdit::from_parts("x", {{Mark::strong(), 0, 1}}, {});
  doc.set_caret(1);
  EXPECT_EQ(doc.selected_html(), "");
  doc.set_selection(0, 1);
  EXPECT_EQ(doc.selected_html(), "<p><strong>x</strong></p>");
  // The same document gave HTML for its selection just before; turning on secure entry is enough
  // to give none.
  doc.set_secure(true);
  EXPECT_EQ(doc.selected_html(), "");
  EXPECT_TRUE(TextEdit::from_html("<b>x</b>").rich);
}

}  // namespace
