#pragma once
// The request records a transaction queues for other parts of the runtime: scrolling, the
// component playground and pop-up menus. The runtime carries them out after the handler returns.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/rc.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/core/callback/callback.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::runtime::elements {
// The element a pick read found.
struct Picked {
  std::string path;
  std::optional<std::string> key;
  friend bool operator==(const Picked&, const Picked&) = default;
};
}  // namespace vorn::runtime::elements

namespace vorn::el {
// A question about what is drawn at a window point, answered after the next paint.
struct PickRead {
  using Answer = std::function<void(states::States&, const std::optional<runtime::elements::Picked>&, tx::Tx&)>;
  // Only the first node the selector names, and its descendants, can be picked.
  std::optional<std::string> selector;
  // Shared so that a read copied into several queues still answers once: taking it empties it.
  Rc<std::optional<Answer>> callback;
  std::array<float, 2> point{};
  bool include_transparent = false;
};
}  // namespace vorn::el

namespace vorn::file_dialog {
// Why a file dialog gave no answer: refused, or impossible here.
struct FileDialogError {
  std::string message;
  friend bool operator==(const FileDialogError&, const FileDialogError&) = default;
};
// A dialog's answer: a path (absent: the user cancelled) or an error.
using FileDialogResult = std::expected<std::optional<std::string>, FileDialogError>;
}  // namespace vorn::file_dialog

namespace vorn::el::tx {
// A handler's change to the window's text selection: a byte range of the text an element key
// names, all the selectable text under an element, or nothing (also when `key` is absent). A quiet
// request is not reported to selection-change handlers.
struct SelectRequest {
  enum class Kind : uint8_t { Range, Subtree, Clear };
  std::optional<std::string> key;
  std::pair<size_t, size_t> range{};  // bytes, in any order, clamped to the text
  Kind kind = Kind::Range;
  bool quiet = false;

  static SelectRequest text_range(std::string key, size_t start, size_t end, bool quiet = false) {
    return {std::move(key), {start, end}, Kind::Range, quiet};
  }
  static SelectRequest subtree(std::string key, bool quiet = false) { return {std::move(key), {}, Kind::Subtree, quiet}; }
  static SelectRequest clear(bool quiet = false) { return {std::nullopt, {}, Kind::Clear, quiet}; }
  friend bool operator==(const SelectRequest&, const SelectRequest&) = default;
};

// A callback waiting for the clipboard's text. Shared so that a read copied into several queues
// still runs once: taking the callback empties the cell.
using ClipboardCallback = std::function<void(states::States&, const clipboard::content::ClipboardContent&, Tx&)>;
using ClipboardRead = Rc<std::optional<ClipboardCallback>>;

enum class FileDialogKind : uint8_t { Open, Save, Folder };
// The kind's name as the event log writes it.
const char* file_dialog_kind_name(FileDialogKind kind);

// A file-type filter: its name as the dialog lists it and the extensions it lets through.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileDialogOptions {
  std::optional<std::string> title, directory, file_name;
  std::vector<FileFilter> filters;  // in the order the dialog lists them
};

// A file dialog's answer: the chosen path (absent: cancelled) or the error text.
using FileDialogAnswer = std::function<void(states::States&, const file_dialog::FileDialogResult&, Tx&)>;

struct FileDialogRequest {
  FileDialogOptions options;
  FileDialogAnswer answer;
  FileDialogKind kind = FileDialogKind::Open;
};
using FileDialogCall = Rc<std::optional<FileDialogRequest>>;

// A window size change (absent size: only centring), at once or animated.
struct WindowFrameRequest {
  std::optional<std::array<float, 2>> size;
  bool animate = false;
  bool centre = false;
};

// Scroll a stick-to-bottom list to its end.
struct BottomRequest {
  std::string key;
  bool smooth = false;
  friend bool operator==(const BottomRequest&, const BottomRequest&) = default;
};

