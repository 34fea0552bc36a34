// Interaction names and the collector gate: stable names for key paths, and which collector (if
// any) receives timing, for the two variables' values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vorn/src/tooling/interaction/gate.h"
#include "vorn/src/tooling/interaction/names.h"
#include "vorn/src/tooling/interaction/tracker.h"
#include "vorn/src/tooling/interaction/install.h"
#include "vorn/src/tooling/interaction/export.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::tooling::interaction {
namespace {

// A path is split at slashes, and empty and "#3"-style segments drop out before the last `keep`
// segments are taken. Runs of digits turn into "*", and a segment with a plain or no-break space
// becomes "~" as a whole. Other characters outside the plain set become one "_" each, so the two
// bytes of "ï" give a single "_".
TEST(InteractionNames, PathsKeepTheirStableShape) {
  struct Case {
    const char* path;
    size_t keep;
    const char* name;
  };
  const Case cases[] = {
      {"main/list/#3/row-1042/label", 4, "main/list/row-*/label"},
      {"main/list/#3/row-1042/label", 2, "row-*/label"},
      {"user/u1v2w3x4y5", 4, "user/*"},
      {"item42", 1, "item*"},
      {"x9y8", 1, "x*y*"},
      {"9-9", 1, "*-*"},
      {"notes/My Notes", 4, "notes/~"},
      {"tabs/a\u00a0b", 4, "tabs/~"},
      {"na\u00efve", 1, "na_ve"},
      {"a+b.c:d_e", 1, "a_b.c:d_e"},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 1, "abcdefghijklmnopqrstuvwxyzABCDEF"},
      {"//a///b/", 4, "a/b"},
      {"#0/#1", 4, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    names::normalize(c.path, c.keep, out);
    EXPECT_EQ(out, c.name) << c.path << " keeping " << c.keep;
  }
}

// Names that differ only in list index or row number must share one text and one hash, or the
// timings of one control would be spread over many entries.
TEST(InteractionNames, RoutesControlsAndOneSharedTextPerName) {
  names::Names n;
  // An absent path and an empty one both give "root". A modal whose own path normalizes to nothing
  // still shows, as "*", and a long route keeps its last three segments.
  EXPECT_EQ(n.route(std::nullopt, std::nullopt), "root");
  EXPECT_EQ(n.route("", "sheet/#0"), "root+modal:sheet");
  EXPECT_EQ(n.route("", "#0"), "root+modal:*");
  EXPECT_EQ(n.route("a/b/c/d/e", std::nullopt), "c/d/e");
  EXPECT_EQ(n.control(""), "");
  EXPECT_EQ(n.fixed("window"), "window");
  const auto a = n.control("main/list/#3/row-1042/label"), b = n.control("main/list/#9/row-77/label");
  EXPECT_EQ(a.text, b.text) << "one text for every equal name";
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_NE(a.hash, n.control("main/list/row-1/other").hash);
}

// Surrounding spaces are ignored in both variables. A perf value of "1" asks for timing and "0"
// turns it off whatever the endpoint; other values act as if unset. Headless runs need the "1",
// because an endpoint alone may just be left over in the environment of a test machine.
TEST(CollectorGate, OnlyLoopbackCollectorsAreUsed) {
  struct Case {
    const char* what;
    bool headless;
    std::optional<std::string_view> perf, endpoint;
    std::optional<std::string> collector;
  };
  const Case cases[] = {
      {"nothing set", false, std::nullopt, std::nullopt, std::nullopt},
      {"localhost", false, std::nullopt, "http://localhost:4318", "127.0.0.1:4318"},
      {"localhost with the traces path", false, std::nullopt, "http://localhost:4318/v1/traces", "127.0.0.1:4318"},
      {"another machine", false, std::nullopt, "10.0.0.5:4318", std::nullopt},
      {"another machine, asked for", false, "1", "10.0.0.5:4318", "127.0.0.1:27686"},
      {"a secure scheme is not taken off", false, std::nullopt, "https://localhost:4318", std::nullopt},
      {"no port", false, std::nullopt, "localhost", std::nullopt},
      {"IPv6 loopback", false, std::nullopt, "[::1]:4318", "[::1]:4318"},
      {"IPv4-mapped loopback", false, std::nullopt, "[::ffff:127.0.0.1]:4318", std::nullopt},
      {"other loopback addresses", false, std::nullopt, " 127.5.0.1:80 ", "127.5.0.1:80"},
      {"asked with spaces", false, " 1 ", std::nullopt, "127.0.0.1:27686"},
      {"not a switch", false, "10", "localhost:4318", "127.0.0.1:4318"},
      {"headless, endpoint only", true, std::nullopt, "localhost:4318", std::nullopt},
      {"headless, asked for", true, "1", "localhost:4318", "127.0.0.1:4318"},
      {"headless, asked for, not a switch", true, "yes", "localhost:4318", std::nullopt},
      {"switched off", false, "0", "localhost:4318", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chosen = gate::choose(c.headless, c.perf, c.endpoint);
    // The chosen endpoint is turned into an optional text first, so "no collector" compares equal
    // to an expected nullopt.
    EXPECT_EQ(chosen ? std::optional(chosen->text()) : std::nullopt, c.collector) << c.what;
  }
}

// The gate's state and its collector belong to the process, so the steps depend on their order,
// and no earlier code in the process may have turned the gate on with another collector.
TEST(CollectorGate, TheFirstDecisionThatTurnsOnKeepsItsCollector) {
  ::setenv("VORN_PERF", "1", 1);
  ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", "localhost:4318", 1);
  EXPECT_TRUE(gate::headless());
  EXPECT_EQ(gate::STATE, gate::kOn);
  ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", "localhost:9999", 1);
  // This decision reads an environment that now names port 9999, yet the collector of the first
  // one stays in use.
  EXPECT_TRUE(gate::decide(false));
  EXPECT_EQ(gate::collector()->text(), "127.0.0.1:4318");
  ::setenv("VORN_PERF", "0", 1);
  // The check and the decision are chained as a caller would chain them. STATE reaches kOff only
  // if `decide` really ran, which shows that the variable is read again on each decision.
  EXPECT_FALSE(gate::on() && gate::decide(false));
  EXPECT_EQ(gate::STATE, gate::kOff);
  EXPECT_FALSE(gate::on()) << "decided: off";
  ::unsetenv("VORN_PERF");
  ::unsetenv("OTEL_EXPORTER_OTLP_ENDPOINT");
}


// The fallback threshold is 1000 / 60 ms, one frame at 60 Hz. It replaces zero, negative,
// unreadable and empty values, since a threshold of zero would make every interaction slow.
TEST(InteractionTracker, SlowThresholdAndBuckets) {
  for (const char* v : {"0", "-5", "word", ""}) EXPECT_DOUBLE_EQ(slow_threshold(v), 16.666666666666668) << v;
  EXPECT_DOUBLE_EQ(slow_threshold(std::nullopt), 16.666666666666668);
  EXPECT_DOUBLE_EQ(slow_threshold(" 8 "), 8);
  // The indexes fit upper edges of 0.1 * 1.15^k ms: 0.2 lies under 0.1 * 1.15^5 = 0.201, and 3
  // lies between edge 24 (2.86) and edge 25 (3.29). Longer times than the last edge all land in
  // bucket 63.
  EXPECT_EQ(bucket_of(0.1), 0u);
  EXPECT_EQ(bucket_of(0.2), 5u);
  EXPECT_EQ(bucket_of(3), 25u);
  EXPECT_EQ(bucket_of(10000), 63u);
}

// A tracker on a clock the test moves, in milliseconds from a fixed start.
struct TrackedFrames {
  Instant t0{};
  double now_ms = 0, cpu = 0;
  bool overloaded = false;
  std::vector<Rollup> sent;
  // The clocks capture `this`, so a TrackedFrames must stay where it was built: a copy's tracker
  // would go on reading the first object's time. The members they read are declared above the
  // tracker and are ready before it.
  Tracker tracker{Tracker::Clocks{[this] { return at(now_ms); }, [this] { return cpu; }, [this] { return overloaded; }},
                  16};

  TrackedFrames() {
    tracker.send_rollup = [this](Rollup r) { sent.push_back(std::move(r)); };
  }
  // Times are cut to whole microseconds, so tests compare instants made by this same function.
  Instant at(double ms) const { return t0 + std::chrono::microseconds(int64_t(ms * 1000)); }
  // The names come from the tracker's own interner, as in a real run, and the route with no paths
  // is "root".
  Note note(const char* control, uint8_t klass) {
    return Note{tracker.names.route(std::nullopt, std::nullopt), tracker.names.control(control), "on_press", klass};
  }
  // One frame: input arrives at `input_ms`, work runs for `work_ms` of which `cpu_ms` on the
  // processor, and the frame is presented `present_ms` after its build.
  std::optional<Finished> interaction(double input_ms, double work_ms, double cpu_ms, double present_ms) {
    // The clock never runs backwards. An input time before `now_ms` leaves it alone, and the gap
    // becomes time the input spent waiting.
    now_ms = std::max(now_ms, input_ms);
    tracker.frame_begins(true);
    tracker.noted(note("main/button", 1), at(input_ms), at(now_ms), std::chrono::milliseconds(1));
    now_ms += work_ms;
    cpu += cpu_ms;
    tracker.built(0);
    now_ms += present_ms;
    // One instant serves as both the submission and the presentation, so `present_ms` falls wholly
    // between the build and that instant.
    return tracker.finish(at(now_ms), at(now_ms));
  }
};

// A higher class takes the name over, and on a tie the earlier note keeps it. Handler times add up
// whichever note wins: 2 + 3 = 5 ms.
TEST(InteractionTracker, TheMostSignificantNoteNamesTheInteraction) {
  struct Case {
    uint8_t first, second;
    const char* named;
  };
  for (const Case& c : {Case{1, 3, "b"}, Case{3, 3, "a"}}) {
    TrackedFrames f;
    f.tracker.frame_begins(true);
    f.tracker.noted(f.note("a", c.first), std::nullopt, f.at(0), std::chrono::milliseconds(2));
    f.tracker.noted(f.note("b", c.second), std::nullopt, f.at(0), std::chrono::milliseconds(3));
    f.tracker.built(0);
    const auto done = f.tracker.finish(f.at(1), std::nullopt);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->measured.note.control, c.named);
    EXPECT_DOUBLE_EQ(done->measured.handler_ms, 5);
  }
}

// Without a `finish`, the next `frame_begins` hands back the built interaction. Its missing times
// are filled with the build's time, 4 ms, so the idle stretch up to 30 ms does not count as
// latency.
TEST(InteractionTracker, ABuiltInteractionClosesAtTheNextFrameWithoutAPresent) {
  TrackedFrames f;
  f.tracker.frame_begins(true);
  f.tracker.noted(f.note("a", 1), std::nullopt, f.at(0), {});
  f.now_ms = 4;
  f.tracker.built(0);
  f.now_ms = 30;
  const auto done = f.tracker.frame_begins(false);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->measured.submitted_at, f.at(4));
  EXPECT_EQ(done->measured.presented_at, f.at(4));

