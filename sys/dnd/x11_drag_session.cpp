/*
 * Runs one outgoing drag as a state machine fed by X events. begin() takes the grabs and the
 * selection. From then on filter() turns motion, button, key, selection and client messages into
 * calls of motion(), release(), serve() or cancel(). Positions and answers alternate with the
 * target, and a release in between waits for the outstanding answer. The exits from a running drag
 * lead through finish(), which hands the result to the stored callback, and that callback doubles
 * as the sign that a drag is running. A second thread keeps deadlines and reports them only by
 * posting a message back to the filter.
 */
#include "sys/dnd/x11_drag_session.h"

#include <xcb/shape.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

#include "sys/pasteboard/x11_selection_reply.h"

namespace sys::dnd {

namespace {

// The newest protocol version offered; target_at() lowers it to the target's own when that is
// older, so a version 4 target is spoken to in version 4.
constexpr uint32_t kDragProtocolVersion = 5;
constexpr uint32_t kEscapeKeysym = 0xff1b;
// The largest picture side shown, in pixels: a window that size is already most of a screen.
constexpr uint32_t kMaxPictureSide = 4096;

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope. A failed
// request gives a null reply, so test it before following the pointer. Copying is deleted because
// two owners would free the same block.
template <class T>
struct Freed {
  T* p = nullptr;
  explicit Freed(T* r) : p(r) {}
  ~Freed() { std::free(p); }
  Freed(const Freed&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A plain page with a folded corner, 64 pixels square: what stands for a dragged file, as this
// desktop offers no file's own icon to a drag source.
Pixels file_icon() {
  // The page covers x 12 to 51 and y 4 to 59; the rest of the square keeps the zero bytes it was
  // filled with and so stays fully transparent.
  constexpr int kSide = 64, kLeft = 12, kRight = 52, kTop = 4, kBottom = 60, kFold = 14, kLine = 2;
  Pixels icon{kSide, kSide, std::string(size_t(kSide) * kSide * 4, '\0')};
  for (int y = kTop; y < kBottom; ++y) {
    for (int x = kLeft; x < kRight; ++x) {
      // Past the fold's diagonal the page is cut away; within the fold's square it is the flap.
      const int beyond = (x - (kRight - kFold)) - (y - kTop);
      // With the fold starting at x 38, the pixel (50, 4) gives 12 - 0 = 12 and is cut away, while
      // (50, 16) gives 12 - 12 = 0 and lies on the diagonal.
      if (beyond > 0) continue;
      const bool flap = x >= kRight - kFold && y < kTop + kFold;
      // The outline is two pixels wide: along the diagonal that is where `beyond` is 0 or -1, and
      // the flap gets its own left and bottom border so that it stands out from the page.
      const bool edge = x < kLeft + kLine || x >= kRight - kLine || y < kTop + kLine || y >= kBottom - kLine ||
                        beyond > -kLine || (flap && (x < kRight - kFold + kLine || y >= kTop + kFold - kLine));
      const uint8_t shade = edge ? 110 : flap ? 215 : 250;
      char* p = icon.rgba.data() + (size_t(y) * kSide + x) * 4;
      p[0] = p[1] = p[2] = char(shade);
      p[3] = char(255);
    }
  }
  return icon;
}

}  // namespace

// The connection is borrowed: the destructor destroys only the window made here and never
// disconnects.
X11DragSession::X11DragSession(xcb_connection_t* connection, std::function<bool(xcb_window_t)> ours)
    : conn_(connection), ours_(std::move(ours)) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  root_ = screen->root;
  window_ = xcb_generate_id(conn_);
  // Never mapped, this input-only window is just an address: it owns the selection, carries the
  // type list and receives the targets' answers and the timer's messages.
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Interned now: the timer thread sends it and must not touch the atom cache.
  timeout_atom_ = atom("VORN_DRAG_TIMEOUT");
}

X11DragSession::~X11DragSession() {
  // A drag still running is reported as ended with no operation, so its callback runs inside the
  // destructor.
  if (ended_) finish(kNone);
  {
    std::lock_guard lock(timer_mutex_);
    timer_stop_ = true;
  }
  timer_wake_.notify_all();
  // The timer thread sends to window_ over conn_, so it has to be gone before the window is
  // destroyed.
  if (timer_.joinable()) timer_.join();
  xcb_destroy_window(conn_, window_);
  xcb_flush(conn_);
}

void X11DragSession::start_from(xcb_window_t window, double scale) {
  from_ = window;
  // Lengths are multiplied by this scale, so zero, negative, infinite or NaN input falls back to
  // one pixel a point.
  from_scale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void X11DragSession::arm(std::chrono::milliseconds wait) {
  // The deadline is kept twice: due_ is read by the filter without a lock, timer_due_ by the timer
  // thread under the mutex. Arming again replaces both, so there is one deadline at a time.
  due_ = Clock::now() + wait;
  {
    std::lock_guard lock(timer_mutex_);
    timer_due_ = due_;
  }
  // The thread starts with the first deadline and then serves later ones until the destructor; a
  // session that never waits for a target has no thread.
  if (!timer_.joinable()) timer_ = std::thread([this] { run_timer(); });
  timer_wake_.notify_all();
}

void X11DragSession::disarm() {
  // The timer is not woken here: it sleeps on to the old deadline, finds timer_due_ changed and
  // sends nothing.
  due_.reset();
  std::lock_guard lock(timer_mutex_);
  timer_due_.reset();
}

void X11DragSession::run_timer() {
  std::unique_lock lock(timer_mutex_);
  // The mutex is held except while waiting, so a stop or a new deadline set between the checks and
  // the wait cannot be missed.
  while (!timer_stop_) {
    if (!timer_due_) {
      timer_wake_.wait(lock);
      continue;
    }
    const Clock::time_point due = *timer_due_;
    // Only a full wait for a deadline that still stands goes on. If arm() moved it from second 1
    // to second 10 meanwhile, the loop starts over with the new one.
    if (timer_wake_.wait_until(lock, due) != std::cv_status::timeout || timer_due_ != due) continue;
    // Cleared before sending, so each arming yields at most one message.
    timer_due_.reset();
    // The filter runs on the connection's thread: a message to our own window reaches it there.
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window_;
    m.type = timeout_atom_;
    xcb_send_event(conn_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn_);
  }
}

// Gives each keycode that carries Escape in any column of the keyboard map; an empty list, as
// after a failed request, means no key cancels.
std::vector<xcb_keycode_t> X11DragSession::escape_keys() {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  const uint8_t first = setup->min_keycode;
  const uint8_t count = uint8_t(setup->max_keycode - first + 1);
  Freed map(xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, first, count), nullptr));
  std::vector<xcb_keycode_t> out;
  if (!map || map->keysyms_per_keycode == 0) return out;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.p);
  const int n = xcb_get_keyboard_mapping_keysyms_length(map.p);
  // The map is a flat table with a fixed number of keysyms for each keycode: with first 8 and 7
  // keysyms a key, entry 10 belongs to keycode 8 + 10 / 7 = 9.
  for (int i = 0; i < n; ++i)
    if (syms[i] == kEscapeKeysym) out.push_back(xcb_keycode_t(first + i / map->keysyms_per_keycode));
  return out;
}

