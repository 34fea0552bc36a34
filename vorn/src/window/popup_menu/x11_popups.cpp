#include "vorn/src/window/popup_menu/x11_popups.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "sys/native_ui/x11/popup_window.h"
#include "sys/window_shell/x11/shell.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/main_thread.h"
#include "vorn/src/window/popup_menu/menu_picture.h"

namespace vorn::popup_menu {

namespace shell = sys::window_shell;

struct X11Popups::State {
  shell::x11::Shell* shell = nullptr;
  shell::WindowId window;
  float scale = 1;
  std::function<bool()> dark;
  std::function<void(uint32_t)> on_tracking;
  std::unique_ptr<MenuPainter> painter;  // made with the first menu
  bool alive = true;                     // false once the presenter's popups are gone
};

namespace {

// The keys a tracking menu answers, by their keysyms.
enum class MenuKey { Other, Escape, Enter, Up, Down, Left, Right };

MenuKey menu_key(uint32_t keysym) {
  switch (keysym) {
    case 0xff1b: return MenuKey::Escape;
    case 0xff0d: case 0xff8d: case 0x20: return MenuKey::Enter;  // Return, keypad Enter, space
    case 0xff52: return MenuKey::Up;
    case 0xff54: return MenuKey::Down;
    case 0xff51: return MenuKey::Left;
    case 0xff53: return MenuKey::Right;
    default: return MenuKey::Other;
  }
}

// The first keysym of every keycode: enough to tell the keys above apart whatever the layout.
struct KeyTable {
  uint8_t first = 0;
  std::vector<uint32_t> keysyms;
  uint32_t keysym(uint8_t code) const {
    return code >= first && size_t(code - first) < keysyms.size() ? keysyms[code - first] : 0;
  }
};

KeyTable key_table(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  KeyTable t;
  t.first = setup->min_keycode;
  const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* r =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  if (!r) return t;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  for (int i = 0; i < count; ++i) t.keysyms.push_back(syms[size_t(i) * r->keysyms_per_keycode]);
  std::free(r);
  return t;
}

// One open menu level: its menu, rows, window and the highlighted row.
struct Level {
  const PopupMenu* menu = nullptr;
  std::vector<Row> rows;
  float width = 0;  // points
  std::unique_ptr<sys::native_ui::x11::PopupWindow> window;
  std::optional<size_t> hover;
};

// Whether the window is mapped and on screen (hidden, minimised or closed windows are not).
bool viewable(xcb_connection_t* c, uint32_t window) {
  xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool out = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return out;
}

class Tracker {
 public:
  Tracker(X11Popups::State& state, xcb_connection_t* c) : s_(state), c_(c), dark_(state.dark ? state.dark() : true) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    screen_w_ = screen->width_in_pixels;
    screen_h_ = screen->height_in_pixels;
  }

  // Runs the menu until it closes; the picked item's id, none when dismissed.
  std::optional<std::string> run(const Show& show, std::array<int32_t, 2> origin, const bool& closing) {
    const float k = s_.scale;
    float x = float(origin[0]) + show.location[0] * k, y = float(origin[1]) + show.location[1] * k;
    // The current choice of a picker lies over its control: its row's top at the location.
    if (show.positioning) {
      const std::vector<Row> rows = rows_of(show.menu);
      for (const Row& r : rows) {
        const Item* item = std::get_if<Item>(r.entry);
        if (item && item->id == *show.positioning) y -= r.top * k;
      }
    }
    open_level(show.menu, show.min_width, x, y);
    if (!sys::native_ui::x11::grab_input(c_, levels_[0].window->id())) {
      std::fprintf(stderr, "vorn: pop-up menu: the X server gave no pointer and keyboard grab; dismissed\n");
      return std::nullopt;
    }
    keys_ = key_table(c_);
    if (s_.on_tracking) s_.on_tracking(levels_[0].window->id());
    std::optional<std::string> picked;
    bool done = false, pressed_inside = false;
    while (!done && !closing && !xcb_connection_has_error(c_)) {
      xcb_generic_event_t* ev = xcb_poll_for_event(c_);
      if (!ev) {
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, 50);
        continue;
      }
      switch (ev->response_type & 0x7f) {
        case XCB_EXPOSE: {
          const auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
          if (Level* l = level_of(e->window)) paint(*l);
          else give_back(ev);
          break;
        }
        case XCB_MOTION_NOTIFY: {
          const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
          hover_at(e->root_x, e->root_y);
          break;
        }
        case XCB_BUTTON_PRESS: {
          const auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
          if (!hit(e->root_x, e->root_y)) done = true;  // a press outside every level dismisses
          else pressed_inside = true;
          break;
        }
        case XCB_BUTTON_RELEASE: {
          const auto* e = reinterpret_cast<xcb_button_release_event_t*>(ev);
          if (!pressed_inside) break;  // the release of the press that opened the menu
          hover_at(e->root_x, e->root_y);
          if (auto id = pick_hovered()) {
            picked = std::move(id);
            done = true;
          }
          break;
        }
        case XCB_KEY_PRESS: {
          const auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
          done = key(menu_key(keys_.keysym(e->detail)), picked);
          break;
        }
        case XCB_KEY_RELEASE: break;
        default: give_back(ev);
      }
      if (ev) std::free(ev);
    }
    sys::native_ui::x11::release_input(c_);
    levels_.clear();
    xcb_flush(c_);
    return picked;
  }

