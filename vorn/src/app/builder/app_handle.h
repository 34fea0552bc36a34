#pragma once
// The way other threads reach a model that lives on the main thread: an `AppHandle` queues
// update closures and window requests in the model's `Shared` record and wakes the event loop,
// whose window host drains the record on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/src/app/builder/place_request.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/native_menu/state.h"
#include "vorn/src/view/shortcuts/hub.h"

namespace vorn::app {

enum class WindowRequest : uint8_t { Open, Show };

// One queued model update; true when the view must be rebuilt.
template <class M>
using Update = std::move_only_function<bool(M&, el::tx::Tx&)>;

// What other threads ask of one model and its window.
template <class M>
struct Requests {
  std::vector<Update<M>> updates;  // in arrival order
  std::optional<WindowRequest> window;
  std::optional<windows::PlaceRequest> place;
  std::optional<std::array<int32_t, 2>> position;  // move the window there, physical pixels
  std::optional<bool> dock_icon;                   // show or hide the application's icon
  bool wake = false;
};

// Called from any thread to wake the event loop for this model's window.
using Waker = std::shared_ptr<const std::function<void()>>;

// The part of the record the host applies after the updates ran.
struct Drained {
  bool changed = false;  // some update asked for a rebuild
  bool ran = false;      // at least one update ran
  std::optional<WindowRequest> window;
  std::optional<windows::PlaceRequest> place;
  std::optional<std::array<int32_t, 2>> position;
  std::optional<bool> dock_icon;
  bool wake = false;
};

// One model's shared record. Its mutexes are never held together, and no closure runs while
// any is held, so a closure may queue further updates.
template <class M>
class Shared {
 public:
  // Global-shortcut registrations and their handlers, behind the hub's own mutex.
  shortcuts::service::Hub<M> shortcuts;

  // Runs `f` on the menu state under the menu mutex and returns its result.
  template <class F>
  decltype(auto) with_menu(F&& f) {
    std::lock_guard lock(menu_mutex_);
    return f(menu_);
  }

  // Any thread: appends without waking.
  void queue_update(Update<M> update) {
    std::lock_guard lock(requests_mutex_);
    requests_.updates.push_back(std::move(update));
  }

  // Any thread: calls the installed waker, outside the lock; without one the request waits for
  // `connect`.
  void wake() const {
    Waker waker;
    {
      std::lock_guard lock(waker_mutex_);
      waker = waker_;
    }
    if (waker) (*waker)();
  }

  // Window start: installs the waker and wakes once, so requests queued before it are seen.
  void connect(std::function<void()> waker) {
    {
      std::lock_guard lock(waker_mutex_);
      waker_ = std::make_shared<const std::function<void()>>(std::move(waker));
    }
    wake();
  }

  // Changes the request record under its lock, then wakes.
  template <class F>
  void request(F&& change) {
    {
      std::lock_guard lock(requests_mutex_);
      change(requests_);
    }
    wake();
  }

  std::vector<Update<M>> take_updates() {
    std::lock_guard lock(requests_mutex_);
    return std::exchange(requests_.updates, {});
  }

  bool window_pending() const {
    std::lock_guard lock(requests_mutex_);
    return requests_.window || requests_.place || requests_.position || !requests_.updates.empty();
  }

  // Moves the whole record out, leaving a fresh one.
  Requests<M> take() {
    std::lock_guard lock(requests_mutex_);
    return std::exchange(requests_, {});
  }

  std::optional<windows::PlaceRequest> take_place() {
    std::lock_guard lock(requests_mutex_);
    return std::exchange(requests_.place, std::nullopt);
  }

  // Main thread: runs every queued update in order through `run` (which opens the transaction
  // around it and returns whether the view changed), then moves out the window requests.
  // Updates queued while these ran wait for the next drain.
  template <class Run>
  Drained drain(Run&& run) {
    Drained out;
    for (Update<M>& update : take_updates()) {
      out.ran = true;
      out.changed = run(update) || out.changed;
    }
    std::lock_guard lock(requests_mutex_);
    out.window = std::exchange(requests_.window, std::nullopt);
    out.place = std::exchange(requests_.place, std::nullopt);
    out.position = std::exchange(requests_.position, std::nullopt);
    out.dock_icon = std::exchange(requests_.dock_icon, std::nullopt);
    out.wake = std::exchange(requests_.wake, false);
    return out;
  }

 private:
  std::mutex menu_mutex_;
  native_menu::State<M> menu_;
  mutable std::mutex requests_mutex_;
  Requests<M> requests_;
  mutable std::mutex waker_mutex_;
  Waker waker_;
};

// A cloneable handle usable from any thread. Every operation changes the record under its lock
// and then wakes the event loop.
template <class M>
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Shared<M>> shared) : shared_(std::move(shared)) {}

  // Queues a closure that returns nothing; it always asks for a rebuild.
  template <class F>
  void update(F&& body) {
    update_if([body = std::forward<F>(body)](M& model, el::tx::Tx& tx) mutable {
      body(model, tx);
      return true;
    });
  }

  // Queues a closure whose result says whether the view must be rebuilt.
  void update_if(Update<M> body) {
    shared_->request([&](Requests<M>& r) { r.updates.push_back(std::move(body)); });
  }

  void show() {
    shared_->request([](Requests<M>& r) { r.window = WindowRequest::Show; });
  }
  void open() {
    shared_->request([](Requests<M>& r) { r.window = WindowRequest::Open; });
  }
  void place(windows::PlaceRequest place) {
    shared_->request([&](Requests<M>& r) { r.place = std::move(place); });
  }
  // Moves the window's top-left corner to (x, y) physical pixels.
  void set_position(int32_t x, int32_t y) {
    shared_->request([&](Requests<M>& r) { r.position = std::array<int32_t, 2>{x, y}; });
  }
  void wake() {
    shared_->request([](Requests<M>& r) { r.wake = true; });
  }
  // Shows or hides the application's Dock icon (on Linux its taskbar entry).
  void set_dock_icon(bool shown) {
    shared_->request([&](Requests<M>& r) { r.dock_icon = shown; });
  }

  Shared<M>& shared() const { return *shared_; }
  // For callbacks that must not keep the record alive.
  std::weak_ptr<Shared<M>> weak() const { return shared_; }

 private:
  std::shared_ptr<Shared<M>> shared_;
};

}  // namespace vorn::app
