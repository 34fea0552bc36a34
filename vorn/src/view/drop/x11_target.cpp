#include "vorn/src/view/drop/x11_target.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "vorn/src/text/clipboard/file_url.h"

namespace vorn::platform::drop::x11 {

namespace {

// Answers of the server, freed when they go out of scope.
template <class T>
struct Owned {
  T* p = nullptr;
  explicit Owned(T* r) : p(r) {}
  ~Owned() { std::free(p); }
  Owned(const Owned&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The longest property read, in 32-bit units: a form's bytes at most.
constexpr uint32_t kMaxPropertyWords = uint32_t(Target::kMaxFormBytes / 4);
// The property the dragged data is asked into, on the window it is dragged over.
constexpr const char* kDataProperty = "VORN_XDND_DATA";

// The addresses of a file list, comment lines left out.
std::vector<std::string> list_lines(const std::string& list) {
  std::vector<std::string> out;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

struct Target::Drag {
  xcb_window_t source = XCB_NONE;
  std::vector<std::string> types;  // offered, in the source's order
  Point point;
  uint32_t time = XCB_CURRENT_TIME;
  std::map<std::string, std::string> data;  // fetched forms
  std::set<std::string> asked;              // asked for, answered or not
  bool fetching = false;
  bool dropping = false;
  // A form coming in chunks: its type and what came so far.
  std::optional<std::pair<std::string, std::string>> incoming;
  // A promised file the source is writing: where, and who waits for it.
  std::optional<std::string> saving_path;
  std::function<void(std::optional<std::string>)> saving_arrived;

  bool offers(std::string_view type) const { return std::find(types.begin(), types.end(), type) != types.end(); }
  const std::string* form(std::string_view type) const {
    const auto it = data.find(std::string(type));
    return it == data.end() ? nullptr : &it->second;
  }
};

namespace {

// The drag as the drop target reads it: one item per address of a fetched file list, else one
// item offering every type of the drag.
class DragInfo final : public DropInfo {
 public:
  using Receiver = std::function<size_t(const std::string&, std::function<void(std::optional<std::string>)>)>;
  explicit DragInfo(const Target::Drag& drag, Receiver receive = nullptr) : drag_(drag), receive_(std::move(receive)) {
    if (const std::string* list = drag.form(kFileListType)) files_ = list_lines(*list);
  }
  uint8_t source_operations() override {
    // A source proposes an action, and a target may take a copy whatever it proposed.
    return kOperationCopy | kOperationGeneric;
  }
  Point location() override { return drag_.point; }
  std::vector<std::vector<std::string>> item_types() override {
    if (files_) return std::vector<std::vector<std::string>>(files_->size(), {std::string(kFileListType)});
    return {drag_.types};
  }
  std::optional<std::string> item_string(size_t item, std::string_view type) override {
    if (files_) {
      if (type == kFileListType && item < files_->size()) return (*files_)[item];
      return std::nullopt;
    }
    // A promise names no content type of its own: the first type of the drag that says one.
    if (type == kPromiseContentType) {
      for (const std::string& offered : drag_.types)
        if (promised_extension(offered)) return offered;
      return std::nullopt;
    }
    return item_data(item, type);
  }
  std::optional<std::string> item_data(size_t item, std::string_view type) override {
    if (item != 0) return std::nullopt;
    const std::string* form = drag_.form(type);
    return form ? std::optional<std::string>(*form) : std::nullopt;
  }
  size_t receive_promises(const std::string& folder, std::function<void(std::optional<std::string>)> arrived) override {
    return receive_ ? receive_(folder, std::move(arrived)) : 0;
  }

 private:
  const Target::Drag& drag_;
  Receiver receive_;
  std::optional<std::vector<std::string>> files_;
};

}  // namespace

Target::Target(xcb_connection_t* connection) : conn_(connection) {}
Target::~Target() = default;

xcb_atom_t Target::atom(const std::string& name) {
  if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  Owned r(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr));
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  atoms_.emplace(name, a);
  return a;
}

std::string Target::atom_name(xcb_atom_t a) {
  for (const auto& [name, known] : atoms_)
    if (known == a) return name;
  Owned r(xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, a), nullptr));
  if (!r) return {};
  std::string name(xcb_get_atom_name_name(r.p), size_t(xcb_get_atom_name_name_length(r.p)));
  atoms_.emplace(name, a);
  return name;
}

void Target::install(xcb_window_t window, double scale) {
  scales_[window] = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  const uint32_t version = kXdndVersion;
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
  xcb_flush(conn_);
}

void Target::send(xcb_window_t to, xcb_atom_t type, std::array<uint32_t, 5> data) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = to;
  m.type = type;
  std::copy(data.begin(), data.end(), m.data.data32);
  xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  xcb_flush(conn_);
}

bool Target::filter(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto& p = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
    const auto it = drags_.find(p.window);
    if (p.atom != atom(kDataProperty) || it == drags_.end()) return false;
    // Each new value of a form in chunks is its next chunk.
    if (p.state == XCB_PROPERTY_NEW_VALUE && it->second.incoming) chunk(p.window);
    return true;
  }
  if (type == XCB_SELECTION_NOTIFY) {
    const auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(event);
    if (n.selection != atom("XdndSelection") || !drags_.count(n.requestor)) return false;
    arrived(n);
    return true;
  }
  if (type != XCB_CLIENT_MESSAGE) return false;
  const auto& m = *reinterpret_cast<const xcb_client_message_event_t*>(event);
  // Only windows that said they take drags are spoken for.
  if (m.format != 32 || !scales_.count(m.window)) return false;
  if (m.type == atom("XdndEnter")) enter(m.window, m);
  else if (m.type == atom("XdndPosition")) position(m.window, m);
  else if (m.type == atom("XdndLeave")) leave(m.window);
  else if (m.type == atom("XdndDrop")) dropped(m.window, m);
  else return false;
  return true;
}

