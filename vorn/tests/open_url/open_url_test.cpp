// Which links may be opened, and how they are normalised.
#include <gtest/gtest.h>

#include "sys/workspace/workspace.h"
#include "vorn/src/open_url/open_url.h"

namespace vorn::open_url {
namespace {

using Kind = OpenUrlError::Kind;

// Only the scheme changes case; host, path, query and fragment keep theirs. Trimming also covers
// the ideographic space U+3000, not just ASCII blanks.
TEST(CheckLink, AcceptedLinksAreTrimmedWithTheirSchemeLowered) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  HTTPS://Example.COM/Path?Q=1#Frag\t", "https://Example.COM/Path?Q=1#Frag"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"http://[::1]:8080/a", "http://[::1]:8080/a"},
      {"http://host:+80", "http://host:+80"},
      {"https://user@host/x%20y", "https://user@host/x%20y"},
      {"\u3000https://a.b\u3000", "https://a.b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto got = check_link(c.in);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, c.out);
  }
  EXPECT_TRUE(check_link("https://" + std::string(8192 - 8, 'a')));
}

// Invalid covers links that are malformed, while Scheme is for those whose scheme is not allowed.
// Several cases sit just past a limit: port 65536 is one above the highest port. An escape is
// refused in the host (%41) though %20 passes in a path.
TEST(CheckLink, RefusedLinksSayWhy) {
  const struct {
    // Owned strings, because the overlong link is built at run time and a pointer into that
    // temporary would dangle.
    std::string in;
    Kind kind;
  } cases[] = {
      {"", Kind::Empty},
      {" \t\n", Kind::Empty},
      {"https://" + std::string(8193 - 8, 'a'), Kind::Invalid},
      {"https://a b", Kind::Invalid},
      {"https://a.b/<x>", Kind::Invalid},
      {"https://a.b/\x7f", Kind::Invalid},
      {"https://a.b/\u0085x", Kind::Invalid},
      {"https://a.b/%2", Kind::Invalid},
      {"https://a.b/%zz", Kind::Invalid},
      {"https://a.b/%00", Kind::Invalid},
      {"https://a%41b/", Kind::Invalid},
      {"no-colon", Kind::Invalid},
      {"1http://a", Kind::Invalid},
      {"ht_tp://a", Kind::Invalid},
      {"mailto:", Kind::Invalid},
      {"mailto://x", Kind::Invalid},
      {"mailto:a[b]", Kind::Invalid},
      {"https://", Kind::Invalid},
      {"https:/a.b", Kind::Invalid},
      {"https://a.b/[x]", Kind::Invalid},
      {"https://host:", Kind::Invalid},
      {"https://host:65536", Kind::Invalid},
      {"https://.host", Kind::Invalid},
      {"https://a..b", Kind::Invalid},
      {"https://@host", Kind::Invalid},
      {"https://a@b@host", Kind::Invalid},
      {"https://[1]", Kind::Invalid},
      {"https://[::1]x", Kind::Invalid},
      {"JavaScript:alert(1)", Kind::Scheme},
      {"file:///etc/passwd", Kind::Scheme},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that the overlong link does not flood the failure output.
    SCOPED_TRACE(c.in.substr(0, 40));
    const auto got = check_link(c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), c.kind);
  }
  // The error carries the scheme already lowered and without its colon; the display text adds the
  // colon.
  EXPECT_EQ(check_link("JavaScript:x").error().detail(), "javascript");
}

TEST(CheckLink, ErrorTexts) {
  EXPECT_EQ(OpenUrlError::empty().display(), "empty link");
  EXPECT_EQ(OpenUrlError::invalid().display(), "not a valid link");
  EXPECT_EQ(OpenUrlError::scheme("ftp").display(), "links with the ftp: scheme can't be opened");
  EXPECT_EQ(OpenUrlError::failed("no app opened it").display(), "couldn't open the link: no app opened it");
}

// An empty link gives Invalid here, not the Empty that check_link returns, and is not recorded as
// opened. Escaping works on UTF-8 bytes: U+00E9 becomes %C3%A9 and U+4E2D becomes %E4%B8%AD.
TEST(OpenLink, HandsAnyLinkToTheSystemWithItsNonAsciiBytesEscaped) {
  // The list of opened links is shared by the process, so entries from earlier tests must go
  // first.
  sys::workspace::clear_opened();
  // None of the handler policy applies: the system's own settings link goes through as it is.
  EXPECT_TRUE(open("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
  EXPECT_TRUE(open("https://example.test/caf\u00e9?q=\u4e2d"));
  EXPECT_EQ(open("").error(), OpenUrlError::invalid());
  // The refused mailto link still shows up in the list below, since it is recorded when handed
  // over, whatever the outcome. The setting is process-wide and has to be turned back on for later
  // tests.
  sys::workspace::set_opens(false);
  EXPECT_EQ(open("mailto:a@b.test").error(), OpenUrlError::failed("no app opened it"));
  sys::workspace::set_opens(true);
  EXPECT_EQ(sys::workspace::opened_links(),
            (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                      "https://example.test/caf%C3%A9?q=%E4%B8%AD", "mailto:a@b.test"}));
}

}  // namespace
}  // namespace vorn::open_url