// Draws the picture once into a server-side pixmap and leaves the repainting to the server. Each
// early return leaves the drag running without a picture, so begin() does not ask whether it
// worked.
void X11DragSession::show_picture(const Pixels& pixels, const Frame& frame) {
  if (from_ == XCB_NONE || pixels.width == 0 || pixels.height == 0 ||
      pixels.rgba.size() != size_t(pixels.width) * pixels.height * 4) {
    return;
  }
  // Seen through where the picture is: a visual with an alpha channel.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  xcb_visualid_t visual = XCB_NONE;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && visual == XCB_NONE; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        visual = v.data->visual_id;
        break;
      }
    }
  }
  if (visual == XCB_NONE) return;
  // The frame is relative to the starting window, so that window's origin on the root is needed to
  // place it on the screen.
  Freed origin(xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, from_, root_, 0, 0), nullptr));
  Freed pointer(xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr));
  if (!origin || !pointer) return;
  // The result lies between 1 and kMaxPictureSide even for a zero, negative or NaN size, so the
  // scaling below never divides by zero and the sides fit the protocol's 16 bits.
  const auto side = [&](float points) {
    const double px = std::round(double(points) * from_scale_);
    return uint32_t(std::clamp(std::isfinite(px) ? px : 1.0, 1.0, double(kMaxPictureSide)));
  };
  const uint32_t w = side(frame.width), h = side(frame.height);
  const int32_t x = origin->dst_x + int32_t(std::lround(frame.x * from_scale_));
  const int32_t y = origin->dst_y + int32_t(std::lround(frame.y * from_scale_));
  // Keeps the picture under the same spot of the pointer. With the window at 100, the frame at 10
  // points and scale 2, x is 120; a pointer at 130 gives -10, and a move to 200 puts the picture
  // at 190.
  picture_offset_ = {x - pointer->root_x, y - pointer->root_y};

  picture_colormap_ = xcb_generate_id(conn_);
  xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, picture_colormap_, root_, visual);
  picture_ = xcb_generate_id(conn_);
  // The values must follow the order of the mask's bits: background, border, override-redirect,
  // colormap. A window whose depth differs from its parent's needs its own border and colormap or
  // the server refuses it, and override-redirect keeps the window manager from placing it.
  const uint32_t values[] = {0, 0, 1, picture_colormap_};
  xcb_create_window(conn_, 32, picture_, root_, int16_t(std::clamp(x, INT16_MIN + 0, INT16_MAX + 0)),
                    int16_t(std::clamp(y, INT16_MIN + 0, INT16_MAX + 0)), uint16_t(w), uint16_t(h), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
  // The pointer passes through it: the windows under the picture are the ones dropped on.
  xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, picture_, 0, 0, 0,
                       nullptr);
  const xcb_atom_t dnd_type = atom("_NET_WM_WINDOW_TYPE_DND");
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, picture_, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                      &dnd_type);

  // The picture scaled to the frame, premultiplied, blue first as the server keeps 32-bit pixels.
  std::vector<uint8_t> bgra(size_t(w) * h * 4);
  for (uint32_t row = 0; row < h; ++row) {
    // Nearest-neighbour sampling: for a 64-row picture shown 10 rows high, row 3 reads source row
    // 3 * 64 / 10 = 19. The 64-bit product keeps large sizes from overflowing.
    const uint32_t sy = uint32_t(uint64_t(row) * pixels.height / h);
    for (uint32_t col = 0; col < w; ++col) {
      const uint32_t sx = uint32_t(uint64_t(col) * pixels.width / w);
      const auto* s = reinterpret_cast<const uint8_t*>(pixels.rgba.data()) + (size_t(sy) * pixels.width + sx) * 4;
      uint8_t* d = bgra.data() + (size_t(row) * w + col) * 4;
      const unsigned a = s[3];
      // Adding 127 rounds the division: a channel of 200 at alpha 128 becomes (25600 + 127) / 255
      // = 100.
      d[0] = uint8_t((s[2] * a + 127) / 255);
      d[1] = uint8_t((s[1] * a + 127) / 255);
      d[2] = uint8_t((s[0] * a + 127) / 255);
      d[3] = uint8_t(a);
    }
  }
  const xcb_pixmap_t pixmap = xcb_generate_id(conn_);
  xcb_create_pixmap(conn_, 32, pixmap, picture_, uint16_t(w), uint16_t(h));
  const xcb_gcontext_t gc = xcb_generate_id(conn_);
  xcb_create_gc(conn_, gc, pixmap, 0, nullptr);
  // In bands of rows that fit one request.
  const size_t request_bytes = size_t(xcb_get_maximum_request_length(conn_)) * 4 - 64;
  const uint32_t band = uint32_t(std::max<size_t>(1, request_bytes / (size_t(w) * 4)));
  for (uint32_t row = 0; row < h; row += band) {
    const uint32_t rows = std::min(band, h - row);
    xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(rows), 0, int16_t(row), 0, 32,
                  uint32_t(size_t(w) * rows * 4), bgra.data() + size_t(row) * w * 4);
  }
  xcb_free_gc(conn_, gc);
  // As the window's background the pixmap is painted by the server whenever the window is exposed,
  // so no expose event needs handling. The server keeps the contents while the window uses them,
  // which is why the pixmap's id can be freed right after.
  xcb_change_window_attributes(conn_, picture_, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_free_pixmap(conn_, pixmap);
  // Mapped last, so the window first appears with its picture already in place.
  xcb_map_window(conn_, picture_);
  xcb_flush(conn_);
}