  // An action noted after the build starts anew: the built one is neither reported nor counted.
  f.tracker.frame_begins(true);
  f.tracker.noted(f.note("a", 1), std::nullopt, f.at(30), {});
  f.tracker.built(0);
  f.tracker.noted(f.note("b", 1), std::nullopt, f.at(31), {});
  f.tracker.built(0);
  ASSERT_TRUE(f.tracker.finish(f.at(32), std::nullopt));
  // Passing true sends the rolls at once, without waiting for the minute to pass.
  f.tracker.roll(true);
  ASSERT_EQ(f.sent.size(), 1u);
  uint32_t counted = 0;
  // Counts are summed over the rolls because "a" and "b" are different controls and do not share
  // one.
  for (const Roll& r : f.sent[0].rolls) counted += r.count;
  EXPECT_EQ(counted, 2u) << "the first interaction and the last; the lost one is not counted";
}

TEST(InteractionTracker, CausesOfSlowInteractions) {
  using namespace runtime::interaction_timing;
  struct Case {
    const char* what;
    double input_ms, work_ms, cpu_ms;
    bool overloaded;
    uint8_t cause;
  };
  // The waiting case has 40 ms before 5 ms of work, so the wait dominates. With no wait, the
  // processor share decides: 30 of 40 ms is mostly "cpu", while 5 of 40 ms is blocked, or a
  // scheduler wait when the machine is overloaded.
  const Case cases[] = {
      {"fast", 0, 5, 5, false, kNoCause},
      {"a long wait, quick work", -40, 5, 5, false, kCauseQueued},
      {"mostly on the processor", 0, 40, 30, false, kCauseCpu},
      {"mostly waiting", 0, 40, 5, false, kCauseBlocked},
      {"mostly waiting on a busy machine", 0, 40, 5, true, kCauseSchedulerWait},
  };
  for (const Case& c : cases) {
    TrackedFrames f;
    // Starting at 100 keeps the input that arrives 40 ms early at a positive time, 60 ms.
    f.now_ms = 100;
    f.overloaded = c.overloaded;
    const auto done = f.interaction(100 + c.input_ms, c.work_ms, c.cpu_ms, 1);
    ASSERT_TRUE(done) << c.what;
    EXPECT_EQ(done->cause, c.cause) << c.what;
    EXPECT_EQ(done->slow, c.cause != kNoCause) << c.what;
  }
  // Without a processor time the share is unknown: "cpu", or "scheduler_wait" on a busy machine.
  for (const bool busy : {false, true}) {
    TrackedFrames f;
    f.overloaded = busy;
    // Beginning the frame with false is what leaves the interaction without a processor time here;
    // the cases above pass true.
    f.tracker.frame_begins(false);
    f.tracker.noted(f.note("a", 1), std::nullopt, f.at(0), {});
    f.now_ms = 40;
    f.tracker.built(0);
    EXPECT_EQ(f.tracker.finish(f.at(41), std::nullopt)->cause, busy ? kCauseSchedulerWait : kCauseCpu);
  }
}

