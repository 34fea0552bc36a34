// input-probe: a window described as JSON (the paint-list probe's document, with recording keys
// on its elements) run live on virtual time without a GPU, with an input script delivered as the
// headless runner delivers it. One line per frame:
//
//   input-probe --script S.json --frames N [--fps 60] < doc.json
//
//   {"frame":12,"t":0.2000,"actions":[["Files","",true]],"focus":"page/keys",
//    "calls":["drop page/drop a.txt"],"log":["drop-files:1:page/drop"]}
//
// After "actions" come the pointer fields (pointer_keys.h): "pointer", "hovered", "within",
// "capture", "cursor", "tracks" {path: [hover, press, scale]} of hover- and press-styled nodes
// and the drawn "help" tag's text.
// "actions" are the actions the frame ran: [variant, key path or "", handled]; "calls" the
// recording handlers' lines ("NAME PATH [ARG]", recorders.h); "log" the frame's event-log
// lines. Any problem: one line on standard error, exit status 2.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/src/help_option.h"
#include "base/src/input_file.h"
#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/tooling/headless/synthetic_input.h"
#include "vorn/tools/input-probe/focus_doc.h"
#include "vorn/tools/input-probe/pointer_keys.h"
#include "vorn/tools/input-probe/recorders.h"
#include "vorn/tools/input-probe/selection_doc.h"
#include "vorn/tools/paint-list-probe/document.h"

namespace {

using namespace vorn;
using namespace vorn::tools::input_probe;
using json::Json;

constexpr const char* kUsage = "usage: input-probe --script S.json --frames N [--fps 60] < doc.json";

int fail(const std::string& problem) {
  std::fprintf(stderr, "input-probe: %s\n", problem.c_str());
  return 2;
}

std::optional<double> positive(std::string_view text, double most) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(v >= 1 && v <= most)) return std::nullopt;
  return v;
}

