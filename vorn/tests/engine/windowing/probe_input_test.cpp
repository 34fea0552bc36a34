// The window probe's input file: what it accepts and the line it blames.
#include <gtest/gtest.h>

#include "vorn/tools/window-probe/input_lines.h"

namespace window_probe {
namespace {

TEST(ProbeInput, BadLinesNameTheLineAndTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"nope", "line 1: syntax error while parsing value - invalid literal; last read: 'no'"},
      {"[1]", "line 1: not a JSON object"},
      {"\n{\"click\":[1,2]}", "line 2: \"t\" is seconds from 0 to 600"},
      {"{\"t\":-1,\"click\":[1,2]}", "line 1: \"t\" is seconds from 0 to 600"},
      {"{\"t\":1e400,\"click\":[1,2]}", "line 1: number overflow parsing '1e400'"},
      {"{\"t\":1,\"click\":[1]}", "line 1: \"click\" takes 2 numbers"},
      {"{\"t\":1,\"move\":[1,1e9]}", "line 1: \"move\" takes numbers within ±65535"},
      {"{\"t\":1,\"wheel\":[0,-500]}", "line 1: \"wheel\" takes at most 100 notches"},
      {"{\"t\":1,\"resize\":[0,10]}", "line 1: \"resize\" takes two sizes from 1 to 65535"},
      {"{\"t\":1,\"key\":\"hyper+a\"}", "line 1: unknown modifier \"hyper\""},
      {"{\"t\":1,\"key\":\"shift+\"}", "line 1: unknown key \"+\""},
      {"{\"t\":1,\"key\":\"f13\"}", "line 1: unknown key \"f13\""},
      {"{\"t\":1,\"focus\":1}", "line 1: \"focus\" is true or false"},
      {"{\"t\":1,\"close\":false}", "line 1: \"close\" is true"},
      {"{\"t\":1,\"fly\":true}", "line 1: unknown input fly"},
      {"{\"t\":1,\"click\":[1,2],\"move\":[1,2]}", "line 1: one input a line besides \"t\""},
      {"\n{\"t\":1,\"focus\":true,\"focus\":false}", "line 2: duplicate key \"focus\""},
  };
  for (const auto& [text, want] : cases) {
    auto read = read_inputs(text);
    // Stops before error() is read from a result that holds inputs.
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), want) << text;
  }
}

TEST(ProbeInput, InputsComeInTimeOrderWithTheirKeys) {
  // The blank line is skipped and the inputs are sorted by time: the close at 0.5 s is written
  // last but comes first.
  auto read = read_inputs("{\"t\":1,\"key\":\"ctrl+shift+7\"}\n\n{\"t\":0.5,\"close\":true}\n");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Input::Close>((*read)[0].what));
  const auto& key = std::get<Input::Key>((*read)[1].what);
  // Modifiers keep the order in which they were written and stand for the left-hand keys. The size
  // is asserted before the two are indexed.
  ASSERT_EQ(key.modifiers.size(), 2u);
  EXPECT_EQ(key.modifiers[0].code, "ControlLeft");
  EXPECT_EQ(key.modifiers[1].code, "ShiftLeft");
  EXPECT_EQ(key.key.code, "Digit7");
  // The key carries its shifted character as well, "&" above 7 on a US layout.
  EXPECT_EQ(key.key.shifted, "&");
}

}  // namespace
}  // namespace window_probe
