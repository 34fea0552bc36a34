// One frame of a window of 1,000 named elements of which 10 move: recorded on the rewind tape,
// and written as the motion trace's line for the same frame. Each must stay well under 0.2 ms.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorn-motion/src/trace/motion_trace.h"
#include "vorn/src/core/rewind/rewind.h"

namespace {

using vorn_motion::props::NodeId;
using vorn_motion::scene::Presented;

constexpr int kElements = 1000;
constexpr int kMoving = 10;

// The elements' key paths, as the runtime would hand them on first sight.
std::vector<std::string> paths() {
  std::vector<std::string> out;
  for (int i = 0; i < kElements; ++i) out.push_back("page/list/#" + std::to_string(i) + "/row");
  return out;
}

// Where element `i` is drawn in frame `frame`: the first kMoving slide right.
std::array<float, 4> rect_of(int i, int frame) {
  const float dx = i < kMoving ? float(frame) * 0.37f : 0.0f;
  return {10.0f + dx, float(i) * 24.0f, 300.0f, 20.0f};
}

void BM_TapeRecordsFrame(benchmark::State& state) {
  const std::vector<std::string> names = paths();
  vorn::rewind::Rewind handle(vorn::rewind::tape::Tape(10.0, size_t(64) << 20));
  int frame = 0;
  for (auto _ : state) {
    auto tape = handle.lock();
    tape->begin(frame / 60.0, 1200, 800);
    for (int i = 0; i < kElements; ++i) {
      const auto values = vorn::rewind::tape::quantize(rect_of(i, frame), 1.0f);
      tape->sample(NodeId{uint64_t(i + 1)}, values, {nullptr, names[size_t(i)], "row"});
    }
    benchmark::DoNotOptimize(tape->end());
    ++frame;
  }
}
BENCHMARK(BM_TapeRecordsFrame)->Unit(benchmark::kMicrosecond);

// Counts the bytes and drops them.
class NullSink final : public vorn_motion::trace::ByteSink {
 public:
  std::optional<std::string> write(std::string_view bytes) override {
    written += bytes.size();
    return std::nullopt;
  }
  std::optional<std::string> flush() override { return std::nullopt; }
  size_t written = 0;
};

// The scene presents only what changed (the 10 moving elements); the argument is how many
// records the trace is handed, so 1000 also measures a frame where every element is presented.
void BM_TraceWritesFrameLine(benchmark::State& state) {
  const int presented_count = int(state.range(0));
  vorn_motion::trace::MotionTrace trace(std::make_unique<NullSink>(), 60, 2, "El", "app");
  std::vector<Presented> presented(static_cast<size_t>(presented_count));
  const auto fill = [&](int frame) {
    for (int i = 0; i < presented_count; ++i) {
      const auto r = rect_of(i, frame);
      presented[size_t(i)].id = NodeId{uint64_t(i + 1)};
      presented[size_t(i)].rect = {r[0], r[1], r[2], r[3]};
    }
  };
  fill(0);
  trace.frame(presented, {}, {}, 0, {});  // declarations are written once, before timing
  int frame = 1;
  for (auto _ : state) {
    fill(frame);
    trace.frame(presented, {}, {}, frame / 60.0, {});
    ++frame;
  }
}
BENCHMARK(BM_TraceWritesFrameLine)->Arg(kMoving)->Arg(kElements)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
