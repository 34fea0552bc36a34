/*
 * Checks the text helpers behind element keys and item names: is_stage recognises the key of a
 * stage, split parts a name into group and leaf, and open::slug makes the dashed form. Each test
 * is a table of inputs and results.
 */
#include <gtest/gtest.h>

#include "vorn/src/view/playground/open.h"
#include "vorn/src/view/playground/split.h"

namespace vorn::playground {
namespace {

// A plus sign and leading zeros are accepted, a minus sign is not. 4294967295 is the largest
// 32-bit value; one more is refused rather than wrapped.
TEST(IsStage, AcceptsOnlyAnUnsigned32BitNumber) {
  const std::pair<const char*, bool> cases[] = {
      {"playground-stage-0", true},    {"playground-stage-+7", true},         {"playground-stage-007", true},
      {"playground-stage-4294967295", true}, {"playground-stage-", false},    {"playground-stage-+", false},
      {"playground-stage--1", false},  {"playground-stage-4294967296", false}, {"playground-stage-1a", false},
      {"playground-stage", false},     {"playground-stage-++1", false},       {"x-playground-stage-1", false},
  };
  for (const auto& [key, stage] : cases) EXPECT_EQ(is_stage(key), stage) << key;
}

// The second argument is the group for a name without a slash. "/x" does have one, so its group is
// empty and not "Scenes".
TEST(Split, AtTheLastSlash) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"settings/account", "settings", "account"}, {"a/b/c", "a/b", "c"}, {"tools/", "tools", ""},
      {"/x", "", "x"}, {"home", "Scenes", "home"},
  };
  using Parts = std::pair<std::string_view, std::string_view>;
  for (const auto& [name, group, leaf] : cases) EXPECT_EQ(split(name, "Scenes"), Parts(group, leaf)) << name;
}

TEST(Slug, LowerCaseRunsJoinedByDashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Home / Lessons (2)", "home-lessons-2"}, {"--a--", "a"}, {"...", ""}, {"\xC3\x84pfel Stra\xC3\x9F" "e", "\xC3\xA4pfel-stra\xC3\x9F" "e"},
      {"Ⅻ x", "ⅻ-x"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(open::slug(text), slug) << text;
}

}  // namespace
}  // namespace vorn::playground
