/*
 * Checks the text the playground shows for keys, shortcuts and stage sizes, and how that text is
 * read back. The size menu test follows a round trip: sizes become numbered entries, a number
 * parses back to a stage size, and the queued popup's callback turns a picked number into a
 * request on the Tx it is handed.
 */
#include <gtest/gtest.h>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/playground/keycaps.h"
#include "vorn/src/view/playground/size_menu.h"
#include "vorn/src/core/handler_states/states.h"

namespace vorn::playground::view {
namespace {

TEST(Cap, LabelsTriggerKeys) {
  const std::pair<char32_t, const char*> cases[] = {{U' ', "Space"}, {U'x', "X"}, {U'r', "R"}, {U'?', "?"},
                                                    {U'3', "3"},     {U'é', "é"}, {U'X', "X"}};
  for (const auto& [key, label] : cases) EXPECT_EQ(cap(key), label) << label;
}

TEST(Keycaps, ModifierNamesThenTheKeyJoinedByPlus) {
  const auto shortcut = shortcuts::parse::Shortcut::from_str("ctrl+shift+p");
  ASSERT_TRUE(shortcut);
  EXPECT_EQ(keycaps(*shortcut), "Ctrl+Shift+P");
}

TEST(SizeMenu, EntriesAndAnswers) {
  const std::vector<std::tuple<std::string, float, float>> sizes{{"Phone", 390, 844}, {"Tablet", 820.5f, 1180}};
  // Value 0 is the window itself, so a size at index i gets value i + 1. Fractions are kept, but
  // whole numbers print without a decimal point.
  EXPECT_EQ(size_menu_entries(sizes), (std::vector<std::pair<std::string, std::string>>{
                                          {"0", "Window"}, {"1", "Phone  390\u00d7844"}, {"2", "Tablet  820.5\u00d71180"}}));

  // One leading plus is accepted. 4294967296 is one past the largest uint32_t, so it gives nullopt
  // instead of wrapping to 0.
  const std::pair<const char*, std::optional<uint32_t>> answers[] = {
      {"2", 2u}, {"+1", 1u}, {"0", 0u}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"-1", std::nullopt}, {"1x", std::nullopt}, {"++1", std::nullopt}, {"4294967296", std::nullopt},
  };
  for (const auto& [value, size] : answers) EXPECT_EQ(read_stage_size(value), size) << value;

  el::tx::Tx tx;
  open_size_menu(tx, sizes, 2);
  ASSERT_EQ(tx.popups.size(), 1u);
  EXPECT_EQ(tx.popups[0].menu.selected, "2");
  EXPECT_EQ(tx.popups[0].anchor, popup_menu::PopupAnchor("playground-size"));
  int unused = 0;
  states::States states(unused);
  // Text that is no number and a dismissed menu both leave the request list empty.
  for (const std::optional<std::string>& picked : {std::optional<std::string>("1"), std::optional<std::string>("x"),
                                                  std::optional<std::string>()}) {
    el::tx::Tx answer;
    (*tx.popups[0].on_pick)(states, picked, answer);
    EXPECT_EQ(answer.playground_requests.size(), picked == "1" ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vorn::playground::view