// May be called again without harm to the ids: release() hides the picture and finish() does so
// once more, with both already reset to none.
void X11DragSession::hide_picture() {
  if (picture_ != XCB_NONE) xcb_destroy_window(conn_, picture_);
  if (picture_colormap_ != XCB_NONE) xcb_free_colormap(conn_, picture_colormap_);
  picture_ = XCB_NONE;
  picture_colormap_ = XCB_NONE;
}

// Waits for the server on the first use of a name and answers from the map afterwards. A failed
// lookup is remembered as none too.
xcb_atom_t X11DragSession::atom(const std::string& name) {
  if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  Freed r(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr));
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  atoms_.emplace(name, a);
  return a;
}

void X11DragSession::send(xcb_window_t to, const char* type, std::array<uint32_t, 5> data) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = to;
  m.type = atom(type);
  std::copy(data.begin(), data.end(), m.data.data32);
  // With an empty event mask the message goes to the client that created the window, whatever
  // events it selected.
  xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  xcb_flush(conn_);
}

// The order matters: what can fail comes first, and `ended` is stored only at the end, so a false
// return leaves no callback to be called.
bool X11DragSession::begin(DragRequest request, std::function<void(uint32_t)> ended) {
  // This calls the earlier drag's callback before any state of the new one is set.
  if (ended_) finish(kNone);  // a drag never ended gives way to the new one
  forms_.clear();
  std::string files;
  for (const DragItem& item : request.items) {
    for (const auto& [type, bytes] : item.forms) {
      // Each file comes as its own item: their addresses join into one list.
      if (type == "text/uri-list") files += bytes + "\r\n";
      else forms_.emplace(type, bytes);
    }
  }
  // Types other than file lists keep the first item's bytes, as emplace does not replace an entry;
  // two text items offer only the first text.
  if (!files.empty()) forms_["text/uri-list"] = files;
  // The same text is offered under the older X11 name as well, unless an item already brought a
  // form of that name.
  if (forms_.count("text/plain;charset=utf-8")) forms_.emplace("UTF8_STRING", forms_["text/plain;charset=utf-8"]);
  if (forms_.empty()) return false;
  mask_ = request.mask;

  // The press that began the drag holds the pointer in our window (as an X Input 2 grab when the
  // window takes its input through it): the drag's own grab takes over from it.
  xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
  if (Freed pointer(xcb_input_xi_get_client_pointer_reply(conn_, xcb_input_xi_get_client_pointer(conn_, XCB_NONE), nullptr));
      pointer && pointer->set) {
    xcb_input_xi_ungrab_device(conn_, XCB_CURRENT_TIME, pointer->deviceid);
  }
  // Pointer events go to the drag until it ends, whichever window they happen over.
  const uint16_t events = XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  Freed grab(xcb_grab_pointer_reply(
      conn_,
      xcb_grab_pointer(conn_, 0, root_, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      nullptr));
  if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
    std::fprintf(stderr, "vorn: drag out: the pointer cannot be held (%d)\n", grab ? int(grab->status) : -1);
    return false;
  }
  // Escape cancels: the keyboard is held too, when it can be.
  if (escape_.empty()) escape_ = escape_keys();
  Freed keyboard(xcb_grab_keyboard_reply(
      conn_, xcb_grab_keyboard(conn_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
  if (!request.items.empty()) {
    if (request.picture_pixels) show_picture(*request.picture_pixels, request.items.front().frame);
    else if (request.icon_for) show_picture(file_icon(), request.items.front().frame);
  }
  // Owning the selection makes the server send the target's data requests to window_, where
  // filter() passes them to serve().
  xcb_set_selection_owner(conn_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
  std::vector<xcb_atom_t> types;
  for (const auto& [type, bytes] : forms_) types.push_back(atom(type));
  // The enter message has room for three types, so the full list goes on this property for targets
  // told to look there.
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                      uint32_t(types.size()), types.data());
  xcb_flush(conn_);
  // From here dragging() is true and filter() takes the drag's events, so everything they rely on
  // is set up above or just below, before the next event is handled.
  ended_ = std::move(ended);
  target_ = 0;
  accepted_ = dropped_ = waiting_status_ = false;
  pending_position_.reset();
  release_time_.reset();
  return true;
}

std::optional<std::pair<xcb_window_t, uint32_t>> X11DragSession::target_at(int16_t root_x, int16_t root_y) {
  // Down the window tree from the root along the windows under the point, to the first that
  // says it takes drags.
  xcb_window_t at = root_;
  // Window managers often wrap an application's window in a frame, so the window that takes drags
  // may lie below the top level. The depth limit bounds the number of round trips to the server.
  for (int depth = 0; depth < 16; ++depth) {
    Freed child(xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, root_, at, root_x, root_y), nullptr));
    if (!child || child->child == XCB_NONE) return std::nullopt;
    at = child->child;
    Freed aware(xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, at, atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr));
    if (aware && aware->format == 32 && xcb_get_property_value_length(aware.p) >= 4) {
      // The search stops here instead of going on to what lies beneath, so over our own windows
      // there is no target.
      if (ours_ && ours_(at)) return std::nullopt;  // our own windows take none of our drags
      const uint32_t version = *static_cast<const uint32_t*>(xcb_get_property_value(aware.p));
      return std::make_pair(at, std::min(version, kDragProtocolVersion));
    }
  }
  return std::nullopt;
}

