/*
 * Tables of input and exact expected output pin down sanitize_html, decode_entities and
 * url_is_safe. A row goes through one call and one comparison, and nothing carries over between
 * rows, so a row can be added or removed alone. SCOPED_TRACE puts the row's name or input into a
 * failure message, which the shared EXPECT_EQ line could not tell by itself. One further test
 * checks where over-long input is cut.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/html.h"

namespace vorn::clipboard::html {
namespace {

// The string is built before the temporary returned by sanitize_html dies at the end of the
// statement; handing out the view itself would leave it dangling.
std::string clean(std::string_view in) { return std::string(sanitize_html(in).view()); }

// Three kinds of removal show up in the rows. Script, iframe and svg go with their content, form
// and textarea lose only their tags, and a refused attribute goes while its element stays. Content
// ends at the first matching end tag: in "<script><script>x</script>y</script>z" the y is already
// text again, and the second end tag is dropped as a stray. An opening that never closes takes the
// rest of the input with it.
TEST(Sanitize, KeepsTextAndRewritesTagsDroppingWhatIsDangerous) {
  struct Case {
    const char* name;
    // These are std::string rather than const char* because the last row holds NUL bytes and
    // passes its length, 23; a C string would stop after the first "a". NULs must go before tags
    // are matched, since that row expects "scr\0ipt" to count as script.
    std::string in, out;
  };
  // One bad candidate in a srcset removes the whole attribute, yet the commas inside a data
  // address do not split it into candidates. Text is escaped only where needed: "<" becomes a
  // reference while a lone ">" stays. Style content is judged after references are decoded and
  // comments removed, so "u&#114;l(" counts as "url(".
  for (const Case& c : std::vector<Case>{
           {"lone less-than signs", "a < b <3 c<", "a &lt; b &lt;3 c&lt;"},
           {"stray greater-than stays", "a > b", "a > b"},
           {"event handler dropped, unquoted value quoted", "<p onclick=alert(1) class=x>hi</p>", "<p class=\"x\">hi</p>"},
           {"bare on attribute dropped", "<p on>x</p>", "<p>x</p>"},
           {"removed attribute names", "<form action=x><button formaction=y srcdoc=z>b</button></form>", "<button>b</button>"},
           {"name with a bad character", "<p a\"b=1 c$=2 d.e=3>x</p>", "<p d.e=\"3\">x</p>"},
           {"script scheme behind a numeric reference", "<a href=\"java&#115;cript:x()\">a</a>", "<a>a</a>"},
           {"script scheme with padding and case", "<a href=\" JaVa\tScRipt:x\">a</a>", "<a>a</a>"},
           {"http with an ampersand in the query", "<a href=\"http://x/?a=1&b=2\">a</a>", "<a href=\"http://x/?a=1&b=2\">a</a>"},
           {"relative address with an ampersand", "<a href=\"page?a=1&b=2\">a</a>", "<a>a</a>"},
           {"relative address", "<a href=\"/page#top\">a</a>", "<a href=\"/page#top\">a</a>"},
           {"protocol-relative address", "<a href=\"//evil.example/\">a</a>", "<a>a</a>"},
           {"data PNG in src", "<img src=\"data:image/png;base64,AAAA\">", "<img src=\"data:image/png;base64,AAAA\">"},
           {"data PNG in href", "<a href=\"data:image/png;base64,AAAA\">a</a>", "<a>a</a>"},
           {"data SVG in src", "<img src=\"data:image/svg+xml,<svg>\">", "<img>"},
           {"srcset with a safe and a script candidate", "<img srcset=\"a.png 1x, javascript:x 2x\">", "<img>"},
           {"srcset with a data candidate", "<img srcset=\"data:image/png;base64,AA,AA 1x, b.png 2x\">",
            "<img srcset=\"data:image/png;base64,AA,AA 1x, b.png 2x\">"},
           {"empty srcset", "<img srcset>", "<img>"},
           {"script in any case, space before the end", "a<ScRiPt>x()</SCRIPT >b", "ab"},
           {"script without an end tag ends the output", "a<script>x()", "a"},
           {"nesting is not counted", "<div><script><script>x</script>y</script>z</div>", "<div>yz</div>"},
           {"end tag that only starts with the name", "<script>a</scripts>b</script>c", "c"},
           {"self-closing svg without an end tag", "a<svg/>b<p>c</p>", "a"},
           {"title leaves its text", "<title>T</title>x", "Tx"},
           {"namespaced script", "a<svg:script>x()</svg:script>b", "ab"},
           {"namespaced iframe", "a<x:iframe src=\"http://e\"></x:iframe>b", "ab"},
           {"namespaced tag-only name", "<x:meta>t</x:meta>", "t"},
           {"namespaced event handler", "<p x:onclick=\"y\">t</p>", "<p>t</p>"},
           {"plain style element stays", "<style>p { color: red }</style>x", "<style>p { color: red }</style>x"},
           {"style element with url(", "<style>p { background: URL (x) }</style>x", "x"},
           {"style element behind a reference", "<style>p { b: u&#114;l(x) }</style>x", "x"},
           {"self-closing style is dropped", "<style/>a</style>x", "x"},
           {"plain style attribute", "<p style=\"color: red\">x</p>", "<p style=\"color: red\">x</p>"},
           {"expression hidden by a comment", "<p style=\"width: expr/**/ession(1)\">x</p>", "<p>x</p>"},
           {"unterminated CSS comment", "<p style=\"color: red /*\">x</p>", "<p>x</p>"},
           {"comment and doctype join words", "one<!-- c --><!DOCTYPE html>two", "onetwo"},
           {"short comments", "a<!-->b<!--->c", "abc"},
           {"comment closed with a bang", "a<!-- x --!>b", "ab"},
           {"unterminated comment ends the output", "a<!-- never", "a"},
           {"CDATA", "a<![cdata[<b>]]>b", "ab"},
           {"processing instruction", "a<?xml v?>b", "ab"},
           {"unterminated declaration", "a<!doc", "a"},
           {"end tag without a letter", "a</ 3>b", "ab"},
           {"end tag loses its attributes", "<b>x</B class=y>", "<b>x</b>"},
           {"end tags of listed names", "x</iframe></meta>y", "xy"},
           {"tag-only names leave content", "<form><textarea>t</textarea></form>", "t"},
           {"slash before the closing sign", "a<br/>b<br / >c", "a<br />b<br>c"},
           {"bare attribute stays bare", "<input disabled>", "<input disabled>"},
           {"quotes and signs in values", "<p title='a\"<b>'>x</p>", "<p title=\"a&quot;&lt;b&gt;\">x</p>"},
           {"ampersand written unchanged", "<p title=\"a&amp;b\">x</p>", "<p title=\"a&amp;b\">x</p>"},
           {"unclosed quote ends the output", "a<p title=\"x>b", "a"},
           {"tag cut off ends the output", "a<p", "a"},
           {"NUL removed", std::string("a\0b<scr\0ipt>x</script>c", 23), "abc"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean(c.in), c.out);
  }
}

