// clipboard-probe: the clipboard's pieces from the command line.
//   sanitize                      JSON lines {"html":...} in, {"out":...,"bytes":N} out
//   x11 copy [--text T | --text-file F] [--html H] [--png F] [--file P]... [--hold S]
//                                 takes the X11 clipboard, prints {"change":N,"targets":[...]}
//                                 and serves it until another client takes it or S seconds pass
//   x11 paste --level plain|text|all
//                                 prints the forms read ({"text":...,...}), or null
//   drop --type MIME [--url U] FILE...
//                                 drops the files' bytes as items of that type; prints {"paths":[...]}
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/src/help_option.h"
#include "base/src/input_file.h"
#include "base/src/json_strict.h"
#include "sys/pasteboard/x11_pasteboard.h"
#include "vorn/src/text/clipboard/core.h"
#include "vorn/src/text/clipboard/html.h"
#include "vorn/src/text/clipboard/native.h"
#include "vorn/src/view/drop/drop.h"

namespace {

// Output keys stay in the order written.
using Out = nlohmann::ordered_json;
using vorn::clipboard::content::ClipboardContent;

// Hands back the exit status and does not exit, so callers write return fail(...) and their
// objects are destroyed in the usual way.
int fail(const std::string& message) {
  std::fprintf(stderr, "clipboard-probe: %s\n", message.c_str());
  return 2;
}

// An indent of -1 keeps the object on one line. The replace handler puts a replacement character
// where bytes are not valid UTF-8; the default would throw, and clipboard text can hold any bytes.
std::string dump(const Out& j) { return j.dump(-1, ' ', false, Out::error_handler_t::replace); }

// A file the command line names: a regular file only (a pipe would block the probe, a folder
// holds no bytes), of at most 64 MiB; the error is one line naming it.
std::expected<std::string, std::string> read_file(const std::string& path) {
  return vorn::read_input_file(path, "", 64u << 20);
}

// Handles each line on its own and prints its result before reading the next, so output from
// earlier lines stands when a later one ends the run.
int sanitize() {
  std::string line;
  int number = 0;
  while (std::getline(std::cin, line)) {
    // Counted before blank lines are skipped, so the number in an error matches the line in the
    // input.
    ++number;
    if (line.empty()) continue;
    auto parsed = vorn::json::parse_strict(line);
    // The order matters: the object test must come before contains, and contains before the
    // lookup, since each relies on the one before it.
    if (!parsed || !parsed->is_object() || !parsed->contains("html") || !(*parsed)["html"].is_string()) {
      return fail("line " + std::to_string(number) + ": expected {\"html\": string}");
    }
    const vorn::SecretBuffer out = vorn::clipboard::html::sanitize_html((*parsed)["html"].get<std::string>());
    // The byte count is that of the sanitised text, not of the input.
    std::printf("%s\n", dump(Out{{"out", std::string(out.view())}, {"bytes", out.size()}}).c_str());
  }
  return 0;
}

int x11_copy(const std::vector<std::string>& args) {
  ClipboardContent content;
  double hold = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every option takes a value, so this is tested once, before the name is looked at. A misspelt
    // option at the very end is therefore reported as lacking a value.
    if (i + 1 >= args.size()) return fail(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--text") {
      content.text.assign(v);
    } else if (a == "--text-file") {
      const auto text = read_file(v);
      if (!text) return fail(text.error());
      content.text.assign(*text);
    } else if (a == "--html") {
      // with_html is called on the moved content, so its result has to be assigned back before
      // content is used again.
      content = std::move(content).with_html(v);
    } else if (a == "--png") {
      const auto png = read_file(v);
      if (!png) return fail(png.error());
      content.image = vorn::clipboard::content::ClipboardImage::from_png(*png);
      if (!content.image) return fail(v + " is not a PNG the clipboard takes");
    } else if (a == "--file") {
      content.files.push_back(v);
    } else if (a == "--hold") {
      char* end = nullptr;
      hold = std::strtod(v.c_str(), &end);
      // Refuses empty text, trailing characters as in "5s", infinity, NaN and negatives. An
      // explicit 0 passes and means the same as no --hold.
      if (v.empty() || *end != '\0' || !std::isfinite(hold) || hold < 0) return fail("--hold wants seconds, not " + v);
    } else {
      return fail("unknown option " + a);
    }
  }
  std::string error;
  std::unique_ptr<sys::pasteboard::Pasteboard> board = sys::pasteboard::open_x11(&error);
  if (!board) return fail("no clipboard: " + error);
  vorn::clipboard::native::PasteboardBoard view(*board);
  if (std::optional<std::string> refused = view.write(content, false)) return fail(*refused);
  // Read after the write, so it is the count of this program's own copy; any later difference
  // means the clipboard has changed since.
  const uint64_t change = board->change_count();
  std::printf("%s\n", dump(Out{{"change", change}, {"targets", board->types()}}).c_str());
  // The process goes on serving after this line, so a script waiting for it on a pipe must get it
  // now and not at exit.
  std::fflush(stdout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(hold);
  // With a hold of 0 the clock plays no part, and the loop runs until the change count moves.
  while (board->change_count() == change && (hold <= 0 || std::chrono::steady_clock::now() < until)) {
    pollfd fd{board->wait_fd(), POLLIN, 0};
    ::poll(&fd, 1, 50);
    board->pump();
  }
  return 0;
}

int x11_paste(const std::vector<std::string>& args) {
  using vorn::clipboard::PasteForms;
  if (args.size() != 2 || args[0] != "--level") return fail("x11 paste --level plain|text|all");
  // Any word but plain and text falls to All here; the next line turns away unknown words before
  // the clipboard is opened.
  const PasteForms level = args[1] == "plain" ? PasteForms::Plain : args[1] == "text" ? PasteForms::Text : PasteForms::All;
  if (args[1] != "plain" && args[1] != "text" && args[1] != "all") return fail("unknown level " + args[1]);
  std::string error;
  std::unique_ptr<sys::pasteboard::Pasteboard> board = sys::pasteboard::open_x11(&error);
  if (!board) return fail("no clipboard: " + error);
  vorn::clipboard::native::PasteboardBoard view(*board);
  vorn::clipboard::Core core;
  const std::optional<vorn::clipboard::Reply> reply =
      core.answer(view, vorn::clipboard::PasteRead{vorn::clipboard::purpose::Window{}, level});
  // No reply is a valid answer, printed as null with status 0, so a script can tell it from a
  // failure, which gives 2.
  if (!reply) {
    std::printf("null\n");
    return 0;
  }
  const ClipboardContent& c = reply->content;
  // Keeps an absent form (null) apart from one that is present but empty ("").
  auto text_or_null = [](const std::optional<vorn::SecretBuffer>& b) { return b ? Out(std::string(b->view())) : Out(nullptr); };
  // The picture is shown by its width and height alone; its bytes are not printed.
  Out out{{"text", std::string(c.text.view())}, {"html", text_or_null(c.html)}, {"rtf", text_or_null(c.rtf)},
          {"image", c.image ? Out::array({c.image->width, c.image->height}) : Out(nullptr)},
          {"files", c.files}, {"change", board->change_count()}};
  std::printf("%s\n", dump(out).c_str());
  return 0;
}

// The files given, one dragged item each, offered as one type.
struct FileDrag : vorn::platform::drop::DropInfo {
  std::string type;
  std::optional<std::string> url;
  std::vector<std::string> bytes;
  uint8_t source_operations() override { return vorn::platform::drop::kOperationCopy; }
  vorn::platform::drop::Point location() override { return {}; }
  std::vector<std::vector<std::string>> item_types() override {
    // Every item offers the same types. Two files with --url give two lists, each holding the MIME
    // type and the source URL type.
    std::vector<std::string> types{type};
    if (url) types.emplace_back(vorn::platform::drop::kSourceUrlType);
    return std::vector<std::vector<std::string>>(bytes.size(), types);
  }
  std::optional<std::string> item_string(size_t i, std::string_view t) override { return item_data(i, t); }
  std::optional<std::string> item_data(size_t i, std::string_view t) override {
    // The index is not checked: it must be below the number of lists item_types returns, which is
    // one per entry in bytes.
    if (t == type) return bytes[i];
    if (t == vorn::platform::drop::kSourceUrlType) return url;
    return std::nullopt;
  }
  // No file promises are offered: it reports 0 and never calls the callback.
  size_t receive_promises(const std::string&, std::function<void(std::optional<std::string>)>) override { return 0; }
};

// Options and files may come in any order, since whatever is not --type or --url is read as a
// file. The type is needed by the end, not before the first file.
int drop(const std::vector<std::string>& args) {
  FileDrag drag;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--type" || args[i] == "--url") {
      if (i + 1 >= args.size()) return fail(args[i] + " needs a value");
      (args[i] == "--type" ? drag.type : drag.url.emplace()) = args[i + 1];
      ++i;
      continue;
    }
    const auto bytes = read_file(args[i]);
    if (!bytes) return fail(bytes.error());
    drag.bytes.push_back(*bytes);
  }
  if (drag.type.empty() || drag.bytes.empty()) return fail("drop --type MIME [--url U] FILE...");
  vorn::platform::drop::Drops drops;
  // The drag is first announced and then dropped under the same id, 1, which take is given below
  // to collect the resulting steps.
  drops.update(1, drag);
  drops.perform(1, drag);
  std::vector<std::string> paths;
  // Steps of other kinds are passed over. Without a drop step the paths stay empty and "paths":[]
  // is printed, still with status 0.
  for (const auto& step : drops.take(1))
    if (const auto* d = std::get_if<vorn::platform::drop::step::Drop>(&step)) paths = d->paths;
  std::printf("%s\n", dump(Out{{"paths", paths}}).c_str());
  return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: clipboard-probe sanitize | x11 copy ... | x11 paste --level L | drop --type MIME FILE...";

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return fail(kUsage);
  if (args[0] == "sanitize") return sanitize();
  if (args[0] == "drop") return drop({args.begin() + 1, args.end()});
  // The size is tested before args[1] is read, so a bare x11 falls through to the unknown command
  // message.
  if (args[0] == "x11" && args.size() >= 2 && args[1] == "copy") return x11_copy({args.begin() + 2, args.end()});
  if (args[0] == "x11" && args.size() >= 2 && args[1] == "paste") return x11_paste({args.begin() + 2, args.end()});
  return fail("unknown command " + args[0]);
}