// Brings the target up to date with the pointer: moves the picture, sends leave and enter when the
// window under it changes, then a position if none is outstanding.
void X11DragSession::motion(int16_t root_x, int16_t root_y, xcb_timestamp_t time) {
  time_ = time;
  if (picture_ != XCB_NONE) {
    const uint32_t at[] = {uint32_t(root_x + picture_offset_[0]), uint32_t(root_y + picture_offset_[1])};
    xcb_configure_window(conn_, picture_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
  }
  const std::optional<std::pair<xcb_window_t, uint32_t>> under = target_at(root_x, root_y);
  const xcb_window_t now = under ? under->first : 0;
  if (now != target_) {
    if (target_) send(target_, "XdndLeave", {window_, 0, 0, 0, 0});
    target_ = now;
    // An acceptance belongs to the target that gave it; carried over, it would let a drop go to a
    // window that never agreed.
    accepted_ = waiting_status_ = false;
    if (!target_) return;
    target_version_ = under->second;
    // The version sits in the top byte, so version 5 gives 0x05000000; bit 0 then says that there
    // are more types than the three that fit here.
    std::array<uint32_t, 5> enter{window_, target_version_ << 24, 0, 0, 0};
    if (forms_.size() > 3) enter[1] |= 1;  // the rest are on our window's type list
    size_t i = 2;
    for (const auto& [type, bytes] : forms_) {
      if (i >= 5) break;
      enter[i++] = atom(type);
    }
    send(target_, "XdndEnter", enter);
  }
  if (!target_) return;
  // One position at a time: the next waits for the target's answer to this one.
  if (waiting_status_) {
    // Only the latest point is kept, so a slow target skips the points in between instead of
    // working through a queue.
    pending_position_ = {root_x, root_y};
    return;
  }
  // One action is proposed, copy before move before link: a mask of kMove | kLink (18) proposes a
  // move. With none of the three the action is sent as none.
  const char* action = mask_ & kCopy ? "XdndActionCopy" : mask_ & kMove ? "XdndActionMove" : mask_ & kLink ? "XdndActionLink" : nullptr;
  // Both coordinates share one word: (300, 200) becomes 300 * 65536 + 200 = 19661000. The 16-bit
  // casts keep a negative y from overwriting x.
  send(target_, "XdndPosition",
       {window_, 0, (uint32_t(uint16_t(root_x)) << 16) | uint16_t(root_y), time, action ? atom(action) : uint32_t(XCB_NONE)});
  waiting_status_ = true;
}

// May run twice for one drag: first at the button release, then again from filter() when the
// awaited status arrives. The second time waiting_status_ is already false, so it goes on to drop
// or cancel.
void X11DragSession::release(xcb_timestamp_t time) {
  xcb_ungrab_pointer(conn_, time);
  xcb_ungrab_keyboard(conn_, time);
  hide_picture();
  xcb_flush(conn_);
  // The target has not answered the last position yet: its answer decides whether this drops,
  // if it comes in time.
  if (target_ && waiting_status_) {
    release_time_ = time;
    arm(kStatusWait);
    return;
  }
  disarm();
  if (target_ && accepted_ && mask_ != kNone) {
    send(target_, "XdndDrop", {window_, 0, time, 0, 0});
    // Keeps the drag running after the button is up, as the target still has to fetch the data;
    // ended_ must stay set for filter() to serve it.
    dropped_ = true;  // the target's finish ends the drag
    arm(kFinishWait);
    return;
  }
  cancel();
}

// Tells the target that the drag has left before finish() forgets which window it was.
void X11DragSession::cancel() {
  if (target_) send(target_, "XdndLeave", {window_, 0, 0, 0, 0});
  finish(kNone);
}

void X11DragSession::serve(const xcb_selection_request_event_t& r) {
  xcb_atom_t served = XCB_NONE;
  for (const auto& [type, bytes] : forms_) {
    if (atom(type) != r.target) continue;
    // Older requestors name no property; by convention the answer then goes into one named after
    // the target type.
    served = r.property != XCB_NONE ? r.property : r.target;
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, served, r.target, 8, uint32_t(bytes.size()),
                        bytes.data());
    break;
  }
  // For a type the drag does not offer, `served` is still none, which in the selection protocol
  // means the request is refused.
  pasteboard::send_selection_reply(conn_, r, served);
  if (dropped_) arm(kFinishWait);  // a target still fetching the data is still at work
}

