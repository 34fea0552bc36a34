#pragma once
// Demonstration data: a back end that answers from built-in samples, the sample letter and
// checks, the builders that put the main model into a known state, and the named scenes.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wrenly-app/src/api.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app::demo {

// 26 November 2026, 04:26 UTC.
inline constexpr int64_t kClock = 1795667160;
inline constexpr uint64_t kClockMs = 1795667160000;
// The timeline's day headings in demonstrations are taken at this offset (minutes east of UTC).
inline constexpr int32_t kOffsetMinutes = 480;

// Answers at once from the sample checks; keeps no state.
class Canned final : public api::Backend {
 public:
  api::ReviewAnswer review(std::string_view text, const std::optional<std::string>& style,
                           std::string_view voice) const override;
  std::optional<api::Account> account() const override;
};

// The demonstration account: plan "free", 15 a day, `remaining` left.
api::Account account(uint32_t remaining);

enum class Letter : uint8_t { Draft, Natural, Formal };
std::string letter(Letter version);

store::Fix fix(std::string_view before, std::string_view after, std::string_view zh, std::string_view en);
// The fix with the teacher voice's wording, for the two fixes that have voiced variants.
store::Fix voiced(store::Fix fix, std::string_view voice);
// The eight sample checks, newest first.
std::vector<store::Check> checks();
// A check with no fixes, in the strict voice, at the demonstration clock.
store::Check clean_check();

void base(App& model);
void home(App& model);
void draft(App& model, std::string_view text);
void trouble(App& model, api::Trouble kind);
void working(App& model, std::optional<std::string> style);

struct Scene {
  std::string_view name;
  void (*apply)(App& model);
};

extern const std::array<Scene, 45> SCENES;

}  // namespace wrenly_app::demo
