#pragma once
// The part of the playground's live state that does not depend on the application's model: the
// items and their names, the list order, folds, filter, selection, variant choices and the
// switches. `Live<M>` adds the model-typed parts (scenes' setups, stories, the staged model).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vorn/src/view/el/playground_controls.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/view/playground/nav.h"
#include "vorn/src/view/playground/folds.h"
#include "vorn/src/view/playground/stage.h"
#include "vorn/src/view/playground/tree.h"
#include "vorn/src/view/playground/view_frame.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/core/handler_states/states.h"
#include "vorn/src/core/color_tokens/tok.h"

namespace vorn::playground::live {

using playground::FoldAction;
enum class Appearance : uint8_t { Light = 0, Dark = 1, System = 2 };
enum class Region : uint8_t { List = 0, Stage = 1, Side = 2 };

// What the model-typed layer builds of the open screen: the selected item's stage content and
// side column slot, and what the strips show.
struct StageParts {
  stage::Stage mode = stage::Stage::Fixed;
  std::optional<std::array<float, 2>> own_size;  // a story's own stage size
  std::optional<el::El> content;                 // none: the empty stage
  std::optional<el::El> slot;
  bool slot_takes_keys = false;
  std::vector<std::string> variants;
  std::vector<std::pair<char32_t, std::string>> triggers;
};

// What a header or item row of the story list draws with, fixed for one column.
struct ListInk {
  const tok::Tokens& theme;
  color::Color faint;
  color::Color selection;
};

class Core {
 public:
  Core() = default;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  virtual ~Core() = default;

  // Items: scene k is item k, page j is item S+j.
  size_t scene_count() const { return scene_names.size(); }
  size_t item_count() const { return scene_names.size() + page_names.size(); }
  bool is_item(size_t item) const { return item < item_count(); }
  bool is_scene(size_t item) const { return item < scene_count(); }
  // The item's full name; empty for an index that names no item.
  std::string_view name(size_t item) const;
  // "Scenes" or "Pages" groups the names without a '/'.
  std::string_view group(size_t item) const;
  std::string_view leaf(size_t item) const;
  // Every prefix of the group ending before a '/', then the whole group.
  std::vector<std::string_view> groups_of(size_t item) const;
  static std::optional<std::string_view> parent(std::string_view group);

  // Appends `items` to `out` in tree order: each group's items together, top-level groups named
  // in `group_order` first.
  void gather(std::span<const size_t> items, size_t depth, std::span<const std::string> group_order,
              std::vector<size_t>& out) const;
  // The rows the list shows now, for the filter and folds.
  std::vector<tree::Row> rows() const;
  // The filter text without white space at either end.
  std::string_view filter_text() const;
  bool matches(size_t item) const;
  bool is_folded(std::string_view group) const;
  std::vector<std::string_view> all_groups() const;
  std::optional<size_t> first_shown() const;
  std::optional<size_t> first_match() const;
  // Moves the selection onto the outermost folded header that hides it.
  void settle();
  // Applies a change to the folds; the saver hears of it only when the list changed.
  void refold(const std::function<void(std::vector<std::string>&)>& change);
  void fold(std::string_view group, FoldAction action);
  void load_folds(const std::vector<std::string>& saved);

  std::vector<std::string> variants_of(size_t item) const;
  // The item `name` refers to: full name or leaf, then either ignoring ASCII case, then slug.
  std::optional<size_t> find_in(std::string_view name, std::span<const size_t> candidates) const;
  // Checks the story name and stores the variant choice; never changes the selection.
  std::expected<void, std::string> open_at(std::optional<std::string_view> story,
                                           std::optional<std::string_view> variant);
  // The key map of the list and side regions, given the selected item's trigger keys.
  Nav nav_with(const edit::keys::KeyEvent& event, Region at,
               const std::vector<std::pair<char32_t, std::string>>& triggers) const;
  // Stores the focused element's key path; whether it differs from the last one seen.
  bool see_focus(std::optional<std::string_view> path);
  // Takes the keys steps sent to the stage, in order, counting them.
  std::vector<edit::keys::KeyEvent> take_stage_keys();

