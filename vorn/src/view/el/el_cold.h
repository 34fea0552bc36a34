#pragma once
// The element's rarely set fields, kept out of line in one shared copy-on-write part.
//
// Most elements a view builds are a box with a few style fields or a text leaf; the fields here
// (scrolling, motion specs, accessibility extras, growth, virtual lists, marks for the retained
// node, ...) are set on a few in a hundred. An element without any of them holds no part at all
// and reads each field's default through `El::rare`, so the common element stays small and its
// build and drop touch less memory. The first write makes the part (from a per-thread pool, like
// the text records); a part shared with a copy of the element, or with the retained node made
// from it, is copied before it is written.
//
// Fields that share a name with a builder carry a trailing underscore (`help_`, `motion_`, ...).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/rc.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/core/live_values/live_bound.h"
#include "vorn/src/view/el/a11y.h"
#include "vorn/src/view/el/owned.h"

namespace vorn_motion::curve { struct Anim; }
namespace vorn_motion::looping { struct LoopSpec; }
namespace vorn_motion::transition { struct Transition; }
namespace vorn::el::sticky { struct Sticky; }
namespace vorn::el::virtual_rows { struct RowSource; }

namespace vorn::el {

struct GrowthSpec;
struct InputSpec;

struct ElCold {
  // Made by the first rare write of an element; its memory comes from a per-thread pool
  // (base/src/block_pool.h), so the elements of a frame that set one reuse the previous frame's.
  static constexpr bool kPooledRc = true;

  // --- identity, accessibility ---
  std::optional<uint64_t> reuse_id;
  std::vector<live::Bound> live;
  std::optional<anchor::Anchor> anchor;
  std::optional<std::string> help_;
  std::optional<float> reuse_number;
  a11y::A11y a11y;
  std::variant<std::monostate, std::array<float, 2>, std::array<float, 3>> reuse_shape;
  const char* trace_name = nullptr;
  std::optional<std::pair<const char*, const char*>> trace_namespace;

  // --- motion, growth, virtual lists, text inputs ---
  Owned<vorn_motion::looping::LoopSpec> looping;
  Owned<vorn_motion::curve::Anim> group_rest_anim;
  Owned<vorn_motion::transition::Transition> transition_;
  Rc<std::string> match_name;
  Owned<sticky::Sticky> sticky;
  Owned<GrowthSpec> growth;
  Rc<virtual_rows::RowSource> rows;
  Owned<InputSpec> input;
  std::optional<vorn_motion::spring::Spring> motion_;
  // Where the element's offset comes from when something other than apply drives it.
  std::optional<std::array<float, 4>> offset_spec;
  std::array<float, 2> reuse_pair{};
  // The system material shown behind the element, as its kind + 1; 0 asks for none.
  uint8_t material = 0;
  float extra_scale = 1.0f;
  float reuse_scale = 1.0f;
  float fit = 0;
  // `El::kHelpWhenCut` and `El::kHelpAbove` name the ones that carry the help marks.
  std::array<uint8_t, 10> flags{};
  bool inert = false;

  // --- scroll viewports ---
  std::optional<bool> scroll;
  uint8_t scroll_axis = 0;  // 0 vertical, 1 horizontal, 2 both
  // A scroll viewport keeps revealed (focused, caret-bearing) elements this far from its edges.
  float reveal_margin = 0;
  // A scroll viewport fades content scrolled out of view over this many points at each edge that
  // hides some; 0 or less: hard edges.
  float scroll_edge_fade = 0;
  // A scroll viewport holds the element at its top edge in place while content above it changes.
  bool anchoring = false;
  uint8_t reuse_byte2 = 0;
  std::optional<bool> reuse_flag;

  // --- marks the retained node copies (flattening reads them) ---
  uint8_t select_group = 0;  // a selection group: lists below take its key path as their scope
  uint8_t drag_region = 0;   // part of the window's drag region
  uint8_t pointer_region = 0;  // a pointer region of its own: hit even without handlers
  uint8_t width_leads = 0;   // the width animates ahead of the position
  uint8_t quiet_mount = 0;   // shown without its enter transition
  std::array<uint8_t, 3> element_flags{};  // two growth kinds, one carried unchanged
  bool instant = false;  // this subtree does not animate
  bool grows = false;    // the growth flag: a growth row of a parent with a growth spec
  float zoom = 1.0f;
  float own_time_scale = 1.0f;
  // Present on the stack of a virtual list (its estimated row height): its children are rows
  // that windowing mounts and keys itself.
  std::optional<float> virtual_stack;
  // --- virtual lists: the row-source revision; while it is given and unchanged the source's keys
  // are taken as unchanged and never re-read ---
  std::optional<uint64_t> rows_revision;
};

}  // namespace vorn::el