std::string json_text(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

struct Frame {
  std::vector<std::string> actions;
};

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::string script_path;
  double frames = -1, fps = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return fail("missing value for " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--script") {
      script_path = value;
    } else if (arg == "--frames") {
      auto n = positive(value, 100000);
      if (!n || *n != std::floor(*n)) return fail("--frames takes a whole number from 1 to 100000");
      frames = *n;
    } else if (arg == "--fps") {
      auto n = positive(value, 1000);
      if (!n) return fail("--fps takes a number from 1 to 1000");
      fps = *n;
    } else {
      return fail("unknown option " + std::string(arg));
    }
  }
  if (script_path.empty() || frames < 0) return fail(kUsage);

  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  auto document = json::parse_strict(text);
  if (!document) return fail("the document: " + document.error().message);
  auto window_keys = take_window_keys(*document);
  if (!window_keys) return fail(window_keys.error());
  auto recordings = take_recordings(*document);
  if (!recordings) return fail(recordings.error());
  auto doc = tools::paint_list_probe::read_document(*document);
  if (!doc) return fail(doc.error());

  auto script_text = read_input_file(script_path, "the script", tooling::kMaxScriptBytes);
  if (!script_text) return fail(script_text.error());
  auto script = json::parse_strict(*script_text);
  if (!script) return fail(script_path + ": " + script.error().message);
  const std::vector<tooling::Ev> events = tooling::load_script(*script);  // a bad event ends the run

  el::El root = std::move(doc->root);
  auto rt = runtime::ModelRuntime<Calls>::with_text(
      Calls{}, [&root](const Calls& calls, runtime::cx::Cx&) { return bound_view(root, calls); }, doc->dark,
      std::make_unique<text::TextSystem>(
          text::TextSystem::for_window({text::geist::font(text::geist::kSans)}, {"Geist", "Geist"})),
      doc->width, doc->height, doc->scale);
  if (auto attached = attach(root, *recordings, *rt); !attached) return fail(attached.error());
  rt->tracing.names.emplace();  // the event log is on
  rt->platform.memory_clipboard = std::make_shared<clipboard::MemoryClipboard>();
  rt->keys.full_keyboard_access = window_keys->full_keyboard_access;
  rt->keys.tab_to_all = window_keys->tab_to_all;
  // The document's focus is where focus stood before the window's first commit; the commit then
  // moves it as it would in a live window (to an edit marked focused, into an open modal).
  if (doc->state.focused) rt->set_focus(doc->state.focused, doc->state.focus_visible);
  rt->commit(rt->transaction());
  rt->app.dirty = false;

  const bool selection_line = shows_selection(*recordings);
  Frame frame;
  rt->dispatch.on_dispatched = [&](const char* name, const std::string& key, bool handled) {
    frame.actions.push_back(fmt::format("[{},{},{}]", json_text(name), json_text(key), handled));
  };
  const double dt = 1 / fps;
  size_t next = 0;
  std::array<float, 2> anchor{};
  for (uint64_t i = 0; i < uint64_t(frames); ++i) {
    const double t = double(i) * dt;
    const size_t log_from = rt->tracing.log.size();
    const size_t calls_from = rt->model.lines.size();
    for (; next < events.size() && events[next].t <= t + 1e-9; ++next) {
      const tooling::Ev& ev = events[next];
      std::array<float, 2> at{};
      if (const auto* p = std::get_if<tooling::target::Point>(&ev.target)) {
        at = {p->x, p->y};
      } else if (const auto* e = std::get_if<tooling::target::Element>(&ev.target)) {
        const auto centre = runtime::elements::find(*rt, e->key);
        if (!centre) return fail("script: no element with key " + json_text(e->key));
        at = *centre;
      } else {
        const auto& o = std::get<tooling::target::Offset>(ev.target);
        at = {anchor[0] + o.dx, anchor[1] + o.dy};
      }
      if (const auto* focus = std::get_if<tooling::kind::Focus>(&ev.kind)) {
        rt->window_focus(focus->focused);
      } else if (const auto* pick = std::get_if<tooling::kind::MenuPick>(&ev.kind)) {
        if (auto done = rt->resolve_popup(pick->id); !done) return fail("script pop-up menu: " + done.error().display());
      } else if (!std::holds_alternative<tooling::kind::Mark>(ev.kind)) {
        if (std::holds_alternative<tooling::kind::PrimaryDown>(ev.kind) ||
            std::holds_alternative<tooling::kind::SecondaryDown>(ev.kind) ||
            std::holds_alternative<tooling::kind::OtherDown>(ev.kind))
          anchor = at;
        if (auto error = tooling::deliver(*rt, ev, at)) return fail("script file dialog: " + *error);
      }
    }
    rt->frame(i == 0 ? 0 : dt);
    rt->open_popup_headless();
    // Every frame goes to the (virtual) screen, as the headless runner's do.
    rt->interaction_presented(std::chrono::steady_clock::now(), std::nullopt);

    std::vector<std::string> calls(rt->model.lines.begin() + ptrdiff_t(calls_from), rt->model.lines.end());
    std::vector<std::string> log;
    if (log_from <= rt->tracing.log.size()) log.assign(rt->tracing.log.begin() + ptrdiff_t(log_from), rt->tracing.log.end());
    std::string quoted_calls, quoted_log;
    for (const auto& c : calls) quoted_calls += (quoted_calls.empty() ? "" : ",") + json_text(c);
    for (const auto& l : log) quoted_log += (quoted_log.empty() ? "" : ",") + json_text(l);
    // The selection, when the document selects, follows the edits.
    const std::string selection = selection_line ? selection_fields(*rt) : "";
    std::printf("{\"frame\":%llu,\"t\":%.4f,\"actions\":[%s],%s\"focus\":%s%s,\"calls\":[%s],\"log\":[%s]}\n",
                static_cast<unsigned long long>(i), t, fmt::format("{}", fmt::join(frame.actions, ",")).c_str(),
                pointer_fields(*rt).c_str(), rt->focus.path ? json_text(*rt->focus.path).c_str() : "null",
                keyboard_fields(*rt, selection).c_str(), quoted_calls.c_str(), quoted_log.c_str());
    frame.actions.clear();
  }
  rt->interaction_run_ends();
  return 0;
}
