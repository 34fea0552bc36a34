// The motion trace: its number writers, the header, the per-frame rows written only on change,
// the failures that must not pass for a whole trace, and the present summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/tooling/trace/numbers.h"
#include "vorn/src/tooling/trace/present_summary.h"
#include "vorn/src/tooling/trace/trace.h"
#include "vorn/src/tooling/trace/tree.h"
#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::tooling::trace {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Both writers get the same value. The JSON form keeps a decimal point or an exponent, so 12 reads
// back as a floating-point number, while the plain form drops a bare ".0" and spells exponents
// out, so 1e-7 becomes 0.0000001. NaN and infinity have no JSON number and become null in both.
TEST(TraceNumbers, JsonNumbersAndPlainDecimals) {
  struct Case {
    double value;
    const char *json, *plain;
  };
  const Case cases[] = {
      {12, "12.0", "12"},
      {16.7, "16.7", "16.7"},
      {double(0.95f), "0.949999988079071", "0.949999988079071"},  // a 32-bit value widened
      {0.0005, "0.0005", "0.0005"},
      {1e-7, "1e-7", "0.0000001"},
      {1.5e16, "1.5e16", "15000000000000000"},
      {123456.5, "123456.5", "123456.5"},
      {-3.25, "-3.25", "-3.25"},
      {std::numeric_limits<double>::quiet_NaN(), "null", "null"},
      {std::numeric_limits<double>::infinity(), "null", "null"},
  };
  for (const Case& c : cases) {
    std::string j, p;
    json_number(j, c.value);
    plain_decimal(p, c.value);
    // Each message prints the other writer's expected text, which tells which row failed.
    EXPECT_EQ(j, c.json) << c.plain;
    EXPECT_EQ(p, c.plain) << c.json;
  }
  // The value is multiplied by ten to the given number of digits, then rounded to an integer:
  // 10.004 gives 1000.4 and so 1000, 10.006 gives 1000.6 and so 1001.
  EXPECT_EQ(scaled(10.004, 2), 1000);
  EXPECT_EQ(scaled(10.006, 2), 1001);
  EXPECT_EQ(scaled(-0.005, 2), -1) << "half away from zero";
  EXPECT_EQ(scaled(std::nan(""), 2), 0);
  // Saturates, because converting an out-of-range double to an integer is undefined in C++.
  EXPECT_EQ(scaled(1e300, 2), std::numeric_limits<long long>::max());
  EXPECT_DOUBLE_EQ(rounded(16.6666666, 3), 16.667);
}

// Parses one JSON value per line and throws on a malformed one, so a half-written line fails the
// test that reads it. The ordered json type keeps keys as written, which the key-order checks rely
// on.
std::vector<json> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// A missing file reads as an empty string, not as an error.
std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TraceModel {};

// A text system without any font data: these runtimes lay out no text.
std::unique_ptr<text::TextSystem> traced_text() {
  text::TextSystem::Options options;
  options.system_files.emplace();
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options));
}

