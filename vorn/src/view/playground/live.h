#pragma once
// The playground's state inside one window's runtime: the declaration resolved against the
// window's scenes, the selection, what is staged, and the requests that change all of it.
// Requests queue up and are applied in order at the next commit, before the view is built.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/quoted.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/playground.h"
#include "vorn/src/view/playground/scene_clock.h"
#include "vorn/src/view/playground/split.h"

namespace vorn::playground::live {

// The line for a declared entry whose scene does not exist; the entry is dropped.
void warn_unknown_scene(std::string_view name);
// The line for a trigger on '/', which would split the element keys built from it.
void warn_slash_trigger();
// The line for an OpenAt request whose story or variant was refused.
void warn_open_at(std::string_view error);

template <class M>
class Live : public Core {
 public:
  using KeyEvent = edit::keys::KeyEvent;

  // Builds the live state from the declaration and the window's description (`title`, `init`,
  // `scenes` of name and setup, `poll`). Entries naming no scene are dropped with a line each.
  template <class Spec>
  static std::unique_ptr<Live> make(Playground<M> declaration, const Spec& spec, bool windowed) {
    auto live = std::make_unique<Live>();
    Live& l = *live;
    l.controls.on_save = std::move(declaration.widths.saver);
    for (const auto& scene : spec.scenes) {
      l.scene_names.push_back(scene.name);
      l.scene_setups.push_back(scene.apply);
    }
    for (Page<M>& page : declaration.pages) l.page_names.push_back(page.name);
    l.pages = std::move(declaration.pages);

    for (auto& [name, trigger] : declaration.triggers) {
      if (trigger.key == U'/') {
        warn_slash_trigger();
        continue;
      }
      if (const std::optional<size_t> scene = l.resolve_scene(name)) l.scene_triggers.emplace_back(*scene, std::move(trigger));
    }
    for (auto& [name, side] : declaration.sides)
      if (const std::optional<size_t> scene = l.resolve_scene(name)) l.sides.emplace_back(*scene, std::move(side));
    for (auto& [name, mode] : declaration.stages)
      if (const std::optional<size_t> scene = l.resolve_scene(name)) l.stages.emplace_back(*scene, mode);
    for (SceneVariant<M>& variant : declaration.scene_variants) {
      if (const std::optional<size_t> scene = l.resolve_scene(variant.scene)) {
        l.scene_variant_names.emplace_back(*scene, std::move(variant.name));
        l.scene_variant_setups.push_back(std::move(variant.setup));
      }
    }

    l.variant_choice.assign(l.item_count(), 0);
    l.page_instances.resize(l.pages.size());
    l.sizes = std::move(declaration.sizes);
    l.fold_store = std::move(declaration.folds);
    l.folded_by_default = declaration.folded_by_default;
    l.stage_model = std::move(declaration.stage_model);
    l.on_leave = std::move(declaration.on_leave);
    l.typing_test = std::move(declaration.typing_test);
    l.dark_test = std::move(declaration.dark_test);
    l.toggle_shortcut = declaration.toggle_shortcut;
    l.open_bar = declaration.open_bar;
    l.init = spec.init;
    l.poll = spec.poll;
    l.windowed = windowed;

    std::vector<size_t> listed;
    for (size_t k = 0; k < l.scene_count(); ++k)
      if (!declaration.scene_filter || declaration.scene_filter(l.scene_names[k])) listed.push_back(k);
    for (size_t j = 0; j < l.pages.size(); ++j) listed.push_back(l.scene_count() + j);
    l.gather(listed, 0, declaration.group_order, l.order);
    l.selected = l.order.empty() ? 0 : l.order.front();
    if (l.folded_by_default)
      for (const std::string_view g : l.all_groups()) l.folds.emplace_back(g);

    if (declaration.widths.loader) {
      const auto [list, side] = (*declaration.widths.loader)();
      l.controls.set_widths(list, side);
    }
    return live;
  }