// The kinds of value a trace channel samples. An enum rather than a text, so that a transaction
// can never carry a kind the trace does not know.
enum class TraceKind : uint8_t { Level, Phase, Position };
const char* trace_kind_name(TraceKind kind);

struct TraceChannel {
  std::string name;
  TraceKind kind = TraceKind::Level;
  float value = 0;
  friend bool operator==(const TraceChannel&, const TraceChannel&) = default;
};
}  // namespace vorn::el::tx

namespace vorn::runtime::reveal {
// Scroll the enclosing viewports of the element with `key` until it shows.
struct ScrollReveal {
  std::string key;
  std::optional<std::string> second_key;
  uint8_t flags_a = 0;
  uint8_t flags_b = 0;
  friend bool operator==(const ScrollReveal&, const ScrollReveal&) = default;
};
}  // namespace vorn::runtime::reveal

namespace vorn::runtime::scroll_offset {
// Set the offset of the viewport with `key`.
struct ScrollRequest {
  std::string key;
  std::optional<float> x;
  std::optional<float> y;  // with `to_element`: the element's distance below the viewport top
  std::optional<vorn_motion::spring::Spring> spring;  // glide with it; none: jump
  bool to_element = false;  // scroll the keyed element's nearest vertical viewport to it
  friend bool operator==(const ScrollRequest&, const ScrollRequest&) = default;
};
}  // namespace vorn::runtime::scroll_offset

namespace vorn::playground {
enum class FoldAction : uint8_t { Unfold = 0, Fold = 1, Toggle = 2 };

// What handlers, keys and the command line ask of the playground; applied in queue order at the
// next commit.
struct Request {
  // Open; with a name, at the item it names.
  struct Open { std::optional<std::string> name; friend bool operator==(const Open&, const Open&) = default; };
  // Choose the variant and open at the item; a refused name or variant is reported.
  struct OpenAt {
    std::string name;
    std::optional<std::string> variant;
    friend bool operator==(const OpenAt&, const OpenAt&) = default;
  };
  struct Close { friend bool operator==(Close, Close) = default; };
  struct Toggle { friend bool operator==(Toggle, Toggle) = default; };
  struct Select { size_t index = 0; friend bool operator==(Select, Select) = default; };
  struct Replay { friend bool operator==(Replay, Replay) = default; };
  struct Leave { friend bool operator==(Leave, Leave) = default; };
  struct Variant { uint32_t number = 0; friend bool operator==(Variant, Variant) = default; };
  struct Trigger { char32_t key = 0; friend bool operator==(Trigger, Trigger) = default; };
  struct Appearance { bool dark = false; friend bool operator==(Appearance, Appearance) = default; };
  struct StageSize { uint32_t size = 0; friend bool operator==(StageSize, StageSize) = default; };
  struct ReduceMotion { bool on = false; friend bool operator==(ReduceMotion, ReduceMotion) = default; };
  struct SelectGroup { std::string path; friend bool operator==(const SelectGroup&, const SelectGroup&) = default; };
  struct Fold {
    std::string path;
    FoldAction action = FoldAction::Toggle;
    friend bool operator==(const Fold&, const Fold&) = default;
  };

  std::variant<Open, OpenAt, Close, Toggle, Select, Replay, Leave, Variant, Trigger, Appearance, StageSize,
               ReduceMotion, SelectGroup, Fold>
      kind;

  // Whether applying it rebuilds the stage, so the old stage's nodes and input state go.
  bool changes_stage() const {
    return std::holds_alternative<Open>(kind) || std::holds_alternative<OpenAt>(kind) ||
           std::holds_alternative<Close>(kind) || std::holds_alternative<Toggle>(kind) ||
           std::holds_alternative<Select>(kind) || std::holds_alternative<Replay>(kind) ||
           std::holds_alternative<Variant>(kind);
  }
  friend bool operator==(const Request&, const Request&) = default;
};
}  // namespace vorn::playground