// A traced window: "app" (the root, keyed), "app/box" (keyed) and "app/#1" (unkeyed), all
// presented by the scene and drawn where `drawn_boxes` says.
struct TracedWindow {
  static inline int made = 0;  // two windows at once write into folders of their own
  // The process id keeps test processes running side by side apart, and the counter does so for
  // windows within one process. `path` is built from `dir`, so `dir` must stay declared before it.
  fs::path dir = fs::path(::testing::TempDir()) / ("trace_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
  fs::path path = dir / "t.jsonl";
  std::unique_ptr<runtime::ModelRuntime<TraceModel>> rt =
      runtime::ModelRuntime<TraceModel>::with_text({}, nullptr, false, traced_text(), 640, 400, 2);
  std::unique_ptr<Trace> trace;

  // Builds the tree by hand. The nodes, the drawn boxes and the inherited paint values are
  // parallel arrays sharing one index: 0 is "app", 1 is "app/box", 2 is "app/#1". Tests that add
  // or remove a node must keep them in step.
  TracedWindow() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    rt->app.dirty = false;
    rt->tree.nodes.clear();
    for (const char* p : {"app", "app/box", "app/#1"}) {
      runtime::types::Node n;
      n.path = p;
      // The key is the part after the last slash. "app" has none, so rfind returns npos, adding 1
      // wraps to 0, and the whole string is taken.
      if (std::string_view(p) != "app/#1") n.key = std::string(std::string_view(p).substr(std::string_view(p).rfind('/') + 1));
      if (!rt->tree.nodes.empty()) n.parent = 0;
      n.id = vorn_motion::props::NodeId{rt->tree.nodes.size() + 1};
      // Records the index the node is about to get, so it must run before the push_back below. Ids
      // start at 1, one above the index.
      rt->tree.node_index[n.id] = rt->tree.nodes.size();
      vorn_motion::scene::NodeInsert insert;
      // The tree names a parent by index, the scene by id.
      if (n.parent) insert.parent = rt->tree.nodes[0].id;
      rt->motion.scene.insert_delayed(n.id, insert, false, 0);
      rt->tree.nodes.push_back(std::move(n));
    }
    rt->motion.scene.set_time(0);
    rt->motion.scene.frame();
    // One box per node as x, y, width, height.
    rt->drawn.boxes = {{0, 0, 640, 400}, {10, 20, 100, 50}, {0, 0, 5, 5}};
    rt->paint.inherited.assign(3, runtime::types::Inh{});
    // Opened last, because the trace creates its temporary inside `dir`, which must exist by then.
    trace = Trace::open(path.string(), 640, 400, 60, 2);
  }
  // The trace goes first: ending it still moves its file into place inside the folder that is then
  // removed.
  ~TracedWindow() {
    trace.reset();
    fs::remove_all(dir);
  }

  // Writes the frame and returns its line, read from the temporary the open trace fills.
  json frame(double t_ms) {
    trace->frame_timed(*rt, {}, t_ms, 0.5);
    // Without the flush the line could still sit in the trace's buffer and the read below would
    // return an older one.
    trace->flush();
    return read_lines(filling()).back();
  }
  // Finds the temporary by its prefix, since the rest of its name is not known here. The result is
  // an empty path when there is none, as after the trace has been closed.
  fs::path filling() const {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".t.jsonl.part-")) return entry.path();
    }
    return {};
  }
};

// No frame is written, so the finished file holds the header line alone. It is compared as text to
// fix key order and number format as well.
TEST(Trace, HeaderNamesTheClock) {
  TracedWindow w;
  EXPECT_TRUE(w.trace->close());
  EXPECT_EQ(file_text(w.path),
            "{\"type\":\"header\",\"launch\":\"vorn\",\"width\":640.0,\"height\":400.0,\"hz\":60.0,\"scale\":2.0,"
            "\"platform\":\"vorn\",\"units\":\"pt\",\"clock\":\"virtual\"}\n");
  const fs::path wall = w.dir / "wall.jsonl";
  // Dropping the trace without calling close also puts the file in place, as the read below needs.
  Trace::open_clock(wall.string(), "wall", 640, 400, 120, 2).reset();
  EXPECT_EQ(file_text(wall).find("\"clock\":\"wall\",\"timestamp\":\"cpu-submit\"}\n") != std::string::npos, true);
}

// State is compared after rounding to what a row would show, so movement too small to print writes
// nothing. Each step below changes one input and expects only the rows it touches, which is why
// the changed element is found at index 0 of "e" whatever its place in the tree.
TEST(Trace, RowsAreWrittenOnlyWhenTheRoundedStateChanges) {
  TracedWindow w;
  json first = w.frame(1000.0 / 60);
  EXPECT_EQ(first["t"], 16.667);
  ASSERT_EQ(first["m"].size(), 2u) << "the unkeyed element is not traced";
  EXPECT_EQ(first["m"][1], json::parse(R"({"id":2,"cls":"vorn","nm":"app/box","host":"vorn","role":"group","pv":1})"));
  EXPECT_EQ(first["e"][1], json::parse("[2,10.0,20.0,100.0,50.0,1.0,0.0,64]")) << "a blank leaf";
  EXPECT_EQ(first["c"].size(), 4u) << "scale and blur channels of both elements";

  json still = w.frame(2000.0 / 60);
  std::vector<std::string> keys;
  for (const auto& [k, v] : still.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"t", "n", "quality"})) << still.dump();

  // 10.004 rounds to the 10.00 already written, so there is no row; 10.006 rounds to 10.01 and
  // gives one.
  w.rt->drawn.boxes[1][0] = 10.004f;
  EXPECT_FALSE(w.frame(50).contains("e")) << "below a hundredth of a point";
  w.rt->drawn.boxes[1][0] = 10.006f;
  EXPECT_EQ(w.frame(66)["e"][0][1], 10.01);

  // Clipped by more than half a point: the visible rectangle follows the row.
  w.rt->paint.inherited[0].clip = {0, 0, 100, 800};
  // Only the root's clip was set: its 640 points are cut to 100. Its row grows from 8 values to 12
  // for the visible rectangle, and bit 0x08 of the flags at position 7 marks the cut.
  json clipped = w.frame(83);
  ASSERT_EQ(clipped["e"].size(), 1u);
  EXPECT_EQ(clipped["e"][0].size(), 12u);
  EXPECT_EQ(clipped["e"][0][7].get<int>() & 0x08, 0x08);

  // The mask picks the second byte of the flags. Reduced motion sets 0x300 there, and an instant
  // frame adds 0x3000 while reduced motion stays on, hence 0x3300.
  w.rt->clock.reduced_motion = true;
  EXPECT_EQ(w.frame(100)["e"][0][7].get<int>() & 0xff00, 0x300);
  w.rt->paint.instant_frame = true;
  EXPECT_EQ(w.frame(116)["e"][0][7].get<int>() & 0xff00, 0x3300);
}

