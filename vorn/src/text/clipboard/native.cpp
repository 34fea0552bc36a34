/*
 * Puts clipboard content on the system pasteboard and reads it back, from one worker thread that
 * owns the Core and both boards. Other threads only send requests into a queue; run_worker sleeps
 * in poll, serves other applications through pump(), ticks the core and then empties the queue.
 * PasteboardBoard is a thin view made for each use, turning content into pasteboard items and
 * back. Shutdown goes through the same queue, so requests sent earlier are carried out first.
 */
#include "vorn/src/text/clipboard/native.h"

#include <poll.h>

#include <mutex>
#include <utility>

#include "base/src/utf8.h"
#include "vorn/src/text/clipboard/png_codec.h"
#include "vorn/src/text/clipboard/tiff.h"
#include "vorn/src/text/clipboard/file_url.h"

namespace vorn::clipboard::native {

namespace pb = sys::pasteboard;
using content::ClipboardContent;
using content::ClipboardImage;

// Adds a charset tag unless the first 1024 bytes already mention one in any case, so that a reader
// does not have to guess the encoding.
std::string with_charset(std::string_view html) {
  std::string head(html.substr(0, 1024));
  for (char& c : head) c = char(std::tolower(uint8_t(c)));
  if (html.size() >= 7 && head.find("charset") != std::string::npos) return std::string(html);
  return "<meta charset=\"utf-8\">" + std::string(html);
}

// Turns content into pasteboard items, or returns nothing and sets the error if any part cannot be
// written, so no partial copy is offered.
std::optional<std::vector<pb::Item>> items_for(const ClipboardContent& c, bool concealed, std::string* error) {
  std::vector<pb::Item> items;
  // A concealed copy goes out as text only: its HTML, RTF, image and files are left behind, and
  // two marker forms are added.
  if (concealed || (!c.html && !c.rtf && !c.image && c.files.empty())) {
    pb::Item text;
    text.forms.emplace_back(pb::kText, std::string(c.text.view()));
    if (concealed) {
      text.forms.emplace_back(pb::kConcealed, "");
      text.forms.emplace_back(pb::kPasswordHint, "secret");
    }
    items.push_back(std::move(text));
    return items;
  }
  // Each file needs an item of its own, and the other forms all go on the first. Three files with
  // HTML give three items, the first holding the HTML and the first address.
  items.resize(std::max<size_t>(c.files.size(), 1));
  pb::Item& first = items.front();
  if (!c.text.empty()) first.forms.emplace_back(pb::kText, std::string(c.text.view()));
  if (c.html) first.forms.emplace_back(pb::kHtml, with_charset(c.html->view()));
  if (c.rtf) first.forms.emplace_back(pb::kRtf, std::string(c.rtf->view()));
  if (c.image && c.image->png) {
    // Some applications paste TIFF only; an image that cannot be given as TIFF is not written.
    std::optional<std::string> tiff = png_to_tiff(*c.image->png);
    if (!tiff) {
      if (error) *error = "the image didn't convert to TIFF";
      return std::nullopt;
    }
    first.forms.emplace_back(pb::kPng, *c.image->png);
    first.forms.emplace_back(pb::kTiff, std::move(*tiff));
  }
  for (size_t i = 0; i < c.files.size(); ++i) {
    if (!utf8::valid(c.files[i]) || c.files[i].empty() || c.files[i][0] != '/') {
      if (error) *error = "the pasteboard refused the file";
      return std::nullopt;
    }
    items[i].forms.emplace_back(pb::kFileUrl, file_url(c.files[i]));
  }
  return items;
}

std::optional<SecretBuffer> PasteboardBoard::plain_text() {
  std::optional<std::string> text = board_.read(pb::kText, kMaxHtmlBytes);
  if (!text) return std::nullopt;
  SecretBuffer out(*text);
  // The board's plain string is wiped once the SecretBuffer has its copy, so the text does not
  // linger in freed memory.
  secure_zero(text->data(), text->size());
  return out;
}

std::optional<std::string> PasteboardBoard::write(const ClipboardContent& content, bool concealed) {
  std::string error;
  std::optional<std::vector<pb::Item>> items = items_for(content, concealed, &error);
  if (!items) return error;
  return board_.write(std::move(*items));
}

// Gathers each form the board offers. Images and files are read only for PasteForms::All; empty
// HTML or RTF counts as absent, while empty text still counts as text.
std::optional<ClipboardContent> PasteboardBoard::read(PasteForms forms) {
  std::optional<SecretBuffer> text = plain_text();
  std::optional<std::string> html = board_.read(pb::kHtml, kMaxHtmlBytes);
  if (html && html->empty()) html.reset();
  std::optional<std::string> rtf = board_.read(pb::kRtf, kMaxRtfBytes);
  if (rtf && rtf->empty()) rtf.reset();
  std::optional<ClipboardImage> image;
  std::vector<std::string> files;
  if (forms == PasteForms::All) {
    if (std::optional<std::string> png = board_.read(pb::kPng, content::MAX_IMAGE_BYTES)) image = ClipboardImage::from_png(*png);
    // TIFF is the fallback, read only when PNG gave no image.
    if (!image) {
      if (std::optional<std::string> tiff = board_.read(pb::kTiff, kMaxTiffBytes)) image = tiff_to_png(*tiff);
    }
    for (const std::string& list : board_.file_urls()) {
      // One item may list several addresses, one a line.
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        std::string_view line = std::string_view(list).substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at = end + 1;
        // In a URI list, lines starting with "#" are comments.
        if (line.empty() || line.starts_with('#')) continue;
        if (std::optional<std::string> path = file_path(line)) files.push_back(std::move(*path));
      }
    }
  }
  if (!text && !html && !rtf && !image) {
    // Files are collected only for PasteForms::All, so this early return needs no narrowing to
    // text forms.
    if (files.empty()) return std::nullopt;
    ClipboardContent only_files;
    only_files.files = std::move(files);
    return only_files;
  }
  // No converter from RTF to HTML here: RTF stays its own form.
  ClipboardContent out = text ? ClipboardContent::of(std::move(*text)) : ClipboardContent();
  if (html) out.html.emplace(utf8::repair(*html));
  if (rtf) out.rtf.emplace(utf8::repair(*rtf));
  out.image = std::move(image);
  out.files = std::move(files);
  // The raw strings can be wiped only now, after repair() has made the copies that are returned.
  if (html) secure_zero(html->data(), html->size());
  if (rtf) secure_zero(rtf->data(), rtf->size());
  return forms == PasteForms::All ? std::optional(std::move(out)) : std::move(out).text_forms();
}

