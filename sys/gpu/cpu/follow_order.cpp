#include "sys/gpu/cpu/follow_order.h"

#include <algorithm>
#include <limits>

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

}  // namespace gpu::cpu
