#include "sys/gpu/cpu/critical_order.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace gpu::cpu {

void critical_order(std::span<const OrderTask> tasks, std::span<const std::uint32_t> tiles, std::size_t threads,
                    std::vector<std::uint32_t>& order) {
  order.clear();
  const std::size_t n = tasks.size(), passes = tiles.size();
  // Groups of tasks that can be waited for: pass p is group p, its tile t group passes + first[p] + t.
  std::vector<std::uint32_t> first(passes + 1, 0);
  for (std::size_t p = 0; p < passes; ++p) first[p + 1] = first[p] + tiles[p];
  const std::size_t groups = passes + first[passes];
  auto tile_group = [&](std::uint32_t pass, std::uint32_t tile) { return passes + first[pass] + tile; };
  auto each_wait = [&](const OrderTask& t, auto&& f) {
    for (const std::uint32_t p : t.waits) f(std::size_t(p));
    for (const TileWait& w : t.tile_waits) f(tile_group(w.pass, w.tile));
  };

  // Priorities, from the last task back: what waits for a group comes after it in `tasks`.
  std::vector<double> after(groups, 0), priority(n, 0);
  for (std::size_t i = n; i-- > 0;) {
    const OrderTask& t = tasks[i];
    priority[i] = double(t.cost) + std::max(after[t.pass], after[tile_group(t.pass, t.tile)]);
    each_wait(t, [&](std::size_t g) { after[g] = std::max(after[g], priority[i]); });
  }

  // Who waits for each group, and how many of its waits each task has yet to see handed out.
  std::vector<std::uint32_t> left(groups, 0), unmet(n, 0), waiter_start(groups + 1, 0), waiters;
  for (const OrderTask& t : tasks) ++left[t.pass], ++left[tile_group(t.pass, t.tile)];
  for (std::size_t i = 0; i < n; ++i) {
    each_wait(tasks[i], [&](std::size_t g) {
      if (left[g] > 0) ++unmet[i], ++waiter_start[g + 1];
    });
  }
  for (std::size_t g = 0; g < groups; ++g) waiter_start[g + 1] += waiter_start[g];
  waiters.resize(waiter_start[groups]);
  std::vector<std::uint32_t> filled(waiter_start.begin(), waiter_start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    each_wait(tasks[i], [&](std::size_t g) {
      if (left[g] > 0) waiters[filled[g]++] = std::uint32_t(i);
    });
  }

  std::vector<double> done(groups, 0);  // when the group's tasks handed out so far would be drawn
  using Timed = std::pair<double, std::uint32_t>;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<>> waiting;  // by the time it can start
  std::priority_queue<std::pair<double, std::int64_t>> ready;               // by priority, then place
  std::priority_queue<double, std::vector<double>, std::greater<>> free_at;  // each thread's
  for (std::size_t k = 0; k < std::max<std::size_t>(threads, 1); ++k) free_at.push(0);
  auto start_at = [&](std::uint32_t i) {
    double at = 0;
    each_wait(tasks[i], [&](std::size_t g) { at = std::max(at, done[g]); });
    return at;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    if (unmet[i] == 0) waiting.push({0, i});
  }
  while (order.size() < n) {
    double now = free_at.top();
    if (ready.empty() && waiting.top().first > now) now = waiting.top().first;  // the thread waits
    while (!waiting.empty() && waiting.top().first <= now) {
      ready.push({priority[waiting.top().second], -std::int64_t(waiting.top().second)});
      waiting.pop();
    }
    const std::uint32_t i = std::uint32_t(-ready.top().second);
    ready.pop();
    free_at.pop();
    const double end = now + double(tasks[i].cost);
    free_at.push(end);
    order.push_back(i);
    for (const std::size_t g : {std::size_t(tasks[i].pass), tile_group(tasks[i].pass, tasks[i].tile)}) {
      done[g] = std::max(done[g], end);
      if (--left[g] > 0) continue;
      for (std::uint32_t k = waiter_start[g]; k < waiter_start[g + 1]; ++k) {
        const std::uint32_t d = waiters[k];
        if (--unmet[d] == 0) waiting.push({start_at(d), d});
      }
    }
  }
}

}  // namespace gpu::cpu