 private:
  // An event the menu does not take goes back to the shell's next pump (and is no longer ours).
  void give_back(xcb_generic_event_t*& ev) {
    s_.shell->give_back(ev);
    ev = nullptr;
  }

  Level* level_of(xcb_window_t w) {
    for (Level& l : levels_)
      if (l.window->id() == w) return &l;
    return nullptr;
  }

  // The deepest level under the root point, with the point in its points.
  std::optional<std::pair<size_t, std::array<float, 2>>> hit(int32_t rx, int32_t ry) const {
    for (size_t i = levels_.size(); i-- > 0;) {
      const auto& w = *levels_[i].window;
      if (rx >= w.x() && rx < w.x() + w.width() && ry >= w.y() && ry < w.y() + w.height())
        return std::pair{i, std::array<float, 2>{float(rx - w.x()) / s_.scale, float(ry - w.y()) / s_.scale}};
    }
    return std::nullopt;
  }

  void open_level(const PopupMenu& menu, float min_width, float x, float y) {
    Level l;
    l.menu = &menu;
    l.rows = rows_of(menu);
    l.width = s_.painter->width_of(menu, min_width, s_.scale, dark_);
    const int32_t w = int32_t(std::lround(l.width * s_.scale)), h = int32_t(std::lround(height_of(l.rows) * s_.scale));
    // Kept on the screen: a menu that would run off the right or the bottom moves back in.
    const int32_t left = std::clamp(int32_t(std::lround(x)), 0, std::max(0, screen_w_ - w));
    const int32_t top = std::clamp(int32_t(std::lround(y)), 0, std::max(0, screen_h_ - h));
    l.window = std::make_unique<sys::native_ui::x11::PopupWindow>(c_, int16_t(left), int16_t(top), uint16_t(w),
                                                                 uint16_t(h));
    levels_.push_back(std::move(l));
    paint(levels_.back());
  }

  void paint(Level& l) {
    const Picture p = s_.painter->paint(*l.menu, l.width, s_.scale, dark_, l.hover);
    if (p.width == l.window->width() && p.height == l.window->height()) l.window->show(p.bgra);
  }

  void set_hover(size_t level, std::optional<size_t> row) {
    Level& l = levels_[level];
    if (l.hover == row) return;
    l.hover = row;
    paint(l);
  }

  // Levels below `level` close; the row's submenu, when it is one, opens beside it.
  void follow(size_t level) {
    while (levels_.size() > level + 1) levels_.pop_back();
    const Level& l = levels_[level];
    if (!l.hover) return;
    const Row& row = l.rows[*l.hover];
    const Submenu* sub = std::get_if<Submenu>(row.entry);
    if (!sub || !sub->menu) return;
    const float k = s_.scale;
    open_level(*sub->menu, 0, float(l.window->x()) + (l.width - 4) * k, float(l.window->y()) + (row.top - kMenuPadding) * k);
  }

