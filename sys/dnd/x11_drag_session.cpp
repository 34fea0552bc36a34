#include "sys/dnd/x11_drag_session.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

namespace sys::dnd {

namespace {

constexpr uint32_t kDragProtocolVersion = 5;

template <class T>
struct Freed {
  T* p = nullptr;
  explicit Freed(T* r) : p(r) {}
  ~Freed() { std::free(p); }
  Freed(const Freed&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

X11DragSession::X11DragSession(xcb_connection_t* connection, std::function<bool(xcb_window_t)> ours)
    : conn_(connection), ours_(std::move(ours)) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  root_ = screen->root;
  window_ = xcb_generate_id(conn_);
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
}

X11DragSession::~X11DragSession() {
  if (ended_) finish(kNone);
  xcb_destroy_window(conn_, window_);
  xcb_flush(conn_);
}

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
  xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  xcb_flush(conn_);
}

bool X11DragSession::begin(DragRequest request, std::function<void(uint32_t)> ended) {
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
  if (!files.empty()) forms_["text/uri-list"] = files;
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
  xcb_set_selection_owner(conn_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
  std::vector<xcb_atom_t> types;
  for (const auto& [type, bytes] : forms_) types.push_back(atom(type));
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("XdndTypeList"), XCB_ATOM_ATOM, 32,
                      uint32_t(types.size()), types.data());
  xcb_flush(conn_);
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
  for (int depth = 0; depth < 16; ++depth) {
    Freed child(xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, root_, at, root_x, root_y), nullptr));
    if (!child || child->child == XCB_NONE) return std::nullopt;
    at = child->child;
    Freed aware(xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, at, atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr));
    if (aware && aware->format == 32 && xcb_get_property_value_length(aware.p) >= 4) {
      if (ours_ && ours_(at)) return std::nullopt;  // our own windows take none of our drags
      const uint32_t version = *static_cast<const uint32_t*>(xcb_get_property_value(aware.p));
      return std::make_pair(at, std::min(version, kDragProtocolVersion));
    }
  }
  return std::nullopt;
}

void X11DragSession::motion(int16_t root_x, int16_t root_y, xcb_timestamp_t time) {
  time_ = time;
  const std::optional<std::pair<xcb_window_t, uint32_t>> under = target_at(root_x, root_y);
  const xcb_window_t now = under ? under->first : 0;
  if (now != target_) {
    if (target_) send(target_, "XdndLeave", {window_, 0, 0, 0, 0});
    target_ = now;
    accepted_ = waiting_status_ = false;
    if (!target_) return;
    target_version_ = under->second;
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
    pending_position_ = {root_x, root_y};
    return;
  }
  const char* action = mask_ & kCopy ? "XdndActionCopy" : mask_ & kMove ? "XdndActionMove" : mask_ & kLink ? "XdndActionLink" : nullptr;
  send(target_, "XdndPosition",
       {window_, 0, (uint32_t(uint16_t(root_x)) << 16) | uint16_t(root_y), time, action ? atom(action) : uint32_t(XCB_NONE)});
  waiting_status_ = true;
}

void X11DragSession::release(xcb_timestamp_t time) {
  xcb_ungrab_pointer(conn_, time);
  xcb_flush(conn_);
  // The target has not answered the last position yet: its answer decides whether this drops.
  if (target_ && waiting_status_) {
    release_time_ = time;
    return;
  }
  if (target_ && accepted_ && mask_ != kNone) {
    send(target_, "XdndDrop", {window_, 0, time, 0, 0});
    dropped_ = true;  // the target's finish ends the drag
    return;
  }
  if (target_) send(target_, "XdndLeave", {window_, 0, 0, 0, 0});
  finish(kNone);
}

void X11DragSession::serve(const xcb_selection_request_event_t& r) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r.time;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  n.property = XCB_NONE;
  for (const auto& [type, bytes] : forms_) {
    if (atom(type) != r.target) continue;
    const xcb_atom_t property = r.property != XCB_NONE ? r.property : r.target;
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, uint32_t(bytes.size()),
                        bytes.data());
    n.property = property;
    break;
  }
  xcb_send_event(conn_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(conn_);
}

void X11DragSession::finish(uint32_t operation) {
  std::function<void(uint32_t)> ended = std::exchange(ended_, nullptr);
  target_ = 0;
  dropped_ = false;
  release_time_.reset();
  xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
  xcb_flush(conn_);
  if (ended) ended(operation);
}

bool X11DragSession::filter(const xcb_generic_event_t* event) {
  if (!ended_) return false;
  const uint8_t type = event->response_type & 0x7f;
  switch (type) {
    case XCB_MOTION_NOTIFY: {
      if (dropped_ || release_time_) return true;
      const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      motion(m->root_x, m->root_y, m->time);
      return true;
    }
    case XCB_BUTTON_RELEASE: {
      if (dropped_ || release_time_) return true;
      const auto* b = reinterpret_cast<const xcb_button_release_event_t*>(event);
      if (b->detail != 1) return true;
      motion(b->root_x, b->root_y, b->time);
      release(b->time);
      return true;
    }
    case XCB_SELECTION_REQUEST: {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      if (r->owner != window_) return false;
      serve(*r);
      return true;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (m->window != window_ || m->format != 32) return false;
      if (m->type == atom("XdndStatus") && m->data.data32[0] == target_) {
        accepted_ = m->data.data32[1] & 1;
        accepted_action_ = m->data.data32[4];
        waiting_status_ = false;
        if (const auto at = std::exchange(release_time_, std::nullopt)) {
          pending_position_.reset();
          release(*at);
        } else if (const auto next = std::exchange(pending_position_, std::nullopt); next && !dropped_) {
          motion((*next)[0], (*next)[1], time_);
        }
      } else if (m->type == atom("XdndFinished") && dropped_) {
        // Version 5 targets say what they did; older ones took the action they accepted.
        const bool done = target_version_ < 5 || (m->data.data32[1] & 1);
        const xcb_atom_t action = target_version_ >= 5 ? m->data.data32[2] : accepted_action_;
        uint32_t operation = kNone;
        if (done) {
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