void X11DragSession::finish(uint32_t operation) {
  // The callback is taken out first and called last, so it runs at most once and finds the session
  // idle: it can begin another drag from inside, and nothing here touches the new state
  // afterwards.
  std::function<void(uint32_t)> ended = std::exchange(ended_, nullptr);
  target_ = 0;
  dropped_ = false;
  release_time_.reset();
  disarm();
  hide_picture();
  xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
  xcb_flush(conn_);
  if (ended) ended(operation);
}

bool X11DragSession::filter(const xcb_generic_event_t* event) {
  // The top bit marks events sent by another client rather than the server; client messages carry
  // it, so it is removed before comparing.
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_CLIENT_MESSAGE) {
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // Checked before the test for a running drag, so that a timer message arriving after the end
    // is still swallowed.
    if (m->window == window_ && m->type == timeout_atom_) {
      // The target stopped answering: the drag ends as cancelled (after a drop, it has the data).
      if (ended_ && due_ && Clock::now() >= *due_) dropped_ ? finish(kNone) : cancel();
      return true;
    }
  }
  if (!ended_) return false;
  switch (type) {
    case XCB_MOTION_NOTIFY: {
      // Once the button is up the outcome depends on the target alone; further pointer events are
      // consumed without effect.
      if (dropped_ || release_time_) return true;
      const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      motion(m->root_x, m->root_y, m->time);
      return true;
    }
    case XCB_BUTTON_RELEASE: {
      if (dropped_ || release_time_) return true;
      const auto* b = reinterpret_cast<const xcb_button_release_event_t*>(event);
      if (b->detail != 1) return true;
      // The release may come at a point no motion event reported, so the target is settled for
      // that point first.
      motion(b->root_x, b->root_y, b->time);
      release(b->time);
      return true;
    }
    case XCB_KEY_PRESS: {
      const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
      if (dropped_ || release_time_ || std::find(escape_.begin(), escape_.end(), k->detail) == escape_.end()) return false;
      cancel();
      return true;
    }
    case XCB_SELECTION_REQUEST: {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      // Requests for selections that other windows of the connection own are left to their
      // handlers.
      if (r->owner != window_) return false;
      serve(*r);
      return true;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (m->window != window_ || m->format != 32) return false;
      // A late answer from a window the pointer has left does not match target_ and must not count
      // for the present one.
      if (m->type == atom("XdndStatus") && m->data.data32[0] == target_) {
        accepted_ = m->data.data32[1] & 1;
        accepted_action_ = m->data.data32[4];
        waiting_status_ = false;
        // Taking the time out clears it as well, so a release that was waiting is resumed once and
        // no second answer can repeat it.
        if (const auto at = std::exchange(release_time_, std::nullopt)) {
          disarm();
          pending_position_.reset();
          release(*at);
        } else if (const auto next = std::exchange(pending_position_, std::nullopt); next && !dropped_) {
          // The point held back is handled like a fresh motion, with the time of the last one
          // seen, and may find another target by now.
          motion((*next)[0], (*next)[1], time_);
        }
      } else if (m->type == atom("XdndFinished") && dropped_) {
        // Version 5 targets say what they did; older ones took the action they accepted.
        const bool done = target_version_ < 5 || (m->data.data32[1] & 1);
        const xcb_atom_t action = target_version_ >= 5 ? m->data.data32[2] : accepted_action_;
        uint32_t operation = kNone;
        if (done) {
          // An action other than these three is mapped to the first the mask allows, in the order
          // copy, move, link: a mask of 18 gives a move, and a mask without any of them gives
          // kNone.
          if (action == atom("XdndActionCopy")) operation = kCopy;
          else if (action == atom("XdndActionMove")) operation = kMove;
          else if (action == atom("XdndActionLink")) operation = kLink;
          else operation = kCopy & mask_ ? kCopy : mask_ & kMove ? kMove : kLink & mask_;
        }
        finish(operation);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace sys::dnd