void Target::enter(xcb_window_t window, const xcb_client_message_event_t& m) {
  // A new drag replaces one whose end never came.
  if (drags_.count(window)) leave(window);
  Drag& d = drags_[window];
  d.source = m.data.data32[0];
  std::vector<xcb_atom_t> offered;
  if (m.data.data32[1] & 1) {
    // More than three types: the source lists them on its window.
    Owned p(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, d.source, atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (p && p->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.p));
      offered.assign(atoms, atoms + xcb_get_property_value_length(p.p) / 4);
    }
  } else {
    for (int i = 2; i < 5; ++i)
      if (m.data.data32[i] != XCB_NONE) offered.push_back(m.data.data32[i]);
  }
  for (const xcb_atom_t a : offered) {
    if (std::string name = atom_name(a); !name.empty()) d.types.push_back(std::move(name));
  }
}

void Target::position(xcb_window_t window, const xcb_client_message_event_t& m) {
  const auto it = drags_.find(window);
  if (it == drags_.end() || it->second.dropping) return;
  Drag& d = it->second;
  const int16_t root_x = int16_t(m.data.data32[2] >> 16), root_y = int16_t(m.data.data32[2] & 0xffff);
  d.time = m.data.data32[3];
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  Owned at(xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, root, window, root_x, root_y), nullptr));
  const auto known = scales_.find(window);
  const double scale = known == scales_.end() ? 1.0 : known->second;
  if (at) d.point = {float(at->dst_x / scale), float(at->dst_y / scale)};
  // The file list is asked for at once so that the view can show the files as they hover; until
  // it is in, the drag is refused.
  if (!d.fetching) fetch_next(window, d.time);
  answer(window);
}

void Target::leave(xcb_window_t window) {
  drops_.exited(window);
  drags_.erase(window);
}

void Target::dropped(xcb_window_t window, const xcb_client_message_event_t& m) {
  const auto it = drags_.find(window);
  if (it == drags_.end()) {
    // A drop without a drag we know of: the source still waits for an end.
    send(m.data.data32[0], atom("XdndFinished"), {window, 0, XCB_NONE, 0, 0});
    return;
  }
  Drag& d = it->second;
  if (d.dropping) return;
  d.dropping = true;
  d.time = m.data.data32[2];
  if (!drops_.prepare(window)) return finish(window, false);
  if (d.fetching || fetch_next(window, d.time)) return;  // performed once the data is in
  perform(window);
}

void Target::perform(xcb_window_t window) {
  Drag& d = drags_.at(window);
  DragInfo info(d, [this, window](const std::string& folder, std::function<void(std::optional<std::string>)> arrived) {
    return save_promise(window, folder, std::move(arrived));
  });
  const bool accepted = drops_.perform(window, info);
  if (d.saving_path) return;  // finished once the source says the promised file is written
  finish(window, accepted);
}

size_t Target::save_promise(xcb_window_t window, const std::string& folder,
                            std::function<void(std::optional<std::string>)> arrived) {
  Drag& d = drags_.at(window);
  if (!d.offers(kPromiseType)) return 0;
  // The source suggests a name on its window; the address it gets back names the file to write.
  const xcb_atom_t promise = atom(std::string(kPromiseType));
  Owned suggested(xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, d.source, promise, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  std::string name;
  if (suggested && suggested->format == 8) {
    name.assign(static_cast<const char*>(xcb_get_property_value(suggested.p)),
                size_t(xcb_get_property_value_length(suggested.p)));
  }
  const std::string path = folder + "/" + promised_file_name(name);
  const std::string address = clipboard::file_url(path);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, d.source, promise, atom("text/plain"), 8, uint32_t(address.size()),
                      address.data());
  xcb_convert_selection(conn_, window, atom("XdndSelection"), promise, atom(kDataProperty), d.time);
  xcb_flush(conn_);
  d.fetching = true;
  d.saving_path = path;
  d.saving_arrived = std::move(arrived);
  return 1;
}

