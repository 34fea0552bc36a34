#pragma once
// The Quick card's model: what the card floating over another application shows for the
// selection it took from there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/app/builder/once_slot.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/tx.h"
#include "wrenly-app/src/api.h"
#include "wrenly-app/src/grab.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app {
struct App;
}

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

  // A new card for press `request`: everything back to its default but the account.
  void begin(State next, std::optional<grab::Grab> taken, uint64_t number, bool zh);
  // The service's answer to press `number`: its account is always taken; the answer itself only
  // while the card still checks that press. The check made from a review is returned.
  std::optional<store::Check> land(uint64_t number, api::ReviewAnswer answer, std::string_view voice);

  // A demonstration card: the demonstration account, progress 0.5 held still, request 0.
  static Quick scene(State state, std::optional<std::string> text, std::string app);
  // The used-up card: Limit, the draft sample letter grabbed from "Mail", nothing left today.
  static Quick scene_failed();
};

// The Quick window's handle, filled once at start-up.
inline vorn::app::OnceSlot<vorn::app::AppHandle<Quick>> QUICK;
// Hot-key presses so far; each press's number is the count after it.
inline std::atomic<uint64_t> REQUESTS{0};

// The Quick window's functions: the progress clock, the keys, and closing on focus loss.
bool poll(Quick& card, vorn::el::tx::Tx& tx, double now);
bool on_key(Quick& card, const vorn::edit::keys::KeyEvent& event, vorn::el::tx::Tx& tx);
void on_focus(Quick& card, bool focused, vorn::el::tx::Tx& tx);

// The card's buttons.
void open(Quick& card, vorn::el::tx::Tx& tx);

// Any thread: adds `line` to the main window's event log at its next frame.
void log_in_main(std::string line);
void copy(Quick& card, vorn::el::tx::Tx& tx);
void replace(Quick& card, vorn::el::tx::Tx& tx);
void trust(Quick& card, vorn::el::tx::Tx& tx);

// The hot key, on the main thread with the main model: takes the selection of the application in
// front on a worker and shows the card for it.
void start(App& main, vorn::el::tx::Tx& tx);

// Runs `work` on a new detached thread; false when no thread could be made. Tests replace it.
using Spawner = bool (*)(std::function<void()> work);
bool spawn_thread(std::function<void()> work);
inline std::atomic<Spawner> SPAWN{spawn_thread};

}  // namespace wrenly_app::quick
