#pragma once
// The global-shortcut service: one engine per application on the thread that attached it (the
// main thread), holding the registrations and the operating system's back end. Any thread may
// ask the engine to register or fire a chord through the application's `Control`; requests from
// other threads wait in its queue until the owner thread drains, and get `NotRunning` when the
// engine is gone before they ran.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vorn/src/view/shortcuts/backend.h"

namespace vorn::shortcuts::service {

// The next registration number; 4294967295 is never handed out.
extern std::atomic<uint32_t> NEXT_ID;
// The next application owner number, taken when an application's shared record is made.
extern std::atomic<uint64_t> NEXT_OWNER;

// A number from `NEXT_ID`, or `Backend` "shortcut id space exhausted".
std::expected<ShortcutId, ShortcutError> next_id();

using Waker = std::shared_ptr<const std::function<void()>>;

// One application's registrations on its owner thread. Reached only through `Control`.
class Engine {
 public:
  Engine(HitCallback hit, bool simulated, uint8_t option);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::expected<void, ShortcutError> register_shortcut(ShortcutId id, parse::Shortcut shortcut);
  // Presses `shortcut` as if the system reported it; `UnknownId` when no registration has it.
  std::expected<void, ShortcutError> fire(parse::Shortcut shortcut);

  // Held while a request runs: the engine serves one request at a time, and reaching it again
  // from inside a request is a broken invariant.
  class Borrow {
   public:
    explicit Borrow(Engine& engine);
    ~Borrow() { engine_.borrowed_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

   private:
    Engine& engine_;
  };

 private:
  std::unique_ptr<Backend> backend_;
  std::unordered_map<ShortcutId, parse::Shortcut> registrations_;
  HitCallback hit_;
  bool simulated_ = false;
  uint8_t option_ = 0;
  bool borrowed_ = false;
};

using Result = std::expected<void, ShortcutError>;
using Request = std::move_only_function<Result(Engine&)>;

struct Routing {
  std::optional<std::thread::id> owner;
  std::vector<std::move_only_function<void(Engine&)>> queue;
  Waker waker;
};

// Per application, shared across threads: where requests for its engine go.
class Control {
 public:
  Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  uint64_t owner_number() const { return owner_; }

  // Runs `request` on the engine and answers its result. On the owner thread it runs at once;
  // from another thread it blocks until the owner drains, or answers `NotRunning` when the
  // request is dropped unrun.
  Result invoke(Request request);

 private:
  friend class Guard;
  const uint64_t owner_;
  std::mutex mutex_;
  Routing routing_;
};

// The running service of one window: made by `attach` on the window host's thread, drained with
// the host's queued work, and released when dropped.
class Guard {
 public:
  // Attaches the engine for `record` (an application's shared record: its `shortcuts` hub,
  // `queue_update` and `wake`) to this thread and registers a copy of every declaration, so a
  // window started again registers the same shortcuts again. Failures are reported, never fatal.
  template <class Record>
  static Guard attach(const std::shared_ptr<Record>& record, Waker waker, bool simulated, uint8_t option);

  Guard() = default;
  Guard(Guard&& other) noexcept;
  Guard& operator=(Guard&& other) noexcept;
  ~Guard();

  // Runs every queued request on this thread's engine; without one they are dropped unrun.
  void drain();

  const std::shared_ptr<Control>& control() const { return control_; }

 private:
  // Steps shared by every record type: the engine made and installed, the routing pointed here.
  static Guard start(std::shared_ptr<Control> control, HitCallback hit, Waker waker, bool simulated, uint8_t option,
                     std::move_only_function<void()> empty_hub);
  void release();

  std::shared_ptr<Control> control_;
  std::move_only_function<void()> empty_hub_;
};

// The requests `Hub::register_shortcut` and `Hub::fire` send.
Result register_on(Control& control, ShortcutId id, parse::Shortcut shortcut);
Result fire_on(Control& control, parse::Shortcut shortcut);

// The shortcut errors of one application, appended as attaches report them.
class ErrorLog {
 public:
  // Writes "vorn: " and the error's text to standard error, and keeps the error.
  void report(ShortcutError error);
  std::vector<ShortcutError> errors() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ShortcutError> errors_;
};

}  // namespace vorn::shortcuts::service
