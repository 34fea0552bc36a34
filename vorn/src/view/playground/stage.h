#pragma once
// What runs on the playground's stage between frames: the staged scene's own model and its
// queue of timed trigger steps, the triggers those steps come from, and the handle a step gets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::playground::stage {

// How the stage holds its content: at the stage size, scrolling in a padded column, or over the
// whole stage area.
enum class Stage : uint8_t { Fixed = 0, Scroll = 1, Fill = 2 };

// Whether `a` comes before `b` in the total order of doubles (-NaN < -inf < … < inf < NaN).
bool total_less(double a, double b);

// The queue position of the step to run next: the earliest due at or before `horizon`, the
// first queued among equals; none when nothing is due.
std::optional<size_t> next_due(std::span<const double> due, double horizon);
// The wake-up delay, in seconds, for the earliest of `due` past `horizon`: 0 when it is already
// due; none for an empty queue or one whose earliest step never falls due.
std::optional<double> wake_delay(std::span<const double> due, double horizon);
// Asks the transaction to wake the runtime after `seconds`.
void wake_after_seconds(el::tx::Tx& tx, double seconds);

// Steps run at most this many times in one tick; the rest run in later frames.
inline constexpr size_t MAX_STEPS_PER_TICK = 64;

template <class M>
struct Play;

// A one-shot step of a trigger: run at most once, then dropped.
template <class M>
using Step = std::move_only_function<void(M&, Play<M>&)>;

template <class M>
struct Queued {
  double due = 0;  // seconds, on the runtime clock
  Step<M> step;
};

// The handle a running step gets: what a handler may request, the queue for further steps, the
// keys to send to the stage, and the time the step was due.
template <class M>
struct Play {
  el::tx::Tx& tx;
  std::vector<Queued<M>>& queue;
  std::vector<edit::keys::KeyEvent>& stage_keys;
  double at = 0;

  // Queues `step` `delay` seconds after this step's due time.
  void after(double delay, Step<M> step) { queue.push_back({at + delay, std::move(step)}); }
  // Sends a key press to the stage later in this frame.
  void key(edit::keys::KeyEvent event) { stage_keys.push_back(std::move(event)); }
};

template <class M>
struct Trigger {
  std::string label;
  std::shared_ptr<std::function<void(M&, Play<M>&)>> action;  // shared by every queued copy
  char32_t key = 0;

  // A step that runs the action once and then lets go of it.
  Step<M> queued() const {
    return [action = action](M& model, Play<M>& play) mutable {
      if (action) (*action)(model, play);
      action.reset();
    };
  }
};

template <class M>
struct Staged {
  M model;
  std::vector<Queued<M>> queue;

  // Runs the steps due by `now` (with a microsecond's tolerance), earliest first, at most
  // MAX_STEPS_PER_TICK of them; asks for a wake-up when steps are left. True when one ran.
  bool run(el::tx::Tx& tx, std::vector<edit::keys::KeyEvent>& stage_keys, double now) {
    const double horizon = now + 0.000001;
    size_t ran = 0;
    std::vector<double> due;
    while (ran < MAX_STEPS_PER_TICK) {
      due.clear();
      for (const Queued<M>& q : queue) due.push_back(q.due);
      const std::optional<size_t> pick = next_due(due, horizon);
      if (!pick) break;
      // Out of the queue before it runs: a step that fails part-way never runs twice.
      Queued<M> taken = std::move(queue[*pick]);
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(*pick));
      Play<M> play{tx, queue, stage_keys, taken.due};
      taken.step(model, play);
      ++ran;
    }
    due.clear();
    for (const Queued<M>& q : queue) due.push_back(q.due);
    if (const std::optional<double> delay = wake_delay(due, horizon)) wake_after_seconds(tx, *delay);
    return ran > 0;
  }
};

}  // namespace vorn::playground::stage
