/*
 * Keeps an in-memory tree of views and layers and writes a journal line for most changes made to
 * it. Setters store the value and then note it; tree edits move shared pointers between lists,
 * with a raw back pointer from a subview to its superview. The journal, the glass switch and the
 * resize observers share one process-wide `World` without a lock, so calls must not overlap
 * between threads. Transactions are journal lines only: they defer and group nothing.
 */
#include "sys/material_views/material_views.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>

namespace material_views {
namespace {

// `reset` leaves `next_token` running, so a token kept from before a reset can't match an observer
// added after it.
struct World {
  std::vector<std::string> journal;
  bool glass = true;
  std::uint64_t next_token = 1;
  struct Observer {
    // Only compared as an address; it doesn't keep the view alive.
    const View* content_view;
    std::function<void()> block;
  };
  std::map<ObserverToken, Observer> observers;
};

World& world() {
  static World w;
  return w;
}

const char* class_name(ViewClass cls) {
  switch (cls) {
    case ViewClass::Plain: return "view";
    case ViewClass::Host: return "host";
    case ViewClass::VisualEffect: return "visual-effect";
    case ViewClass::Glass: return "glass";
  }
  return "view";
}

}  // namespace

void note(std::string line) { world().journal.push_back(std::move(line)); }
const std::vector<std::string>& journal() { return world().journal; }
void clear_journal() { world().journal.clear(); }

void reset() {
  World& w = world();
  w.journal.clear();
  w.glass = true;
  w.observers.clear();
}

long Layer::index_of(const Layer* layer) const {
  for (std::size_t i = 0; i < sublayers.size(); ++i) {
    if (sublayers[i].get() == layer) return static_cast<long>(i);
  }
  return -1;
}

void Layer::insert_above(std::shared_ptr<Layer> layer, const Layer* sibling) {
  const long at = index_of(sibling);
  // An unknown sibling gives -1 and the layer goes on top; a sibling at index 1 gives position 2,
  // just after it.
  const auto pos = at < 0 ? sublayers.end() : sublayers.begin() + at + 1;
  // Noted first, because the insertion moves `layer` away and its name can't be read afterwards.
  note(fmt::format("insert layer {} into {}", layer->name, name));
  sublayers.insert(pos, std::move(layer));
}

void Layer::set_z_position(double z) {
  z_position = z;
  note(fmt::format("z {} {}", name, z));
}

void Layer::set_presents_with_transaction(bool on) {
  presents_with_transaction = on;
  note(fmt::format("presents with transaction {}", on ? 1 : 0));
}

void Layer::set_corner(double radius, CornerCurve curve) {
  corner_radius = radius;
  corner_curve = curve;
  note(fmt::format("corner {} {}", radius, curve == CornerCurve::Continuous ? "continuous" : "circular"));
}

void View::set_frame(const Frame& f) {
  frame = f;
  note(fmt::format("frame {} {} {} {} {}", class_name(cls), f.x, f.y, f.width, f.height));
}

void View::set_alpha(double a) {
  alpha = a;
  note(fmt::format("alpha {} {}", class_name(cls), a));
}

void View::set_glass_corner_radius(double r) {
  glass_corner_radius = r;
  note(fmt::format("glass corner {}", r));
}

void View::layout_subtree_if_needed() {}
void View::display_if_needed() {}

void View::add_subview_below_all(std::shared_ptr<View> view) {
  // The view should have no superview yet: an earlier parent's list isn't touched here.
  view->superview = this;
  note(fmt::format("add {} below all", class_name(view->cls)));
  subviews.insert(subviews.begin(), std::move(view));
}

void View::add_subview(std::shared_ptr<View> view) {
  view->superview = this;
  note(fmt::format("add {}", class_name(view->cls)));
  subviews.push_back(std::move(view));
}

void View::remove_from_superview() {
  View* parent = superview;
  // Without a superview nothing changes and no line is written.
  if (!parent) return;
  superview = nullptr;
  note(fmt::format("remove {}", class_name(cls)));
  auto& list = parent->subviews;
  // The erase may drop the last owner of this view, so it has to stay the final statement: no
  // member may be used after it.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& v) { return v.get() == this; }), list.end());
}

std::shared_ptr<View> make_view(ViewClass cls, bool layer_backed) {
  auto view = std::make_shared<View>();
  view->cls = cls;
  if (layer_backed) {
    view->layer = std::make_shared<Layer>();
    view->layer->name = class_name(cls);
  }
  return view;
}

Window make_window(Frame content_bounds) {
  Window window;
  window.content_view = make_view(ViewClass::Plain, true);
  window.content_view->layer->name = "content";
  window.content_view->frame = content_bounds;
  return window;
}

Surface make_surface() {
  Surface surface;
  surface.drawable_layer = std::make_shared<Layer>();
  surface.drawable_layer->name = "drawable";
  return surface;
}

bool glass_class_available() { return world().glass; }
void set_glass_class_available(bool available) { world().glass = available; }

void begin_transaction() { note("begin transaction"); }
void disable_transaction_actions() { note("disable actions"); }
void commit_transaction() { note("commit transaction"); }

ObserverToken observe_end_live_resize(const Window& window, std::function<void()> block) {
  World& w = world();
  const ObserverToken token = w.next_token++;
  w.observers.emplace(token, World::Observer{window.content_view.get(), std::move(block)});
  note("observe end of live resize");
  return token;
}

void remove_observer(ObserverToken token) {
  // An unknown or already removed token leaves no line in the journal.
  if (world().observers.erase(token)) note("remove observer");
}

void post_end_live_resize(const Window& window) {
  // Copy first: a block may remove observers.
  std::vector<std::function<void()>> blocks;
  // The map is ordered by token, so blocks run in the order they were registered. A block removed
  // by an earlier one in the same round still runs, as its copy was already taken.
  for (auto& [token, observer] : world().observers) {
    if (observer.content_view == window.content_view.get()) blocks.push_back(observer.block);
  }
  for (auto& block : blocks) block();
}

std::size_t observer_count() { return world().observers.size(); }

}  // namespace material_views