// Each interaction takes 31 ms, so all eleven fit into 341 ms of one second. The eleventh comes
// back with `slow` unset because the second's ten reports are used up, but the roll still counts
// it as slow.
TEST(InteractionTracker, TenSlowOnesASecondAreReportedAndAllAreCounted) {
  TrackedFrames f;
  int reported = 0;
  for (int i = 0; i < 11; ++i) reported += f.interaction(f.now_ms, 30, 30, 1)->slow;
  EXPECT_LT(f.now_ms, 1000);
  EXPECT_EQ(reported, 10);
  f.now_ms = 59000;
  f.tracker.roll(false);
  EXPECT_TRUE(f.sent.empty()) << "the minute is not up";
  f.now_ms = 60001;
  f.tracker.roll(false);
  ASSERT_EQ(f.sent.size(), 1u);
  // All eleven share route, control and action, so they fall into a single roll.
  ASSERT_EQ(f.sent[0].rolls.size(), 1u);
  EXPECT_EQ(f.sent[0].rolls[0].count, 11u);
  EXPECT_EQ(f.sent[0].rolls[0].slow, 11u);
  // Sending empties the rolls, so even a forced roll finds nothing left to send.
  f.tracker.roll(true);
  EXPECT_EQ(f.sent.size(), 1u) << "no rolls: nothing sent";
}