  // --- the model-typed operations, for the runtime, which holds the application model
  // type-erased: `app` offers it as its primary state ---
  // Carries out the pending requests; true when there were any.
  virtual bool apply_with(states::States& app, double clock) = 0;
  // What handlers on and around the stage receive.
  virtual states::States states_with(states::States& app) = 0;
  // The model the application's key function receives; none while a story is selected.
  virtual std::optional<states::States> key_states_with(states::States& app) = 0;
  // Whether the model on the stage is taking text input.
  virtual bool typing_with(states::States& app) const = 0;
  // The selected item's triggers as (key, label), replay first.
  virtual std::vector<std::pair<char32_t, std::string>> trigger_keys() const = 0;
  // Offers a key to the selected item's side column.
  virtual bool offer_side_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) = 0;
  // Whether the frame's stage tick runs, and the tick itself (true when something changed).
  virtual bool wants_tick() const = 0;
  virtual bool tick(el::tx::Tx& tx, double clock) = 0;

  // The window's root element: the application's view, with the open bar under it while closed,
  // or the whole playground screen while open.
  virtual el::El view_with(states::States& app, const view::AppView& app_view, const view::Frame& frame) = 0;

  // --- the view's builders (view.cpp, sidebar.cpp): they read the state and change none of it ---
  // The stage's darkness: the forced appearance, else the chrome's.
  bool stage_dark(bool chrome_dark) const;
  el::El bar_view(const tok::Tokens& chrome) const;
  el::El closed_view(el::El app, const tok::Tokens& chrome, const view::Frame& frame) const;
  el::El open_view(StageParts parts, bool chrome_dark, const view::Frame& frame) const;
  el::El side_column(StageParts parts, const tok::Tokens& chrome, bool chrome_dark, color::Color wash, float width,
                     const view::Frame& frame) const;
  el::El side_content(StageParts parts, const tok::Tokens& chrome, bool chrome_dark, color::Color wash, float width,
                      const view::Frame& frame) const;
  el::El sidebar(const tok::Tokens& theme, bool dark, color::Color accent, float leading_inset, float width,
                 float height) const;
  el::El filter_field(const tok::Tokens& theme, color::Color faint) const;
  el::El rows_column(const ListInk& ink, bool dark) const;
  el::El header_row(const tree::Row::Header& header, const tok::Tokens& theme, color::Color faint,
                    color::Color selection) const;
  el::El story_row(const tree::Row::Item& item, const tok::Tokens& theme, color::Color faint,
                   color::Color selection) const;
  el::El sidebar_edge(float list, float window, float height) const;
  el::El side_edge(float side, float window, float height) const;
  // Whether the item has a trigger of its own (the list's motion badge).
  virtual bool has_own_trigger(size_t /*item*/) const { return false; }

  Controls controls;
  std::vector<std::string> scene_names;
  std::vector<std::string> page_names;
  std::vector<std::pair<size_t, std::string>> scene_variant_names;  // (scene, name), as registered
  std::vector<uint32_t> variant_choice;                             // one per item
  std::vector<size_t> order;
  std::vector<std::string> folds;
  folds::Folds fold_store;
  bool folded_by_default = false;
  std::vector<std::tuple<std::string, float, float>> sizes;  // (name, width, height)

  size_t selected = 0;
  std::optional<std::string> selected_group;
  std::optional<std::string> last_focus;
  std::optional<shortcuts::parse::Shortcut> toggle_shortcut;
  std::vector<Request> requests;                 // pending, applied at the next commit
  std::vector<edit::keys::KeyEvent> stage_keys;  // sent to the stage by steps, delivered by the tick
  bool open = false;
  bool windowed = false;
  bool open_bar = false;
  bool slot_focus = false;
  bool reduce_motion = false;
  bool stage_key_routing = false;
  Region region = Region::List;
  Appearance appearance = Appearance::System;
  uint32_t stage_size = 0;
  uint32_t stage_generation = 0;
  uint64_t stage_key_count = 0;
  uint32_t stage_node = 0;
  float time_scale = 1;
  double now = 0;

 protected:
  // What the model-typed layer knows of pages.
  virtual bool page_is_story(size_t /*page*/) const { return false; }
  virtual std::vector<std::string> story_variants(size_t /*page*/) const { return {}; }
  virtual void drop_page_instance(size_t /*page*/) {}
};

}  // namespace vorn::playground::live
