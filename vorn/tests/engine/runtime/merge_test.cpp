// The fold of one handler's transaction into a longer-lived one: running A then B and folding B
// into A must leave what one handler making A's requests and then B's would have left.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/action.h"

namespace vorn::runtime::action {
namespace {

using el::tx::Tx;

// Every request a transaction holds, one line each, in a fixed order. Context fields are left
// out: they are not requests. A field missing here is a field the every-field test cannot see.
std::vector<std::string> requests(const Tx& t) {
  // Turns a transaction into plain lines so that two of them can be compared with one equality
  // check, and a mismatch shows which request differs. A new request needs a line here as well as
  // a value in `every_request`, or the tests can't notice that the merge loses it.
  std::vector<std::string> out;
  const auto add = [&](std::string line) { out.push_back(std::move(line)); };
  for (const auto& w : t.wakes) add(fmt::format("wake {}.{}", w.seconds, w.nanos));
  for (const auto& l : t.links) add("link " + l.link);
  for (const auto& p : t.page_scrolls) add(fmt::format("page {} {}", p.key, p.pages));
  for (const auto& r : t.reveals) add("reveal " + r.key);
  for (const auto& r : t.scroll_requests) add("scroll " + r.key);
  // Some lists are reduced to their length, so for these the tests see how many requests arrived
  // but not what they hold or in which order.
  add(fmt::format("playground {}", t.playground_requests.size()));
  add(fmt::format("popups {}", t.popups.size()));
  add(fmt::format("pick reads {}", t.pick_reads.size()));
  for (const auto& [a, b] : t.text_flights) add("flight " + a + ">" + b);
  for (const auto& [a, b] : t.text_origins) add("origin " + a + ">" + b);
  for (const auto& p : t.file_paths) add("file " + p);
  for (const auto& m : t.memo_evictions) add("evict " + m);
  add(fmt::format("clipboard reads {}", t.clipboard_reads.size()));
  add(fmt::format("file dialogs {}", t.file_dialogs.size()));
  for (const auto& b : t.bottom_requests) add("bottom " + b.key);
  for (const auto& k : t.synthetic_keys) add("key " + edit::keys::describe(k.key));
  // An unset list and an empty one both give no line, so the tests treat them as equal.
  if (t.trace_events) for (const auto& e : *t.trace_events) add("trace " + e);
  if (t.trace_channels) for (const auto& c : *t.trace_channels) add("channel " + c.name);
  // The flags share one line and are told apart by position alone, so a new one has to be added to
  // the format string and to the arguments together.
  add(fmt::format("flags {}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}", t.changed, t.clear_focus, t.force_stick, t.re_anchor[0],
                  t.re_anchor[1], t.snap, t.instant, t.no_layout_motion, t.moving_only, t.fly_matched, t.hold_end,
                  t.minimize, t.toggle_maximized, t.toggle_full_screen, t.paste, t.settle, t.relayout_only[0],
                  t.relayout_only[1], t.clipboard_clear));
  if (t.clipboard_write) add(fmt::format("copy {} {}", t.clipboard_write->content.text.view(), t.clipboard_write->clear_after.has_value()));
  // From here on a line appears only if the request is set, so a request lost in a merge shows up
  // as a missing line.
  if (t.window_request) add(fmt::format("window {}", int(*t.window_request)));
  if (t.select_request) add(fmt::format("select {} {}", t.select_request->key.value_or("-"), t.select_from_change));
  // Theme and text rendering mark "not requested" with a reserved value instead of an empty
  // optional, so they are compared with it.
  if (t.theme != Tx::kNoTheme) add(fmt::format("theme {}", t.theme));
  if (t.text_rendering != Tx::kNoTextRendering) add(fmt::format("text rendering {}", t.text_rendering));
  if (t.font_families) add("fonts " + t.font_families->first);
  if (t.title) add("title " + *t.title);
  if (t.srgb_blending) add(fmt::format("srgb {}", *t.srgb_blending));
  if (t.rewind) add("rewind");
  if (t.window_frame) add("window frame");
  // Springs are described by their duration only, and the curve below by its delay.
  if (t.spring) add(fmt::format("spring {}", t.spring->duration));
  if (t.paint_spring) add(fmt::format("paint spring {}", t.paint_spring->duration));
  if (t.curve) add(fmt::format("curve {}", t.curve->delay));
  return out;
}

// A transaction with every request set, named by `tag` where a request carries a value.
Tx every_request(const std::string& tag) {
  // The flags are set to true, because a flag left false would look the same whether the merge
  // carried it over or not.
  Tx t;
  t.changed = t.clear_focus = t.force_stick = t.snap = t.instant = t.no_layout_motion = t.moving_only = true;
  t.fly_matched = t.hold_end = t.minimize = t.toggle_maximized = t.toggle_full_screen = t.paste = t.settle = true;
  t.re_anchor = {true, true};
  t.relayout_only = {true, true};
  t.wakes = {{1, 2}};
  t.links = {{"https://" + tag}};
  t.page_scrolls = {{tag, 1}};
  t.reveals = {{tag}};
  t.scroll_requests = {{tag}};
  t.playground_requests = {{playground::Request::Open{}}};
  t.popups.emplace_back();
  t.pick_reads.emplace_back();
  t.text_flights = {{tag, "b"}};
  t.text_origins = {{tag, "c"}};
  t.file_paths = {tag};
  t.memo_evictions = {tag};
  t.clipboard_reads = {el::tx::ClipboardRead::make()};
  t.file_dialogs = {el::tx::FileDialogCall::make()};
  t.bottom_requests = {{tag}};
  t.synthetic_keys = {edit::keys::KeyEvent{edit::keys::key::Enter{}}};
  t.trace_events = std::vector<std::string>{tag};
  t.trace_channels = std::vector<el::tx::TraceChannel>{{tag}};
  t.copy(tag);
  // Has to follow `copy`, which creates the write that this line reaches into.
  t.clipboard_write->clear_after = clipboard::ClearAfter{30, 0};
  t.close_window();
  t.select_request = el::tx::SelectRequest{tag};
  t.select_from_change = true;
  t.theme = 1;
  t.text_rendering = 1;
  t.font_families = std::pair{tag, std::string("mono")};
  t.title = tag;
  t.srgb_blending = true;
  t.rewind.emplace(std::nullopt);
  t.window_frame = el::tx::WindowFrameRequest{};
  t.spring = vorn_motion::spring::Spring{0.5f, 0};
  t.paint_spring = vorn_motion::spring::Spring{0.25f, 0};
  // The delay is set because it is the part of the curve that `requests` prints.
  t.curve = vorn_motion::curve::Anim{.delay = 2};
  return t;
}

TEST(Merge, EveryRequestReachesAnEmptyDestinationAndAnEmptySourceChangesNothing) {
  // Taken from a separate transaction built with the same tag, because the merge consumes the one
  // it is given.
  const std::vector<std::string> expected = requests(every_request("a"));
  Tx into;
  // Starting from an empty destination, each line of the result can only have come from the
  // source, so a field that the merge forgets makes the lists differ.
  merge(into, every_request("a"));
  EXPECT_EQ(requests(into), expected);

  // The empty source holds false flags, unset optionals and the reserved "none" values. Copying
  // those over without a check would wipe out the requests made earlier.
  merge(into, Tx{});
  EXPECT_EQ(requests(into), expected);
}

TEST(Merge, ListsFollowInHandlerOrderAndSingleRequestsTakeTheLaterOne) {
  Tx a = every_request("a");
  merge(a, every_request("b"));
  const std::vector<std::string> got = requests(a);
  // Compares whole lines, so "title b" has to match exactly.
  const auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
  // Compares the places of the first matches. If x is missing its place is the end of the list,
  // which is not before anything, so the check fails.
  const auto before = [&](const std::string& x, const std::string& y) {
    return std::find(got.begin(), got.end(), x) < std::find(got.begin(), got.end(), y);
  };
  EXPECT_TRUE(before("reveal a", "reveal b"));
  EXPECT_TRUE(before("scroll a", "scroll b"));
  EXPECT_TRUE(before("trace a", "trace b"));
  // Both transactions press the same key, so their lines are identical and can only be counted.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.starts_with("key "); }), 2);
  EXPECT_TRUE(has("popups 2") && has("pick reads 2") && has("clipboard reads 2") && has("file dialogs 2"));
  // There is room for one title, so the later handler's replaces the earlier one.
  EXPECT_TRUE(has("title b") && !has("title a"));
  EXPECT_TRUE(has("select b true"));
  // Both sides carry the same spring and curve, so this shows that the values survive the merge,
  // not which side they came from.
  EXPECT_TRUE(has("spring 0.5") && has("curve 2"));
}

TEST(Merge, ClipboardClearAndWriteFoldInTheOrderTheyWereMade) {
  using Fill = std::function<void(Tx&)>;
  // Each step goes through the transaction's own methods rather than setting fields, so what the
  // merge receives is what a handler making these calls would leave behind.
  const Fill copy_a = [](Tx& t) { t.copy("a"); };
  const Fill copy_b = [](Tx& t) { t.copy("b"); };
  const Fill clear = [](Tx& t) { t.clear_clipboard(); };
  const Fill clear_then_copy = [](Tx& t) { t.clear_clipboard(); t.copy("b"); };
  struct Case {
    const char* name;
    Fill first, second;
    std::optional<std::string> write;
    bool cleared;
  };
  for (const Case& c : std::vector<Case>{
           {"copy twice: the second copy lands", copy_a, copy_b, "b", false},
           {"copy then clear: the clear cancels the copy", copy_a, clear, std::nullopt, true},
           {"clear then copy: both stay", clear, copy_b, "b", true},
           // One handler that clears and then copies: its copy must survive the fold.
           {"clear then copy in one handler", copy_a, clear_then_copy, "b", true}}) {
    SCOPED_TRACE(c.name);
    Tx into, from;
    c.first(into);
    c.second(from);
    // The source's clear has to be applied before its write. In the last case the clear removes
    // "a" and then "b" lands; the other way round, the clear would take "b" with it and nothing
    // would be copied.
    merge(into, std::move(from));
    // An absent write becomes nullopt, so "nothing to copy" stays distinct from copying an empty
    // text.
    EXPECT_EQ(into.clipboard_write ? std::optional<std::string>(into.clipboard_write->content.text.view()) : std::nullopt, c.write);
    EXPECT_EQ(into.clipboard_clear, c.cleared);
  }
}

// An exception to the rule that the later request wins: Quit outranks Close whichever side it
// comes from, and a source without a window request leaves the earlier one standing.
TEST(Merge, ACloseRequestIsNeverWeakened) {
  using el::tx::WindowRequest;
  struct Case {
    std::optional<WindowRequest> into, from, merged;
  };
  for (const Case& c : std::vector<Case>{{WindowRequest::Close, std::nullopt, WindowRequest::Close},
                                         {std::nullopt, WindowRequest::Close, WindowRequest::Close},
                                         {WindowRequest::Quit, WindowRequest::Close, WindowRequest::Quit},
                                         {WindowRequest::Close, WindowRequest::Quit, WindowRequest::Quit},
                                         {std::nullopt, std::nullopt, std::nullopt}}) {
    Tx into, from;
    into.window_request = c.into;
    from.window_request = c.from;
    // With Quit first and Close second, plainly taking the later value would give Close, so the
    // merge has to compare the two requests.
    merge(into, std::move(from));
    EXPECT_EQ(into.window_request, c.merged);
  }
}

TEST(Merge, ContextFieldsStayWithTheirHandler) {
  Tx into;
  Tx from;
  // These fields describe the event a handler is answering, not something it asks for. The checks
  // below compare with a fresh transaction, so a value set here proves something only if it
  // differs from the default.
  from.has_text_selection = true;
  from.shortcut_text = "typed";
  from.arrival = input::time::Instant{} + std::chrono::seconds(3);
  from.modifiers.shift = true;
  from.physical_code = 7;
  from.modifiers_word = 0x100;
  from.repeat = true;
  from.pressed_button = std::pair<uint16_t, uint16_t>{1, 2};
  from.consumed = Tx::kConsumedYes;
  from.drop_point = Tx::DropPoint{{1, 2}, {3, 4}};
  from.press_repeat = el::tx::WakeDelay{0, 500'000'000};
  merge(into, std::move(from));
  // Supplies the defaults for the comparison, so the expected values don't have to be written out
  // a second time.
  const Tx fresh;
  EXPECT_EQ(into.has_text_selection, fresh.has_text_selection);
  EXPECT_EQ(into.shortcut_text, fresh.shortcut_text);
  EXPECT_EQ(into.arrival, fresh.arrival);
  EXPECT_EQ(into.modifiers, fresh.modifiers);
  EXPECT_EQ(into.physical_code, fresh.physical_code);
  EXPECT_EQ(into.modifiers_word, fresh.modifiers_word);
  EXPECT_EQ(into.repeat, fresh.repeat);
  EXPECT_EQ(into.pressed_button, fresh.pressed_button);
  EXPECT_EQ(into.consumed, fresh.consumed);
  EXPECT_EQ(into.drop_point, fresh.drop_point);
  EXPECT_EQ(into.press_repeat, fresh.press_repeat);
}

}  // namespace
}  // namespace vorn::runtime::action