  void hover_at(int32_t rx, int32_t ry) {
    const auto at = hit(rx, ry);
    if (!at) return;  // outside: the highlight stays where it was
    const auto [level, point] = *at;
    std::optional<size_t> row = row_at(levels_[level].rows, point[1]);
    if (row && !levels_[level].rows[*row].live()) row.reset();
    const bool changed = levels_[level].hover != row;
    set_hover(level, row);
    if (changed || levels_.size() > level + 1) follow(level);
  }

  std::optional<std::string> pick_hovered() const {
    if (levels_.empty()) return std::nullopt;
    const Level& l = levels_.back();
    if (!l.hover) return std::nullopt;
    const Item* item = std::get_if<Item>(l.rows[*l.hover].entry);
    if (!item || !item->enabled) return std::nullopt;
    return item->id;
  }

  // The next live row of the deepest level, `step` rows on (wrapping).
  void move_hover(int step) {
    Level& l = levels_.back();
    const size_t n = l.rows.size();
    if (n == 0) return;
    size_t at = l.hover ? *l.hover : (step > 0 ? n - 1 : 0);
    for (size_t tries = 0; tries < n; ++tries) {
      at = (at + n + size_t(step)) % n;
      if (l.rows[at].live()) {
        set_hover(levels_.size() - 1, at);
        return;
      }
    }
  }

  // True when the key ends the menu (with `picked` set for a pick).
  bool key(MenuKey k, std::optional<std::string>& picked) {
    switch (k) {
      case MenuKey::Escape: return true;
      case MenuKey::Up: move_hover(-1); return false;
      case MenuKey::Down: move_hover(1); return false;
      case MenuKey::Left:
        if (levels_.size() > 1) levels_.pop_back();
        return false;
      case MenuKey::Right:
      case MenuKey::Enter: {
        if (k == MenuKey::Enter) {
          if (auto id = pick_hovered()) {
            picked = std::move(id);
            return true;
          }
        }
        const size_t depth = levels_.size();
        follow(depth - 1);
        if (levels_.size() > depth) move_hover(1);
        return false;
      }
      case MenuKey::Other: return false;
    }
    return false;
  }

  X11Popups::State& s_;
  xcb_connection_t* c_;
  bool dark_;
  int32_t screen_w_ = 0, screen_h_ = 0;
  KeyTable keys_;
  std::vector<Level> levels_;
};

}  // namespace

X11Popups::X11Popups(shell::x11::Shell& on, shell::WindowId window, float scale, std::function<bool()> dark)
    : state_(std::make_shared<State>()) {
  state_->shell = &on;
  state_->window = window;
  state_->scale = scale > 0 ? scale : 1;
  state_->dark = std::move(dark);
}

X11Popups::~X11Popups() { state_->alive = false; }

void X11Popups::set_on_tracking(std::function<void(uint32_t)> tracking) { state_->on_tracking = std::move(tracking); }

bool X11Popups::show(const Show& show, std::shared_ptr<Session> session, std::function<void()> waker) {
  if (!platform::on_main_thread()) return false;
  platform::main_queue::on_main([state = state_, show, session = std::move(session), waker = std::move(waker)] {
    if (session->phase.kind != Phase::Kind::Scheduled) return;  // stopped before it opened
    session->phase.kind = Phase::Kind::Open;
    std::optional<std::string> picked;
    const std::optional<std::array<int32_t, 2>> origin = state->alive ? state->shell->inner_origin(state->window)
                                                                      : std::nullopt;
    if (origin && viewable(state->shell->connection(), uint32_t(state->window.value))) {
      if (!state->painter) state->painter = MenuPainter::make();
      if (state->painter) {
        auto closing = std::make_shared<bool>(false);
        session->close = [closing] { *closing = true; };
        Tracker tracker(*state, state->shell->connection());
        picked = tracker.run(show, *origin, *closing);
      }
    }
    // No window on the server any more (hidden, closed): the menu is dismissed unseen.
    if (session->finish(std::move(picked)) && waker) waker();
  });
  return true;
}

std::shared_ptr<NativePopups> native_popups(shell::Shell& on, shell::WindowId window, float scale,
                                            std::function<bool()> dark) {
  auto* x11 = dynamic_cast<shell::x11::Shell*>(&on);
  if (!x11) return nullptr;
  return std::make_shared<X11Popups>(*x11, window, scale, std::move(dark));
}

}  // namespace vorn::popup_menu