struct BareModel {};

// A runtime with an empty view and no font data.
std::unique_ptr<runtime::ModelRuntime<BareModel>> bare_runtime() {
  text::TextSystem::Options options;
  // This makes the list present but empty, which is different from leaving it unset.
  options.system_files.emplace();
  return runtime::ModelRuntime<BareModel>::with_text(
      {}, nullptr, false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      100, 100, 1);
}

// Installing connects the runtime's timing to the tracker's interner but leaves the gate
// undecided. Names can be made before that decision, and "row-1042" and "row-77" meet in the same
// hash.
TEST(InteractionTracker, InstalledTrackersNameThroughTheirInterner) {
  auto rt = bare_runtime();
  const auto tracker = install(*rt);
  EXPECT_EQ(rt->dispatch.timing.gate, runtime::interaction_timing::Timing::Gate::Undecided);
  const auto name = rt->dispatch.timing.control("main/#2/row-1042");
  EXPECT_EQ(name, "main/row-*");
  EXPECT_EQ(name.hash, tracker->names.control("main/row-77").hash);
}


TEST(InteractionTracker, TheFrameStepTellsCommitsMadeForAReason) {
  auto rt = bare_runtime();
  // The first frame makes the view's initial commit before the hook is in place, so that commit is
  // not told.
  rt->frame(1.0 / 60);
  std::vector<uint16_t> told;
  // Setting the gate by hand keeps the test independent of the environment variables.
  rt->dispatch.timing.gate = runtime::interaction_timing::Timing::Gate::On;
  rt->dispatch.timing.hooks.committed = [&](uint16_t reasons) { told.push_back(reasons); };
  rt->frame(1.0 / 60);
  EXPECT_TRUE(told.empty()) << "a still frame commits nothing";
  rt->app.dirty = true;
  rt->frame(1.0 / 60);
  EXPECT_EQ(told, std::vector<uint16_t>{1u << 4}) << "one commit, for the dirty view";


  // The open interaction counts the commits up to its build, with their reasons.
  TrackedFrames f;
  f.tracker.committed(1u << 1);  // nothing open yet
  f.tracker.frame_begins(true);
  f.tracker.noted(f.note("a", 1), std::nullopt, f.at(0), {});
  f.tracker.committed(1u << 1);
  f.tracker.committed(1u << 2);
  f.tracker.built(0);
  f.tracker.committed(1u << 4);  // after the build: another frame's
  const auto done = f.tracker.finish(f.at(1), std::nullopt);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->measured.commits, 2u);
  // Reasons are gathered as a bit set, so the two commits leave bits 1 and 2, and bit 4 from after
  // the build is absent.
  EXPECT_EQ(done->measured.reasons, (1u << 1) | (1u << 2));
}

