#pragma once
// The retained node: the flat record of one element after flattening. Each commit turns the
// view's element tree into a list of these in document order (a node before its descendants,
// which follow it as one contiguous run). Nearly every runtime pass reads this list rather than
// the element tree.
//
// A node takes the element's shared parts without copying them (text specification, handler
// record, cold parts); a pass that must change one takes it for writing, which copies it only
// while the element or an older node still shares it. Rarely set attributes live in `NodeCold`,
// absent until one of them differs from its default.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/rc.h"
#include "vorn-layout/src/style/compact_style.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/view/el/a11y.h"
#include "base/src/cold.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/el/owned.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/core/live_values/live_bound.h"

namespace sys::paragraph { class Layout; }
namespace vorn::el { struct InputSpec; struct GrowthSpec; }
namespace vorn::el::focus { struct FocusSpec; }
namespace vorn::el::sticky { struct Sticky; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::text::run { struct RunLayout; }
namespace vorn_motion::curve { struct Anim; }
namespace vorn_motion::looping { struct LoopSpec; }
namespace vorn_motion::transition { struct Transition; }

namespace vorn::runtime::types {

// How a growing row's track moves: a kind (0 or 1) with its three values.
struct GrowthMotion {
  uint8_t kind = 0;
  std::array<float, 3> values{};
  friend bool operator==(const GrowthMotion&, const GrowthMotion&) = default;
};

// The element's flight name (element flights between commits match nodes by it) and its spring.
struct FlightName {
  Rc<std::string> name;
  std::optional<vorn_motion::spring::Spring> spring;
};

// Aspect fitting: the width-over-height ratio and the element's style before flattening gave
// it room.
struct Fit {
  float ratio = 0;
  vorn_layout::style::CompactStyle style;
};

struct AttrC {
  std::array<float, 2> values{};  // the first read by the paint pass, the second by row reveal
  bool flag = false;
};

// The node's rarely used attributes, shared with the element's copy and copied on write.
struct NodeCold {
  // Version stamp of the live text last read into the node; absent after flattening, so the
  // first latch after a commit reads the text.
  std::optional<live::Word> live_seen;
  std::optional<el::anchor::Anchor> anchor;
  std::optional<GrowthMotion> growth_motion;
  std::optional<FlightName> flight;
  const char* trace_label = nullptr;  // static text; null when absent
  // The element's own pair, else the parent's (absent at the root).
  std::optional<std::pair<const char*, const char*>> inherited_texts;
  // The element's live bindings, each with what it last read.
  std::vector<live::Bound> live;
  std::optional<std::string> label;
  std::optional<std::string> help;
  el::a11y::A11y a11y;
  // Width over height of the element's image when flattening had to size one side from it;
  // 0 when a side of the image is 0.
  std::optional<float> image_ratio;
  std::shared_ptr<const text::run::RunLayout> run_layout;  // attached by the text step
  el::Owned<vorn_motion::looping::LoopSpec> loop_spec;
  el::Owned<vorn_motion::curve::Anim> curve;
  el::Owned<vorn_motion::transition::Transition> transition;
  el::Owned<el::sticky::Sticky> sticky;
  el::Owned<el::GrowthSpec> growth;  // a node whose parent has one is a growth row
  el::Owned<Fit> fit;
  // The element's offset specification: while present the offset is not apply's to animate.
  std::optional<std::array<float, 4>> attr_b;
  AttrC attr_c;
  // The help marks: the help stands for text that may be cut off, and its tag prefers the space
  // above the node.
  std::array<bool, 2> cold_flags{};
  std::optional<uint8_t> scroll;  // present on scroll viewports
  uint8_t scroll_x = 0;           // 0 vertical only, 1 horizontal only, 2 both
  float reveal_margin = 0;        // points a reveal keeps between its target and the viewport's edges
  float scroll_edge_fade = 0;     // points over which scrolled-out content fades at the edges
  bool anchoring = false;         // the viewport anchors the element at its top across rebuilds
  std::optional<uint8_t> attr_d;  // the system material kind the element asks for
  // Springs of a frame change's width and height, when they move apart from its position.
  std::optional<std::pair<vorn_motion::spring::Spring, vorn_motion::spring::Spring>> size_springs;
};

// Flags apply sets on a node each commit.
struct LayoutFlags {
  bool zoom_running = false;  // the zoom property has a running track
  bool group_rest = false;    // the node fades as a group and has not landed yet
  friend bool operator==(const LayoutFlags&, const LayoutFlags&) = default;
};

using HoverAnims = std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim>;

class Node {
 public:
  Node() = default;
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  ~Node();

