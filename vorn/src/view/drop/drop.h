#pragma once
// The drop target of every window: a small queue of drop steps per view (enter, move, drop,
// leave) that the window host drains into the runtime's file-drag entries, and the drop itself,
// which hands the runtime real files only: dragged files as they are, images saved into a fresh
// private folder, promised files received into it.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/src/view/drop/drop_info.h"

namespace vorn::platform::drop {

namespace step {
struct Enter {
  Point point;
  std::vector<std::string> paths;  // hover paths
  friend bool operator==(const Enter&, const Enter&) = default;
};
struct Move {
  Point point;
  friend bool operator==(const Move&, const Move&) = default;
};
struct Drop {
  Point point;
  std::vector<std::string> paths;
  friend bool operator==(const Drop&, const Drop&) = default;
};
struct Leave {
  friend bool operator==(const Leave&, const Leave&) = default;
};
}  // namespace step
using Step = std::variant<step::Enter, step::Move, step::Drop, step::Leave>;

namespace item {
struct File {
  std::string path;
  friend bool operator==(const File&, const File&) = default;
};
struct Promise {
  std::optional<std::string_view> extension;
  friend bool operator==(const Promise&, const Promise&) = default;
};
struct Image {
  std::string_view type, extension;
  friend bool operator==(const Image&, const Image&) = default;
};
}  // namespace item
using Item = std::variant<item::File, item::Promise, item::Image>;

// Types of the dragged data, as the X11 drag protocol names them.
inline constexpr std::string_view kFileListType = "text/uri-list";
inline constexpr std::string_view kSourceUrlType = "text/x-moz-url";  // the page address of a dragged image
inline constexpr std::string_view kPromiseType = "XdndDirectSave0";
inline constexpr std::string_view kPromiseContentType = "application/x-promised-content-type";
// Searched in this order; the first the item offers wins. TIFF is saved as PNG.
struct ImageType {
  std::string_view type, extension;
};
inline constexpr ImageType kImageTypes[] = {{"image/png", "png"},   {"image/jpeg", "jpg"}, {"image/gif", "gif"},
                                            {"image/webp", "webp"}, {"image/heic", "heic"}, {"image/tiff", "png"}};

// The extension a promised file of that content type shows while it hovers; none when unknown.
std::optional<std::string_view> promised_extension(std::string_view content_type);
// The name a source suggests for a promised file, kept to one plain name inside the drop's
// folder: no folders, controls, leading "-" or ".", at most 255 bytes; "File" when nothing is left.
std::string promised_file_name(std::string_view suggested);

std::optional<Item> classify(DropInfo& info, size_t index, const std::vector<std::string>& types);
std::vector<Item> items(DropInfo& info);
std::string hover_path(const Item& item);
// A file name's stem from an image's source address: the last path segment without its
// extension, made safe to use as a file name; none when nothing usable is left.
std::optional<std::string> url_stem(std::string_view url);
// A fresh folder of its own for one drop, private to this user, under the temporary folder.
std::optional<std::string> drop_dir();
// Writes `bytes` to a new file named stem.ext (or "stem N.ext") in `folder`, never through an
// existing name or link; the path written, or none.
std::optional<std::string> save_new_file(const std::string& folder, std::string_view stem, std::string_view extension,
                                         std::string_view bytes);

// The drop state of every view, keyed by the view's identity.
class Drops {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  Drops();
  explicit Drops(Clock now);

  uint8_t update(uintptr_t view, DropInfo& info);  // drag entered or moved: the operation answered
  void exited(uintptr_t view);
  bool prepare(uintptr_t view) const;
  bool perform(uintptr_t view, DropInfo& info);
  // The steps queued for the view, oldest first; also ends receptions that have waited too long.
  std::vector<Step> take(uintptr_t view);
  bool over(uintptr_t view) const;

  static constexpr std::chrono::seconds kReceptionLimit{30};

 private:
  struct Reception;
  void push(uintptr_t view, Step step);
  void settle_receptions();

  struct Dest {
    std::vector<Step> steps;
    bool over = false;
  };
  std::map<uintptr_t, Dest> dests_;
  std::vector<std::shared_ptr<Reception>> receptions_;
  Clock now_;
};

}  // namespace vorn::platform::drop