namespace vorn::popup_menu {
// An item the user can pick.
struct Item {
  std::string id;
  std::string title;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> key_equivalent;  // the shortcut's display text
  std::optional<std::string> symbol;          // a symbol image's name
  friend bool operator==(const Item&, const Item&) = default;
};
struct PopupMenu;
struct Submenu {
  std::string title;
  std::shared_ptr<const PopupMenu> menu;  // shared by copies; never changed once built
  friend bool operator==(const Submenu& a, const Submenu& b);
};
struct Separator {
  friend bool operator==(Separator, Separator) = default;
};
using Entry = std::variant<Item, Submenu, Separator>;

struct PopupMenu {
  std::vector<Entry> items;
  std::optional<std::string> selected;  // the id shown as the current choice
  // A single-choice menu: the entry whose value is `current` checked, and `current` selected
  // even when no entry has it (the menu then opens below its anchor).
  static PopupMenu picker(const std::vector<std::pair<std::string, std::string>>& choices,
                          std::string_view current);
  // The item with `id`, depth first in item order, into submenus.
  const Item* find(std::string_view id) const;
  // Why the menu cannot be shown (an empty or repeated id, an empty submenu), or none.
  std::optional<std::string> fault() const;
  // {"items":[...], "selected": id when set}; an item {"id","title","enabled","checked", then
  // "keyEquivalent" and "symbol" when present}, a submenu {"submenu": title, "menu": {...}}, a
  // separator {"separator": true}.
  std::string to_json() const;
  friend bool operator==(const PopupMenu&, const PopupMenu&) = default;
};
inline bool operator==(const Submenu& a, const Submenu& b) {
  return a.title == b.title && (a.menu == b.menu || (a.menu && b.menu && *a.menu == *b.menu));
}

// Why an answer to the open pop-up menu was refused.
struct PopupMenuError {
  enum class Kind : uint8_t { NoMenu, NoItem, Disabled };
  Kind kind = Kind::NoMenu;
  std::string id;  // the item asked for (NoItem, Disabled)
  std::string display() const;
  friend bool operator==(const PopupMenuError&, const PopupMenuError&) = default;
};

// Where a menu opens: at an element, named by its key (or a key path), or at a point in window
// points, origin top left. Element keys convert to an anchor, so handlers pass them as text.
struct PopupAnchor {
  struct Key {
    std::string key;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Point {
    float x = 0, y = 0;
    friend bool operator==(Point, Point) = default;
  };
  std::variant<Key, Point> at;

  PopupAnchor() = default;  // the empty key, which names no element
  PopupAnchor(std::string key) : at(Key{std::move(key)}) {}
  PopupAnchor(const char* key) : at(Key{key}) {}
  PopupAnchor(std::string_view key) : at(Key{std::string(key)}) {}
  PopupAnchor(Point point) : at(point) {}

  // The element key of a key anchor; none for a point.
  const std::string* key() const {
    const Key* k = std::get_if<Key>(&at);
    return k ? &k->key : nullptr;
  }
  friend bool operator==(const PopupAnchor&, const PopupAnchor&) = default;
};

// A pop-up menu taken for showing: a copy of the menu, its anchor and the anchor's box in window
// points (x, y, width, height): the element's box as last painted, or the point with no size;
// then where the presenter puts it.
struct Show {
  PopupMenu menu;
  PopupAnchor anchor;
  std::array<float, 4> rect{};
  // The top-level item laid over the anchor (a picker's current choice sits on its control);
  // none opens the menu below a key anchor.
  std::optional<std::string> positioning;
  std::array<float, 2> location{};  // the menu's point in window points, origin top left
  float min_width = 0;              // at least the anchor element's width; 0 at a point

  // Places `menu` at `anchor`, whose box is `rect`.
  static Show make(PopupMenu menu, PopupAnchor anchor, std::array<float, 4> rect);
};
}  // namespace vorn::popup_menu
