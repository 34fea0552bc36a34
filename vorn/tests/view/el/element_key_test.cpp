/*
 * Checks that a key gives back exactly the text it was given, whichever way that length is stored,
 * and that an absent key stays distinct from one holding an empty string. The tests build keys
 * from generated text, then copy, move, reassign and compare them, and a shared table of lengths
 * drives the first two tests across the storage boundaries. A further test assigns a key from a
 * view into its own characters, where source and destination share memory.
 */
#include "vorn/src/view/el/element_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vorn::el {
namespace {

// Lengths on both sides of each way a key is stored: the short copies (1-3, 4-7, 8-15 bytes)
// and the heap.
const size_t kLengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 40};

// Cycles through 26 letters starting at first, so a lost or shifted byte shows up in a comparison.
// For length 40 and 'a', index 26 is 'a' again; length 0 gives an empty string.
std::string text_of(size_t length, char first) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(first + i % 26));
  return out;
}

TEST(ElementKey, HoldsEveryLengthThroughCopiesMovesAndReassignment) {
  for (size_t length : kLengths) {
    const std::string text = text_of(length, 'a');
    ElementKey key(text);
    ASSERT_TRUE(key) << length;
    EXPECT_EQ(*key, text) << length;

    const ElementKey copy = key;
    EXPECT_EQ(copy, key) << length;
    ElementKey moved = std::move(key);
    EXPECT_EQ(*moved, text) << length;
    EXPECT_FALSE(key) << "a moved key leaves its source absent";

    // Pairs each length with each other one, so storage changes between short and heap forms are
    // assigned in both directions on the same object.
    for (size_t other : kLengths) {
      ElementKey changed = copy;
      const std::string replacement = text_of(other, 'A');
      changed = replacement;
      EXPECT_EQ(*changed, replacement) << length << " -> " << other;
      changed = copy;
      EXPECT_EQ(*changed, text) << other << " -> " << length;
    }
  }
}

TEST(ElementKey, TakesAViewOfItsOwnCharacters) {
  for (size_t length : kLengths) {
    // An empty view has no position 1, and substr would throw. Length 1 is still useful: it leaves
    // an empty key that must remain present.
    if (length == 0) continue;
    const std::string text = text_of(length, 'a');
    ElementKey key(text);
    // The right side points into the key's own bytes, so the assignment has to take them before it
    // overwrites or frees that storage.
    key = key->substr(1);
    EXPECT_EQ(*key, text.substr(1)) << length;
    key = *key;
    EXPECT_EQ(*key, text.substr(1)) << length;
  }
}

TEST(ElementKey, TellsAbsentFromEmpty) {
  const ElementKey absent;
  const ElementKey empty("");
  EXPECT_FALSE(absent);
  EXPECT_TRUE(empty);
  EXPECT_NE(absent, empty);
  EXPECT_NE(absent, "");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(absent, std::nullopt);
  EXPECT_EQ(absent, std::optional<std::string>());
  EXPECT_NE(empty, std::optional<std::string>());
  EXPECT_EQ(empty, std::optional<std::string>(""));
  EXPECT_EQ(absent.to_optional_string(), std::nullopt);
  EXPECT_EQ(empty.to_optional_string(), std::optional<std::string>(""));
  EXPECT_EQ(std::optional<std::string_view>(absent), std::nullopt);

  // Starts from a present key, so the assignment has a value to drop and value_or must then return
  // its fallback.
  ElementKey cleared("row7");
  cleared = std::nullopt;
  EXPECT_FALSE(cleared);
  EXPECT_EQ(cleared.value_or("#3"), "#3");
}

}  // namespace
}  // namespace vorn::el
