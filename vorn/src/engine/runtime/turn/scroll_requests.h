#pragma once
// What handlers asked of scroll viewports during a frame, carried out against the freshly
// committed nodes: rows to reveal, lists to scroll to their bottom, pages to turn, offsets to
// take. The arithmetic of each request is a small pure function so it can be checked alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::el::tx { class Tx; }
namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::scroll_offset { struct ScrollRequest; }

namespace vorn::runtime::frame {

// The key a virtual list's pending row reveal names: the list's key path without its index
// segments (those beginning with "#"), then the row key.
std::string reveal_key(std::string_view list_path, std::string_view row);

// A scroll offset inside [0, max(largest, 0)]; NaN offsets and bounds count as 0, so a broken
// content size never leaves the offset outside the content.
double clamp_offset(double offset, double largest);

// The distance one page request moves: 90 % of the viewport height (in f32) per page.
double page_distance(float viewport_height, int32_t pages);

// Where a smooth glide to the bottom starts: at most two viewport heights above the bottom.
double bottom_glide_start(double before, double target, double extent);

// The viewport that the element with `key` scrolls in along the wanted axes: the first scroll
// viewport from the element up that scrolls across (`across`), down (`down`), or either (both).
std::optional<size_t> scroll_viewport_on(const Runtime& rt, std::string_view key, bool across, bool down);

// Carries out offset requests in queue order: jumps, or glides from at most two viewport extents
// away; `instant_frame` (like reduced motion) makes every request jump.
void carry_out_offset_requests(Runtime& rt, const std::vector<scroll_offset::ScrollRequest>& requests, bool instant_frame);

// Carries out the frame transaction's scroll requests after the main commit.
void carry_out_scroll_requests(Runtime& rt, el::tx::Tx& tx);

}  // namespace vorn::runtime::frame
