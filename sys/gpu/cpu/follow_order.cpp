#include "sys/gpu/cpu/follow_order.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace gpu::cpu {

std::uint64_t tile_place(std::uint32_t x, std::uint32_t y) {
  std::uint64_t place = 0;
  for (int bit = 0; bit < 32; ++bit) {
    place |= std::uint64_t((x >> bit) & 1) << (2 * bit);
    place |= std::uint64_t((y >> bit) & 1) << (2 * bit + 1);
  }
  return place;
}

void follow_order(std::span<const FollowTask> tasks, std::size_t first_wave, std::size_t fillers, std::size_t lag,
                  std::vector<std::uint32_t>& order) {
  order.clear();
  const std::size_t readers_at = first_wave + fillers;
  std::uint32_t passes = 0;
  for (std::size_t i = 0; i < first_wave; ++i) passes = std::max(passes, tasks[i].pass + 1);

  // Readers by place; each first-wave pass needed at its first reader's place.
  std::vector<std::uint32_t> readers(tasks.size() - readers_at);
  for (std::size_t i = 0; i < readers.size(); ++i) readers[i] = std::uint32_t(readers_at + i);
  std::stable_sort(readers.begin(), readers.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return tasks[a].place < tasks[b].place; });
  constexpr std::size_t UNREAD = 0;  // a pass no reader waits for goes first
  std::vector<std::size_t> need(passes, std::numeric_limits<std::size_t>::max());
  for (std::size_t r = 0; r < readers.size(); ++r) {
    for (const std::uint32_t p : tasks[readers[r]].reads) {
      if (p < passes) need[p] = std::min(need[p], r + 1);
    }
  }
  for (auto& n : need) n = n == std::numeric_limits<std::size_t>::max() ? UNREAD : n;
  std::vector<std::uint32_t> first(first_wave);
  std::vector<std::uint32_t> left(passes, 0);  // each pass's tasks not yet placed
  for (std::size_t i = 0; i < first_wave; ++i) first[i] = std::uint32_t(i), ++left[tasks[i].pass];
  std::stable_sort(first.begin(), first.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t pa = tasks[a].pass, pb = tasks[b].pass;
    return need[pa] != need[pb] ? need[pa] < need[pb] : pa < pb;
  });

  // Where each pass's last task went (-1: not yet placed).
  std::vector<std::ptrdiff_t> done(passes, -1);
  auto place = [&](std::uint32_t i) {
    if (i < first_wave && --left[tasks[i].pass] == 0) done[tasks[i].pass] = std::ptrdiff_t(order.size());
    order.push_back(i);
  };
  // Whether the reader may go next: what it reads placed, `lag` places back when `strict`.
  auto ready = [&](std::uint32_t i, bool strict) {
    for (const std::uint32_t p : tasks[i].reads) {
      if (p >= passes) continue;
      if (done[p] < 0 || (strict && std::size_t(std::ptrdiff_t(order.size()) - done[p]) <= lag)) return false;
    }
    return true;
  };
  std::size_t next_reader = 0, next_filler = first_wave;
  auto place_ready_readers = [&] {
    while (next_reader < readers.size() && ready(readers[next_reader], true)) place(readers[next_reader++]);
  };
  for (const std::uint32_t i : first) {
    place(i);
    place_ready_readers();
  }
  // The fillers stand between the last readers and what they read, then the rest of them.
  while (next_reader < readers.size()) {
    if (!ready(readers[next_reader], true) && next_filler < readers_at) {
      place(std::uint32_t(next_filler++));
    } else {
      place(readers[next_reader++]);
    }
  }
  while (next_filler < readers_at) place(std::uint32_t(next_filler++));
}

void fill_gaps(std::span<const GapTask> tasks, std::size_t threads, std::vector<std::uint32_t>& order) {
  order.clear();
  std::uint32_t passes = 0;
  for (const GapTask& t : tasks) passes = std::max(passes, t.pass + 1);
  std::vector<std::uint32_t> left(passes, 0);  // each pass's tasks not yet handed out
  for (const GapTask& t : tasks) ++left[t.pass];
  std::vector<double> done(passes, 0);  // when the pass's tasks handed out so far would be drawn
  std::priority_queue<double, std::vector<double>, std::greater<>> free_at;  // each thread's
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) free_at.push(0);
  auto hand_out = [&](std::size_t i, double start) {
    free_at.pop();
    const double end = start + double(tasks[i].cost);
    free_at.push(end);
    const std::uint32_t p = tasks[i].pass;
    done[p] = std::max(done[p], end);
    --left[p];
    order.push_back(std::uint32_t(i));
  };
  // When task i could start: never while a pass it waits for has tasks still to hand out.
  auto ready_at = [&](std::size_t i) {
    double at = 0;
    for (const std::uint32_t p : tasks[i].waits) {
      if (p >= passes) continue;
      if (left[p] > 0) return std::numeric_limits<double>::infinity();
      at = std::max(at, done[p]);
    }
    return at;
  };
  std::size_t next = 0, next_filler = 0;
  auto skip = [&](std::size_t& i, bool fillers) {
    while (i < tasks.size() && tasks[i].filler != fillers) ++i;
  };
  skip(next, false);
  skip(next_filler, true);
  while (next < tasks.size()) {
    const double now = free_at.top(), ready = ready_at(next);
    if (ready > now && next_filler < tasks.size()) {
      hand_out(next_filler++, now);
      skip(next_filler, true);
    } else {
      hand_out(next++, std::max(now, std::isinf(ready) ? now : ready));
      skip(next, false);
    }
  }
  for (; next_filler < tasks.size(); skip(++next_filler, true)) hand_out(next_filler, free_at.top());
}

}  // namespace gpu::cpu