  // Carries out the pending requests in order; true when there were any.
  bool apply(M& app, double clock) {
    now = clock;
    if (fold_store.loader) {
      folds::Loader loader = std::move(*fold_store.loader);
      fold_store.loader.reset();
      load_folds(loader());
    }
    if (widths_loader) {
      widths::Loader loader = std::move(*widths_loader);
      widths_loader.reset();
      const auto [list, side] = loader();
      controls.set_widths(list, side);
    }
    std::vector<Request> taken = std::move(requests);
    requests.clear();
    for (const Request& request : taken) handle(request, app);
    settle();
    return !taken.empty();
  }

  // Puts an item on the stage: a fresh model for a scene, the kept or a new instance for a story.
  void select(size_t item, M& app) {
    leave_staged(app);
    if (const Story<M>* story = selected_story(); story && page_instances[selected - scene_count()])
      story->leave(page_instances[selected - scene_count()].get());
    selected = item_count() == 0 ? 0 : std::min(item, item_count() - 1);
    staged.reset();
    ++stage_generation;
    if (is_scene(selected)) {
      const std::function<void(M&)>* variant = nullptr;
      uint32_t skip = variant_choice[selected];
      for (size_t v = 0; v < scene_variant_names.size(); ++v) {
        if (scene_variant_names[v].first != selected) continue;
        if (skip-- == 0) {
          variant = &scene_variant_setups[v];
          break;
        }
      }
      const SceneClock previous = SCENE_CLOCK;
      SCENE_CLOCK = {now, 1.0 / 60};
      M model = stage_model ? stage_model(app) : init();
      if (scene_setups[selected]) scene_setups[selected](model);
      if (variant && *variant) (*variant)(model);
      SCENE_CLOCK = previous;
      staged = std::make_unique<stage::Staged<M>>(stage::Staged<M>{std::move(model), {}});
    } else if (const Story<M>* story = selected_story(); story && !page_instances[selected - scene_count()]) {
      const SceneClock previous = SCENE_CLOCK;
      SCENE_CLOCK = {now, 1.0 / 60};
      page_instances[selected - scene_count()] = story->make_instance(app, variant_choice[selected]);
      SCENE_CLOCK = previous;
    }
    trigger(U'r');
  }

  // Unfolds every group that hides the item.
  void reveal(size_t item) {
    selected_group.reset();
    if (!is_item(item)) return;
    std::vector<std::string> path;
    for (const std::string_view g : groups_of(item)) path.emplace_back(g);
    refold([&](std::vector<std::string>& list) {
      std::erase_if(list, [&](const std::string& g) { return std::find(path.begin(), path.end(), g) != path.end(); });
    });
  }

  // Fires the selected item's trigger for `key`, while the playground is open.
  void trigger(char32_t key) {
    if (!open) return;
    if (staged) {
      for (const auto& [scene, t] : scene_triggers) {
        if (scene == selected && t.key == key) {
          staged->queue.push_back({now, t.queued()});
          return;
        }
      }
      return;
    }
    if (void* instance = selected_instance()) selected_story()->trigger(instance, key, now);
  }

  // The trigger buttons of the selected item: replay first, with the item's own 'r' label.
  std::vector<std::pair<char32_t, std::string>> triggers() const {
    std::vector<std::pair<char32_t, std::string>> list;
    if (is_scene(selected)) {
      for (const auto& [scene, t] : scene_triggers)
        if (scene == selected) list.emplace_back(t.key, t.label);
    } else if (is_item(selected)) {
      const Story<M>* story = selected_story();
      if (!story) return {};
      if (page_instances[selected - scene_count()]) list = story->triggers();
    }
    std::string label = "Replay";
    if (const auto r = std::find_if(list.begin(), list.end(), [](const auto& t) { return t.first == U'r'; }); r != list.end()) {
      label = r->second;
      list.erase(r);
    }
    list.insert(list.begin(), {U'r', label});
    return list;
  }

