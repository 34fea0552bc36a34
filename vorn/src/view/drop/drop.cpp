/*
 * Answers drags over each view and turns what is dropped into paths of real files. `update` queues
 * Enter and Move steps, `exited` queues Leave, and `perform` sorts the items with `classify`,
 * saves images into a fresh folder and asks the source for its promised files. Promised files
 * arrive through callbacks counted in a shared `Reception`, so their Drop step is queued later, by
 * `settle_receptions`, which runs at the start of `take`. The per-view `over` flag ties the calls
 * together: it decides between Enter and Move and whether a Leave is due.
 */
#include "vorn/src/view/drop/drop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/src/utf8.h"
#include "vorn/src/text/clipboard/file_url.h"
#include "vorn/src/text/clipboard/tiff.h"

namespace vorn::platform::drop {

namespace {

struct PromisedType {
  std::string_view type, extension;
};
// Types are compared whole, so plain text with a charset needs a row of its own.
constexpr PromisedType kPromisedTypes[] = {
    {"image/png", "png"},        {"image/jpeg", "jpg"},      {"image/tiff", "tiff"},
    {"image/heic", "heic"},      {"application/pdf", "pdf"}, {"video/mp4", "mp4"},
    {"text/plain", "txt"},       {"text/plain;charset=utf-8", "txt"}, {"image/gif", "gif"},
    {"image/webp", "webp"},      {"video/quicktime", "mov"},
};

bool has(const std::vector<std::string>& types, std::string_view type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may take only part of the bytes, so it repeats with the rest and retries when a signal
// interrupts it. A result of zero counts as failure, which keeps the loop from spinning.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

std::optional<std::string_view> promised_extension(std::string_view content_type) {
  for (const PromisedType& t : kPromisedTypes)
    if (content_type == t.type) return t.extension;
  return std::nullopt;
}

// "a/b/.-x.txt" loses its folders, then the leading "." and "-", and becomes "x.txt"; ".." loses
// both dots and becomes "File".
std::string promised_file_name(std::string_view suggested) {
  if (const size_t slash = suggested.rfind('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (size_t at = 0; at < suggested.size();) {
    const utf8::Char ch = utf8::decode(suggested, at);
    at += ch.length;
    const bool control = ch.code < 0x20 || (ch.code >= 0x7f && ch.code <= 0x9f);
    // Tests the name built so far rather than the position, so a whole run of leading dots and
    // dashes goes while later ones stay.
    if (control || (name.empty() && (ch.code == '-' || ch.code == '.'))) continue;
    std::string one;
    utf8::append(one, ch.code);
    // Stops before the character that would pass 255 bytes, so none is cut in half.
    if (name.size() + one.size() > 255) break;
    name += one;
  }
  return name.empty() ? std::string("File") : name;
}

// The order sets the priority: a file list beats a promise, and a promise beats image data. An
// item with a file list that yields no path is refused outright, even if it also offers an image.
std::optional<Item> classify(DropInfo& info, size_t index, const std::vector<std::string>& types) {
  if (has(types, kFileListType)) {
    const std::optional<std::string> list = info.item_string(index, kFileListType);
    if (!list) return std::nullopt;
    // The first address that is not a comment line.
    for (size_t at = 0; at < list->size();) {
      size_t end = list->find('\n', at);
      if (end == std::string::npos) end = list->size();
      std::string_view line = std::string_view(*list).substr(at, end - at);
      // Lines may end in CR LF; the search split at LF, so the CR is still attached.
      if (line.ends_with('\r')) line.remove_suffix(1);
      at = end + 1;
      if (line.empty() || line.starts_with('#')) continue;
      if (std::optional<std::string> path = clipboard::file_path(line)) return item::File{std::move(*path)};
      return std::nullopt;
    }
    return std::nullopt;
  }
  if (has(types, kPromiseType)) {
    const std::optional<std::string> promised = info.item_string(index, kPromiseContentType);
    // A missing or unknown content type still makes a promise, just one without an extension.
    return item::Promise{promised ? promised_extension(*promised) : std::nullopt};
  }
  for (const ImageType& t : kImageTypes)
    if (has(types, t.type)) return item::Image{t.type, t.extension};
  return std::nullopt;
}

std::vector<Item> items(DropInfo& info) {
  std::vector<Item> out;
  const std::vector<std::vector<std::string>> all = info.item_types();
  // Refused items are left out, so positions in `out` need not match the source's item indexes.
  for (size_t i = 0; i < all.size(); ++i)
    if (std::optional<Item> item = classify(info, i, all[i])) out.push_back(std::move(*item));
  return out;
}

// Only a dragged file has a real path while it hovers. The others get a made-up name carrying the
// extension, so a TIFF image hovers as "Image.png".
std::string hover_path(const Item& item) {
  if (const auto* file = std::get_if<item::File>(&item)) return file->path;
  if (const auto* promise = std::get_if<item::Promise>(&item)) {
    return promise->extension ? "File." + std::string(*promise->extension) : std::string("File");
  }
  return "Image." + std::string(std::get<item::Image>(item).extension);
}

std::optional<std::string> url_stem(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(scheme + 3);
  // Query and fragment go first, since they may hold slashes and dots that would mislead the
  // searches below.
  rest = rest.substr(0, rest.find_first_of("#?"));
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view path = rest.substr(slash + 1);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // Only the last extension goes: "cat.tar.gz" gives "cat.tar", while ".jpg" leaves nothing and
  // ends as none.
  if (const size_t dot = segment.rfind('.'); dot != std::string_view::npos) segment = segment.substr(0, dot);
  std::string stem;
  size_t kept = 0;
  // The limit counts characters kept, so skipped ones do not use it up.
  for (size_t at = 0; at < segment.size() && kept < 80;) {
    const utf8::Char ch = utf8::decode(segment, at);
    at += ch.length;
    // Controls and separators never reach a file name; a leading "-" would read as an option.
    const bool control = ch.code < 0x20 || (ch.code >= 0x7f && ch.code <= 0x9f);
    if (control || ch.code == ':' || ch.code == '\\' || (ch.code == '-' && stem.empty())) continue;
    utf8::append(stem, ch.code);
    ++kept;
  }
  if (stem.empty() || stem.starts_with('.')) return std::nullopt;
  return stem;
}

std::optional<std::string> drop_dir() {
  // Keeps names apart when this process takes two drops within the same millisecond.
  static std::atomic<uint64_t> next{0};
  const uint64_t counter = next.fetch_add(1);
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  Fd base_fd{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (base_fd.fd < 0) return std::nullopt;
  // The shared parent must be ours and closed to others, and never a link planted in its place.
  if (::mkdirat(base_fd.fd, "vorn-drops", 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Opened relative to the base folder and refusing a link. The checks below and the new folder
  // both use this descriptor, so the folder checked is the one written into.
  Fd drops{::openat(base_fd.fd, "vorn-drops", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat st{};
  if (drops.fd < 0 || ::fstat(drops.fd, &st) != 0) return std::nullopt;
  // 022 covers write permission for group and others: mode 0755 passes, 0775 is refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string name = std::to_string(::getpid()) + "-" + std::to_string(std::max<int64_t>(ms, 0)) + "-" + std::to_string(counter);
  if (::mkdirat(drops.fd, name.c_str(), 0700) != 0) return std::nullopt;  // made now, by us, or not at all
  return base + "/vorn-drops/" + name;
}

std::optional<std::string> save_new_file(const std::string& folder, std::string_view stem, std::string_view extension,
                                         std::string_view bytes) {
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir.fd < 0) return std::nullopt;
  constexpr int kMaxTries = 1000;
  // Tries "Image.png", "Image 2.png" and so on up to "Image 1000.png", then gives up.
  for (int n = 1; n <= kMaxTries; ++n) {
    std::string name(stem);
    if (n > 1) name += " " + std::to_string(n);
    name += ".";
    name += extension;
    // O_EXCL makes the test for a taken name and the creation one step, so two writers cannot both
    // get the same name.
    Fd file{::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
      // Only a taken name is worth another number; other errors, such as a missing permission,
      // would meet the next name too.
      if (errno == EEXIST || errno == ELOOP) continue;
      return std::nullopt;
    }
    // A file that could not be written in full is removed, so no partial image stays behind.
    if (!write_all(file.fd, bytes)) {
      ::unlinkat(dir.fd, name.c_str(), 0);
      return std::nullopt;
    }
    return folder + "/" + name;
  }
  return std::nullopt;
}

// One drop's promised files on their way: the reader callbacks count them in on any thread; the
// main thread queues the drop once all came or the wait ran out.
struct Drops::Reception {
  // Guards `remaining` and `paths`. The other fields are set before a callback can see the
  // reception and are only read afterwards.
  std::mutex mutex;
  int64_t remaining = 0;  // below zero while files come in before the count is known
  std::vector<std::string> paths;
  uintptr_t view = 0;
  Point point;
  std::chrono::steady_clock::time_point deadline;
};

Drops::Drops() : Drops([] { return std::chrono::steady_clock::now(); }) {}
Drops::Drops(Clock now) : now_(std::move(now)) {}

// Looks up without creating, so asking about an unknown view adds no entry.
bool Drops::over(uintptr_t view) const {
  const auto it = dests_.find(view);
  return it != dests_.end() && it->second.over;
}

// Back-to-back moves merge: Enter, Move a, Move b is stored as Enter, Move b. `over` follows the
// newest step, so Drop and Leave both clear it.
void Drops::push(uintptr_t view, Step step) {
  Dest& d = dests_[view];
  if (std::holds_alternative<step::Move>(step) && !d.steps.empty() && std::holds_alternative<step::Move>(d.steps.back()))
    d.steps.pop_back();
  d.over = std::holds_alternative<step::Enter>(step) || std::holds_alternative<step::Move>(step);
  d.steps.push_back(std::move(step));
}

uint8_t Drops::update(uintptr_t view, DropInfo& info) {
  const uint8_t mask = info.source_operations();
  // Copy is preferred when the source allows both copy and generic.
  const uint8_t answer = mask & kOperationCopy ? kOperationCopy : mask & kOperationGeneric ? kOperationGeneric : kOperationNone;
  if (answer == kOperationNone) {
    // A source that stops allowing either operation in mid-hover ends the hover at once.
    if (over(view)) push(view, step::Leave{});
    return kOperationNone;
  }
  const Point point = info.location();
  // The items are read only on entering; later calls just report the new point.
  if (over(view)) {
    push(view, step::Move{point});
    return answer;
  }
  std::vector<std::string> hover;
  for (const Item& item : items(info)) hover.push_back(hover_path(item));
  // Nothing is queued and the view stays not over, so the next update reads the items again.
  if (hover.empty()) return kOperationNone;
  push(view, step::Enter{point, std::move(hover)});
  return answer;
}

void Drops::exited(uintptr_t view) {
  // A view that refused the drag never got an Enter and so gets no Leave.
  if (over(view)) push(view, step::Leave{});
}

bool Drops::prepare(uintptr_t view) const { return over(view); }

bool Drops::perform(uintptr_t view, DropInfo& info) {
  const Point point = info.location();
  const std::vector<std::vector<std::string>> types = info.item_types();
  std::vector<std::string> paths;
  bool promised = false;
  std::optional<std::string> folder;
  for (size_t i = 0; i < types.size(); ++i) {
    const std::optional<Item> item = classify(info, i, types[i]);
    if (!item) continue;
    if (const auto* file = std::get_if<item::File>(&*item)) {
      paths.push_back(file->path);
      continue;
    }
    if (std::holds_alternative<item::Promise>(*item)) {
      // Only noted here, because one request further down fetches the promised files of the whole
      // drop.
      promised = true;
      continue;
    }
    const auto& image = std::get<item::Image>(*item);
    // The folder is made for the first image that needs it and then shared. If that fails, this
    // image is skipped and the next one tries again.
    if (!folder && !(folder = drop_dir())) continue;
    std::optional<std::string> data = info.item_data(i, image.type);
    if (!data) continue;
    // The extension is already "png" for this type, so the data must be converted to match.
    if (image.type == "image/tiff") {
      const std::optional<clipboard::content::ClipboardImage> png = clipboard::tiff_to_png(*data);
      if (!png) continue;
      data = *png->png;
    }
    std::optional<std::string> stem;
    if (std::optional<std::string> source = info.item_string(i, kSourceUrlType)) {
      // Only the first line is the address; this format puts the page title on the next.
      stem = url_stem(std::string_view(*source).substr(0, source->find('\n')));
    }
    if (std::optional<std::string> saved = save_new_file(*folder, stem.value_or("Image"), image.extension, *data)) {
      paths.push_back(std::move(*saved));
    }
  }
  // The hover ends here whatever the promises do: one never delivered must not leave the view
  // showing a drag for good.
  dests_[view].over = false;
  if (promised && (folder || (folder = drop_dir()))) {
    auto reception = std::make_shared<Reception>();
    // Copied, not moved: if no promised file is expected, the code after this block still needs
    // `paths`.
    reception->paths = paths;
    reception->view = view;
    reception->point = point;
    reception->deadline = now_() + kReceptionLimit;
    // The callback shares ownership, so a file arriving after the reception was settled still has
    // somewhere to report.
    const size_t expected = info.receive_promises(*folder, [reception](std::optional<std::string> path) {
      std::lock_guard lock(reception->mutex);
      // A file that failed also counts down, or the drop would wait out the full limit for it.
      --reception->remaining;
      if (path) reception->paths.push_back(std::move(*path));
    });
    if (expected > 0) {
      {
        std::lock_guard lock(reception->mutex);
        // Added rather than assigned, since files may arrive before the count is known: two early
        // ones leave -2, and 3 expected makes 1 still to come.
        reception->remaining += int64_t(expected);
      }
      receptions_.push_back(std::move(reception));
      // Accepted although no Drop is queued yet; `take` delivers it once the reception is settled.
      return true;
    }
  }
  if (paths.empty()) {
    // With no file to hand over, the hover that began with Enter is closed by a Leave.
    push(view, step::Leave{});
    return false;
  }
  push(view, step::Drop{point, std::move(paths)});
  return true;
}

void Drops::settle_receptions() {
  const auto now = now_();
  std::erase_if(receptions_, [&](const std::shared_ptr<Reception>& r) {
    std::vector<std::string> paths;
    {
      std::lock_guard lock(r->mutex);
      // Keeps waiting only while files are missing and time remains. At the deadline, whatever has
      // arrived goes on without the rest.
      if (r->remaining > 0 && now < r->deadline) return false;
      paths = std::move(r->paths);
      // Half the minimum leaves room for late callbacks to count down further without overflow.
      r->remaining = INT64_MIN / 2;  // files arriving later are left in the folder
    }
    // Remembered because `push` clears the flag for both Drop and Leave.
    const bool was_over = over(r->view);
    if (paths.empty()) push(r->view, step::Leave{});
    else push(r->view, step::Drop{r->point, std::move(paths)});
    if (was_over) dests_[r->view].over = true;  // a newer drag hovers meanwhile
    return true;
  });
}

std::vector<Step> Drops::take(uintptr_t view) {
  // Settles first, so a drop completed by now is in the batch returned. This covers receptions of
  // every view, not just the one asked for.
  settle_receptions();
  const auto it = dests_.find(view);
  if (it == dests_.end()) return {};
  // Empties the queue but leaves `over` alone, so a drag in progress continues with Move and not a
  // second Enter.
  return std::exchange(it->second.steps, {});
}

}  // namespace vorn::platform::drop
