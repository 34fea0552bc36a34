#pragma once
// A model's global shortcuts: the declarations, each registered handler found by shortcut
// identifier under the hub's mutex, the errors attaching reported, and the application's control
// of its shortcut engine. Handlers are shared so a caller can take one out and run it after
// releasing the mutex.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/view/shortcuts/service.h"

namespace vorn::shortcuts::service {

template <class M>
using Handler = std::function<void(M&, el::tx::Tx&)>;

// A system-wide shortcut the application declared, kept whether its text parsed or not; the
// service registers the parsed ones when a window starts.
template <class M>
struct Declaration {
  std::expected<parse::Shortcut, ShortcutError> accelerator;
  std::shared_ptr<const Handler<M>> handler;
};

template <class M>
class Hub {
 public:
  void declare(std::expected<parse::Shortcut, ShortcutError> accelerator, Handler<M> handler) {
    std::lock_guard lock(declarations_mutex_);
    declarations_.push_back({std::move(accelerator), std::make_shared<const Handler<M>>(std::move(handler))});
  }
  std::vector<Declaration<M>> declarations() const {
    std::lock_guard lock(declarations_mutex_);
    return declarations_;
  }

  // Records `handler` under `id`, replacing an earlier one.
  void add(uint32_t id, Handler<M> handler) { add_shared(id, std::make_shared<const Handler<M>>(std::move(handler))); }
  void add_shared(uint32_t id, std::shared_ptr<const Handler<M>> handler) {
    std::lock_guard lock(mutex_);
    handlers_[id] = std::move(handler);
  }

  void remove(uint32_t id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
  }

  // Null when nothing is registered under `id`.
  std::shared_ptr<const Handler<M>> find(uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(id);
    return it == handlers_.end() ? nullptr : it->second;
  }

  void clear_handlers() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
  }

  // From any thread: asks the engine to register `shortcut` under `id`, or to press `shortcut`.
  Result register_shortcut(uint32_t id, parse::Shortcut shortcut) { return register_on(*control_, id, shortcut); }
  Result fire(parse::Shortcut shortcut) { return fire_on(*control_, shortcut); }

  const std::shared_ptr<Control>& control() const { return control_; }
  ErrorLog& errors() { return errors_; }
  const ErrorLog& errors() const { return errors_; }

  // Lets declarations without control, alt or super through; off unless an application sets it.
  bool lift_modifier_rule = false;

 private:
  mutable std::mutex declarations_mutex_;
  std::vector<Declaration<M>> declarations_;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<const Handler<M>>> handlers_;
  std::shared_ptr<Control> control_ = std::make_shared<Control>();
  ErrorLog errors_;
};

// The update a hit queues: runs the handler registered under `id`, if it still is, with `text`
// in the transaction's slot, which is cleared again afterwards. Holds the record only weakly.
template <class Record>
auto fired_update(std::weak_ptr<Record> record, uint32_t id, std::optional<std::string> text) {
  return [record = std::move(record), id, text = std::move(text)](auto& model, el::tx::Tx& tx) mutable {
    const std::shared_ptr<Record> shared = record.lock();
    if (!shared) return true;
    const auto handler = shared->shortcuts.find(id);
    if (handler && *handler) {
      tx.shortcut_text = std::move(text);
      (*handler)(model, tx);
      tx.shortcut_text.reset();
    }
    return true;
  };
}

template <class Record>
Guard Guard::attach(const std::shared_ptr<Record>& record, Waker waker, bool simulated, uint8_t option) {
  const std::weak_ptr<Record> weak = record;
  auto hit = std::make_shared<const std::function<void(ShortcutId, std::optional<std::string>)>>(
      [weak](ShortcutId id, std::optional<std::string> text) {
        const std::shared_ptr<Record> shared = weak.lock();
        if (!shared) return;  // the application is gone
        shared->queue_update(fired_update(weak, id, std::move(text)));
        shared->wake();
      });
  auto& hub = record->shortcuts;
  Guard guard = start(hub.control(), std::move(hit), std::move(waker), simulated, option, [weak] {
    if (const std::shared_ptr<Record> shared = weak.lock()) shared->shortcuts.clear_handlers();
  });
  // A copy: the declarations stay for the next window that starts.
  for (const auto& declaration : hub.declarations()) {
    if (!declaration.accelerator) {
      hub.errors().report(declaration.accelerator.error());
      continue;
    }
    const parse::Shortcut chord = *declaration.accelerator;
    if (!hub.lift_modifier_rule) {
      if (auto allowed = chord.require_modifier(); !allowed) {
        hub.errors().report(allowed.error());
        continue;
      }
    }
    const auto id = next_id();
    if (!id) {
      hub.errors().report(id.error());
      continue;
    }
    hub.add_shared(*id, declaration.handler);
    if (auto done = hub.register_shortcut(*id, chord); !done) {
      hub.remove(*id);
      hub.errors().report(done.error());
    }
  }
  return guard;
}

}  // namespace vorn::shortcuts::service
