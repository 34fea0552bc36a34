#include "sys/gpu/cpu/chain_order.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>

namespace gpu::cpu {

namespace {

std::uint64_t tile_key(TileRef t) { return std::uint64_t(t.pass) << 32 | t.tile; }

bool waits_for_something(const ChainTask& t) { return !t.waits.empty() || !t.tile_waits.empty(); }

}  // namespace

void chain_first_order(std::span<const ChainTask> tasks, std::size_t threads, std::vector<std::uint32_t>& order) {
  order.clear();
  const std::size_t count = tasks.size();
  std::uint32_t passes = 0;
  for (const ChainTask& t : tasks) passes = std::max(passes, t.at.pass + 1);
  std::vector<std::vector<std::uint32_t>> of_pass(passes);
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> of_tile;
  for (std::uint32_t i = 0; i < count; ++i) {
    of_pass[tasks[i].at.pass].push_back(i);
    of_tile[tile_key(tasks[i].at)].push_back(i);
  }
  auto keep_as_it_came = [&] {
    order.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  };

  // The chain: each waiting task, just after what it waits for that is not in it yet.
  std::vector<std::uint32_t> chain;
  std::vector<bool> in_chain(count, false);
  bool sound = true;
  auto join = [&](std::uint32_t j) {
    if (in_chain[j]) return;
    // A task still waiting for something is not yet in the chain only if it came too late.
    if (waits_for_something(tasks[j])) sound = false;
    in_chain[j] = true;
    chain.push_back(j);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const ChainTask& t = tasks[i];
    if (!waits_for_something(t)) continue;
    for (const std::uint32_t p : t.waits) {
      if (p < passes) for (const std::uint32_t j : of_pass[p]) join(j);
    }
    for (const TileRef w : t.tile_waits) {
      if (const auto found = of_tile.find(tile_key(w)); found != of_tile.end()) for (const std::uint32_t j : found->second) join(j);
    }
    if (!sound || in_chain[i]) return keep_as_it_came();
    in_chain[i] = true;
    chain.push_back(i);
  }
  if (chain.empty()) return keep_as_it_came();

  // The play-through: when each pass and each tile's tasks handed out so far would be drawn, and
  // how many are still to hand out.
  std::vector<std::uint32_t> pass_left(passes, 0);
  std::vector<double> pass_done(passes, 0);
  std::unordered_map<std::uint64_t, std::uint32_t> tile_left;
  std::unordered_map<std::uint64_t, double> tile_done;
  for (const ChainTask& t : tasks) ++pass_left[t.at.pass], ++tile_left[tile_key(t.at)];
  constexpr double NEVER = std::numeric_limits<double>::infinity();
  auto ready_at = [&](std::uint32_t i) {
    double at = 0;
    for (const std::uint32_t p : tasks[i].waits) {
      if (p >= passes) continue;
      if (pass_left[p] > 0) return NEVER;
      at = std::max(at, pass_done[p]);
    }
    for (const TileRef w : tasks[i].tile_waits) {
      const std::uint64_t key = tile_key(w);
      const auto left = tile_left.find(key);
      if (left == tile_left.end()) continue;
      if (left->second > 0) return NEVER;
      at = std::max(at, tile_done[key]);
    }
    return at;
  };
  std::priority_queue<double, std::vector<double>, std::greater<>> free_at;  // each thread's
  for (std::size_t k = 0; k < std::max<std::size_t>(threads, 1); ++k) free_at.push(0);
  std::vector<bool> handed(count, false);
  auto hand_out = [&](std::uint32_t i, double start) {
    free_at.pop();
    const double end = start + double(tasks[i].cost);
    free_at.push(end);
    const TileRef at = tasks[i].at;
    pass_done[at.pass] = std::max(pass_done[at.pass], end);
    --pass_left[at.pass];
    const std::uint64_t key = tile_key(at);
    tile_done[key] = std::max(tile_done[key], end);
    --tile_left[key];
    handed[i] = true;
    order.push_back(i);
  };

  // A thread takes, of the chain's tasks ready when it is free, the one with the longest run of
  // work after it (its rank, below); failing that a filler; failing that the chain's task ready
  // soonest, waiting for it. The chain's tasks that wait for nothing (the tiles the copies read)
  // are ready from the start, so the tiles a later blur copies are drawn in the gaps of the blurs
  // before it: left until the chain came to them, the copy waited for 200 of the frame's tiles
  // (1-4 ms) once the blur before it was done. And blurs that do not wait for each other (drawn
  // in versions of the textures they share, texture_versions.h) go out side by side: taking the
  // first ready of the next 64 of the chain's tasks in list order, a later blur started once the
  // one before it was nearly handed out, and its tiles once the earlier blurs' were drawn.
  //
  // A chain task becomes ready once every pass and tile it waits for is handed out, at the time
  // the last of them would be drawn: each pass's and tile's dependants are counted down as their
  // last task goes out.
  std::vector<std::uint32_t> chain_place(count, 0), unmet(count, 0);
  for (std::uint32_t n = 0; n < chain.size(); ++n) chain_place[chain[n]] = n;
  std::vector<std::vector<std::uint32_t>> pass_dependants(passes);
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> tile_dependants;
  for (const std::uint32_t i : chain) {
    for (const std::uint32_t p : tasks[i].waits) {
      if (p < passes && pass_left[p] > 0) pass_dependants[p].push_back(i), ++unmet[i];
    }
    for (const TileRef w : tasks[i].tile_waits) {
      const std::uint64_t key = tile_key(w);
      if (const auto left = tile_left.find(key); left != tile_left.end() && left->second > 0) tile_dependants[key].push_back(i), ++unmet[i];
    }
  }
  // Each chain task's rank: its cost and the longest run of costs of the tasks waiting on it,
  // on and on, worked out from the last task back (each task comes after all it waits for).
  std::vector<double> rank(count, 0), pass_after(passes, 0);
  std::unordered_map<std::uint64_t, double> tile_after;
  for (std::size_t n = chain.size(); n-- > 0;) {
    const std::uint32_t i = chain[n];
    const std::uint64_t key = tile_key(tasks[i].at);
    const auto after = tile_after.find(key);
    rank[i] = double(tasks[i].cost) + std::max(pass_after[tasks[i].at.pass], after != tile_after.end() ? after->second : 0.0);
    for (const std::uint32_t p : tasks[i].waits) {
      if (p < passes) pass_after[p] = std::max(pass_after[p], rank[i]);
    }
    for (const TileRef w : tasks[i].tile_waits) tile_after[tile_key(w)] = std::max(tile_after[tile_key(w)], rank[i]);
  }
  using Timed = std::pair<double, std::uint32_t>;  // ready at, chain place
  std::priority_queue<Timed, std::vector<Timed>, std::greater<>> soon;  // chain tasks whose waits are all handed out
  auto lower = [&](std::uint32_t a, std::uint32_t b) {  // chain places, the higher rank first, then the earlier
    const double ra = rank[chain[a]], rb = rank[chain[b]];
    return ra != rb ? ra < rb : a > b;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(lower)> ready(lower);  // ready by now
  auto met = [&](std::uint32_t i) {
    if (--unmet[i] == 0) soon.push({ready_at(i), chain_place[i]});
  };
  for (const std::uint32_t i : chain) {
    if (unmet[i] == 0) soon.push({waits_for_something(tasks[i]) ? ready_at(i) : 0.0, chain_place[i]});
  }
  auto take = [&](std::uint32_t i, double start) {
    const TileRef at = tasks[i].at;
    const std::uint64_t key = tile_key(at);
    hand_out(i, start);
    if (pass_left[at.pass] == 0) {
      for (const std::uint32_t d : pass_dependants[at.pass]) met(d);
    }
    if (tile_left[key] == 0) {
      if (const auto found = tile_dependants.find(key); found != tile_dependants.end()) for (const std::uint32_t d : found->second) met(d);
    }
  };
  std::size_t next_filler = 0;
  auto skip_fillers = [&] {
    while (next_filler < count && (in_chain[next_filler] || handed[next_filler])) ++next_filler;
  };
  skip_fillers();
  while (order.size() < count) {
    const double now = free_at.top();
    while (!soon.empty() && soon.top().first <= now) ready.push(soon.top().second), soon.pop();
    if (!ready.empty()) {
      const std::uint32_t i = chain[ready.top()];
      ready.pop();
      take(i, now);
      continue;
    }
    if (next_filler < count) {
      take(std::uint32_t(next_filler), now);
      skip_fillers();
      continue;
    }
    if (!soon.empty()) {
      const auto [at, place] = soon.top();
      soon.pop();
      take(chain[place], std::max(now, at));
      continue;
    }
    // Only a task whose waits are not all handed out is left: tasks that come out of order.
    std::uint32_t n = 0;
    while (n < chain.size() && handed[chain[n]]) ++n;
    if (n == chain.size()) return keep_as_it_came();
    take(chain[n], now);
  }
}

}  // namespace gpu::cpu
