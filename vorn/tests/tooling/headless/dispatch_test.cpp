/*
 * Drives the choice of which declared window a headless launch runs, using fake windows that draw
 * nothing. Each call gets a fresh pair of windows sharing one record; the chosen window writes its
 * key and scale there, and the test reads them back. Listing is checked through captured standard
 * output, and refusals through the exit code and the exact error text.
 */
#include "vorn/src/tooling/headless/dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorn::tooling::args::Args;
namespace windows = vorn::windows;

// A declared window that records how it was asked to run headless.
struct Recorded {
  std::string key;
  float scale = 0;
};

// Only the headless path records anything. The desktop and start paths return null, so a test that
// reached them would have no window to work with.
class FakeWindow final : public windows::ErasedWindow {
 public:
  FakeWindow(std::string key, std::shared_ptr<Recorded> seen) : key_(std::move(key)), seen_(std::move(seen)) {}
  std::string key() const override { return key_; }
  std::vector<windows::AnyWindowSpec> take_windows() override { return {}; }
  Args resolve_args(Args launch) override { return launch; }
  std::expected<void, std::string> headless(Args, float scale) override {
    *seen_ = {key_, scale};
    return {};
  }
  std::shared_ptr<vorn::desktop::window::Member> desktop(Args, bool, float) override { return nullptr; }
  std::unique_ptr<vorn::window::AnyHost> start(Args, windows::StartContext&) override { return nullptr; }

 private:
  std::string key_;
  // Shared with the test, so the record outlives the windows handed over to the call.
  std::shared_ptr<Recorded> seen_;
};

std::vector<windows::AnyWindowSpec> two(const std::shared_ptr<Recorded>& seen) {
  std::vector<windows::AnyWindowSpec> specs;
  specs.push_back(std::make_unique<FakeWindow>("main", seen));
  specs.push_back(std::make_unique<FakeWindow>("quick", seen));
  return specs;
}

TEST(HeadlessWindow, PicksListsAndRefusesWindowsByKey) {
  auto seen = std::make_shared<Recorded>();
  // The primary display is second and has its own scale, so 1.5 proves that the flag decides, not
  // the order.
  const std::vector<windows::Display> displays = {{"headless", 1, 0, 0, 100, 100, 2, false},
                                                  {"headless", 2, 100, 0, 100, 100, 1.5, true}};
  Args snap;
  snap.snap = "a.png";
  // Without --window the first window runs, at the primary display's scale.
  ASSERT_TRUE(vorn::tooling::headless_window(two(seen), displays, snap, false));
  EXPECT_EQ(seen->key, "main");
  EXPECT_EQ(seen->scale, 1.5f);
  Args quick = snap;
  quick.window = "quick";
  ASSERT_TRUE(vorn::tooling::headless_window(two(seen), displays, quick, false));
  EXPECT_EQ(seen->key, "quick");

  Args list = snap;
  list.list_windows = true;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(vorn::tooling::headless_window(two(seen), displays, list, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "main\nquick\n");

  Args wrong = snap;
  // Keys are matched with case, so "Quick" does not find "quick".
  wrong.window = "Quick";
  EXPECT_EXIT(vorn::tooling::headless_window(two(seen), displays, wrong, false), testing::ExitedWithCode(2),
              "^no window \"Quick\"; use --list-windows\n$");
  EXPECT_EXIT(vorn::tooling::headless_window({}, displays, snap, false), testing::ExitedWithCode(2),
              "^the app created no windows\n$");

  // The motion gate samples a single window: a desktop run with it set stops, even when empty.
  Args desktop = snap;
  desktop.desktop.emplace();
  // The statement runs in a child process, so the variable never reaches this one. If the run were
  // not stopped, the final exit with 0 would fail the expected code 2.
  EXPECT_EXIT(
      {
        ::setenv("VORN_MOTION_GATE", "", 1);
        (void)vorn::tooling::headless_window(two(seen), displays, desktop, false);
        std::exit(0);
      },
      testing::ExitedWithCode(2), "^VORN_MOTION_GATE samples single-window runs; drop --desktop\n$");
}

}  // namespace
