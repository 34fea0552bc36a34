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

  // A thread takes the first of the chain's next tasks ready when it is free, as the loop's
  // threads look a few tasks ahead; failing that the first of the chain's tasks that wait for
  // nothing; failing that a filler; failing that the chain's next task, waiting for it. So the
  // tiles a later blur copies are drawn in the gaps of the blurs before it: left until the chain
  // came to them, the copy waited for 200 of the frame's tiles (1-4 ms) once the blur before it
  // was done.
  constexpr std::size_t LOOK_AHEAD = 64;
  std::size_t next_chain = 0, next_filler = 0, next_free = 0;
  auto skip_fillers = [&] {
    while (next_filler < count && (in_chain[next_filler] || handed[next_filler])) ++next_filler;
  };
  skip_fillers();
  while (order.size() < count) {
    while (next_chain < chain.size() && handed[chain[next_chain]]) ++next_chain;
    const double now = free_at.top();
    bool took = false;
    for (std::size_t n = next_chain, seen = 0; n < chain.size() && seen < LOOK_AHEAD; ++n) {
      if (handed[chain[n]]) continue;
      ++seen;
      if (ready_at(chain[n]) <= now) {
        hand_out(chain[n], now);
        took = true;
        break;
      }
    }
    if (took) continue;
    while (next_free < chain.size() && (handed[chain[next_free]] || waits_for_something(tasks[chain[next_free]]))) ++next_free;
    if (next_free < chain.size()) {
      hand_out(chain[next_free], now);
      continue;
    }
    if (next_filler < count) {
      hand_out(std::uint32_t(next_filler), now);
      skip_fillers();
      continue;
    }
    const std::uint32_t i = chain[next_chain];
    const double ready = ready_at(i);
    hand_out(i, ready == NEVER ? now : std::max(now, ready));
  }
}

}  // namespace gpu::cpu
