/*
 * Speaks the X11 selection protocol over xcb, both as the reader of another client's selection and
 * as the owner that answers requests. open_x11() sets up the connection, an unmapped window and
 * the XFixes subscription and gives them to the board. Events come in through pump() or, while a
 * call blocks, through wait_for(); both pass them to handle(), which tracks ownership and the
 * change count and answers requestors. While `owned_` is set, reads come from `items_` without
 * asking the server; otherwise convert() asks the owner and collects the answer from one property
 * on our window.
 */
#include "sys/pasteboard/x11_pasteboard.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "sys/pasteboard/x11_selection_reply.h"

namespace sys::pasteboard {

namespace {

using Clock = std::chrono::steady_clock;
// A reader waits this long for the owner's next answer; an owner that never answers must not
// stall every window's clipboard.
constexpr std::string_view kUtf8String = "UTF8_STRING";

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete.
struct FreeLater {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeLater>;

// One answer to another client that goes out in chunks (INCR).
struct Outgoing {
  // Requestor and property together identify a transfer. `data` is a copy, so a write() or a lost
  // selection in the middle does not change what the requestor receives; `at` counts the bytes
  // already written and never passes its size.
  xcb_window_t requestor = 0;
  xcb_atom_t property = 0, type = 0;
  std::string data;
  size_t at = 0;
  bool finished = false;  // the last, empty chunk was written
};

class X11Pasteboard final : public Pasteboard {
 public:
  // Takes over the connection, which the destructor closes. `xfixes_event` is the number of the
  // extension's first event, which the server assigns per display.
  X11Pasteboard(xcb_connection_t* c, xcb_window_t window, uint8_t xfixes_event, std::string_view selection,
                std::chrono::milliseconds read_wait)
      : c_(c), window_(window), xfixes_event_(xfixes_event), read_wait_(read_wait) {
    clipboard_ = atom(selection);
    primary_ = selection == "PRIMARY";
    targets_ = atom("TARGETS");
    incr_ = atom("INCR");
    timestamp_atom_ = atom("TIMESTAMP");
    property_ = atom("VORN_CLIPBOARD");
    manager_ = atom("CLIPBOARD_MANAGER");
    save_targets_ = atom("SAVE_TARGETS");
    utf8_ = atom(kUtf8String);
    const uint32_t max_units = xcb_get_maximum_request_length(c_);
    // The server gives its limit in units of four bytes, so this is a quarter of the largest
    // request, within bounds: 65535 units give chunks of 65535 bytes, 4194303 units are cut to
    // 262144.
    chunk_ = std::clamp<size_t>(size_t(max_units) * 4 / 4, 4096, 262144);
  }
  // Closing the connection also destroys the window, and a selection it owned is left without an
  // owner. Content that should outlive the board has to go through hand_over() before this.
  ~X11Pasteboard() override { xcb_disconnect(c_); }

  uint64_t change_count() override {
    // Handles the queued events first, so that a copy made elsewhere since the last call is
    // already counted.
    pump();
    return change_;
  }

  std::vector<std::string> types() override {
    if (owned_) return own_types();
    std::vector<std::string> out;
    const std::optional<std::string> list = convert(targets_, 1 << 20);
    if (!list) return out;
    // The answer is a packed array of 32-bit atoms. A tail shorter than four bytes is dropped: 10
    // bytes give two atoms. The copy through memcpy avoids reading an atom from an unaligned
    // address.
    for (size_t i = 0; i + 4 <= list->size(); i += 4) {
      xcb_atom_t a;
      std::memcpy(&a, list->data() + i, 4);
      out.push_back(atom_name(a));
    }
    return out;
  }

  std::optional<std::string> read(std::string_view type, size_t max_bytes) override {
    if (owned_) {
      const std::optional<std::string> mine = served(type);
      if (mine && mine->size() <= max_bytes) return mine;
      return std::nullopt;
    }
    // Text goes by two names, and UTF8_STRING is tried before the MIME name. A refusal comes back
    // quickly, so the second request costs little; a timeout would double the wait.
    if (type == kText) {
      if (std::optional<std::string> text = convert(utf8_, max_bytes)) return text;
      if (timed_out_) return std::nullopt;  // a silent owner is not asked twice
    }
    return convert(atom(type), max_bytes);
  }

