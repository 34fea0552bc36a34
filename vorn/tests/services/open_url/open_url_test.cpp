// Which links may be opened, how they are normalised, and how they reach the desktop's opener.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sys/native_ui/link_launcher.h"
#include "vorn/src/services/open_url/open_url.h"

namespace vorn::open_url {
namespace {

using Kind = OpenUrlError::Kind;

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

TEST(CheckLink, RefusedLinksSayWhy) {
  const struct {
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
      {"http://trusted.example\uff20evil.example/", Kind::Invalid},  // as the opener would get it
      {"JavaScript:alert(1)", Kind::Scheme},
      {"file:///etc/passwd", Kind::Scheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    const auto got = check_link(c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), c.kind);
  }
  EXPECT_EQ(check_link("JavaScript:x").error().detail(), "javascript");
}

TEST(CheckLink, ErrorTexts) {
  EXPECT_EQ(OpenUrlError::empty().display(), "empty link");
  EXPECT_EQ(OpenUrlError::invalid().display(), "not a valid link");
  EXPECT_EQ(OpenUrlError::scheme("ftp").display(), "links with the ftp: scheme can't be opened");
  EXPECT_EQ(OpenUrlError::failed("no app opened it").display(), "couldn't open the link: no app opened it");
}

TEST(OpenLink, TheOpenerGetsAnIdnaHostAndAPercentEncodedRest) {
  const struct {
    const char* in;
    const char* out;
  } accepted[] = {
      {"https://\u4f8b\u5b50.com/\u00e9", "https://xn--fsqu00a.com/%C3%A9"},
      {"https://B\u00fccher.example:8443/\u00fc?q=\u00fc#\u00fc", "https://xn--bcher-kva.example:8443/%C3%BC?q=%C3%BC#%C3%BC"},
      {"http://Example.COM/Path", "http://Example.COM/Path"},  // an ASCII host keeps its case
      {"https://j\u00f6@host/", "https://j%C3%B6@host/"},
      {"http://[::1]:80/\u00e9", "http://[::1]:80/%C3%A9"},
      {"mailto:b\u00f6b@example.org", "mailto:b%C3%B6b@example.org"},
      {"https://\uff45xample\uff0ecom/", "https://example.com/"},  // full-width letters and dot fold
      // Fields a mail program reads as a file to attach are dropped; the rest stay in order.
      {"mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@example.org?subject=Hi&body=x"},
      {"mailto:a@example.org?ATTACHMENT=~/.ssh/id_rsa", "mailto:a@example.org"},
      {"mailto:a@example.org?%61ttach=%2Fetc%2Fshadow&cc=b@example.org", "mailto:a@example.org?cc=b@example.org"},
      {"mailto:a@example.org?attach", "mailto:a@example.org"},
  };
  for (const auto& c : accepted) EXPECT_EQ(open_argument(c.in).value_or("(refused)"), c.out) << c.in;

  const struct {
    const char* in;
    Kind kind;
  } refused[] = {
      {"x-apple.systempreferences:com.apple.preference", Kind::Scheme},
      {"file:///etc/passwd", Kind::Scheme},
      {"https://\u0301x\u00e9.com/", Kind::Invalid},  // IDNA refuses a leading combining mark
      // Compatibility forms that IDNA maps to delimiters would open another host than the shown one.
      {"http://trusted.example\uff20evil.example/", Kind::Invalid},
      {"http://trusted.example\uff0fevil.example/", Kind::Invalid},
      {"http://trusted.example\uff03evil.example/", Kind::Invalid},
      {"http://trusted.example\uff1fevil.example/", Kind::Invalid},
      {"http://trusted.example\uff1a80/", Kind::Invalid},
      {"http://\u2100.example/", Kind::Invalid},
      {"https://", Kind::Invalid},
  };
  for (const auto& c : refused) {
    const auto got = open_argument(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().kind(), c.kind) << c.in;
  }
}

TEST(OpenLink, MessagesNameOnlyTheSchemeAndHost) {
  EXPECT_EQ(display_target("https://user:secret@example.com:8443/p?token=abc#f"), "https://example.com");
  EXPECT_EQ(display_target("http://[::1]:80/x"), "http://[::1]");
  EXPECT_EQ(display_target("mailto:me@example.org?subject=private"), "mailto:*@example.org");
  EXPECT_EQ(display_target("https://\u4f8b\u5b50.com/"), "https://xn--fsqu00a.com") << "the host that is opened";
  EXPECT_EQ(display_target("https://\uff45xample\uff0ecom/"), "https://example.com");
}

TEST(OpenLink, OpenHandsTheArgumentToTheLauncherAndReportsFailures) {
  auto recorder = std::make_shared<sys::native_ui::RecordingLauncher>();
  const auto previous = sys::native_ui::set_link_launcher(recorder);
  EXPECT_TRUE(open("https://user:pw@\u4f8b\u5b50.com/a?b=c"));
  EXPECT_EQ(open("ftp://example.com").error().kind(), Kind::Scheme) << "no handler of another scheme starts";
  EXPECT_EQ(recorder->launched(), std::vector<std::string>{"https://user:pw@xn--fsqu00a.com/a?b=c"});

  recorder->fail_after("xdg-open exited with status 4");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(open("https://user:pw@example.com/a?token=secret"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: open_url(https://example.com): couldn't open the link: xdg-open exited with status 4\n");

  recorder->fail_start("xdg-open: No such file or directory");
  EXPECT_EQ(open("https://example.com").error(), OpenUrlError::failed("xdg-open: No such file or directory"));
  sys::native_ui::set_link_launcher(previous);
}

TEST(OpenLink, TheSpawnedOpenerGetsTheLinkAsItsOnlyArgumentAndItsExitIsReaped) {
  // A stand-in opener first on PATH that records its arguments and fails.
  char dir_template[] = "/tmp/vorn-opener-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template, record = dir + "/args", script = dir + "/xdg-open";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record << "\"\nexit 3\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir + ":" + old_path).c_str(), 1);

  std::promise<std::string> failure;
  sys::native_ui::SpawnLauncher launcher;
  const std::string link = "https://example.com/a b;$(touch " + dir + "/owned)";
  ASSERT_TRUE(launcher.launch(link, [&](std::string reason) { failure.set_value(std::move(reason)); }));
  auto reaped = failure.get_future();
  ASSERT_EQ(reaped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reaped.get(), "xdg-open exited with status 3");
  std::ifstream in(record);
  const std::string args((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(args, "1\n" + link + "\n") << "one argument, never read by a shell";
  EXPECT_FALSE(std::ifstream(dir + "/owned")) << "nothing in the link ran";

  setenv("PATH", dir.c_str(), 1);
  std::remove(script.c_str());
  EXPECT_FALSE(launcher.launch("https://example.com", nullptr)) << "no opener to start";
  setenv("PATH", old_path.c_str(), 1);
  std::remove(record.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace vorn::open_url