  // A field-by-field copy: shared parts are shared again, owned ones (path, key, input) copied.
  Node clone() const { return Node(*this); }

  // The entry a node leaves behind when its contents move into the new list: it keeps the
  // identity and placement that undoing the move needs, everything else is an empty element's,
  // and it never matches again.
  static Node vacated_from(const Node& moved);
  // Makes an entry that holds nothing (a vacated or a default node) the one `moved` left behind.
  void hold_place_of(const Node& moved);
  // The same entry made in place from a node whose contents were just moved out: cheaper than
  // building one and assigning it when a whole span moves. The move emptied the shared and
  // owned parts already; only the values it copied are reset.
  void become_vacated();

  // Whether the node answers to `query`: its whole key path, or a selector naming its key.
  bool named(std::string_view query) const;

  // Drops a cold run layout (copying the cold part first when it is shared).
  void clear_run_layout();

  // --- identity and place in the tree ---
  std::optional<size_t> parent;  // index in the same list; absent only for the root
  std::string path;              // key path: the segments of the ancestors and the node, joined by "/"
  std::optional<std::string> key;
  vorn_motion::props::NodeId id;  // 0 stands for a node without an id
  uint32_t slot = 0;              // slot in the layout store

  // --- what carrying a memo run reads of each node, kept with the identity ---
  // A commit that carries runs of thousands of nodes pays a cache miss per line it touches on
  // each; these sit on the lines the path and id already brought in.
  bool vacated = false;
  LayoutFlags layout_flags;                // set by apply each commit
  std::array<uint8_t, 3> element_flags{};  // two growth kinds, one carried unchanged
  Rc<el::text_spec::TextSpec> text;
  el::Owned<el::InputSpec> input;
  cold::Cold<NodeCold> cold;

  // --- element parts, shared with the element ---
  el::visual::Visual visual;
  const char* role = "group";
  Rc<el::focus::FocusSpec> focus;
  cold::Cold<el::handler_set::Handlers> handlers;

  // --- inherited and computed by flattening ---
  Rc<HoverAnims> hover_anims;
  std::array<float, 2> motion{};  // layout spring (duration, bounce) in force
  float zoom = 1;
  float own_time_scale = 1;
  bool inert = false;
  bool instant = false;
  uint8_t growth_tag = 0;  // 0, 1 or 2

  // --- element flags, copied ---
  uint8_t select_group = 0;
  uint8_t drag_region = 0;
  uint8_t pointer_region = 0;
  uint8_t width_leads = 0;
  uint8_t quiet_mount = 0;

  // --- filled by later passes ---
  std::shared_ptr<sys::paragraph::Layout> text_layout;
  // The content width (points) and pixel scale the text step made `text_layout` for; a text
  // carried over unchanged at the same width keeps its layout. NaN until the step ran.
  std::array<float, 2> text_laid_for{std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::quiet_NaN()};
  // Window box (x0, y0, x1, y1), box relative to the parent (x, y, width, height), content
  // insets (left, top, right, bottom).
  std::array<float, 12> layout_result{};
  std::optional<std::pair<uint64_t, uint64_t>> elided_range;  // text bytes shown as an ellipsis

