// The motion trace: one JSON line per frame with only what changed, its string and number
// writing, its channels, and what happens when its output fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "vorn-motion/src/trace/json.h"
#include "vorn-motion/src/trace/motion_trace.h"
#include "vorn-motion/tests/scene_fixture.h"

namespace {

using namespace scene_test;
using vorn_motion::trace::MotionTrace;
using vorn_motion::trace::TraceChannels;

// Collects every write into a string the test keeps.
class StringSink final : public vorn_motion::trace::ByteSink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  std::optional<std::string> write(std::string_view bytes) override {
    out_->append(bytes);
    return std::nullopt;
  }
  std::optional<std::string> flush() override { return std::nullopt; }

 private:
  // The string is borrowed, so it must outlive the trace that owns this sink; the tests declare it
  // first.
  std::string* out_;
};

// A trace writing into `out`, at 60 frames per second.
std::unique_ptr<MotionTrace> tracing(std::string* out) {
  // The numbers and names here show up in the expected lines: 60.0 turns time gaps into the frame
  // count "n", 2.0 is "sc", and "El" and "app" are the "cls" and "host" of a node with no
  // namespace of its own.
  return std::make_unique<MotionTrace>(std::make_unique<StringSink>(out), 60.0, 2.0f, "El", "app");
}

Presented node(uint64_t n, Rect rect, float opacity = 1) {
  Presented p;
  p.id = id(n);
  p.rect = rect;
  p.opacity = opacity;
  return p;
}

// The lines written since the last call.
struct Lines {
  std::string out;
  size_t read = 0;
  std::string next() {
    const size_t end = out.find('\n', read);
    if (end == std::string::npos) return "<none>";
    std::string line = out.substr(read, end - read);
    read = end + 1;
    return line;
  }
};

TEST(JsonStr, QuotesControlsEscapesAndRepairsBrokenUtf8) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"a\tb", R"("a\u0009b")"},
      {"line\nnext", R"("line\nnext")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe4\xbd\xa0", "\"caf\xc3\xa9 \xe4\xbd\xa0\""},
      {"bad \xff end", "\"bad \xef\xbf\xbd end\""},
      {"cut \xe4\xbd", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(vorn_motion::trace::json_str(c.text), c.quoted);
}