  std::vector<std::string> file_urls() override {
    std::optional<std::string> list = read(kFileUrl, 1 << 24);
    if (!list) return {};
    return {std::move(*list)};
  }

  std::optional<std::string> write(std::vector<Item> items) override {
    // Events that arrive ahead of the stamp are handled on the way, so a selection clear left over
    // from an earlier change resets `owned_` before it is set below, not after.
    const xcb_timestamp_t when = server_time();
    xcb_set_selection_owner(c_, window_, clipboard_, when);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    // Setting the owner has no reply, and the server silently ignores a request whose time is too
    // old, so the owner is read back. `items_` is replaced only after this check, which keeps the
    // former content in place on refusal.
    if (!owner || owner->owner != window_) return "the pasteboard refused the content";
    items_ = std::move(items);
    text_served_ = 0;
    owned_ = true;
    owned_at_ = when;
    ++change_;  // counted now, so the core reads it right after the write; the event is ours
    own_events_.push_back(window_);
    return std::nullopt;
  }

  void clear() override {
    // Another client may have taken the selection already; its clear event, if queued, drops
    // `owned_` here and the call then does nothing.
    pump();
    if (!owned_) return;
    // Carries the time of our own write: the server ignores a request older than the selection's
    // last change, so a newer owner is not pushed out.
    xcb_set_selection_owner(c_, XCB_NONE, clipboard_, owned_at_);
    xcb_flush(c_);
    owned_ = false;
    items_.clear();
    outgoing_.clear();
    ++change_;
    own_events_.push_back(XCB_NONE);
  }

  // The descriptor belongs to the connection; the caller may wait on it but must not close it.
  int wait_fd() override { return xcb_get_file_descriptor(c_); }
  uint64_t text_served() override {
    // Requests still in the queue are answered, and counted, before the number is returned.
    pump();
    return text_served_;
  }

  void pump() override {
    xcb_flush(c_);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      handle(e);
      std::free(e);
    }
  }

  void hand_over(Clock::time_point deadline) override {
    // A selection lost in the meantime must be noticed first, or the manager would be asked to
    // save content that is no longer ours.
    pump();
    // A clipboard manager keeps copies, not selections: PRIMARY goes with its owner.
    if (!owned_ || primary_) return;
    Reply<xcb_get_selection_owner_reply_t> manager(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager_), nullptr));
    if (!manager || manager->owner == XCB_NONE) return;
    // The manager answers by requesting our content like any other client, and handle() serves
    // those requests inside the wait. A refusal also arrives as a selection notify and ends the
    // wait too.
    xcb_convert_selection(c_, window_, manager_, save_targets_, property_, owned_at_);
    // Serve the manager's requests until it says it saved the copy, or time runs out.
    wait_for(deadline, [&](const xcb_generic_event_t* e) {
      return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
             reinterpret_cast<const xcb_selection_notify_event_t*>(e)->selection == manager_;
    });
  }

