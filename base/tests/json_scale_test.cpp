// How the strict JSON reader scales with the number of values in one container.
#include <algorithm>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "base/src/json_strict.h"

namespace {

// Process CPU time of one strict read of `text`, which must hold an array of `count` items.
double read_seconds(const std::string& text, size_t count) {
  const std::clock_t start = std::clock();
  const auto doc = vorn::json::parse_strict(text);
  const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_TRUE(doc && doc->is_array() && doc->size() == count);
  return seconds;
}

// One container holding a million small objects reads in time proportional to its size, like a
// flat array of numbers of the same length. The bound is a loose multiple so a loaded machine
// cannot make it fail; reading that grows with the square of the count misses it by far.
TEST(JsonStrict, ManySmallObjectsInOneArrayReadLinearly) {
  constexpr size_t kCount = 1000000;
  std::string objects = "[", numbers = "[";
  for (size_t i = 0; i < kCount; ++i) {
    objects += i ? ",{\"a\":1}" : "{\"a\":1}";
    numbers += i ? ",1234567" : "1234567";
  }
  objects += ']';
  numbers += ']';
  ASSERT_EQ(objects.size(), numbers.size());
  double ratio = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {  // a retry absorbs a burst of load on either side
    ratio = read_seconds(objects, kCount) / std::max(read_seconds(numbers, kCount), 1e-3);
    if (ratio < 20) break;
  }
  EXPECT_LT(ratio, 20);
}

}  // namespace
