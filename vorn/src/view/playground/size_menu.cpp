/*
 * Turns the named stage sizes into a picker menu and the picked entry back into a request. Entry
 * values are decimal positions, 0 for the window and n for sizes[n - 1], so size_menu_entries and
 * read_stage_size have to agree on that numbering.
 */
#include "vorn/src/view/playground/size_menu.h"

#include <charconv>

#include <fmt/format.h>

#include "vorn/src/view/el/tx.h"

namespace vorn::playground::view {

std::vector<std::pair<std::string, std::string>> size_menu_entries(
    const std::vector<std::tuple<std::string, float, float>>& sizes) {
  std::vector<std::pair<std::string, std::string>> entries{{"0", "Window"}};
  for (size_t n = 0; n < sizes.size(); ++n) {
    const auto& [name, width, height] = sizes[n];
    // fmt writes a float in its shortest form: 390 as "390", 390.5 as "390.5".
    entries.emplace_back(std::to_string(n + 1), fmt::format("{}  {}\u00d7{}", name, width, height));
  }
  return entries;
}

std::optional<uint32_t> read_stage_size(std::string_view value) {
  // from_chars doesn't accept a leading '+', so one is dropped here; "++2" still fails the digit
  // test.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  uint32_t size = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
  // The whole text has to be one number in range: "12px" and "4294967296" both give none.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return size;
}

void open_size_menu(el::tx::Tx& tx, const std::vector<std::tuple<std::string, float, float>>& sizes,
                    uint32_t current) {
  tx.popup_menu(popup_menu::PopupMenu::picker(size_menu_entries(sizes), std::to_string(current)), "playground-size",
                el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                    [](states::States&, const std::optional<std::string>& picked, el::tx::Tx& answer) {
                      // Closing the menu without a pick queues nothing.
                      if (!picked) return;
                      if (const std::optional<uint32_t> size = read_stage_size(*picked))
                        answer.playground({Request::StageSize{*size}});
                    }));
}

}  // namespace vorn::playground::view
