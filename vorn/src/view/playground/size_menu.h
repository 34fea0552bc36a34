#pragma once
// The stage-size menu: the window's own size, then each named size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vorn::el::tx { class Tx; }

namespace vorn::playground::view {

// (value, title) entries: ("0", "Window"), then ("n", "Name  W×H") for the n-th named size.
std::vector<std::pair<std::string, std::string>> size_menu_entries(
    const std::vector<std::tuple<std::string, float, float>>& sizes);

// A picked entry's value as a stage size: unsigned decimal with an optional '+'; none otherwise.
std::optional<uint32_t> read_stage_size(std::string_view value);

// Opens the menu at the size button with `current` marked; a pick queues the stage size.
void open_size_menu(el::tx::Tx& tx, const std::vector<std::tuple<std::string, float, float>>& sizes,
                    uint32_t current);

}  // namespace vorn::playground::view