// The text has no markup, so the output differs from the input only by the cut.
TEST(Sanitize, CutsLongInputOnACharacterBoundary) {
  // 5 MiB of three-byte characters: the cut falls inside one and must back off to its start.
  std::string in;
  while (in.size() < 5 * 1024 * 1024) in += "\xe2\x82\xac";
  // The loop stops at 1,747,627 characters, which is 5,242,881 bytes, one past 5 MiB.
  const std::string out = clean(in);
  EXPECT_LE(out.size(), kMaxInputBytes);
  // Backing off to the start of a three-byte character costs two bytes at most, so anything
  // shorter would mean that more than the split character was lost.
  EXPECT_GT(out.size(), kMaxInputBytes - 3);
  // A remainder here would mean that part of a character survived at the end.
  EXPECT_EQ(out.size() % 3, 0u);
}

// Decoding serves the checks on addresses and styles, so it has to be as lenient as a browser:
// names in any case, leading zeros, and a missing semicolon all still decode.
TEST(Sanitize, DecodesTheReferencesTheSafetyTestsNeed) {
  struct Case {
    std::string in, out;
  };
  // Zero, a surrogate, a value above 0x10FFFF and one too large for 32 bits each become U+FFFD,
  // the three bytes ef bf bd. A reference with no digits or an unknown name stays as written.
  // "&amp;;" uses up one semicolon and leaves the other.
  for (const Case& c : std::vector<Case>{
           {"&lt;&GT;&amp;&quot;&apos;", "<>&\"'"},
           {"&colon&lpar;&rpar;&NewLine;&Tab;&nbsp;", ":()\n\t "},
           {"&#106;&#x61;&#X76;", "jav"},
           {"&#0000106;", "j"},
           {"&#106abc", "jabc"},
           {"&#0;&#xd800;&#x110000;&#99999999999;", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
           {"&#;&#x;&;&unknown;& x", "&#;&#x;&;&unknown;& x"},
           {"&amp;;", "&;"},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_entities(c.in), c.out);
  }
}

// A colon makes a scheme only when no slash comes before it, so "a/b:c" is a relative path and
// passes, while ":x" has an empty scheme and fails.
TEST(Sanitize, JudgesAddresses) {
  struct Case {
    const char* url;
    // data_images lets data addresses through for images only; with it set, text/html is still
    // refused.
    bool data_images, safe;
  };
  // The image type has to end at "," or ";" to match, which is why "pngx" fails although it begins
  // with "png". Two leading slashes of either kind name a host and are refused; a backslash
  // further in, as in "/a\\b", is harmless to that test.
  for (const Case& c : std::vector<Case>{
           {"https://example.com/a", false, true},
           {"mailto:a@b", false, true},
           {"tel:123", false, true},
           {"cid:x", false, true},
           {"", false, true},
           {"ftp://x", false, false},
           {":x", false, false},
           {"vbscript:x", false, false},
           {"java\xc2\xa0script:x", false, false},  // a no-break space inside the scheme
           {"java\x01script:x", false, false},
           {"\\\\server\\share", false, false},
           {"/\\evil.example/x", false, false},  // browsers read both as a host
           {"\\/evil.example/x", false, false},
           {"/a\\b", false, true},
           {"data:image/png,AA", true, true},
           {"data:image/jpg;base64,AA", true, true},
           {"data:image/pngx,AA", true, false},
           {"data:text/html,x", true, false},
           {"a/b:c", false, true},
       }) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_is_safe(c.url, c.data_images), c.safe);
  }
}

}  // namespace
}  // namespace vorn::clipboard::html
