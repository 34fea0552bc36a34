/*
 * Picks the window to bring back on a reopen request and passes such requests to the event loop
 * through a poster. The poster, the hooked class name and the re-entry flag are per thread, so
 * `install` and `should_handle_reopen` must run on the same one.
 */
#include "vorn/src/services/platform/reopen.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace vorn::platform::reopen {

namespace {
std::atomic<uint64_t> g_reopen_hides{0};
}

std::optional<size_t> target(const std::vector<Candidate>& candidates) {
  for (const Candidate& c : candidates) {
    if (c.eligible && c.visible) return std::nullopt;
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].eligible && candidates[i].minimized) return i;
  }
  std::optional<size_t> latest;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (!c.eligible || !c.hidden_at) continue;
    // With stamps 3, 7 and 7 the third candidate wins, since `>=` lets a later equal stamp replace
    // the earlier.
    if (!latest || *c.hidden_at >= *candidates[*latest].hidden_at) latest = i;
  }
  if (latest) return latest;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].eligible && candidates[i].keeps_loop) return i;
  }
  return std::nullopt;
}

// Relaxed order is enough: the atomic addition alone makes each stamp unique and increasing.
uint64_t stamp_hide() { return g_reopen_hides.fetch_add(1, std::memory_order_relaxed) + 1; }

namespace native {

namespace {
thread_local std::function<bool()> t_reopen_poster;
thread_local std::optional<std::string> t_reopen_hooked;
thread_local bool t_reopen_posting = false;
}  // namespace

void install(std::function<bool()> poster) {
  auto& server = sys::native_ui::server();
  if (!server.delegate) return;
  // For a class already hooked the selector found is our own, so a repeated install skips this and
  // only replaces the poster.
  if (server.delegate->class_name != t_reopen_hooked) {
    if (server.delegate->answers.contains(kSelector)) return;  // someone else handles reopen
    server.delegate->answers.insert(kSelector);
    t_reopen_hooked = server.delegate->class_name;
    ++server.delegate_resets;
  }
  // Replacing the poster while it runs would destroy the function being executed.
  if (t_reopen_posting) return;
  t_reopen_poster = std::move(poster);
}

bool should_handle_reopen(bool has_visible_windows) {
  if (!t_reopen_poster || t_reopen_posting) return true;
  t_reopen_posting = true;
  const bool posted = t_reopen_poster();
  t_reopen_posting = false;
  // Posted with no visible windows answers false; a refused post answers true whatever the flag.
  return posted ? has_visible_windows : true;
}

void front(sys::native_ui::Window& window) {
  auto& server = sys::native_ui::server();
  ++server.activations;
  server.make_key(window);
  window.order_front();
}

void unhide() { sys::native_ui::server().hidden = false; }

void reset_for_tests() {
  t_reopen_poster = nullptr;
  t_reopen_hooked.reset();
}

}  // namespace native

}  // namespace vorn::platform::reopen
