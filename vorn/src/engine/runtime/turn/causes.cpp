/*
 * Turns a set of cause bits into names through `types::bit_names`, with a table whose order ties
 * names to bits.
 */
#include "vorn/src/engine/runtime/turn/turn_state.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::frame {

std::vector<std::string_view> Cause::names(uint16_t set) {
  static constexpr std::string_view kNames[] = {"poll",     "input",  "layout",  "read",  "dirty",
                                                "relayout", "settle", "virtual", "route", "instant"};
  return types::bit_names(set, kNames);
}

}  // namespace vorn::runtime::frame
