#pragma once
// Native views and compositing layers, as far as the window's material backdrops use them: views
// with frames, alpha and subviews; layers with sublayers, z position, corner settings and the
// drawable layer's present-with-transaction switch; view transactions; the end-of-live-resize
// notification; and whether the system offers the glass view class.
//
// Everything is recorded, not drawn. Each call that a real system would act on appends a line to
// the journal, so tests can check what was done and in which order (for example whether a frame
// was presented inside or after a transaction).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace material_views {

enum class ViewClass : std::uint8_t { Plain, Host, VisualEffect, Glass };
enum class CornerCurve : std::uint8_t { Circular, Continuous };

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct Layer {
  std::string name;
  std::vector<std::shared_ptr<Layer>> sublayers;
  double z_position = 0;
  double corner_radius = 0;
  CornerCurve corner_curve = CornerCurve::Circular;
  bool masks_to_bounds = false;
  bool presents_with_transaction = false;  // drawable layers only

  // Index of `layer` among the sublayers, or -1 (the identity query).
  long index_of(const Layer* layer) const;
  void insert_above(std::shared_ptr<Layer> layer, const Layer* sibling);
  void set_z_position(double z);
  void set_presents_with_transaction(bool on);
  void set_corner(double radius, CornerCurve curve);
};

struct View {
  ViewClass cls = ViewClass::Plain;
  Frame frame;
  double alpha = 1;
  bool flipped = false;          // frames are given from the top-left corner
  bool takes_mouse = true;       // false: hit testing answers nothing
  bool autoresizes = false;      // follows its superview's width and height
  int material = 0, blending = 0, state = 0, style = 0;
  double glass_corner_radius = 0;
  std::shared_ptr<Layer> layer;  // set when the view is layer-backed
  View* superview = nullptr;
  std::vector<std::shared_ptr<View>> subviews;

  void set_frame(const Frame& f);
  void set_alpha(double a);
  void set_glass_corner_radius(double r);
  void layout_subtree_if_needed();
  void display_if_needed();
  // Adds below every other subview, or on top.
  void add_subview_below_all(std::shared_ptr<View> view);
  void add_subview(std::shared_ptr<View> view);
  void remove_from_superview();
};

// A window as the material code sees it: its content view (none for a window without a native
// view) and whether a native window object exists for notifications.
struct Window {
  std::shared_ptr<View> content_view;
  bool has_native_window = true;
};

// A drawing surface: its drawable layer, when it has one.
struct Surface {
  std::shared_ptr<Layer> drawable_layer;
};

// Makes a view of a class; a layer-backed view gets a layer named after its class.
std::shared_ptr<View> make_view(ViewClass cls, bool layer_backed);
// A window whose content view is layer-backed, and a surface with a drawable layer.
Window make_window(Frame content_bounds);
Surface make_surface();

// Whether the glass view class exists on this system (default true).
bool glass_class_available();
void set_glass_class_available(bool available);

// View transactions.
void begin_transaction();
void disable_transaction_actions();
void commit_transaction();

// End-of-live-resize notifications of one window.
using ObserverToken = std::uint64_t;
ObserverToken observe_end_live_resize(const Window& window, std::function<void()> block);
void remove_observer(ObserverToken token);
// Posts the notification (what the system does when the user lets go of the window edge).
void post_end_live_resize(const Window& window);
std::size_t observer_count();

// What was done, one line a call, in order.
const std::vector<std::string>& journal();
void note(std::string line);
void clear_journal();
// Forgets observers and settings (between tests).
void reset();

}  // namespace material_views
