#pragma once
// A model's global-shortcut registrations: each handler found by shortcut identifier under the
// hub's mutex. Handlers are shared so a caller can take one out and run it after releasing the
// mutex.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/src/el/tx.h"
#include "vorn/src/shortcuts/parse.h"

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
  void add(uint32_t id, Handler<M> handler) {
    std::lock_guard lock(mutex_);
    handlers_[id] = std::make_shared<const Handler<M>>(std::move(handler));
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

 private:
  mutable std::mutex declarations_mutex_;
  std::vector<Declaration<M>> declarations_;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<const Handler<M>>> handlers_;
};

}  // namespace vorn::shortcuts::service