// Frames that apply and animate nothing repeat the last element state and write no rows; any
// input of the rows that moves without an animation still shows.
TEST(Trace, StillFramesWriteNoRowsButEveryChangeTheyReadShows) {
  TracedWindow w;
  w.frame(0);
  EXPECT_FALSE(w.frame(16).contains("e"));
  // Set straight in the scroll state with no animation running, so a shortcut for still frames
  // that overlooked scrolling would lose it.
  w.rt->scrolling.states[w.rt->tree.nodes[0].id].painted_offset = 12;
  EXPECT_EQ(w.frame(33)["sc"], json::parse("[[2,0.0,12.0]]"));
  w.rt->paint.inherited[1].opacity = 0.5f;
  EXPECT_EQ(w.frame(50)["e"][0][5], 0.5);
  EXPECT_FALSE(w.frame(66).contains("e"));
}

TEST(Trace, AnElementThatLeavesIsGoneOnceAndKeepsItsIdWhenItReturns) {
  TracedWindow w;
  w.frame(0);
  // The node and its box are taken out together to keep the indexes matched. The inherited paint
  // values may stay, as all three entries are equal here.
  auto box = std::move(w.rt->tree.nodes[1]);
  w.rt->tree.nodes.erase(w.rt->tree.nodes.begin() + 1);
  w.rt->drawn.boxes.erase(w.rt->drawn.boxes.begin() + 1);
  // The element is reported once under "g", and its scale and blur channels under "cg". The frame
  // after it must not repeat them.
  json gone = w.frame(16);
  EXPECT_EQ(gone["g"], json::parse("[2]"));
  EXPECT_EQ(gone["cg"].size(), 2u) << "its channels go with it";
  EXPECT_FALSE(w.frame(33).contains("g"));

  // Put back with the same path and id, the element is written under its earlier number 2 without
  // a second declaration.
  w.rt->tree.nodes.insert(w.rt->tree.nodes.begin() + 1, std::move(box));
  w.rt->drawn.boxes.insert(w.rt->drawn.boxes.begin() + 1, {10, 20, 100, 50});
  json back = w.frame(50);
  EXPECT_FALSE(back.contains("m")) << "declared already";
  EXPECT_EQ(back["e"][0][0], 2);

  // The box moves as well, so the frame has a changed element and the absent declaration cannot be
  // put down to a still frame.
  w.rt->tree.nodes[1].role = "button";
  w.rt->drawn.boxes[1][1] = 30;
  EXPECT_FALSE(w.frame(66).contains("m")) << "a change of role alone is not declared";
}

TEST(Trace, TraceAllTracesUnkeyedElementsByPath) {
  TracedWindow w;
  // Has to be set before the first frame, whose declarations are checked. The unkeyed element is
  // then named by its full path.
  w.trace->all = true;
  json first = w.frame(0);
  ASSERT_EQ(first["m"].size(), 3u);
  EXPECT_EQ(first["m"][2]["nm"], "app/#1");
}

