#include "sys/window_shell/x11/xim.h"

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imclient.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace sys::window_shell::x11 {
namespace {

constexpr uint32_t kOnTheSpot = XCB_IM_PreeditCallbacks | XCB_IM_StatusNothing;
constexpr uint32_t kOverTheSpot = XCB_IM_PreeditPosition | XCB_IM_StatusNothing;
constexpr uint32_t kNoString = 1;  // a draw's status: the run is removed, nothing replaces it

Xim& self(void* user) { return *static_cast<Xim*>(user); }

void forward_back(xcb_xim_t*, xcb_xic_t, xcb_key_press_event_t* key, void* user) { self(user).give_back(*key); }

void commit(xcb_xim_t*, xcb_xic_t ic, uint32_t flag, char* str, uint32_t length, uint32_t*, size_t, void* user) {
  xcb_window_t window = 0;
  Xim::Context* c = self(user).by_ic(ic, &window);
  if (!c || !(flag & XCB_XIM_LOOKUP_CHARS)) return;
  self(user).emit(window, c->preedit.commit(self(user).text_of(str, length)));
}

void preedit_draw(xcb_xim_t*, xcb_xic_t ic, xcb_im_preedit_draw_fr_t* frame, void* user) {
  xcb_window_t window = 0;
  Xim::Context* c = self(user).by_ic(ic, &window);
  if (!c) return;
  std::string text;
  if (!(frame->status & kNoString)) {
    text = self(user).text_of(reinterpret_cast<const char*>(frame->preedit_string), frame->length_of_preedit_string);
  }
  self(user).emit(window, c->preedit.draw(frame->chg_first, frame->chg_length, text, frame->caret));
}

void preedit_done(xcb_xim_t*, xcb_xic_t ic, void* user) {
  xcb_window_t window = 0;
  Xim::Context* c = self(user).by_ic(ic, &window);
  if (c && !c->preedit.empty()) self(user).emit(window, c->preedit.clear());
}

void disconnected(xcb_xim_t*, void* user) { self(user).lost(); }

// Replies the client does not wait for.
void reset_done(xcb_xim_t*, xcb_xic_t, xcb_im_reset_ic_reply_fr_t*, void*) {}
void destroyed(xcb_xim_t*, xcb_xic_t, void*) {}
void values_set(xcb_xim_t*, xcb_xic_t, void*) {}

const xcb_xim_im_callback kCallbacks = {
    .forward_event = forward_back,
    .commit_string = commit,
    .preedit_draw = preedit_draw,
    .preedit_done = preedit_done,
    .disconnected = disconnected,
};

}  // namespace

std::optional<std::string_view> xim_name(const char* xmodifiers) {
  if (!xmodifiers) return std::nullopt;
  std::string_view v(xmodifiers);
  const size_t at = v.find("@im=");
  if (at == std::string_view::npos) return std::nullopt;
  v.remove_prefix(at + 4);
  v = v.substr(0, v.find('@'));
  if (v.empty() || v == "none") return std::nullopt;
  return v;
}

std::unique_ptr<Xim> Xim::open(xcb_connection_t* conn, int screen) {
  const std::optional<std::string_view> name = xim_name(std::getenv("XMODIFIERS"));
  if (!name) return nullptr;
  const std::string wanted = "@im=" + std::string(*name);
  xcb_compound_text_init();
  xcb_xim_t* im = xcb_xim_create(conn, screen, wanted.c_str());
  if (!im) return nullptr;
  std::unique_ptr<Xim> xim(new Xim(im, conn));
  xcb_xim_set_im_callback(im, &kCallbacks, xim.get());
  xcb_xim_set_use_utf8_string(im, true);
  // With auto-connect a method that is not running yet is joined once it starts.
  xcb_xim_open(im, [](xcb_xim_t*, void* user) { self(user).opened(); }, true, xim.get());
  xcb_flush(conn);
  return xim;
}

Xim::~Xim() {
  xcb_xim_close(im_);
  xcb_xim_destroy(im_);
}

bool Xim::filter(xcb_generic_event_t* event) {
  if (xcb_xim_filter_event(im_, event)) {
    xcb_flush(conn_);
    return true;
  }
  const uint8_t type = event->response_type & 0x7f;
  // Keys another client sent are not typed; they stay out of the composition.
  if (!open_ || (event->response_type & 0x80) || type != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  auto it = contexts_.find(key->event);
  if (it == contexts_.end() || !it->second.ic || !it->second.allowed) return false;
  xcb_xim_forward_event(im_, it->second.ic, key);
  xcb_flush(conn_);
  return true;
}

void Xim::allow(xcb_window_t window, bool on) {
  Context& c = contexts_[window];
  if (c.allowed == on) return;
  c.allowed = on;
  if (!open_) return;
  if (!c.ic) {
    if (on) ask_context(window, c);
    return;
  }
  if (!on) {
    // Focus leaving ends the composition: the window's marked text goes and the method forgets it.
    xcb_xim_reset_ic(im_, c.ic, reset_done, nullptr);
    if (!c.preedit.empty()) emit(window, c.preedit.clear());
  }
  send_focus(c);
}

void Xim::spot(xcb_window_t window, int16_t x, int16_t y) {
  Context& c = contexts_[window];
  if (c.spot && (*c.spot)[0] == x && (*c.spot)[1] == y) return;
  c.spot = std::array<int16_t, 2>{x, y};
  if (c.ic) send_spot(c);
}

void Xim::forget(xcb_window_t window) {
  auto it = contexts_.find(window);
  if (it == contexts_.end()) return;
  if (open_ && it->second.ic) xcb_xim_destroy_ic(im_, it->second.ic, destroyed, nullptr);
  contexts_.erase(it);
  xcb_flush(conn_);
}

std::vector<ShellEvent> Xim::take_events() { return std::exchange(events_, {}); }
std::vector<xcb_key_press_event_t> Xim::take_keys() { return std::exchange(keys_, {}); }

void Xim::opened() {
  open_ = true;
  for (auto& [window, c] : contexts_) {
    if (c.allowed) ask_context(window, c);
  }
}

void Xim::lost() {
  // The method went away: keys go straight to the windows until it returns.
  open_ = false;
  for (auto& [window, c] : contexts_) {
    if (!c.preedit.empty()) emit(window, c.preedit.clear());
    c.ic = 0;
    c.asked = false;
  }
}

void Xim::made(xcb_window_t window, uint16_t ic) {
  auto it = contexts_.find(window);
  if (it == contexts_.end()) {
    if (ic) xcb_xim_destroy_ic(im_, ic, destroyed, nullptr);
    return;
  }
  Context& c = it->second;
  c.asked = false;
  if (!ic) {
    // A method that does not let the window draw the composition draws it at the caret itself.
    if (c.on_the_spot) {
      c.on_the_spot = false;
      if (c.allowed) ask_context(window, c);
    }
    return;
  }
  c.ic = ic;
  if (c.spot) send_spot(c);
  send_focus(c);
}

Xim::Context* Xim::by_ic(uint16_t ic, xcb_window_t* window) {
  for (auto& [w, c] : contexts_) {
    if (c.ic != ic) continue;
    if (window) *window = w;
    return &c;
  }
  return nullptr;
}

void Xim::emit(xcb_window_t window, WindowEvent event) {
  event.timestamp = Clock::now();
  events_.push_back({WindowId{window}, std::move(event)});
}

std::string Xim::text_of(const char* bytes, size_t length) {
  if (!bytes || !length) return {};
  if (xcb_xim_get_encoding(im_) == XCB_XIM_UTF8_STRING) return std::string(bytes, length);
  size_t out = 0;
  char* utf8 = xcb_compound_text_to_utf8(bytes, length, &out);
  if (!utf8) return {};
  std::string text(utf8, out);
  std::free(utf8);
  return text;
}

void Xim::ask_context(xcb_window_t window, Context& c) {
  if (c.asked) return;
  c.asked = true;
  uint32_t style = c.on_the_spot ? kOnTheSpot : kOverTheSpot;
  // The context's user data carries the window; the library hands it back with the new context.
  struct Ask {
    Xim* xim;
    xcb_window_t window;
  };
  auto* ask = new Ask{this, window};
  const auto on_made = [](xcb_xim_t*, xcb_xic_t ic, void* user) {
    std::unique_ptr<Ask> a(static_cast<Ask*>(user));
    a->xim->made(a->window, ic);
  };
  const bool sent = xcb_xim_create_ic(im_, on_made, ask, XCB_XIM_XNInputStyle, &style, XCB_XIM_XNClientWindow, &window,
                                      XCB_XIM_XNFocusWindow, &window, nullptr);
  if (!sent) {
    delete ask;
    c.asked = false;
  }
  xcb_flush(conn_);
}

void Xim::send_spot(Context& c) {
  xcb_point_t point{(*c.spot)[0], (*c.spot)[1]};
  xcb_xim_nested_list list = xcb_xim_create_nested_list(im_, XCB_XIM_XNSpotLocation, &point, nullptr);
  xcb_xim_set_ic_values(im_, c.ic, values_set, nullptr, XCB_XIM_XNPreeditAttributes, &list, nullptr);
  std::free(list.data);
  xcb_flush(conn_);
}

void Xim::send_focus(Context& c) {
  if (c.allowed) xcb_xim_set_ic_focus(im_, c.ic);
  else xcb_xim_unset_ic_focus(im_, c.ic);
  xcb_flush(conn_);
}

}  // namespace sys::window_shell::x11
