#include "vorn/src/render/renderer/upload.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vorn::render::upload {

bool same(std::span<const Instance> a, std::span<const Instance> b) {
  std::size_t n = std::min(a.size(), b.size());
  return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(Instance)) == 0;
}

namespace {
constexpr std::uint32_t CHUNK = 64;

bool same_record(const Instance& a, const Instance& b) { return std::memcmp(&a, &b, sizeof(Instance)) == 0; }
}  // namespace

Sync sync(std::vector<Instance>& shadow, std::span<const Instance> records) {
  Sync out;
  const auto n = std::uint32_t(records.size());
  const auto old = std::uint32_t(shadow.size());
  const std::uint32_t m = std::min(old, n);
  shadow.resize(n);
  out.changed = n != old;

  auto flush = [&](std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t i = a; i < b; ++i) {
      if (std::memcmp(&shadow[i].params, &records[i].params, sizeof(Vec4)) != 0) out.changed = true;
    }
    std::copy(records.begin() + a, records.begin() + b, shadow.begin() + a);
    out.stretches.emplace_back(a, b);
  };

  std::optional<std::pair<std::uint32_t, std::uint32_t>> pending;
  for (std::uint32_t c = 0; c < m; c += CHUNK) {
    std::uint32_t e = std::min(c + CHUNK, m);
    if (same_record(shadow[c], records[c]) &&
        same(std::span(shadow).subspan(c, e - c), records.subspan(c, e - c))) {
      continue;
    }
    std::uint32_t lo = c;
    while (same_record(shadow[lo], records[lo])) ++lo;
    std::uint32_t hi = e;
    while (hi - 1 > lo && same_record(shadow[hi - 1], records[hi - 1])) --hi;
    if (pending && lo <= pending->second + CHUNK) {
      pending->second = hi;
    } else {
      if (pending) flush(pending->first, pending->second);
      pending = std::pair{lo, hi};
    }
  }
  if (n > m) {
    if (pending && m <= pending->second + CHUNK) {
      flush(pending->first, n);
    } else {
      if (pending) flush(pending->first, pending->second);
      flush(m, n);
    }
  } else if (pending) {
    flush(pending->first, pending->second);
  }
  return out;
}

}  // namespace vorn::render::upload