// A custom channel is declared once under "cm" with an id, and later values under "c" refer to
// that id. It comes after the elements' own channels, so back() finds it.
TEST(Trace, CustomChannelsAndRetargetsAreTheFramesOwn) {
  TracedWindow w;
  // Engaged before any lane starts moving, so the retargets below have somewhere to be recorded.
  w.rt->motion.scene.store.retargets.emplace();
  w.rt->tracing.channels.push_back({"load", el::tx::TraceKind::Level, 0.5f});
  const json first = w.frame(0);
  const json declared = first["cm"].back();
  EXPECT_EQ(declared["name"], "load");
  EXPECT_EQ(declared["kind"], "level");
  EXPECT_EQ(first["c"].back(), (json::array({declared["id"], 0.5})));
  EXPECT_FALSE(w.frame(16).contains("c")) << "an unchanged channel writes nothing";
  w.rt->tracing.channels[0].value = 0.75f;
  EXPECT_EQ(w.frame(33)["c"], (json::array({json::array({declared["id"], 0.75})})));

  // A moving lane sent elsewhere counts once; a spring keeps its speed, an instant change loses it.
  const auto box = w.rt->tree.nodes[1].id;
  const vorn_motion::spring::Spring spring{0.3f, 0};
  w.rt->motion.scene.animate<float>(box, vorn_motion::scene::kOpacity, 3, 0.0f, spring);
  // Stepped to 0.05 s, early in the spring, so the lane is still moving when it is sent elsewhere.
  // Retargeting a lane at rest would not test the count.
  w.rt->motion.scene.set_time(0.05);
  w.rt->motion.scene.frame();
  EXPECT_EQ(w.frame(50)["quality"]["retarget_lanes"], 0) << "a first start is no retarget";
  w.rt->motion.scene.animate<float>(box, vorn_motion::scene::kOpacity, 3, 0.5f, spring);
  const json kept = w.frame(66)["quality"];
  EXPECT_EQ(kept["retarget_lanes"], 1);
  EXPECT_EQ(kept["velocity_error_pt_s"], 0.0);
  // Moves on to 0.1 s so that the lane has speed to lose when the instant curve cuts it off. The
  // velocity error is then above zero, where the spring before it gave exactly zero.
  w.rt->motion.scene.set_time(0.1);
  w.rt->motion.scene.frame();
  vorn_motion::curve::Anim cut;
  cut.curve = vorn_motion::curve::Instant{};
  w.rt->motion.scene.animate<float>(box, vorn_motion::scene::kOpacity, 3, 0.25f, cut);
  const json lost = w.frame(83)["quality"];
  EXPECT_EQ(lost["retarget_lanes"], 1);
  EXPECT_GT(lost["velocity_error_pt_s"].get<double>(), 0.0);
  EXPECT_EQ(w.frame(100)["quality"]["retarget_lanes"], 0) << "taken by the line that wrote it";
}

TEST(Trace, AFailedWriteIsReportedOnceAndMarksTheTrace) {
  TracedWindow w;
  // The open temporary's descriptor is pointed at a full device: every later write fails.
  const fs::path filling = fs::canonical(w.filling());
  // The trace does not expose its descriptor, so it is looked up among this process's open files,
  // whose links show resolved paths; hence the canonical path above. A link that cannot be read
  // yields an empty path and is passed over.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error) != filling) continue;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // dup2 swaps the file behind the same descriptor number, so the trace goes on writing without
    // noticing. Writes to /dev/full fail with ENOSPC.
    ASSERT_GE(::dup2(full, std::stoi(fd.path().filename().string())), 0);
    ::close(full);
  }
  // The capture spans both flushes, and the text is compared whole, so a second report of the same
  // failure would break the match.
  testing::internal::CaptureStderr();
  w.trace->frame_timed(*w.rt, {}, 0, 0.5);
  w.trace->flush();
  w.trace->flush();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(w.trace->failed());
  EXPECT_EQ(err, "vorn: trace " + w.path.string() + ": " + std::strerror(ENOSPC) + "\n");
  EXPECT_FALSE(w.trace->close());
  EXPECT_TRUE(fs::is_empty(w.dir)) << "a trace cut short is neither put in place nor left as a temporary";
}

