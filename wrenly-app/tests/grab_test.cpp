// The selection grab and the paste-back on a scripted desktop: which selections are taken, and
// that the user's clipboard comes back whole, late enough and never over a newer copy.
#include "wrenly-app/src/grab.h"

#include <gtest/gtest.h>

#include "wrenly-app/src/grab_fake.h"

namespace wrenly_app::grab {
namespace {

using sys::pasteboard::Item;

Item item_of(std::vector<std::pair<std::string, std::string>> forms) {
  Item item;
  item.forms = std::move(forms);
  return item;
}

const FrontApp kMail{"Mail", 4242, 7};

TEST(GrabSelection, TakesPrimaryOnlyFromTheFrontApplication) {
  struct Case {
    const char* name;
    void (*script)(fake::World&);
    bool taken;
  };
  const Case cases[] = {
      {"plain selection", [](fake::World&) {}, true},
      {"white space only", [](fake::World& w) { w.primary_text = " \n\t \n"; }, false},
      {"nothing selected", [](fake::World& w) { w.primary_owner.reset(); }, false},
      {"silent owner", [](fake::World& w) { w.primary_silent = true; }, false},
      {"70000 bytes", [](fake::World& w) { w.primary_text.assign(70000, 'a'); }, false},
      {"65536 bytes", [](fake::World& w) { w.primary_text.assign(65536, 'a'); }, true},
      {"owned by another client",
       [](fake::World& w) {
         w.windows.push_back({9, "Terminal", 77});
         w.primary_owner = 9;
       },
       false},
      {"another window of the same client",
       [](fake::World& w) {
         w.windows.push_back({8, "Mail", 4242});
         w.primary_owner = 8;
       },
       true},
      {"concealed", [](fake::World& w) { w.primary_targets.push_back("org.nspasteboard.ConcealedType"); }, false},
      {"transient", [](fake::World& w) { w.primary_targets.push_back("org.nspasteboard.TransientType"); }, false},
      {"password hint", [](fake::World& w) { w.primary_targets.push_back("x-kde-passwordManagerHint"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = fake::mail_with("  Hello there  ");
    c.script(*world);
    const std::vector<Item> before = world->clipboard;
    fake::Session session(world);
    std::optional<Grab> grab = selection(session, kMail, true);
    EXPECT_EQ(grab.has_value(), c.taken);
    if (grab) {
      EXPECT_EQ(grab->text, world->primary_text);  // untrimmed, as it came
      EXPECT_EQ(grab->app, "Mail");
      EXPECT_EQ(grab->pid, 4242);
      EXPECT_EQ(grab->window, 7u);
    }
    // The grab reads PRIMARY only: the user's clipboard is never written.
    EXPECT_TRUE(world->writes.empty());
    EXPECT_EQ(world->clipboard, before);
  }
}

TEST(GrabSelection, NeedsAFrontApplicationOtherThanUsAndTrust) {
  auto world = fake::mail_with("Hello");
  fake::Session session(world);
  EXPECT_EQ(front_app(session, 1), kMail);
  EXPECT_EQ(front_app(session, 4242), std::nullopt);  // our own window in front
  EXPECT_FALSE(selection(session, std::nullopt, true));
  EXPECT_FALSE(selection(session, kMail, false));
  world->active.reset();
  EXPECT_EQ(front_app(session, 1), std::nullopt);
}

struct PasteRun {
  std::shared_ptr<fake::World> world = fake::mail_with("Hello there");
  Grab grab{"Hello there", "Mail", 4242, 7};
  Pasted run() {
    fake::Session session(world);
    return replace(session, grab, "Hi there", true);
  }
};

TEST(PasteBack, RestoresEveryItemFormAndByteAfterTheTargetFetched) {
  PasteRun p;
  const std::vector<Item> rich = {
      item_of({{"text/plain;charset=utf-8", "one"}, {"text/html", "<b>one</b>"}, {"text/rtf", "{\\rtf1 one}"}}),
      item_of({{"image/png", std::string("\x89PNG\0\1", 6)}}),
  };
  p.world->clipboard = rich;
  p.world->fetch_after = 0.8;  // a slow application
  EXPECT_EQ(p.run(), (Pasted{true, true}));

  ASSERT_EQ(p.world->pastes.size(), 1u);
  EXPECT_EQ(p.world->pastes[0].second, 7u);
  // The target got the natural version, not the old clipboard, although it took 0.8 s.
  EXPECT_EQ(p.world->fetched, "Hi there");
  ASSERT_EQ(p.world->writes.size(), 2u);
  const auto& pasted = p.world->writes[0].second;
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(*pasted[0].find("text/plain;charset=utf-8"), "Hi there");
  EXPECT_NE(pasted[0].find("org.nspasteboard.TransientType"), nullptr);
  EXPECT_GE(p.world->writes[1].first, *p.world->fetched_at);
  EXPECT_EQ(p.world->clipboard, rich);
}

TEST(PasteBack, RestoresAfterASecondWhenTheTargetNeverAsks) {
  PasteRun p;
  const std::vector<Item> before = p.world->clipboard;
  EXPECT_EQ(p.run(), (Pasted{true, true}));
  const double posted = p.world->pastes.at(0).first;
  EXPECT_NEAR(p.world->writes.back().first - posted, 1.0, 0.02);
  EXPECT_EQ(p.world->clipboard, before);
}

TEST(PasteBack, LeavesANewerCopyAlone) {
  PasteRun p;
  p.world->later_copy_at = 0.3;
  p.world->later_copy = {item_of({{"text/plain;charset=utf-8", "copied meanwhile"}})};
  EXPECT_EQ(p.run(), (Pasted{true, false}));
  EXPECT_EQ(p.world->writes.size(), 1u);
  EXPECT_EQ(p.world->clipboard, p.world->later_copy);
}

TEST(PasteBack, NoKeyWhenTheTargetIsGone) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "activation refused" : "window closed");
    PasteRun p;
    p.world->windows.push_back({20, "Browser", 99});
    p.world->active = 20;
    if (refused) p.world->activation_refused = true;
    else p.world->windows.erase(p.world->windows.begin());  // Mail quit
    EXPECT_EQ(p.run(), (Pasted{false, false}));
    EXPECT_TRUE(p.world->pastes.empty());
    // The natural version stays on the clipboard for the user to paste.
    ASSERT_EQ(p.world->clipboard.size(), 1u);
    EXPECT_EQ(*p.world->clipboard[0].find("text/plain;charset=utf-8"), "Hi there");
  }
}

TEST(PasteBack, NothingAtAllWhenTheClipboardCannotBeSavedWhole) {
  struct Case {
    const char* name;
    void (*script)(fake::World&);
  };
  const Case cases[] = {
      {"over 64 MiB", [](fake::World& w) { w.clipboard_extra_bytes = kLargestClipboard; }},
      {"silent owner", [](fake::World& w) { w.clipboard_silent = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteRun p;
    c.script(*p.world);
    const std::vector<Item> before = p.world->clipboard;
    EXPECT_EQ(p.run(), (Pasted{false, false}));
    EXPECT_TRUE(p.world->writes.empty());
    EXPECT_TRUE(p.world->pastes.empty());
    EXPECT_EQ(p.world->clipboard, before);
  }
}

TEST(PasteBack, UntrustedDoesNothing) {
  PasteRun p;
  fake::Session session(p.world);
  EXPECT_EQ(replace(session, p.grab, "Hi", false), (Pasted{false, false}));
  EXPECT_TRUE(p.world->writes.empty());
}

TEST(PasteBack, AnEmptyClipboardComesBackEmpty) {
  PasteRun p;
  p.world->clipboard.clear();
  p.world->fetch_after = 0.1;
  EXPECT_EQ(p.run(), (Pasted{true, true}));
  EXPECT_TRUE(p.world->clipboard.empty());
}

}  // namespace
}  // namespace wrenly_app::grab