TEST(SpanExport, RollQuantilesFromTheHistogram) {
  Roll one;
  one.count = 1;
  one.max_ms = 3;
  // The count, maximum and histogram are filled by hand and must agree, because the quantiles are
  // worked out from all three.
  ++one.histogram[bucket_of(3)];
  std::vector<std::string> spans;
  exporting::roll_span(one, Instant{}, Instant{}, spans);
  ASSERT_EQ(spans.size(), 1u);
  // The bucket of 3 ms reaches up to about 3.29, but a quantile is held to the roll's maximum, so
  // all three attributes read 3.0.
  for (const char* key : {"vorn.p50_ms", "vorn.p98_ms", "vorn.max_ms"})
    EXPECT_NE(spans[0].find(std::string("{\"key\":\"") + key + "\",\"value\":{\"doubleValue\":3.0}}"),
              std::string::npos)
        << key << " in " << spans[0];

  Roll mixed;
  mixed.count = 102;
  mixed.max_ms = 50;
  mixed.histogram[bucket_of(1)] = 100;
  mixed.histogram[bucket_of(50)] = 2;
  // Rank 0.98 * 102 = 99.96 still falls among the hundred entries of 1 ms. The answer is that
  // bucket's upper edge, 0.1 * 1.15^17 = 1.076, not the 1 ms that was recorded.
  EXPECT_DOUBLE_EQ(exporting::thousandths(exporting::quantile(mixed, 0.5)), 1.076);
  EXPECT_DOUBLE_EQ(exporting::thousandths(exporting::quantile(mixed, 0.98)), 1.076);
  EXPECT_DOUBLE_EQ(exporting::quantile(Roll{}, 0.5), 0) << "an empty roll answers its maximum";
}