// The trace is written as every tool output is: never through what is already at the path
// unless it is a regular file, and never into a folder that does not exist.
TEST(Trace, APathThatMayNotBeWrittenEndsTheRunAndIsLeftAlone) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("trace_paths_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "victim") << "kept"; }
  fs::create_symlink(dir / "victim", dir / "link.jsonl");
  ASSERT_EQ(::mkfifo((dir / "pipe.jsonl").c_str(), 0600), 0);
  for (const fs::path& path : {dir / "link.jsonl", dir / "pipe.jsonl", fs::path("/dev/null")}) {
    // The exit happens in a child process, so the loop continues with the next path. The anchors
    // at both ends require the refusal to be the only output.
    EXPECT_EXIT(Trace::open(path.string(), 640, 400, 60, 2), testing::ExitedWithCode(2),
                "^vorn: --trace: .* exists and is not a regular file\n$")
        << path;
  }
  EXPECT_EXIT(Trace::open((dir / "new/t.jsonl").string(), 640, 400, 60, 2), testing::ExitedWithCode(2),
              "^vorn: --trace: cannot write .*: the folder .* does not exist");
  // Checked in the parent after all the children: the link was not written through, and the
  // missing folder was not created.
  EXPECT_EQ(file_text(dir / "victim"), "kept");
  EXPECT_FALSE(fs::exists(dir / "new"));
  fs::remove_all(dir);
}

// The line that is not JSON is passed over, leaving 4 frames, one skipped for its null present.
// The intervals are 16.7 and 0.8 ms. At 120 Hz a period is 8.33 ms and the missed limit one and a
// half periods, 12.50. Lag is present minus target, 12 - 10 = 2 and 28.7 - 20 = 8.7; the last
// frame has no target and adds none.
TEST(PresentSummary, CountsPresentsIntervalsAndLag) {
  const std::string header = R"({"type":"header","hz":120.0})";
  const std::string lines = header + "\n" + R"({"t":0.0,"n":1,"target_ms":10,"present_ms":12.0})" + "\n" +
                            R"({"t":8.3,"n":1,"target_ms":20,"present_ms":28.7,"present_dt_ms":16.7})" + "\n" +
                            R"({"t":16.6,"n":1,"present_ms":null})" + "\n" + "not json\n" +
                            R"({"t":25.0,"n":1,"present_ms":29.5,"present_dt_ms":0.8})" + "\n";
  EXPECT_EQ(present_summary(lines),
            "present: 4 frames, 3 presented, 1 skipped at 120 Hz; interval p50 0.80 p95 16.70 max 16.70 ms; 1 bunched "
            "(<2 ms), 1 missed (>12.50 ms); lag p50 2.00 p95 8.70 max 8.70 ms");
  // A rate of 0 falls back to 60 Hz, which puts the missed limit at 25.00 ms. A null present still
  // counts as a skipped frame, whereas lines without the key give no summary at all.
  EXPECT_EQ(present_summary(R"({"hz":0})" "\n" R"({"t":1,"present_ms":null})" "\n"),
            "present: 1 frames, 0 presented, 1 skipped at 60 Hz; interval none; 0 bunched (<2 ms), 0 missed "
            "(>25.00 ms); lag none");
  EXPECT_EQ(present_summary(header + "\n" + R"({"t":1,"n":1})" + "\n"), std::nullopt) << "no present at all";
}


std::vector<std::string> keys_of(const json& o) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o.items()) keys.push_back(k);
  return keys;
}

