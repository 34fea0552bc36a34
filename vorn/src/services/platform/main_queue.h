#pragma once
// Work for the main thread, sent from any thread (or from a drop that must not wait): queued in
// order and run by the event loop on a later turn, never inside the call that sends it.
#include <cstddef>
#include <functional>

namespace vorn::platform::main_queue {

using Work = std::move_only_function<void()>;

// Queues `work` and wakes the event loop. The work must not let an exception escape: one that
// does ends the program, as nothing may unwind through the loop's turn.
void on_main(Work work);

// The event loop's side: how to wake it (called after every queued piece; may be empty), and the
// drain it runs each turn. A drain runs only the work queued before it began, in order; work that
// queues more leaves it for the next turn. Returns how many pieces ran.
void set_waker(std::function<void()> waker);
size_t drain();
// Pieces waiting, for tests.
size_t pending();

}  // namespace vorn::platform::main_queue
