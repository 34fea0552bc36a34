#pragma once
// The Quick card's model: what the card floating over another application shows for the
// selection it took from there.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vorn/src/app/app_handle.h"
#include "vorn/src/app/once_slot.h"
#include "wrenly-app/src/api.h"
#include "wrenly-app/src/grab.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app::quick {

namespace state {
struct NoSelection {
  friend bool operator==(NoSelection, NoSelection) = default;
};
struct NeedsPermission {
  friend bool operator==(NeedsPermission, NeedsPermission) = default;
};
struct Checking {
  friend bool operator==(Checking, Checking) = default;
};
struct Ready {
  store::Check check;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
  api::Trouble kind = api::Trouble::Other;
  friend bool operator==(Failed, Failed) = default;
};
}  // namespace state

using State = std::variant<state::NoSelection, state::NeedsPermission, state::Checking, state::Ready, state::Failed>;

struct Quick {
  std::optional<double> progress_start;
  std::optional<grab::Grab> grab;
  std::optional<api::Account> account;  // survives new checks
  State state = state::NoSelection{};
  uint64_t request = 0;
  float progress = 0;
  bool chinese = false;
  bool is_scene = false;  // a demonstration card: no press handlers, no progress clock

  // A demonstration card: the demonstration account, progress 0.5 held still, request 0.
  static Quick scene(State state, std::optional<std::string> text, std::string app);
  // The used-up card: Limit, the draft sample letter grabbed from "Mail", nothing left today.
  static Quick scene_failed();
};

// The Quick window's handle, filled once at start-up.
inline vorn::app::OnceSlot<vorn::app::AppHandle<Quick>> QUICK;

}  // namespace wrenly_app::quick