 private:
  Node(const Node&);
  Node& operator=(const Node&) = delete;
};

// The names of the bits set in `set`, in bit order; bits without a name are skipped.
std::vector<std::string_view> bit_names(uint16_t set, std::span<const std::string_view> names);

// The causes that keep the runtime drawing frames; bit n is the n-th name of `kAnimSourceNames`.
struct AnimSource {
  static constexpr uint16_t kTracks = 1u << 0;
  static constexpr uint16_t kGrowth = 1u << 1;
  static constexpr uint16_t kScroll = 1u << 2;
  static constexpr uint16_t kReveal = 1u << 3;
  static constexpr uint16_t kLoop = 1u << 4;
  static constexpr uint16_t kScaleSettle = 1u << 5;
  static constexpr uint16_t kVideo = 1u << 6;
  static constexpr uint16_t kTextFlight = 1u << 7;
  static constexpr uint16_t kLive = 1u << 8;
  static constexpr uint16_t kVirtualFill = 1u << 9;

  // The names of the set bits, in bit order.
  static std::vector<std::string_view> names(uint16_t set);
};

// How a layer that is being scaled is rasterised.
struct ScaleMotion {
  struct Follow { friend bool operator==(Follow, Follow) = default; };   // at the current scale
  struct Stepped { friend bool operator==(Stepped, Stepped) = default; };  // at the nearest quarter octave
  struct Pinned {  // at a fixed scale
    float scale = 1;
    friend bool operator==(Pinned, Pinned) = default;
  };
  std::variant<Follow, Stepped, Pinned> kind;

  // The raster scale for a current scale `s`; anything outside [1/16, 4] (or NaN) gives 1.
  static float raster(const ScaleMotion& motion, float s);
};

// The inherited paint state: what the paint pass hands from a node to its children, one record
// per node, fixed-size. Clips and boxes are device pixels of the window; offsets and origins are
// points.
struct Inh {
  using Bounds = std::array<float, 4>;  // x0, y0, x1, y1
  using Fades = std::array<float, 4>;   // widths left, top, right, bottom; 0 = no fade
  static constexpr Bounds kUnbounded{-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};

  // A clip with rounded corners (top-left, top-right, bottom-right, bottom-left; negative radii
  // are continuous corners).
  struct RoundedClip {
    Bounds rect = kUnbounded;
    std::array<float, 4> radii{};
    friend bool operator==(const RoundedClip&, const RoundedClip&) = default;
  };
  // The clip a travelling node falls back to once it lands.
  struct LiftClip {
    Bounds clip = kUnbounded;
    Fades fades{};
    Bounds fade_rect = kUnbounded;
  };
  // The transform a travelling node falls back to.
  struct LiftTransform {
    std::array<float, 2> origin{};
    float scale = 1;
    std::array<float, 2> mapped_origin{};
  };
  // The glide keeper's record of a parent's snapped box: the snapped flag and the box.
  struct GlideContext {
    uint32_t tag = 0;
    Bounds rect{};
  };

  std::optional<RoundedClip> rounded_clip;
  std::optional<LiftClip> lift_clip;
  std::optional<GlideContext> glide_context;
  std::array<float, 2> snap_offset{};
  uint32_t glide_layer = 0;
  bool snap_off = false;
  float opacity = 1;         // effective opacity
  float record_opacity = 1;  // the factor each record of the subtree is drawn with
  // The clip of all ancestors as seen on screen, carried through cached and turned layers.
  Bounds screen_clip = kUnbounded;
  Fades screen_fades{};
  Bounds screen_fade_rect = kUnbounded;
  // The clip in force in the current layer.
  Bounds clip = kUnbounded;
  Fades fades{};
  Bounds fade_rect = kUnbounded;
  float scale = 1;  // layer scale
  std::array<float, 2> origin{}, mapped_origin{};
  float blur = 0;  // accumulated blur, points
  std::array<float, 2> flight_offset{};
  std::array<float, 2> lift_offset{};
  uint32_t paint_tag = 0;
  float hover = 0;  // hover amount handed to the subtree
  LiftTransform lift;
  uint32_t turn = 0;  // 1-based index of the turned layer the node lies in; 0 none
  bool in_cached = false;
  bool skip_own_paint = false;
  uint8_t scale_motion = 0;  // 0 follow, 1 quantised, 2 fixed raster scale
};

}  // namespace vorn::runtime::types