TEST(TreeDump, WindowMembersInOrderAndElementsWithTheirValues) {
  TracedWindow w;
  // With no nodes left, "elements" must still be there as an empty array.
  w.rt->tree.nodes.clear();
  json empty = tree_json(*w.rt, 1.5);
  EXPECT_EQ(keys_of(empty), (std::vector<std::string>{"t", "anim_t", "viewport", "scale", "dark_system",
                                                      "reduced_motion", "time_scale", "animating", "elements",
                                                      "warnings", "accessibility"}));
  EXPECT_EQ(empty["t"], 1.5);
  EXPECT_EQ(empty["elements"], json::array());

  TracedWindow v;
  v.rt->paint.inherited[1].opacity = 0.5f;
  v.rt->paint.inherited[1].scale = 0.95f;
  // The layout result holds left, top, right and bottom, so this is the same rectangle as the
  // drawn box 10, 20, 100, 50. With both equal no "target" is written, which the exact key list
  // below confirms.
  v.rt->tree.nodes[1].layout_result = {10, 20, 110, 70};  // at rest where it is drawn
  const auto store_hover = [&](float amount) {
    v.rt->motion.scene.set<float>(v.rt->tree.nodes[1].id, vorn_motion::props::PaintProp::Hover, 3, amount);
  };
  store_hover(0.0005f);
  json tree = tree_json(*v.rt, 0);
  ASSERT_EQ(tree["elements"].size(), 3u);
  json box = tree["elements"][1];
  EXPECT_EQ(keys_of(box), (std::vector<std::string>{"path", "role", "rect", "opacity", "scale", "blur", "focusable",
                                                    "focused", "focusVisible", "inert", "loopPhase", "fill", "key"}));
  EXPECT_EQ(box["opacity"].dump(), "0.5");
  EXPECT_EQ(box["scale"].dump(), "0.949999988079071");
  EXPECT_TRUE(box["loopPhase"].is_null());
  EXPECT_EQ(box["fill"], "#00000000");
  EXPECT_FALSE(box.contains("hover")) << "0.0005 is below the threshold";

  store_hover(0.5f);
  // Layout now differs from the drawn box, so "target" appears, converted to x, y, width, height:
  // 110 - 10 = 100 and 80 - 40 = 40. "rect" keeps reporting where the element is drawn.
  v.rt->tree.nodes[1].layout_result = {10, 40, 110, 80};  // on its way down
  box = tree_json(*v.rt, 0)["elements"][1];
  EXPECT_EQ(box["hover"], 0.5);
  EXPECT_EQ(box["target"], json::parse("[10.0,40.0,100.0,40.0]"));
  EXPECT_EQ(box["rect"], json::parse("[10.0,20.0,100.0,50.0]"));
}

TEST(TreeDump, TheFileIsPutInPlaceWholeAndNeverThroughALink) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("tree_paths_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "victim") << "kept"; }
  fs::create_symlink(dir / "victim", dir / "link.json");
  const json tree = {{"t", 1.5}};
  ASSERT_TRUE(write_tree_file(dir / "tree.json", tree));
  EXPECT_EQ(file_text(dir / "tree.json"), "{\n  \"t\": 1.5\n}\n");
  // A link, a device and a missing folder each return false, unlike Trace::open, which ends the
  // process for such paths.
  for (const fs::path& path : {dir / "link.json", fs::path("/dev/null"), dir / "new/tree.json"}) {
    EXPECT_FALSE(write_tree_file(path, tree)) << path;
  }
  EXPECT_EQ(file_text(dir / "victim"), "kept");
  EXPECT_FALSE(fs::exists(dir / "new"));
  fs::remove_all(dir);
}

TEST(TreeDump, ASecretFieldWritesNeitherTextNorSelectionNorHelp) {
  // The run with false proves that text and help are normally written, so their absence in the
  // other run means something.
  for (const bool secret : {false, true}) {
    TracedWindow w;
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = "hunter2";
    spec->secure = secret;
    w.rt->tree.nodes[1].text = spec;
    w.rt->tree.nodes[1].cold.deref_mut().help = "hunter2";
    json box = tree_json(*w.rt, 0)["elements"][1];
    EXPECT_EQ(box.contains("help"), !secret);
    EXPECT_EQ(box.contains("text"), !secret);
    EXPECT_EQ(box.contains("secure"), secret);
    // Searches the whole element, so the content leaking under any other key would be caught as
    // well.
    EXPECT_EQ(box.dump().find("hunter2") == std::string::npos, secret);
  }
}

// Unknown duration and size are written as null, not left out, while "error" appears only once
// there is one. Time is rounded to three decimals, 1.23456 to 1.235, and the audio flag changes
// "kind" but leaves the other keys alone.
TEST(TreeDump, VideoObjects) {
  video::Snapshot v;
  v.time = 1.23456;
  EXPECT_EQ(video_json(v).dump(),
            R"({"kind":"video","state":"loading","time":1.235,"duration":null,"size":null,"rate":1.0,"looping":false,"muted":false})");
  v.state = video::Snapshot::State::Failed;
  v.error = "no decoder";
  v.audio = true;
  v.duration = 2;
  v.size = {{640, 360}};
  EXPECT_EQ(video_json(v).dump(),
            R"({"kind":"audio","state":"failed","time":1.235,"duration":2.0,"size":[640,360],"rate":1.0,"looping":false,"muted":false,"error":"no decoder"})");
}

}  // namespace
}  // namespace vorn::tooling::trace