// Large and tiny values are spelled out in digits with no exponent, and NaN and infinity become
// null, since JSON has no number for them.
TEST(JsonNumbers, ShortestPlainDecimalThatReadsBack) {
  struct Case {
    double value;
    bool as_float;
    std::string_view text;
  };
  const Case cases[] = {
      {16.0, false, "16"},     {0.1, false, "0.1"},   {-2.5, false, "-2.5"},
      {1e21, false, "1000000000000000000000"},        {2.5e-7, false, "0.00000025"},
      {0.1, true, "0.1"},      {2.0, true, "2"},       {1.1f, true, "1.1"},
      {NAN, false, "null"},    {INFINITY, true, "null"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The cast picks the float overload, which needs just enough digits to read back as a float.
    // Through the double overload 1.1f would keep its widened digits, 1.100000023841858.
    if (c.as_float) vorn_motion::trace::append_number(out, float(c.value));
    else vorn_motion::trace::append_number(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

// An "e" row holds the node's trace id, x, y, width, height, opacity, radius and flags. It is
// written whole even if just some of these changed.
TEST(MotionTrace, CountsFramesAndWritesOnlyChangedValues) {
  Lines lines;
  auto trace = tracing(&lines.out);
  // The x of 10.001 is written as 10, but opacity keeps its third decimal, 0.501. Even so, the
  // later move to 0.504 is too small to write a row.
  std::vector<Presented> frame = {node(7, {10.001f, 0, 100, 20}, 0.501f)};
  trace->frame(frame, {}, {}, 1.0, {});
  EXPECT_EQ(lines.next(),
            R"({"t":1000,"n":1,"sc":2,"m":[{"id":1,"cls":"El","nm":"7","host":"app"}],"e":[[1,10,0,100,20,0.501,0,0]]})");

  // 50 ms later at 60 fps: three frames. Changes below two decimals write nothing.
  frame = {node(7, {10.004f, 0, 100, 20}, 0.504f)};
  trace->frame(frame, {}, {}, 1.05, {});
  EXPECT_EQ(lines.next(), R"({"t":1050,"n":3,"sc":2})");

  frame = {node(7, {12.5f, 0, 100, 20}, 0.5f)};
  // The gap of 0.4 microseconds rounds to zero frames, yet "n" is 1: a written frame counts as at
  // least one. The time rounds back to 1050 ms.
  trace->frame(frame, {}, {}, 1.0500004, {});
  EXPECT_EQ(lines.next(), R"({"t":1050,"n":1,"sc":2,"e":[[1,12.5,0,100,20,0.5,0,0]]})");
}

TEST(MotionTrace, DeclaresNamesAndParentsAndKeepsIdsAcrossRemoval) {
  Lines lines;
  auto trace = tracing(&lines.out);
  Presented child = node(5, {1, 2, 3, 4});
  // Node 9 is never presented, but being named as a parent is enough to give it trace id 2, which
  // the child's "pv" refers to. It gets no "m" entry of its own.
  child.parent = id(9);
  child.flags = 3;
  child.radii = {6, 0, 0, 0};
  std::vector<Presented> frame = {child};
  trace->frame(frame, {}, {}, 0, {});
  EXPECT_EQ(lines.next(),
            R"({"t":0,"n":1,"sc":2,"m":[{"id":1,"cls":"El","nm":"5","host":"app","pv":2}],"e":[[1,1,2,3,4,1,6,3]]})");

  // Named later: declared again under the same id, with its namespace.
  EXPECT_TRUE(trace->name(id(5), "card"));
  // The result tells whether anything changed, so repeating the same name gives false and asks for
  // no new declaration.
  EXPECT_FALSE(trace->name(id(5), "card"));
  EXPECT_TRUE(trace->set_namespace(id(5), std::pair<std::string_view, std::string_view>{"Row", "list"}));
  // The node's values did not change, so this line has the new declaration and no "e" row. The
  // time, 1/60 s, is written in milliseconds to three decimals.
  trace->frame(frame, {}, {}, 1 / 60.0, {});
  EXPECT_EQ(lines.next(), R"({"t":16.667,"n":1,"sc":2,"m":[{"id":1,"cls":"Row","nm":"card","host":"list","pv":2}]})");

  // Removed (with a node never presented), then presented again: same id, no new declaration,
  // values in full.
  const std::vector<NodeId> removed = {id(5), id(11)};
  trace->frame({}, removed, {}, 2 / 60.0, {});
  EXPECT_EQ(lines.next(), R"({"t":33.333,"n":1,"sc":2,"g":[1,3]})");
  // Removal forgets the last written values, so the row appears although it equals the one from
  // the first frame. The declaration is still remembered.
  trace->frame(frame, {}, {}, 3 / 60.0, {});
  EXPECT_EQ(lines.next(), R"({"t":50,"n":1,"sc":2,"e":[[1,1,2,3,4,1,6,3]]})");
}

TEST(MotionTrace, WritesMaskRectanglesEventsAndIntents) {
  Lines lines;
  auto trace = tracing(&lines.out);
  Presented masked = node(1, {10, 10, 100, 50});
  // The mask is written as a rectangle after the flags: x 10 + 5 = 15, y 10 + 0.25 = 10.25, width
  // 100 - 5 - 200 held at 0, height 50 - 0.25 = 49.75.
  masked.mask.insets = {5, 0.25f, 200, 0};  // only insets above 0.25 count; width cannot go below 0
  const std::vector<Presented> frame = {masked};
  const std::vector<vorn_motion::store::MotionEvent> events = {
      vorn_motion::store::Token{id(1), {3}, 12, true},
      vorn_motion::store::Token{id(1), {3}, 13, false},
      vorn_motion::store::Settled{id(1), {2}, {}},
  };
  // An intent row carries the node's presented rectangle, the intent's number and its time in
  // milliseconds, 0.3 s giving 300. Node 2 is not in the frame, so its rectangle is zeros, and its
  // 0.4 ms rounds to 0.
  const std::vector<Intent> intents = {{id(1), 4, 0.3f}, {id(2), 1, 0.0004f}};
  // The text is held until the next frame and comes after the store's own events there, although
  // it was given first.
  trace->event("press \"save\"");
  trace->frame(frame, {}, events, 0, intents);
  // The first literal needs the x delimiter because its text contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(lines.next(),
            R"x({"t":0,"n":1,"sc":2,"ev":["completed #12","completed #13 (replaced)","settled 1:2","press \"save\""],)x"
            R"("ai":[[1,10,10,100,50,4,300],[2,0,0,0,0,1,0]],"m":[{"id":1,"cls":"El","nm":"1","host":"app"}],)"
            R"("e":[[1,10,10,100,50,1,0,0,15,10.25,0,49.75]]})");
}

TEST(TraceChannels, ListOnlyChangesAndDeclareOncePerDescription) {
  TraceChannels channels;
  // Each call takes the changes gathered since the last one, so a second call in a row gives an
  // empty string. The text starts with a comma because it continues a JSON object already begun.
  const auto line = [&] {
    std::string out;
    channels.write_json(out);
    return out;
  };
  channels.sample("fade", "level", 0.5f);
  EXPECT_EQ(line(), R"(,"cm":[{"id":1,"name":"fade","kind":"level"}],"c":[[1,0.5]])");
  channels.sample("fade", "level", 0.5f);
  channels.sample("fade", "level", INFINITY);  // ignored
  channels.sample("fade", "level", NAN);
  EXPECT_EQ(line(), "");
  channels.remove("fade");
  EXPECT_EQ(line(), R"(,"cg":[1])");
  EXPECT_EQ(line(), "");
  channels.sample("fade", "level", 0.5f);  // back: its value again, no new description
  EXPECT_EQ(line(), R"(,"c":[[1,0.5]])");

  // The value is rounded to four decimals, 0.123456 becoming 0.1235.
  channels.sample("fade", "phase", 0.123456f);  // a new kind is declared again, same id
  channels.owner("fade", 4, "px");
  // Giving an owner to a channel that was never sampled does not create it: "scroll" below still
  // gets id 2.
  channels.owner("missing", 1, "px");
  // The comparison is byte for byte, including the space before "owner".
  EXPECT_EQ(line(), R"(,"cm":[{"id":1,"name":"fade","kind":"phase", "owner":4,"unit":"px"}],"c":[[1,0.1235]])");
  channels.owner("fade", 4, "px");  // unchanged owner and unit: nothing to declare
  channels.sample("scroll", "position", 3);
  EXPECT_EQ(line(), R"(,"cm":[{"id":2,"name":"scroll","kind":"position"}],"c":[[2,3]])");
}

TEST(TraceChannelsDeath, UnknownKindStops) {
  TraceChannels channels;
  EXPECT_DEATH(channels.sample("x", "speed", 1), "unknown trace channel kind");
}

TEST(MotionTrace, WriteFailureIsKeptReportedOnceAndStopsTheOutput) {
  // On Linux /dev/full opens normally and fails each write with "no space left", so the failure
  // comes from the first frame and not from the constructor.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  MotionTrace trace(std::make_unique<vorn_motion::trace::FdSink>(fd, true), 60, 1, "El", "app");
  EXPECT_FALSE(trace.failed());
  const std::vector<Presented> frame = {node(1, {0, 0, 10, 10})};
  // The capture spans both frames. Comparing the whole captured text below proves that the second
  // frame printed nothing more.
  testing::internal::CaptureStderr();
  trace.frame(frame, {}, {}, 0, {});
  trace.frame(frame, {}, {}, 1, {});
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(trace.failed());
  EXPECT_EQ(printed, "vorn: motion trace: " + *trace.error() + "\n");
}

// A scripted run of the real scene: nodes inserted, named, animated, removed, channels sampled,
// 60 frames at 60 fps. Regenerate with VORN_UPDATE_GOLDENS=1 after an intended format change.
TEST(MotionTrace, SceneRunMatchesTheGolden) {
  const std::string golden_path = "vorn-motion/tests/goldens/motion_trace_scene.jsonl";
  std::string out;
  {
    // The scene takes over the trace, and both end with this block, before the output is compared.
    // The raw trace pointer is good only inside the block.
    Scene scene;
    scene.set_pixel_scale(2);
    auto owned = tracing(&out);
    MotionTrace* trace = owned.get();
    scene.trace = std::move(owned);

    scene.insert_delayed(id(1), laid({0, 0, 400, 300}), false, 0);
    scene.insert_delayed(id(2), laid({20, 20, 160, 40}, 1, fade(0.25f)), true, 0);
    scene.insert_delayed(id(3), laid({20, 80, 160, 40}, 1, fade(0.25f)), true, 0.05f);
    scene.trace_name(id(1), "window");
    scene.trace_name(id(2), "title");
    scene.trace_namespace(id(3), std::pair<std::string_view, std::string_view>{"Row", "list"});
    // Edits are made before the step of the same frame, so they land in that frame's line. Time is
    // computed from the frame number, not summed, so no rounding error builds up.
    for (int frame = 0; frame < 60; ++frame) {
      const double t = frame / 60.0;
      if (frame == 10) {
        scene.set_frame_drawn(id(2), {40, 20, 200, 40}, springs(0.3f));
        scene.intent(id(2), 1, 0.3f);
      }
      if (frame == 20) scene.animate<float>(id(3), PropId{0}, 3, 0.4f, Spring{0.2f, 0});
      if (frame == 25) scene.trace_name(id(3), "row");
      if (frame == 30) scene.remove(id(2));
      if (frame == 45) scene.insert_delayed(id(4), laid({20, 140, 160, 40}, 1), false, 0);
      // Samples fall on frames 0, 15, 30 and 45, and the channel is removed at frame 50, before a
      // fifth sample would come.
      if (frame % 15 == 0) trace->channel("progress", "level", float(frame) / 59.0f);
      if (frame == 50) trace->channels.remove("progress");
      if (frame == 40) trace->event("scroll list");
      step(scene, t);
    }
  }
  // The temporary stream closes at the end of this statement, so the read below sees the new file.
  // An update run therefore compares the output with itself, and the change in the golden has to
  // be read by hand.
  if (std::getenv("VORN_UPDATE_GOLDENS")) std::ofstream(golden_path, std::ios::binary) << out;
  std::ifstream in(golden_path, std::ios::binary);
  ASSERT_TRUE(in) << golden_path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(out, golden.str());
}

}  // namespace
