#pragma once
// A model's global-shortcut registrations: each handler found by shortcut identifier under the
// hub's mutex. Handlers are shared so a caller can take one out and run it after releasing the
// mutex.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "vorn/src/el/tx.h"

namespace vorn::shortcuts::service {

template <class M>
using Handler = std::function<void(M&, el::tx::Tx&)>;

template <class M>
class Hub {
 public:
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
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<const Handler<M>>> handlers_;
};

}  // namespace vorn::shortcuts::service
