// How the FxHash tables hold up with millions of short string keys, the row keys of a long
// virtual list ("r0" to "r1999999"): keys of every length from two to eight bytes.
#include <string>
#include <vector>

#include <absl/container/internal/hashtable_debug.h>
#include <gtest/gtest.h>

#include "base/src/fx_hash.h"

namespace {

constexpr size_t kKeys = 2'000'000;

std::string row_key(size_t i) { return "r" + std::to_string(i); }

// The table picks a key's slot from the bits above its seven control bits. Two million keys
// thrown at random into the 2^22 slots of a table that size land in about 1.59 million distinct
// ones; before the final spreading step the eight-byte keys shared so few that only 0.79
// million were taken, and each lookup probed hundreds of slots.
TEST(FxHash, SpreadsShortKeysOverTheSlotBits) {
  constexpr int kSlotBits = 22;
  std::vector<bool> taken(size_t(1) << kSlotBits);
  size_t distinct = 0;
  const vorn::FxHasher hash;
  for (size_t i = 0; i < kKeys; ++i) {
    const size_t slot = (hash(row_key(i)) >> 7) & ((size_t(1) << kSlotBits) - 1);
    if (!taken[slot]) {
      taken[slot] = true;
      ++distinct;
    }
  }
  EXPECT_GT(distinct, 1'500'000u);
}

// The same keys in the table itself: lookups stay a step or two long, however long the keys.
TEST(FxHash, TwoMillionRowKeysProbeBriefly) {
  vorn::FxHashSet<std::string> keys;
  keys.reserve(kKeys);
  for (size_t i = 0; i < kKeys; ++i) keys.insert(row_key(i));
  ASSERT_EQ(keys.size(), kKeys);
  const std::vector<size_t> probes = absl::container_internal::GetHashtableDebugNumProbesHistogram(keys);
  size_t total = 0;
  for (size_t n = 0; n < probes.size(); ++n) total += n * probes[n];
  EXPECT_LT(double(total) / double(kKeys), 0.1);  // 848 before the spreading step
  EXPECT_LE(probes.size(), 9u);                   // the longest probe; 3,553 before
}

}  // namespace