  // Whether the frame's stage tick runs: a staged scene with a poll or queued steps, or a story
  // whose instance wants frames now.
  bool wants_tick() const override {
    if (staged) return poll || !staged->queue.empty();
    const Story<M>* story = selected_story();
    return story && selected_instance() && story->wants_frames();
  }

  // The stage tick: the due trigger steps and the poll on the staged model, or the story's own
  // tick. True when something changed, so the view is built again.
  bool tick(el::tx::Tx& tx, double clock) override {
    now = clock;
    if (!open) return false;
    if (staged) {
      bool changed = staged->run(tx, stage_keys, now);
      if (poll && poll(staged->model, tx, now)) changed = true;
      return changed;
    }
    if (void* instance = selected_instance()) return selected_story()->tick(instance, tx, stage_keys, now);
    return false;
  }

  // How the stage holds the selected item: a scene's last declared mode, a story's own, else
  // Fixed.
  stage::Stage stage_mode() const {
    if (is_scene(selected)) {
      for (auto at = stages.rbegin(); at != stages.rend(); ++at)
        if (at->first == selected) return at->second;
      return stage::Stage::Fixed;
    }
    if (const Story<M>* story = selected_story()) return story->stage_mode();
    return stage::Stage::Fixed;
  }

  // The side column of the selected scene: its first declared one.
  const Side<M>* selected_side() const {
    if (!is_scene(selected)) return nullptr;
    for (const auto& [scene, side] : sides)
      if (scene == selected) return &side;
    return nullptr;
  }

  // What a key means in a keyboard region of the open playground.
  Nav nav(const KeyEvent& event, Region at) const { return nav_with(event, at, triggers()); }

  // Offers a key to the selected item's side column; Left is kept even when nobody takes it, so
  // it never leaves a side slot by itself.
  bool side_key(const KeyEvent& event, el::tx::Tx& tx) {
    if (!open) return false;
    bool taken = false;
    if (staged) {
      for (auto& [scene, side] : sides) {
        if (scene != selected) continue;
        if (auto* with_keys = std::get_if<typename Side<M>::WithKeys>(&side.form)) {
          taken = with_keys->key && with_keys->key(staged->model, event, tx);
          break;
        }
      }
    } else if (void* instance = selected_instance()) {
      taken = selected_story()->side_key(instance, event, tx);
    }
    return taken || std::holds_alternative<edit::keys::key::Left>(event.key);
  }

  // What handlers on and around the stage receive: the staged model, a story's own state or the
  // application's model, with the playground's controls beside it.
  states::States states(M& app) {
    const states::AnyRef controls_ref{&controls, states::TypeId::of<Controls>()};
    if (open && staged) return states::States(states::AnyRef{&staged->model, states::TypeId::of<M>()}, controls_ref);
    if (open) {
      if (void* instance = selected_instance()) return states::States(selected_story()->state_view(instance), controls_ref);
    }
    return states::States(states::AnyRef{&app, states::TypeId::of<M>()}, controls_ref);
  }
  states::States states_ref(const M& app) const { return const_cast<Live*>(this)->states(const_cast<M&>(app)); }

  // The model the application's own key function receives; none while a story is selected.
  M* key_state(M& app) {
    if (!open) return &app;
    if (selected_story()) return nullptr;
    if (staged) return &staged->model;
    return &app;
  }

  // Whether the model on the stage is taking text input.
  bool typing(const M& app) const {
    if (!typing_test || !open) return false;
    if (staged) return typing_test(staged->model);
    if (selected_story()) return false;
    return typing_test(app);
  }

  // The story object of the selected item, when it is a story page.
  const Story<M>* selected_story() const {
    if (is_scene(selected) || !is_item(selected)) return nullptr;
    return pages[selected - scene_count()].story();
  }
  void* selected_instance() const {
    if (!selected_story()) return nullptr;
    return page_instances[selected - scene_count()].get();
  }

