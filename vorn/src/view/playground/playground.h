#pragma once
// A window's playground declaration: its story pages, the triggers, side columns, stage modes
// and variants of its scenes, the named stage sizes and its switches. The builder operations
// fill it; attaching it to a window turns it into the live state.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/playground/folds.h"
#include "vorn/src/view/playground/stage.h"
#include "vorn/src/view/playground/widths.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/core/handler_states/states.h"

namespace vorn::runtime::cx { class Cx; }

namespace vorn::playground {

// A story page with a state of its own, driven only through these operations. The playground
// holds the state object (the instance) and hands it back; the story keeps no reference to the
// playground.
template <class M>
class Story {
 public:
  virtual ~Story() = default;
  virtual std::shared_ptr<void> make_instance(const M& app, uint32_t variant) const = 0;
  // The state handlers on the stage receive, with its type identity.
  virtual states::AnyRef state_view(void* instance) const = 0;
  virtual el::El view(void* instance, runtime::cx::Cx& cx) const = 0;
  virtual std::optional<el::El> side(void* /*instance*/, bool /*slot_focused*/, runtime::cx::Cx& /*cx*/) const {
    return std::nullopt;
  }
  virtual bool side_takes_keys() const { return false; }
  virtual bool side_key(void* /*instance*/, const edit::keys::KeyEvent& /*event*/, el::tx::Tx& /*tx*/) const {
    return false;
  }
  virtual bool tick(void* /*instance*/, el::tx::Tx& /*tx*/, std::vector<edit::keys::KeyEvent>& /*stage_keys*/,
                    double /*now*/) const {
    return false;
  }
  virtual bool wants_frames() const { return false; }
  virtual void trigger(void* /*instance*/, char32_t /*key*/, double /*now*/) const {}
  virtual void leave(void* /*instance*/) const {}
  virtual std::vector<std::pair<char32_t, std::string>> triggers() const { return {}; }
  virtual std::vector<std::string> variants() const { return {}; }
  virtual std::optional<std::array<float, 2>> stage_size() const { return std::nullopt; }
  virtual stage::Stage stage_mode() const { return stage::Stage::Fixed; }
};

// A story over a state of type S: the operations receive the state itself.
template <class M, class S>
class TypedStory : public Story<M> {
 public:
  virtual S make(const M& app, uint32_t variant) const = 0;
  virtual el::El view(S& state, runtime::cx::Cx& cx) const = 0;
  virtual std::optional<el::El> side(S& /*state*/, bool /*slot_focused*/, runtime::cx::Cx& /*cx*/) const {
    return std::nullopt;
  }
  virtual bool side_key(S& /*state*/, const edit::keys::KeyEvent& /*event*/, el::tx::Tx& /*tx*/) const { return false; }
  virtual bool tick(S& /*state*/, el::tx::Tx& /*tx*/, std::vector<edit::keys::KeyEvent>& /*stage_keys*/,
                    double /*now*/) const {
    return false;
  }
  virtual void trigger(S& /*state*/, char32_t /*key*/, double /*now*/) const {}
  virtual void leave(S& /*state*/) const {}

  std::shared_ptr<void> make_instance(const M& app, uint32_t variant) const final {
    return std::make_shared<S>(make(app, variant));
  }
  states::AnyRef state_view(void* instance) const final { return states::AnyRef{instance, states::TypeId::of<S>()}; }
  el::El view(void* instance, runtime::cx::Cx& cx) const final { return view(*static_cast<S*>(instance), cx); }
  std::optional<el::El> side(void* instance, bool slot_focused, runtime::cx::Cx& cx) const final {
    return side(*static_cast<S*>(instance), slot_focused, cx);
  }
  bool side_key(void* instance, const edit::keys::KeyEvent& event, el::tx::Tx& tx) const final {
    return side_key(*static_cast<S*>(instance), event, tx);
  }
  bool tick(void* instance, el::tx::Tx& tx, std::vector<edit::keys::KeyEvent>& stage_keys, double now) const final {
    return tick(*static_cast<S*>(instance), tx, stage_keys, now);
  }
  void trigger(void* instance, char32_t key, double now) const final { trigger(*static_cast<S*>(instance), key, now); }
  void leave(void* instance) const final { leave(*static_cast<S*>(instance)); }
};

template <class M>
struct Page {
  using View = std::function<el::El(const M&, runtime::cx::Cx&)>;
  std::string name;
  std::variant<View, std::shared_ptr<const Story<M>>> body;

