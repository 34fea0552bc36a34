// The reopen rule, the hide stamps and the delegate method that posts a reopen to the loop.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/services/platform/reopen.h"

namespace vorn::platform::reopen {
namespace {

TEST(Reopen, TargetRule) {
  // The fields are, in order, the hide stamp, whether the window may come back at all, visible,
  // miniaturised, and whether it keeps the loop running.
  Candidate shown{std::nullopt, true, true, false, true};
  Candidate minimised{std::nullopt, true, false, true, false};
  Candidate hidden_1{1, true, false, false, false};
  Candidate hidden_2{2, true, false, false, false};
  Candidate main_window{std::nullopt, true, false, false, true};
  Candidate panel{7, false, false, false, true};
  struct Case {
    const char* name;
    std::vector<Candidate> candidates;
    // Index into the candidates, or nothing to bring back. A visible window that may come back
    // ends the search; otherwise a miniaturised one wins, then the highest hide stamp, then the
    // window that keeps the loop. The panel's stamp of 7 loses even when it is alone.
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {"a visible window", {shown, hidden_1}, std::nullopt},
      {"miniaturised before a later hide", {hidden_2, minimised}, 1},
      {"hidden A then B", {hidden_1, hidden_2}, 1},
      {"hidden B then A", {hidden_2, hidden_1}, 0},
      {"equal stamps: the later candidate", {hidden_1, hidden_1}, 1},
      {"nothing hidden: keeps the loop", {Candidate{std::nullopt, true}, main_window}, 1},
      {"a panel never comes back", {panel}, std::nullopt},
      {"a visible panel does not count", {Candidate{std::nullopt, false, true}, main_window}, 1},
      {"all finished", {Candidate{}, Candidate{}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(target(c.candidates), c.want) << c.name;
}

TEST(Reopen, StampsGrow) {
  // The counter is shared by the process and other tests may have advanced it, so the first stamp
  // is only known to be at least 1.
  const uint64_t a = stamp_hide();
  const uint64_t b = stamp_hide();
  EXPECT_GE(a, 1u);
  EXPECT_EQ(b, a + 1);
}

TEST(Reopen, DelegateMethodPostsAndAnswers) {
  namespace ui = sys::native_ui;
  ui::reset();
  // The fake server and the installed hook are separate state, and both must start empty.
  native::reset_for_tests();
  EXPECT_TRUE(native::should_handle_reopen(false));  // nothing installed: the platform's default

  int posts = 0;
  bool loop_alive = true;
  native::install([&] {
    ++posts;
    return loop_alive;
  });  // no delegate: nothing installed
  EXPECT_TRUE(native::should_handle_reopen(false));
  EXPECT_EQ(posts, 0);

  ui::server().delegate = ui::Delegate{"ShellDelegate", {}};
  native::install([&] {
    ++posts;
    return loop_alive;
  });
  EXPECT_EQ(ui::server().delegate_resets, 1);
  // False tells the platform that the reopen has been taken over. The answer is simply the
  // has-visible flag passed in, so the next call returns true although it was posted as well.
  EXPECT_FALSE(native::should_handle_reopen(false));  // posted: the has-visible flag
  EXPECT_TRUE(native::should_handle_reopen(true));
  loop_alive = false;
  EXPECT_TRUE(native::should_handle_reopen(false));  // the loop is gone
  // The call that found the loop gone counts too: the hook runs first, and its false result then
  // selects the platform's default.
  EXPECT_EQ(posts, 3);

  // A delegate that handles reopen itself is left alone.
  native::reset_for_tests();
  ui::server().delegate = ui::Delegate{"TheirDelegate", {native::kSelector}};
  // Had this hook been installed, the next call would return false, as it did above.
  native::install([&] { return true; });
  EXPECT_TRUE(native::should_handle_reopen(false));

  auto window = ui::server().make_window(false);
  ui::server().hidden = true;
  native::unhide();
  native::front(*window);
  EXPECT_FALSE(ui::server().hidden);
  EXPECT_TRUE(window->key && window->visible);
  // Unhiding and bringing the window to the front activate the application once between them.
  EXPECT_EQ(ui::server().activations, 1);
}

}  // namespace
}  // namespace vorn::platform::reopen