void Target::saved(xcb_window_t window, const xcb_selection_notify_event_t& n) {
  Drag& d = drags_.at(window);
  std::string answer;
  if (n.property != XCB_NONE) {
    Owned p(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 1, window, n.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr));
    if (p) answer.assign(static_cast<const char*>(xcb_get_property_value(p.p)), size_t(xcb_get_property_value_length(p.p)));
  }
  // "S": written (some sources end the answer with a NUL). Anything else ("E" an error, "F"
  // asking for the data instead) takes nothing.
  std::optional<std::string> path = std::exchange(d.saving_path, std::nullopt);
  struct stat st{};
  if (!answer.starts_with('S') || ::lstat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) path.reset();
  const bool written = path.has_value();
  if (auto arrived = std::exchange(d.saving_arrived, nullptr)) arrived(std::move(path));
  finish(window, written);
}

bool Target::fetch_next(xcb_window_t window, uint32_t time) {
  Drag& d = drags_.at(window);
  std::vector<std::string_view> wanted;
  if (d.offers(kFileListType)) {
    wanted.push_back(kFileListType);
  } else if (d.dropping) {
    // An image's bytes, of the first type the table takes, and the page it came from.
    for (const ImageType& t : kImageTypes) {
      if (d.offers(t.type)) {
        wanted.push_back(t.type);
        break;
      }
    }
    if (d.offers(kSourceUrlType)) wanted.push_back(kSourceUrlType);
  }
  for (const std::string_view type : wanted) {
    if (!d.asked.insert(std::string(type)).second) continue;
    xcb_convert_selection(conn_, window, atom("XdndSelection"), atom(std::string(type)), atom(kDataProperty), time);
    xcb_flush(conn_);
    d.fetching = true;
    return true;
  }
  return false;
}

void Target::arrived(const xcb_selection_notify_event_t& n) {
  Drag& d = drags_.at(n.requestor);
  if (d.incoming) return;  // an answer that is not the one awaited
  d.fetching = false;
  if (d.saving_path && n.target == atom(std::string(kPromiseType))) return saved(n.requestor, n);
  if (n.property != XCB_NONE) {
    Owned p(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 1, n.requestor, n.property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords),
        nullptr));
    if (p && p->type == atom("INCR")) {
      // In chunks: reading the announcement deleted it, which asks for the first chunk.
      xcb_flush(conn_);
      d.incoming.emplace(atom_name(n.target), std::string());
      d.fetching = true;
      return;
    }
    if (p && p->bytes_after == 0) {
      const auto* bytes = static_cast<const char*>(xcb_get_property_value(p.p));
      d.data[atom_name(n.target)] = std::string(bytes, size_t(xcb_get_property_value_length(p.p)));
    }
  }
  proceed(n.requestor, n.time);
}

void Target::chunk(xcb_window_t window) {
  Drag& d = drags_.at(window);
  Owned p(xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 1, window, atom(kDataProperty), XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords),
      nullptr));
  xcb_flush(conn_);  // the deletion asks for the next chunk
  auto& [type, bytes] = *d.incoming;
  const size_t n = p ? size_t(xcb_get_property_value_length(p.p)) : 0;
  if (p && n > 0 && p->bytes_after == 0 && bytes.size() + n <= kMaxFormBytes) {
    bytes.append(static_cast<const char*>(xcb_get_property_value(p.p)), n);
    return;
  }
  // The empty chunk ends the form; a form too large, or a failed read, counts as absent.
  if (p && n == 0) d.data[type] = std::move(bytes);
  d.incoming.reset();
  d.fetching = false;
  proceed(window, d.time);
}

void Target::proceed(xcb_window_t window, uint32_t time) {
  if (fetch_next(window, time)) return;
  if (drags_.at(window).dropping) perform(window);
  else answer(window);
}

void Target::answer(xcb_window_t window) {
  Drag& d = drags_.at(window);
  DragInfo info(d);
  const uint8_t operation = drops_.update(window, info);
  // Bit 1: positions are wanted all over the window, not only outside a quiet rectangle.
  const uint32_t flags = (operation != kOperationNone ? 1u : 0u) | 2u;
  send(d.source, atom("XdndStatus"),
       {window, flags, 0, 0, operation != kOperationNone ? atom("XdndActionCopy") : uint32_t(XCB_NONE)});
}

void Target::finish(xcb_window_t window, bool accepted) {
  const xcb_window_t source = drags_.at(window).source;
  drags_.erase(window);
  send(source, atom("XdndFinished"), {window, accepted ? 1u : 0u, accepted ? atom("XdndActionCopy") : uint32_t(XCB_NONE), 0, 0});
}

}  // namespace vorn::platform::drop::x11