 private:
  // Each name costs one round trip to the server and then comes from `atoms_`. The atom is created
  // if the server does not know it yet.
  xcb_atom_t atom(std::string_view name) {
    const auto it = atoms_.find(std::string(name));
    if (it != atoms_.end()) return it->second;
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.data()), nullptr));
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    atoms_.emplace(std::string(name), a);
    return a;
  }

  // Searches the cache by value before asking the server, so the atoms interned by the constructor
  // need no round trip.
  std::string atom_name(xcb_atom_t a) {
    for (const auto& [name, value] : atoms_)
      if (value == a) return name;
    Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
    if (!r) return {};
    // The name in the reply has no terminating zero, so its length has to be passed.
    std::string name(xcb_get_atom_name_name(r.get()), size_t(xcb_get_atom_name_name_length(r.get())));
    atoms_.emplace(name, a);
    return name;
  }

  // A server timestamp: what a property change on our window is stamped with.
  xcb_timestamp_t server_time() {
    // Appending zero bytes leaves the value as it is but still makes the server send a property
    // notify, which carries its clock.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, property_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_timestamp_t when = XCB_CURRENT_TIME;
    wait_for(Clock::now() + read_wait_, [&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
      if (p->window != window_ || p->atom != property_) return false;
      when = p->time;
      return true;
    });
    // Remains XCB_CURRENT_TIME when no notify came within the wait.
    return when;
  }

  std::vector<std::string> own_types() const {
    std::vector<std::string> out;
    if (items_.empty()) return out;
    const Item& first = items_.front();
    for (const auto& [type, bytes] : first.forms) {
      // File addresses are gathered from all the items, so the type is left out here and added
      // once at the end, even when only a later item has it.
      if (type == kFileUrl) continue;
      out.push_back(type);
      // Both names of UTF-8 text are offered when one was written, since served() answers to
      // either. If the item holds both, neither is added again.
      if (type == kText && !first.find(kUtf8String)) out.emplace_back(kUtf8String);
      if (type == kUtf8String && !first.find(kText)) out.emplace_back(kText);
    }
    if (std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.find(kFileUrl); })) out.emplace_back(kFileUrl);
    return out;
  }

  // What we serve for a target while we own the selection.
  std::optional<std::string> served(std::string_view type) const {
    if (items_.empty()) return std::nullopt;
    if (type == kFileUrl) {
      std::string list;
      for (const Item& item : items_)
        if (const std::string* url = item.find(kFileUrl)) list += *url + "\r\n";
      if (list.empty()) return std::nullopt;
      return list;
    }
    // A form goes by the name it was written under first: a clipboard saved from another owner
    // and put back keeps that owner's names (UTF8_STRING, not ours). The two names of UTF-8
    // text are one form.
    const Item& first = items_.front();
    if (const std::string* bytes = first.find(type)) return *bytes;
    const std::string_view other = type == kUtf8String ? kText : type == kText ? kUtf8String : std::string_view();
    if (const std::string* bytes = other.empty() ? nullptr : first.find(other)) return *bytes;
    return std::nullopt;
  }

  void handle(const xcb_generic_event_t* e) {
    // The top bit marks an event another client sent through the server, as selection owners do
    // with their notifies; it is masked off so that those match too.
    const uint8_t kind = e->response_type & 0x7f;
    if (kind == xfixes_event_ + XCB_XFIXES_SELECTION_NOTIFY) {
      const auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
      if (n->selection != clipboard_) return;
      // write() and clear() have counted their own changes already, so the matching event must not
      // count again. Events come in order, so a match also retires the entries before it: with our
      // window and XCB_NONE pending, an event for XCB_NONE removes both. An owner not in the list
      // is a foreign change.
      const auto mine = std::find(own_events_.begin(), own_events_.end(), n->owner);
      if (mine != own_events_.end()) own_events_.erase(own_events_.begin(), mine + 1);
      else ++change_;
      return;
    }
    switch (kind) {
      case XCB_SELECTION_REQUEST: answer(*reinterpret_cast<const xcb_selection_request_event_t*>(e)); break;
      case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<const xcb_selection_clear_event_t*>(e)->selection == clipboard_) {
          // The change count is left alone here, because the XFixes event for the new owner moves
          // it. Transfers in `outgoing_` hold their own data and go on.
          owned_ = false;
          items_.clear();
        }
        break;
      case XCB_PROPERTY_NOTIFY: continue_outgoing(*reinterpret_cast<const xcb_property_notify_event_t*>(e)); break;
      // Errors from requests sent without a check also come through the queue, with kind 0, for
      // example when a requestor's window is already gone. They are dropped here.
      default: break;
    }
  }

  void answer(const xcb_selection_request_event_t& r) {
    // Older clients may name no property; by convention the answer then goes into one named after
    // the target.
    xcb_atom_t property = r.property == XCB_NONE ? r.target : r.property;
    bool ok = owned_ && r.selection == clipboard_;
    if (ok && r.target == targets_) {
      std::vector<xcb_atom_t> list = {targets_, timestamp_atom_};
      for (const std::string& type : own_types()) list.push_back(atom(type));
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
    } else if (ok && r.target == timestamp_atom_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_INTEGER, 32, 1, &owned_at_);
    } else if (ok) {
      const std::string target = atom_name(r.target);
      const std::optional<std::string> data = served(target);
      ok = data.has_value();
      // Only text requests that could be answered count; listing the targets or a refused request
      // does not.
      if (ok && (target == kText || target == kUtf8String)) ++text_served_;
      if (ok && data->size() > chunk_) {
        // Too large for one request: the requestor takes it in chunks as it deletes each.
        const uint32_t size = uint32_t(std::min<size_t>(data->size(), UINT32_MAX));
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Asks for property events on the requestor's window, since its deletions drive the
        // transfer. This comes before the property is written, so that the first deletion cannot
        // be missed.
        xcb_change_window_attributes(c_, r.requestor, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, incr_, 32, 1, &size);
        // A client that asks again into the same property abandons the former transfer. Left in
        // the list, both entries would write on each deletion and mix their data.
        std::erase_if(outgoing_, [&](const Outgoing& o) { return o.requestor == r.requestor && o.property == property; });
        outgoing_.push_back({r.requestor, property, r.target, *data, 0, false});
      } else if (ok) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, uint32_t(data->size()), data->data());
      }
    }
    // Sent after the property is written, because the requestor reads it on receiving the reply.
    // XCB_NONE in place of a property means refusal.
    send_selection_reply(c_, r, ok ? property : XCB_NONE);
  }

  void continue_outgoing(const xcb_property_notify_event_t& p) {
    if (p.state != XCB_PROPERTY_DELETE) return;
    for (Outgoing& o : outgoing_) {
      if (o.requestor != p.window || o.property != p.atom) continue;
      // With chunks of 262144, 600000 bytes go out as 262144, 262144, 75712 and then 0. The empty
      // write tells the requestor that the data is complete, so the entry stays until that is
      // done. Deletions on our own window come here too and match no entry.
      const size_t n = std::min(chunk_, o.data.size() - o.at);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, o.requestor, o.property, o.type, 8, uint32_t(n), o.data.data() + o.at);
      o.at += n;
      if (n == 0) o.finished = true;
      xcb_flush(c_);
    }
    std::erase_if(outgoing_, [](const Outgoing& o) { return o.finished; });
  }

  // Handles events until `match` takes one or the deadline passes; false on timeout.
  bool wait_for(Clock::time_point deadline, const std::function<bool(const xcb_generic_event_t*)>& match) {
    xcb_flush(c_);
    for (;;) {
      // The queue is emptied before polling: xcb may have read events from the socket while
      // waiting for a reply, and poll() would not wake for those. A matched event is not passed to
      // handle().
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const bool hit = match(e);
        if (!hit) handle(e);
        std::free(e);
        if (hit) return true;
      }
      if (xcb_connection_has_error(c_)) return false;
      // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as expired.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, int(left));
    }
  }

  // The whole property (deleted as read); none when it is longer than `max_bytes`.
  std::optional<std::string> take_property(xcb_atom_t* type, size_t max_bytes) {
    std::string out;
    uint32_t offset = 0;
    for (;;) {
      // Reads up to 65536 units of four bytes, 262144 bytes, at a time without deleting, as the
      // rest must stay on the server until the loop has it. `offset` is in the same units.
      Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, 65536), nullptr));
      if (!r) return std::nullopt;
      *type = r->type;
      const size_t n = size_t(xcb_get_property_value_length(r.get()));
      if (out.size() + n > max_bytes) {
        xcb_delete_property(c_, window_, property_);
        return std::nullopt;
      }
      out.append(static_cast<const char*>(xcb_get_property_value(r.get())), n);
      offset += uint32_t(n / 4);
      if (r->bytes_after == 0) break;
    }
    // During a chunked transfer this deletion is the owner's signal to write the next piece, hence
    // the flush.
    xcb_delete_property(c_, window_, property_);
    xcb_flush(c_);
    return out;
  }

  std::optional<std::string> convert(xcb_atom_t target, size_t max_bytes) {
    // atom() gives XCB_NONE when the server did not reply, and there is no target to ask for then.
    if (target == XCB_NONE) return std::nullopt;
    // Removes what an earlier exchange left there, such as the empty value from server_time(), so
    // that it cannot pass for the new answer.
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
    xcb_atom_t answered = XCB_NONE;
    const bool got = wait_for(Clock::now() + read_wait_, [&](const xcb_generic_event_t* e) {
      if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
      const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
      if (n->requestor != window_ || n->selection != clipboard_) return false;
      answered = n->property;
      return true;
    });
    timed_out_ = !got;
    // An answer without a property means the owner refused the target or there is no owner. This
    // is not a timeout, so read() may go on to another name.
    if (!got || answered == XCB_NONE) return std::nullopt;
    xcb_atom_t type = XCB_NONE;
    // The limit is at least 16 so that the four-byte announcement of a chunked transfer gets
    // through even when `max_bytes` is smaller.
    std::optional<std::string> first = take_property(&type, std::max<size_t>(max_bytes, 16));
    if (!first) return std::nullopt;
    if (type != incr_) {
      // Catches what the raised limit let in: with `max_bytes` 10, a value of 12 bytes gets this
      // far and is rejected.
      if (first->size() > max_bytes) return std::nullopt;
      return first;
    }
    // In chunks: each arrives as a new value of the property, the last one empty. The wait
    // starts over with every chunk.
    std::string all;
    for (;;) {
      const bool more = wait_for(Clock::now() + read_wait_, [&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        // Our own deletions raise events for the same property, so only a new value counts as a
        // chunk.
        return p->window == window_ && p->atom == property_ && p->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!more) return std::nullopt;
      // Each chunk gets what is left of the limit: after 60 of 100 bytes, 40. `all` therefore
      // never outgrows `max_bytes` and the subtraction cannot wrap.
      std::optional<std::string> chunk = take_property(&type, max_bytes - all.size());
      if (!chunk) return std::nullopt;
      if (chunk->empty()) return all;
      all += *chunk;
    }
  }

  xcb_connection_t* c_;
  xcb_window_t window_;
  uint8_t xfixes_event_;
  // How long a read waits for the owner to answer (each INCR chunk restarts it).
  std::chrono::milliseconds read_wait_;
  xcb_atom_t clipboard_, targets_, incr_, timestamp_atom_, property_, manager_, save_targets_, utf8_;
  bool primary_ = false;  // the board is PRIMARY, not CLIPBOARD
  size_t chunk_ = 65536;
  std::map<std::string, xcb_atom_t> atoms_;
  uint64_t change_ = 0;
  std::vector<xcb_window_t> own_events_;  // owners of our own changes whose events are still due
  bool owned_ = false;
  uint64_t text_served_ = 0;
  bool timed_out_ = false;  // the last conversion got no answer at all
  xcb_timestamp_t owned_at_ = XCB_CURRENT_TIME;
  std::vector<Item> items_;
  std::vector<Outgoing> outgoing_;
};

}  // namespace