  std::vector<Page<M>> pages;
  std::vector<std::pair<size_t, stage::Trigger<M>>> scene_triggers;
  std::vector<std::pair<size_t, Side<M>>> sides;
  std::vector<std::pair<size_t, stage::Stage>> stages;
  std::vector<std::function<void(M&)>> scene_variant_setups;  // beside scene_variant_names
  std::vector<std::shared_ptr<void>> page_instances;
  std::function<M()> init;
  std::vector<std::function<void(M&)>> scene_setups;
  std::function<M(const M&)> stage_model;
  std::function<void(M& staged, M& app)> on_leave;
  std::function<bool(const M&)> typing_test;
  std::function<bool(const M&)> dark_test;
  std::function<bool(M&, el::tx::Tx&, double)> poll;
  std::optional<widths::Loader> widths_loader;
  std::unique_ptr<stage::Staged<M>> staged;

  // The window's root element: the application's view (with the open bar under it) while
  // closed; while open the list column, the stage with the selected item, and the side column.
  el::El view(M& model, const view::AppView& app_view, const view::Frame& frame) {
    const bool chrome_dark = dark_test ? dark_test(model) : frame.dark;
    if (!open) {
      states::States app(model);
      el::El root = app_view ? app_view(app, frame.window) : el::group();
      return closed_view(std::move(root), tok::theme(chrome_dark), frame);
    }
    StageParts parts;
    parts.mode = stage_mode();
    parts.variants = variants_of(selected);
    parts.triggers = triggers();
    const Story<M>* story = selected_story();
    void* instance = selected_instance();
    if (instance) parts.own_size = story->stage_size();

    frame.embed({true, stage_dark(chrome_dark), reduce_motion}, [&](runtime::cx::Cx& cx) {
      if (staged) {
        states::States on_stage(staged->model);
        if (app_view) parts.content = app_view(on_stage, cx);
      } else if (instance) {
        parts.content = story->view(instance, cx);
      } else if (is_item(selected) && !is_scene(selected) && !story) {
        const auto& page_view = std::get<typename Page<M>::View>(pages[selected - scene_count()].body);
        if (page_view) parts.content = page_view(model, cx);
      }
    });
    frame.embed({}, [&](runtime::cx::Cx& cx) {
      if (staged) {
        const Side<M>* side = selected_side();
        if (!side) return;
        parts.slot_takes_keys = std::holds_alternative<typename Side<M>::WithKeys>(side->form);
        if (const auto* plain = std::get_if<typename Side<M>::Staged>(&side->form); plain && plain->view)
          parts.slot = plain->view(staged->model, cx);
        else if (const auto* with_app = std::get_if<typename Side<M>::WithApp>(&side->form); with_app && with_app->view)
          parts.slot = with_app->view(staged->model, model, cx);
        else if (const auto* with_keys = std::get_if<typename Side<M>::WithKeys>(&side->form); with_keys && with_keys->view)
          parts.slot = with_keys->view(staged->model, slot_focus, cx);
      } else if (instance) {
        parts.slot_takes_keys = story->side_takes_keys();
        parts.slot = story->side(instance, slot_focus, cx);
      }
    });
    return open_view(std::move(parts), chrome_dark, frame);
  }

  bool has_own_trigger(size_t item) const override {
    if (is_scene(item))
      return std::any_of(scene_triggers.begin(), scene_triggers.end(), [&](const auto& t) { return t.first == item; });
    if (!is_item(item)) return false;
    const Story<M>* story = pages[item - scene_count()].story();
    return story && !story->triggers().empty();
  }

  // The model-typed operations with the application model type-erased.
  bool apply_with(states::States& app, double clock) override { return apply(app.get<M>(), clock); }
  states::States states_with(states::States& app) override { return states(app.get<M>()); }
  std::optional<states::States> key_states_with(states::States& app) override {
    M* model = key_state(app.get<M>());
    if (!model) return std::nullopt;
    return states::States(*model);
  }
  bool typing_with(states::States& app) const override { return typing(app.get<M>()); }
  std::vector<std::pair<char32_t, std::string>> trigger_keys() const override { return triggers(); }
  bool offer_side_key(const KeyEvent& event, el::tx::Tx& tx) override { return side_key(event, tx); }
  el::El view_with(states::States& app, const view::AppView& app_view, const view::Frame& frame) override {
    return view(app.get<M>(), app_view, frame);
  }

