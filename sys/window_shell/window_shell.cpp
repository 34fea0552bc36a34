/*
 * Holds two process-wide flags, the virtual session and the claimed loop; `EventLoop::create` goes
 * through `claim_loop`, so a second create fails until the claim is released.
 */
#include "sys/window_shell/window_shell.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace sys::window_shell {
namespace {

std::atomic<bool> session_present{false};
std::atomic<bool> loop_created{false};

}  // namespace

std::optional<Session> current_session() {
  if (!session_present) return std::nullopt;
  return Session{};
}

void set_virtual_session(bool present) { session_present = present; }

std::expected<void, std::string> claim_loop() {
  // On Linux only the main thread's id equals the process id.
  if (::syscall(SYS_gettid) != ::getpid()) {
    std::fputs("the event loop must be created on the main thread\n", stderr);
    std::abort();
  }
  // One atomic step reads and sets the flag.
  if (loop_created.exchange(true)) return std::unexpected(std::string("an event loop already exists in this process"));
  return {};
}

void release_loop_for_tests() { loop_created = false; }

}  // namespace sys::window_shell
