// Transaction requests.
#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/slot.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::el::tx {
namespace {

using namespace std::chrono_literals;

// A delay is split into whole seconds and the nanoseconds left over: 1600ms becomes 1 second and
// 600,000,000 nanoseconds, and 60ms has 0 seconds. Wakes stay in call order, with repeats kept.
TEST(Transaction, WakesRecordWholeSecondsAndNanoseconds) {
  Tx t;
  t.wake_after(60ms);
  t.wake_after(1600ms);
  t.wake_after(60ms);  // never merged at recording time
  EXPECT_EQ(t.wakes, (std::vector<WakeDelay>{{0, 60'000'000}, {1, 600'000'000}, {0, 60'000'000}}));
}

TEST(Transaction, CloseIsRaisedOnce) {
  Tx t;
  EXPECT_FALSE(t.window_request);
  // The request is a single optional value and not a list, so a second close leaves the same one
  // request.
  t.close_window();
  t.close_window();
  EXPECT_EQ(t.window_request, WindowRequest::Close);
}

TEST(Transaction, OpenUrlQueuesOnlyCheckedLinks) {
  Tx t;
  // Covers a refused scheme, an empty string, a broken percent escape and an overlong address: 8
  // characters of scheme plus 8190 more.
  for (const std::string& bad : std::vector<std::string>{"javascript:alert(1)", "", "https://x.org/a%zz", "https://" + std::string(8190, 'a')}) {
    // Shortened because one of the addresses runs to thousands of characters.
    SCOPED_TRACE(bad.substr(0, 40));
    EXPECT_FALSE(t.open_url(bad));
  }
  EXPECT_TRUE(t.links.empty());
  EXPECT_EQ(t.open_url("javascript:alert(1)").error().display(), "links with the javascript: scheme can't be opened");

  // The queued link is a tidied form of the input: outer spaces are removed and the scheme is put
  // in lower case. The capital in the host and the %20 stay as written.
  ASSERT_TRUE(t.open_url("  HTTPS://Example.org/a%20b "));
  ASSERT_TRUE(t.open_url("mailto:hi@example.org"));
  EXPECT_EQ(t.links, (std::vector<QueuedLink>{{"https://Example.org/a%20b", LinkKind::Web},
                                              {"mailto:hi@example.org", LinkKind::Web}}));
}

TEST(Transaction, TheAccessibilitySettingsLinkHasItsOwnRequest) {
  Tx t;
  // The settings address is not a web link: the web-link check refuses it...
  EXPECT_EQ(t.open_url(kAccessibilitySettingsLink).error().kind(), open_url::OpenUrlError::Kind::Scheme);
  EXPECT_TRUE(t.links.empty());
  // ...and only the dedicated request queues it, always this one address, marked as such.
  t.open_accessibility_settings();
  // The list must hold its one entry before it is indexed below.
  ASSERT_EQ(t.links.size(), 1u);
  EXPECT_EQ(t.links[0].link, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
  EXPECT_EQ(t.links[0].kind, LinkKind::SystemSettings);
}

// Each kind of scroll request goes to its own list, so order is kept within a kind. Opposite page
// scrolls do not cancel out: both the -1 and the 1 are recorded.
TEST(Transaction, ScrollRequestsKeepCallOrder) {
  Tx t;
  t.scroll_page("timeline", -1);
  t.scroll_page("timeline", 1);
  t.scroll_into_view("row-4");
  t.scroll_to_instant("timeline", 0, 120.5f);
  EXPECT_EQ(t.page_scrolls, (std::vector<PageScroll>{{"timeline", -1}, {"timeline", 1}}));
  EXPECT_EQ(t.reveals, (std::vector<runtime::reveal::ScrollReveal>{{"row-4", std::nullopt, 0, 0}}));
  EXPECT_EQ(t.scroll_requests,
            (std::vector<runtime::scroll_offset::ScrollRequest>{{"timeline", 0.0f, 120.5f, std::nullopt, 0}}));
}

// A transaction holds one clipboard write, and a later copy replaces the earlier one. Playground
// requests and popups are collected in lists, so each of the five playground calls is kept in
// order.
TEST(Transaction, ClipboardPlaygroundAndMenuRequests) {
  Tx t;
  t.copy("first");
  t.copy("second");
  ASSERT_TRUE(t.clipboard_write);
  EXPECT_EQ(t.clipboard_write->content.text, "second");
  EXPECT_FALSE(t.clipboard_write->clear_after || t.clipboard_write->completion);
  // A replaced copy that asked for a report is settled as replaced, never left pending.
  Tx reporting;
  // The caller shares ownership of the slot, so the outcome can still be read after the
  // transaction has dropped the copy it belonged to.
  const std::shared_ptr<clipboard::Slot> slot = reporting.copy_reporting("first");
  reporting.copy("second");
  EXPECT_EQ(slot->state().kind, clipboard::SecretState::Kind::Replaced);
  reporting.copy_rich(clipboard::content::ClipboardContent::of("rich").with_html("<b>rich</b>"));
  EXPECT_EQ(reporting.clipboard_write->content.html, SecretBuffer("<b>rich</b>"));

  t.open_playground();
  t.playground({playground::Request::Select{3}});
  t.close_playground();
  t.toggle_playground();
  t.open_playground_at("counter", "2");
  ASSERT_EQ(t.playground_requests.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<playground::Request::Open>(t.playground_requests[0].kind));
  EXPECT_EQ(std::get<playground::Request::Select>(t.playground_requests[1].kind).index, 3u);
  EXPECT_TRUE(std::holds_alternative<playground::Request::Close>(t.playground_requests[2].kind));
  EXPECT_TRUE(std::holds_alternative<playground::Request::Toggle>(t.playground_requests[3].kind));
  // Compares the whole variant, so the kind of request and both of its strings have to match.
  EXPECT_EQ(t.playground_requests[4].kind,
            (decltype(t.playground_requests[4].kind){playground::Request::OpenAt{"counter", "2"}}));

  // The picker derives the check marks from the selected id: "m" matches the second item, so that
  // one is checked and "Small" is not.
  const auto menu = popup_menu::PopupMenu::picker({{"s", "Small"}, {"m", "Medium"}}, "m");
  t.popup_menu(menu, "playground-size", {});
  ASSERT_EQ(t.popups.size(), 1u);
  EXPECT_EQ(t.popups[0].anchor, popup_menu::PopupAnchor("playground-size"));
  EXPECT_FALSE(std::get<popup_menu::Item>(t.popups[0].menu.items[0]).checked);
  EXPECT_TRUE(std::get<popup_menu::Item>(t.popups[0].menu.items[1]).checked);
  EXPECT_EQ(t.popups[0].menu.selected, "m");
}

}  // namespace
}  // namespace vorn::el::tx
