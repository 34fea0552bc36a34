// The Fn key monitor and the secure-entry switch, over fakes of the platform's services.
#include <gtest/gtest.h>

#include "vorn/src/services/input_facts/fn_key.h"
#include "vorn/src/services/input_facts/secure_input.h"

namespace vorn::input {
namespace {

// A key-flag monitor fed flags-changed events by hand, filtering them as a platform monitor does.
class FakeLocalEventMonitor final : public sys::keyboard::KeyFlagMonitor {
 public:
  explicit FakeLocalEventMonitor(std::vector<bool>& record) : record_(record) {}
  void flags_changed(uint16_t key_code, bool this_window, uint64_t flags) {
    if (const auto fn = sys::keyboard::fn_change(key_code, this_window, flags)) record_.push_back(*fn);
  }
  std::vector<bool> take() override { return std::exchange(record_, {}); }

 private:
  std::vector<bool>& record_;
};

// Secure entry that counts its calls and fails its enables while `fails` is set.
class CountingSecureEventApi final : public sys::keyboard::SecureEventApi {
 public:
  struct Counts {
    int enables = 0, disables = 0;
    bool fails = false;
  };
  explicit CountingSecureEventApi(Counts& counts) : counts_(counts) {}
  bool enable() override { return ++counts_.enables, !counts_.fails; }
  void disable() override { ++counts_.disables; }

 private:
  Counts& counts_;
};

TEST(FnKey, RecordsTheWindowsFnChangesInOrderAndTakeEmptiesThem) {
  std::vector<bool> record;
  auto monitor = std::make_unique<FakeLocalEventMonitor>(record);
  FakeLocalEventMonitor& events = *monitor;
  std::optional<fn_key::FnKey> fn = fn_key::FnKey::open(std::move(monitor));
  ASSERT_TRUE(fn);
  events.flags_changed(sys::keyboard::kFnKeyCode, true, sys::keyboard::kFnFlag);
  events.flags_changed(56, true, 1 << 17);                                        // Shift: not Fn
  events.flags_changed(sys::keyboard::kFnKeyCode, false, sys::keyboard::kFnFlag);  // another window
  events.flags_changed(sys::keyboard::kFnKeyCode, true, 0);
  EXPECT_EQ(fn->take(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(fn->take().empty());
}

TEST(FnKey, ThisDesktopHasNoMonitor) {
  EXPECT_FALSE(fn_key::FnKey::open(sys::keyboard::open_key_flag_monitor(nullptr)));
}

TEST(SecureInput, EnablesAndDisablesInBalance) {
  struct Case {
    const char* name;
    std::vector<bool> sets;
    int enables, disables;
  };
  for (const Case& c : std::vector<Case>{{"on twice enables once", {true, true}, 1, 0},
                                         {"on then off", {true, false}, 1, 1},
                                         {"off while off calls nothing", {false}, 0, 0}}) {
    SCOPED_TRACE(c.name);
    CountingSecureEventApi::Counts counts;
    {
      secure_input::SecureInput secure(std::make_unique<CountingSecureEventApi>(counts));
      for (const bool on : c.sets) secure.set(on);
      EXPECT_EQ(counts.enables, c.enables);
      EXPECT_EQ(counts.disables, c.disables);
    }
    EXPECT_EQ(counts.disables, counts.enables) << "dropping a switch that is on disables it once";
  }
}

TEST(SecureInput, AFailedEnableIsRetriedAndToldOncePerRunOfFailures) {
  CountingSecureEventApi::Counts counts{.fails = true};
  secure_input::SecureInput secure(std::make_unique<CountingSecureEventApi>(counts));
  testing::internal::CaptureStderr();
  secure.set(true);
  secure.set(true);
  EXPECT_FALSE(secure.held());
  EXPECT_EQ(counts.enables, 2) << "every set(true) tries again";
  counts.fails = false;
  secure.set(true);
  EXPECT_TRUE(secure.held());
  secure.set(false);
  counts.fails = true;
  secure.set(true);
  const std::string line = std::string(secure_input::kUnavailableLine) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line) << "one line per run of failures";
}

TEST(SecureInput, ThisDesktopAnswersUnavailable) {
  testing::internal::CaptureStderr();
  secure_input::SecureInput secure(sys::keyboard::secure_event_api());
  secure.set(true);
  EXPECT_FALSE(secure.held());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not available"), std::string::npos);
}

}  // namespace
}  // namespace vorn::input