namespace {

// Answers what a write would have heard from a board that cannot be opened.
void no_clipboard(Request& request) {
  auto* w = std::get_if<request::Write>(&request);
  if (!w || !w->write.slot()) return;
  // The slot gets its state before the notification fires, so whoever wakes finds the result
  // there.
  w->write.slot()->set({SecretState::Kind::Failed, "no clipboard"});
  if (w->notify) w->notify->fire();
}

}  // namespace

// Offers a window's selected text on the selection board, opened at the first offer; a board
// that cannot be opened is asked again at the next one.
void offer_selection(std::unique_ptr<pb::Pasteboard>& board, const Opener& open, std::string text) {
  if (!board && open) board = open();
  if (board) board->write({pb::Item{{{std::string(pb::kText), std::move(text)}}}});
}

void run_worker(Channel<Request>& requests, const Opener& open, const Opener& open_selection) {
  Core core;
  std::unique_ptr<pb::Pasteboard> board;
  std::unique_ptr<pb::Pasteboard> selection;
  const int wake_fd = requests.event_fd();
  for (;;) {
    std::optional<Instant> deadline;
    // With no held copy the thread sleeps until a descriptor is ready. With one, it wakes at the
    // expiry or after 250 ms, whichever is sooner.
    if (core.held()) {
      deadline = Instant::clock::now() + kShutdownWait;
      if (core.held()->expires) deadline = std::min(*deadline, *core.held()->expires);
    }
    // Both boards answer other applications' requests while they own their selection.
    pollfd fds[3] = {{wake_fd, POLLIN, 0}, {board ? board->wait_fd() : -1, POLLIN, 0},
                     {selection ? selection->wait_fd() : -1, POLLIN, 0}};
    int timeout = -1;
    if (deadline) {
      // Rounding up turns 0.4 ms into 1 rather than 0, which would spin until the deadline. A
      // deadline already past is clamped to 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Instant::clock::now()).count();
      timeout = int(std::clamp<int64_t>(left, 0, 250));
    }
    ::poll(fds, 3, timeout);
    uint64_t drained = 0;
    // Resets the wake signal before the queue is emptied, so a request sent in between wakes the
    // next poll.
    [[maybe_unused]] const ssize_t n = ::read(wake_fd, &drained, sizeof drained);
    if (board) board->pump();
    if (selection) selection->pump();
    if (board) {
      PasteboardBoard view(*board);
      core.tick(view);
    }
    while (std::optional<Request> request = requests.try_receive()) {
      // The held copy is cleared before the board is handed over. Requests still queued behind
      // this one are not served.
      if (std::holds_alternative<request::Shutdown>(*request)) {
        if (board) {
          PasteboardBoard view(*board);
          core.clear(view, nullptr);
          board->hand_over(Instant::clock::now() + kShutdownWait);
        }
        return;
      }
      if (auto* select = std::get_if<request::Select>(&*request)) {
        offer_selection(selection, open_selection, std::move(select->text));
        continue;
      }
      // With nothing held there is nothing to clear, so no board is opened for it.
      if (std::holds_alternative<request::Clear>(*request) && !core.held()) continue;
      // The board is opened at the first request that needs it. After a failure it stays null, so
      // the next request tries again.
      if (!board && !(board = open())) {
        no_clipboard(*request);
        continue;
      }
      PasteboardBoard view(*board);
      core.handle(view, std::move(*request));
    }
  }
}

