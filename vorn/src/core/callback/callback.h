#pragma once
// Handler callbacks: shared, type-erased function objects with non-atomic counts. They stay on
// the main thread; records that hold them compare them by identity, never by behaviour. The
// element model and its text record both hold them, so they sit below both.
#include <functional>

#include "base/src/rc.h"

// Every handler an element sets makes one, and the tree of the frame before drops as many: their
// memory comes from a per-thread pool (base/src/block_pool.h) rather than the general allocator.
template <class Sig>
inline constexpr bool vorn::rc_detail::kPooledRcFor<std::function<Sig>> = true;

namespace vorn::el {

template <class Sig>
using Callback = Rc<std::function<Sig>>;

template <class Sig, class F>
Callback<Sig> make_callback(F&& f) {
  return Callback<Sig>::make(std::forward<F>(f));
}

}  // namespace vorn::el