 protected:
  bool page_is_story(size_t page) const override { return pages[page].story() != nullptr; }
  std::vector<std::string> story_variants(size_t page) const override { return pages[page].story()->variants(); }
  void drop_page_instance(size_t page) override { page_instances[page].reset(); }

 private:
  std::optional<size_t> resolve_scene(std::string_view name) const {
    std::vector<size_t> scenes(scene_count());
    for (size_t k = 0; k < scenes.size(); ++k) scenes[k] = k;
    const std::optional<size_t> found = find_in(name, scenes);
    if (!found) warn_unknown_scene(name);
    return found;
  }

  void leave_staged(M& app) {
    if (on_leave && staged) on_leave(staged->model, app);
  }

  void open_request(const std::optional<std::string>& name, M& app) {
    const std::optional<size_t> found = name ? find_in(*name, order) : std::nullopt;
    if (!open) {
      open = true;
      if (!found && folded_by_default) reveal(selected);
    }
    else if (!found) return;
    if (found) reveal(*found);
    select(found.value_or(selected), app);
  }

  void close_request(M& app) {
    leave_staged(app);
    open = false;
    selected_group.reset();
    region = Region::List;
    controls.filter = edit::TextEdit{};
    std::fill(variant_choice.begin(), variant_choice.end(), 0);
    staged.reset();
    for (std::shared_ptr<void>& instance : page_instances) instance.reset();
  }

  void handle(const Request& request, M& app) {
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, Request::Open>) {
            open_request(r.name, app);
          } else if constexpr (std::is_same_v<R, Request::OpenAt>) {
            const std::expected<void, std::string> result = open_at(r.name, r.variant);
            if (!result) warn_open_at(result.error());
            open_request(r.name, app);
          } else if constexpr (std::is_same_v<R, Request::Close>) {
            close_request(app);
          } else if constexpr (std::is_same_v<R, Request::Toggle>) {
            if (open) {
              close_request(app);
            } else {
              open = true;
              if (folded_by_default) reveal(selected);
              select(selected, app);
            }
          } else if constexpr (std::is_same_v<R, Request::Select>) {
            reveal(r.index);
            select(r.index, app);
          } else if constexpr (std::is_same_v<R, Request::Replay>) {
            if (is_item(selected) && !is_scene(selected)) {
              if (!selected_story()) return;
              page_instances[selected - scene_count()].reset();
            }
            select(selected, app);
          } else if constexpr (std::is_same_v<R, Request::Leave>) {
            leave_staged(app);
          } else if constexpr (std::is_same_v<R, Request::Variant>) {
            if (r.number >= variants_of(selected).size()) return;
            variant_choice[selected] = r.number;
            if (selected_story()) page_instances[selected - scene_count()].reset();
            select(selected, app);
          } else if constexpr (std::is_same_v<R, Request::Trigger>) {
            trigger(r.key);
          } else if constexpr (std::is_same_v<R, Request::Appearance>) {
            appearance = r.dark ? Appearance::Dark : Appearance::Light;
          } else if constexpr (std::is_same_v<R, Request::StageSize>) {
            stage_size = r.size;
          } else if constexpr (std::is_same_v<R, Request::ReduceMotion>) {
            reduce_motion = r.on;
          } else if constexpr (std::is_same_v<R, Request::SelectGroup>) {
            selected_group = r.path;
          } else if constexpr (std::is_same_v<R, Request::Fold>) {
            if (!filter_text().empty()) return;
            fold(r.path, r.action);
            settle();
          }
        },
        request.kind);
  }
};

}  // namespace vorn::playground::live