std::unique_ptr<Worker> Worker::spawn(Opener open, Opener open_selection) {
  std::unique_ptr<Worker> w(new Worker());
  w->requests_ = std::make_shared<Channel<Request>>();
  w->done_ = std::make_shared<Channel<bool>>();
  w->requests_->event_fd();  // made before the first send, so no wake is lost
  try {
    // The thread holds the channels by shared pointer and never the Worker, so it can outlive the
    // Worker when shutdown() detaches it.
    w->thread_.emplace([requests = w->requests_, done = w->done_, open = std::move(open),
                        open_selection = std::move(open_selection)] {
      pthread_setname_np(pthread_self(), "vorn-clipboard");
      run_worker(*requests, open, open_selection);
      requests->close();
      done->send(true);
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return w;
}

// Waits a limited time for the thread to report that it is done. A second call finds thread_ empty
// and returns, so the destructor may follow an explicit shutdown.
void Worker::shutdown() {
  if (!thread_) return;
  requests_->send(request::Shutdown{});
  if (done_->receive_until(std::chrono::steady_clock::now() + kShutdownWait)) thread_->join();
  else thread_->detach();  // stuck in a board call: quitting does not wait for it
  thread_.reset();
}

Worker::~Worker() { shutdown(); }

Route Worker::route() const {
  // Captures the queue rather than the Worker, so a slot may keep its route after the Worker is
  // gone. The clear itself runs on the worker thread.
  return Route{[requests = requests_](std::shared_ptr<Slot> slot) { requests->send(request::Clear{std::move(slot)}); }};
}

namespace {

std::mutex g_worker_mutex;
std::unique_ptr<Worker>& worker_cell() {
  static auto* cell = new std::unique_ptr<Worker>();  // lives past exit: a detached thread may use it
  return *cell;
}

}  // namespace

std::unique_ptr<pb::Pasteboard> open_system_board();
std::unique_ptr<pb::Pasteboard> open_system_selection();

// Starts the worker on first use. A failed start leaves the cell empty, so the next call tries
// again; after shutdown() the cell stays filled and no second thread is started.
Worker* worker() {
  std::lock_guard lock(g_worker_mutex);
  std::unique_ptr<Worker>& cell = worker_cell();
  if (!cell) cell = Worker::spawn(open_system_board, open_system_selection);
  return cell.get();
}

// Unlike worker(), this never starts a thread and returns null if none was started.
Worker* running_worker() {
  std::lock_guard lock(g_worker_mutex);
  return worker_cell().get();
}

void shutdown() {
  std::unique_ptr<Worker>* cell = nullptr;
  {
    std::lock_guard lock(g_worker_mutex);
    cell = &worker_cell();
  }
  if (*cell) (*cell)->shutdown();
}

}  // namespace vorn::clipboard::native