// Returns null on failure, with the reason in `error` unless that is null.
std::unique_ptr<Pasteboard> open_x11(std::string* error, Selection which, std::chrono::milliseconds read_wait) {
  const std::string_view selection = which == Selection::Primary ? "PRIMARY" : "CLIPBOARD";
  auto fail = [&](const char* why) -> std::unique_ptr<Pasteboard> {
    if (error) *error = why;
    return nullptr;
  };
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return fail("no display");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect() does not return null; a failed connection is an object in an error state that
  // still has to be released.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return fail("the display cannot be reached");
  }
  // This reply belongs to xcb's cache and must not be freed, unlike the ones held in Reply.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (!ext || !ext->present) {
    xcb_disconnect(c);
    return fail("the display lacks the XFixes extension");
  }
  // XFixes expects a client to announce its version before using other requests; the contents of
  // the reply are not used.
  Reply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The window is never mapped. It serves as the selection's owner and holds the property for
  // replies; the property mask is what lets server_time() and chunked reads see their events.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, XCB_CW_EVENT_MASK, &mask);
  auto board = std::make_unique<X11Pasteboard>(c, window, ext->first_event, selection, read_wait);
  Reply<xcb_intern_atom_reply_t> clipboard(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(selection.size()), selection.data()), nullptr));
  if (clipboard) {
    // The last two masks report an owner that vanished without a successor, so the change count
    // moves then as well.
    xcb_xfixes_select_selection_input(c, window, clipboard->atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  }
  xcb_flush(c);
  return board;
}

}  // namespace sys::pasteboard