  const Story<M>* story() const {
    const auto* s = std::get_if<std::shared_ptr<const Story<M>>>(&body);
    return s ? s->get() : nullptr;
  }
};

// A scene's side column: from the staged model; from it and the application's model; or from it
// and whether a slot holds the focus, with a key action of its own.
template <class M>
struct Side {
  struct Staged {
    std::function<el::El(const M&, runtime::cx::Cx&)> view;
  };
  struct WithApp {
    std::function<el::El(const M& staged, const M& app, runtime::cx::Cx&)> view;
  };
  struct WithKeys {
    std::function<el::El(const M&, bool slot_focused, runtime::cx::Cx&)> view;
    std::function<bool(M&, const edit::keys::KeyEvent&, el::tx::Tx&)> key;
  };
  std::variant<Staged, WithApp, WithKeys> form;
};

template <class M>
struct SceneVariant {
  std::string scene;
  std::string name;
  std::function<void(M&)> setup;
};

template <class M>
struct Playground {
  std::vector<Page<M>> pages;
  std::vector<std::pair<std::string, stage::Trigger<M>>> triggers;
  std::vector<std::pair<std::string, Side<M>>> sides;
  std::vector<std::pair<std::string, stage::Stage>> stages;
  std::vector<std::tuple<std::string, float, float>> sizes;
  std::vector<SceneVariant<M>> scene_variants;
  std::vector<std::string> group_order;
  folds::Folds folds;
  bool folded_by_default = false;
  std::function<bool(std::string_view)> scene_filter;
  std::function<M(const M&)> stage_model;
  std::function<void(M& staged, M& app)> on_leave;
  std::function<bool(const M&)> typing_test;
  std::function<bool(const M&)> dark_test;
  widths::Widths widths;
  std::optional<shortcuts::parse::Shortcut> toggle_shortcut;
  bool open_bar = false;
  bool available = true;

  // Builder operations; each returns the declaration for chaining.
  Playground& page(std::string name, typename Page<M>::View view) {
    pages.push_back({std::move(name), std::move(view)});
    return *this;
  }
  Playground& story(std::string name, std::shared_ptr<const Story<M>> story) {
    pages.push_back({std::move(name), std::move(story)});
    return *this;
  }
  Playground& trigger(std::string scene, char32_t key, std::string label, std::function<void(M&, stage::Play<M>&)> action) {
    triggers.push_back({std::move(scene), stage::Trigger<M>{std::move(label),
                                                            std::make_shared<std::function<void(M&, stage::Play<M>&)>>(std::move(action)),
                                                            key}});
    return *this;
  }
  Playground& side(std::string scene, Side<M> side) {
    sides.push_back({std::move(scene), std::move(side)});
    return *this;
  }
  Playground& stage(std::string scene, stage::Stage mode) {
    stages.push_back({std::move(scene), mode});
    return *this;
  }
  Playground& size(std::string name, float width, float height) {
    sizes.emplace_back(std::move(name), width, height);
    return *this;
  }
  Playground& variant(std::string scene, std::string name, std::function<void(M&)> setup) {
    scene_variants.push_back({std::move(scene), std::move(name), std::move(setup)});
    return *this;
  }
  Playground& groups(std::vector<std::string> order) {
    group_order = std::move(order);
    return *this;
  }
  Playground& toggle(shortcuts::parse::Shortcut shortcut) {
    toggle_shortcut = shortcut;
    return *this;
  }
  Playground& with_open_bar(bool on = true) {
    open_bar = on;
    return *this;
  }
};

}  // namespace vorn::playground