// Integers travel as JSON strings, as the protobuf JSON mapping has it for 64-bit values. JSON has
// no NaN, so it becomes the string "null". `kv` appends without a comma, which leaves the
// separators to its caller.
TEST(SpanExport, AttributeValues) {
  std::string out;
  exporting::kv(out, "a", exporting::integer(42));
  exporting::kv(out, "b", exporting::number(3));
  exporting::kv(out, "c", exporting::number(std::nan("")));
  exporting::kv(out, "d", exporting::text("x\"y"));
  EXPECT_EQ(out,
            R"({"key":"a","value":{"intValue":"42"}}{"key":"b","value":{"doubleValue":3.0}})"
            R"({"key":"c","value":{"stringValue":"null"}}{"key":"d","value":{"stringValue":"x\"y"}})");
  EXPECT_NE(exporting::id(), exporting::id());
}

TEST(SpanExport, StagesAreChildSpansOnlyWhenTheyTookTime) {
  names::Names n;
  Slow slow;
  slow.measured.note = Note{n.route(std::nullopt, std::nullopt), n.control("main/button"), "on_press", 1};
  const Instant t0{};
  slow.measured.input_at = slow.measured.work_start = t0;  // work started at the input
  // Build, submission and presentation share one instant, so the stages after the build last no
  // time. With the input and the start of work also equal, only the 20 ms update is left to become
  // a child span.
  slow.measured.built_at = slow.measured.submitted_at = slow.measured.presented_at = t0 + std::chrono::milliseconds(20);
  slow.measured.handler_ms = 1.5;
  slow.measured.reasons = 0b110;
  slow.cause = runtime::interaction_timing::kCauseCpu;
  std::vector<std::string> spans;
  exporting::slow_spans(slow, spans);
  ASSERT_EQ(spans.size(), 2u) << "the interaction and its update only";
  EXPECT_NE(spans[0].find(R"("name":"ui.interaction","kind":1)"), std::string::npos);
  EXPECT_NE(spans[0].find(R"({"key":"vorn.signature","value":{"stringValue":"root main/button on_press"}})"),
            std::string::npos);
  // Bits 1 and 2 of `reasons` are spelled out as "input" and "layout", in bit order.
  EXPECT_NE(spans[0].find(R"({"key":"vorn.commit_why","value":{"stringValue":"input,layout"}})"), std::string::npos);
  EXPECT_EQ(spans[0].find("parentSpanId"), std::string::npos);
  EXPECT_NE(spans[1].find(R"("name":"update")"), std::string::npos);
  EXPECT_NE(spans[1].find(R"("attributes":[{"key":"vorn.handler_ms","value":{"doubleValue":1.5}}],"parentSpanId":")"),
            std::string::npos)
      << spans[1];
  EXPECT_EQ(spans[0].substr(13, 32), spans[1].substr(13, 32)) << "one trace";
}

TEST(SpanExport, ThePostIsTheExactRequestAndAMissingCollectorCostsLittle) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the system picks a free port, and `getsockname` reads
  // it back below. Runs side by side therefore do not collide.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening starts before the thread does, so a connection made before `accept` runs waits in
  // the queue and is not refused.
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t size = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
  const uint16_t port = ntohs(a.sin_port);
  const gate::Endpoint to{"127.0.0.1", port, false};
  const std::string body = exporting::body(exporting::resource(), {});
  const std::string expected = "POST /v1/traces HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                               "\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  std::string received;
  std::thread collector([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    // Reading stops at the expected length rather than at the end of the stream, so the reply can
    // go out while the sender still holds the connection open. A closed or failed connection ends
    // the loop too.
    for (ssize_t got; received.size() < expected.size() && (got = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
      received.append(buffer, size_t(got));
    ::send(c, "HTTP/1.1 200 OK\r\n\r\n", 19, MSG_NOSIGNAL);
    ::close(c);
  });
  exporting::post(to, body);
  // Only after the join may this thread read `received`, which the collector thread fills without
  // a lock.
  collector.join();
  ::close(listener);
  EXPECT_EQ(received, expected);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(body.rfind(R"({"resourceSpans":[{"resource":{"attributes":[{"key":"service.name",)", 0), 0u);

  const auto before = std::chrono::steady_clock::now();
  exporting::post(to, body);  // nothing listens there any more
  // The bound is on the whole call: with the listener closed, `post` has to give up and return
  // within 1.3 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1300));
}

}  // namespace
}  // namespace vorn::tooling::interaction
