// Links handed to the running application: held until the first listener, then to the earliest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vorn/src/services/open_url/incoming.h"

namespace vorn::open_url::incoming {
namespace {

using Events = sys::native_ui::RecordingLinkEvents;

struct Window {
  std::vector<std::string> got;
  Listener listener() {
    return [this](const std::string& url) { got.push_back(url); };
  }
};

TEST(Inbox, ALinkBeforeTheFirstListenerReachesItOnceAndFirst) {
  auto events = std::make_shared<Events>();
  Inbox inbox(events);
  inbox.prepare();
  events->deliver("wrenly://early");
  Window w;
  auto listening = inbox.listen(w.listener());
  ASSERT_TRUE(listening);
  events->deliver("wrenly://later");
  inbox.settle();
  EXPECT_EQ(w.got, (std::vector<std::string>{"wrenly://early", "wrenly://later"}));
  EXPECT_TRUE(events->installed()) << "a listener keeps the handler";
}

TEST(Inbox, TheEarliestListenerReceivesUntilItStops) {
  auto events = std::make_shared<Events>();
  Inbox inbox(events);
  Window first, second;
  auto a = inbox.listen(first.listener());
  auto b = inbox.listen(second.listener());
  events->deliver("x://1");
  a.reset();
  events->deliver("x://2");
  EXPECT_EQ(first.got, std::vector<std::string>{"x://1"});
  EXPECT_EQ(second.got, std::vector<std::string>{"x://2"});
  EXPECT_FALSE(inbox.listen(std::nullopt)) << "a window without a handler does not listen";
}

TEST(Inbox, SettleWithoutListenersRemovesTheHandlerAndDropsWhatWasHeld) {
  auto events = std::make_shared<Events>();
  Inbox inbox(events);
  inbox.prepare();
  events->deliver("x://held");
  inbox.settle();
  EXPECT_FALSE(events->installed());
  EXPECT_EQ(events->removals, 1);
  events->deliver("x://lost");
  Window late;
  auto listening = inbox.listen(late.listener());
  EXPECT_TRUE(late.got.empty()) << "held links were dropped at settle";
}

TEST(Inbox, AnotherHandlerIsLeftInPlaceUntilAWindowListens) {
  auto events = std::make_shared<Events>();
  events->other_handler = true;
  Inbox inbox(events);
  inbox.prepare();
  EXPECT_EQ(events->installs, 0);
  Window w;
  auto listening = inbox.listen(w.listener());
  EXPECT_EQ(events->installs, 1);
  events->deliver("x://mine");
  EXPECT_EQ(w.got, std::vector<std::string>{"x://mine"});

  auto refusing = std::make_shared<Events>();
  refusing->refuse_install = true;
  Inbox without(refusing);
  EXPECT_FALSE(without.listen(w.listener()));
}

}  // namespace
}  // namespace vorn::open_url::incoming
