#include "sys/gpu/gpu.h"

#include <gtest/gtest.h>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/fill_once.h"
#include "sys/gpu/cpu/chain_order.h"
#include "sys/gpu/cpu/follow_order.h"
#include "sys/blake3/blake3.h"
#include "sys/gpu/cpu/compute.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/invocation_ids.h"
#include "sys/gpu/cpu/kernels/uber_math.h"
#include "sys/gpu/cpu/key_sort.h"
#include "sys/gpu/cpu/pass_wave.h"
#include "sys/gpu/cpu/texture_versions.h"
#include "sys/gpu/cpu/thread_pool.h"
#include "sys/gpu/cpu/tile_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fixture {
  gpu::Instance instance;
  gpu::Device device = instance.request_adapter()->request_device();
  gpu::Queue queue = device.queue();
};

TEST(Gpu, ShaderWithoutKernelIsAValidationError) {
  Fixture f;
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto module = f.device.create_shader_module("odd", "@fragment fn fs() {}");
  auto error = f.device.pop_error_scope();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("no kernel"), std::string::npos);
  EXPECT_EQ(module->digest.size(), 64u);
  EXPECT_EQ(module->program, nullptr);
}

TEST(Gpu, UncapturedErrorsReachTheHandler) {
  Fixture f;
  std::string seen;
  f.device.on_uncaptured_error([&](const gpu::Error& e) { seen = e.message; });
  f.device.create_shader_module("odd", "x");
  EXPECT_NE(seen.find("shader module \"odd\""), std::string::npos);
}

TEST(Gpu, BufferCopiesMustBeWholeFourByteUnits) {
  Fixture f;
  auto src = f.device.create_buffer({"src", 16, gpu::BufferUsage::COPY_SRC, false});
  auto dst = f.device.create_buffer({"dst", 16, gpu::BufferUsage::COPY_DST, false});
  for (auto [size, offset, ok] : {std::tuple{6u, 0u, false}, {8u, 2u, false}, {8u, 8u, true}}) {
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    auto encoder = f.device.create_command_encoder();
    encoder.copy_buffer_to_buffer(src, 0, dst, offset, size);
    f.queue.submit(encoder.finish());
    EXPECT_EQ(!f.device.pop_error_scope().has_value(), ok) << size << " at " << offset;
  }
}

TEST(Gpu, TextureRoundTripWithRowPitch) {
  Fixture f;
  auto tex = f.device.create_texture({"t", 3, 2, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                      gpu::TextureUsage::COPY_DST | gpu::TextureUsage::COPY_SRC});
  auto up = f.device.create_buffer({"up", 512, gpu::BufferUsage::COPY_SRC | gpu::BufferUsage::MAP_WRITE, true});
  for (int i = 0; i < 12; ++i) up.mapped_range()[i] = std::uint8_t(i + 1), up.mapped_range()[256 + i] = std::uint8_t(100 + i);
  up.unmap();
  auto down = f.device.create_buffer({"down", 512, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::MAP_READ, false});
  auto encoder = f.device.create_command_encoder();
  encoder.copy_buffer_to_texture(up, {0, 256, std::nullopt}, tex, {}, {3, 2, 1});
  encoder.copy_texture_to_buffer(tex, {}, down, {0, 256, std::nullopt}, {3, 2, 1});
  bool mapped = false;
  encoder.map_buffer_on_submit(down, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  f.queue.submit(encoder.finish());
  EXPECT_FALSE(mapped);  // completes on poll
  f.device.poll();
  ASSERT_TRUE(mapped);
  auto bytes = down.mapped_range();
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[11], 12);
  EXPECT_EQ(bytes[256], 100);
  EXPECT_EQ(bytes[267], 111);
}

TEST(Gpu, MapsOfAnUnsubmittedEncoderFail) {
  Fixture f;
  auto buffer = f.device.create_buffer({"b", 16, gpu::BufferUsage::COPY_SRC | gpu::BufferUsage::MAP_WRITE, false});
  int failed = 0;
  {
    auto encoder = f.device.create_command_encoder();
    encoder.map_buffer_on_submit(buffer, gpu::MapMode::Write, [&](gpu::MapStatus s) { failed += s == gpu::MapStatus::Failed; });
    auto dropped = encoder.finish();
  }
  EXPECT_EQ(failed, 1);
}

// Blocks on either side of the size that takes whole pages start as zeros to their last byte,
// which every one of them can hold, and one block freed leaves the others as they were.
TEST(Gpu, LargeZeroedStorageIsZeroAndWritableToItsEnd) {
  std::vector<gpu::Bytes> blocks;
  for (const std::size_t size : {gpu::HUGE_PAGES_FROM - 1, gpu::HUGE_PAGES_FROM, gpu::HUGE_PAGES_FROM + 4097,
                                 std::size_t(3) * gpu::HUGE_PAGES_FROM}) {
    gpu::Bytes& b = blocks.emplace_back(size);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; })) << size;
    b.front() = 1;
    b.back() = 2;
  }
  blocks.erase(blocks.begin() + 1);
  for (const gpu::Bytes& b : blocks) EXPECT_TRUE(b.front() == 1 && b.back() == 2) << b.size();
}

TEST(Gpu, HalfFloatConversionRoundsToNearestEven) {
  using gpu::float_to_half;
  EXPECT_EQ(float_to_half(1.0f), 0x3C00);
  EXPECT_EQ(float_to_half(65504.0f), 0x7BFF);
  EXPECT_EQ(float_to_half(-2.0f), 0xC000);
  EXPECT_EQ(float_to_half(1.0f + 1.0f / 2048.0f), 0x3C00);  // tie goes to even
  EXPECT_EQ(float_to_half(1.0f + 3.0f / 2048.0f), 0x3C02);
  EXPECT_EQ(gpu::half_to_float(0x3555), 0.333251953125f);
}

// The kernels' floor without a library call must be std::floor to the bit, signed zeros, NaN,
// infinities and the edges of exact truncation included.
TEST(Gpu, KernelFloorIsStdFloor) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.999999f, -2.000001f, 8388607.5f, -8388607.5f,
                         8388608.0f, -8388609.0f, 3e9f, -3e9f, 1e-40f, -1e-40f, inf, -inf,
                         std::nextafter(1.0f, 0.0f), -std::nextafter(1.0f, 0.0f)};
  for (float v : cases) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gpu::cpu::uber::floor_exact(v)), std::bit_cast<std::uint32_t>(std::floor(v))) << v;
  }
  EXPECT_TRUE(std::isnan(gpu::cpu::uber::floor_exact(std::numeric_limits<float>::quiet_NaN())));
}

// Workers racing for the same slots: each slot is filled once a generation, a worker told the
// slot is ready sees the filled value, and a new generation empties every slot.
// Back-to-back loops of a few indices each: workers woken for one loop must not run indices
// of the next, and every index runs once.
TEST(Gpu, ThreadPoolRunsEachIndexOncePerLoop) {
  gpu::cpu::ThreadPool pool(8);
  std::vector<std::atomic<int>> runs(17);
  int wrong = 0;
  for (int loop = 0; loop < 20000; ++loop) {
    const std::size_t count = std::size_t(loop % 17) + 1;
    for (auto& r : runs) r = 0;
    pool.parallel_for(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i) wrong += runs[i] != (i < count ? 1 : 0);
  }
  EXPECT_EQ(wrong, 0);
}

// Kept awake around runs of loops, with pauses longer than a kept worker watches for, loops
// whose one long index outlasts that watch and a pool destroyed while kept awake: every index
// still runs once a loop and the workers stop.
TEST(Gpu, ThreadPoolKeptAwakeRunsEachIndexOnceAndStops) {
  int wrong = 0;
  for (int round = 0; round < 3; ++round) {
    gpu::cpu::ThreadPool pool(8);
    std::vector<std::atomic<int>> runs(64);
    for (int loop = 0; loop < 300; ++loop) {
      if (loop % 50 == 0) pool.keep_awake();
      const std::size_t count = std::size_t(loop * 7 % 64) + 1;
      const bool uneven = loop % 60 == 30;
      for (auto& r : runs) r = 0;
      pool.parallel_for(count, [&](std::size_t i) {
        if (uneven && i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ++runs[i];
      });
      for (std::size_t i = 0; i < runs.size(); ++i) wrong += runs[i] != (i < count ? 1 : 0);
      if (loop % 50 == 49 && !(round == 2 && loop == 299)) pool.let_sleep();
      if (loop % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Loops after which the workers sleep at once, between loops after which they watch, kept
// awake or not: a worker that went to sleep still joins the next loop, whichever wakes it, and
// every index runs once a loop.
TEST(Gpu, ThreadPoolSleepingAfterALoopRunsEachIndexOnce) {
  using After = gpu::cpu::ThreadPool::After;
  gpu::cpu::ThreadPool pool(8);
  std::vector<std::atomic<int>> runs(100);
  int wrong = 0;
  for (int loop = 0; loop < 3000; ++loop) {
    if (loop % 100 == 0) pool.keep_awake();
    if (loop % 100 == 60) pool.let_sleep();
    const std::size_t count = loop % 3 == 0 ? 100 : std::size_t(loop % 7) + 2;
    for (auto& r : runs) r = 0;
    pool.parallel_for(count, [&](std::size_t i) { ++runs[i]; }, loop % 5 < 2 ? After::sleep : After::watch);
    for (std::size_t i = 0; i < runs.size(); ++i) wrong += runs[i] != (i < count ? 1 : 0);
    if (loop % 250 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(wrong, 0);
}

// A loop's body tells the pool's threads apart: each place from 0 to size() - 1 belongs to one
// thread, the caller's is 0, and a thread of another pool has place 0 in this one.
TEST(Gpu, ThreadPoolGivesEachThreadItsOwnPlace) {
  gpu::cpu::ThreadPool pool(8), other(4);
  EXPECT_EQ(pool.place(), 0u);
  std::mutex mutex;
  std::map<unsigned, std::set<std::thread::id>> threads_at;
  int wrong = 0;
  for (int loop = 0; loop < 50; ++loop) {
    pool.parallel_for(256, [&](std::size_t) {
      const unsigned place = pool.place();
      std::lock_guard lock(mutex);
      threads_at[place].insert(std::this_thread::get_id());
      wrong += place >= pool.size();
    });
    other.parallel_for(64, [&](std::size_t) {
      std::lock_guard lock(mutex);
      wrong += pool.place() != 0;
    });
  }
  EXPECT_EQ(wrong, 0);
  for (const auto& [place, threads] : threads_at) EXPECT_EQ(threads.size(), 1u) << "place " << place;
  EXPECT_EQ(threads_at[0], std::set<std::thread::id>{std::this_thread::get_id()});
}

// Two layers each drawn and then blurred in two passes through a work texture, one layer after
// the other, then the frame that composites both: the layers' steps pair up in waves, and every
// pass comes after those it reads from, writes over or draws where they read.
TEST(Gpu, PassWavesPlaceEachPassAfterTheLastItDependsOn) {
  Fixture f;
  auto texture = [&](const char* label) {
    return f.device.create_texture({label, 64, 64, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                    gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT});
  };
  const gpu::Texture a = texture("a"), a_work = texture("a work"), b = texture("b"), b_work = texture("b work"),
                     frame = texture("frame"), other = texture("other");
  auto layout = f.device.create_bind_group_layout(
      "reads", {{0, gpu::ShaderStage::FRAGMENT, gpu::BindingType::Texture}, {1, gpu::ShaderStage::FRAGMENT, gpu::BindingType::Texture}});
  std::vector<gpu::RenderPassCommand> passes;
  auto pass = [&](const char* label, const gpu::Texture& target, std::vector<gpu::Texture> reads) {
    gpu::RenderPassCommand p;
    p.desc.label = label;
    p.desc.color.view = target.create_view();
    if (!reads.empty()) {
      if (reads.size() == 1) reads.push_back(reads[0]);
      gpu::DrawCommand draw;
      draw.groups[0] = f.device.create_bind_group("reads", layout, {{0, reads[0].create_view()}, {1, reads[1].create_view()}});
      p.draws.push_back(draw);
    }
    passes.push_back(p);
  };
  pass("a", a, {});
  pass("a across", a_work, {a});
  pass("a down", a, {a_work});
  pass("b", b, {});
  pass("b across", b_work, {b});
  pass("b down", b, {b_work});
  pass("frame", frame, {a, b});
  pass("over a's source", a_work, {});  // writes what "a down" read: after it, beside the frame
  pass("reads the frame", other, {frame});
  // A copy of the frame goes in as a pass drawing into its destination and reading the frame
  // would: after the frame, beside its reader, and before a pass drawing over the frame again.
  const gpu::Texture behind = texture("behind");
  gpu::TextureToTextureCopy copy;
  copy.src = frame;
  copy.dst = behind;
  copy.extent = {64, 64, 1};
  pass("over the frame", frame, {behind});
  EXPECT_TRUE(gpu::cpu::copies_in_waves(copy));
  gpu::TextureToTextureCopy onto_itself = copy;
  onto_itself.dst = frame;
  EXPECT_FALSE(gpu::cpu::copies_in_waves(onto_itself));
  gpu::cpu::PassWaves waves;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    if (passes[i].desc.label == "over the frame") waves.add(copy);
    waves.add(passes[i]);
  }
  std::vector<std::vector<std::string>> labels;
  for (std::size_t i = 0; i < waves.count(); ++i) {
    labels.emplace_back();
    for (const auto& s : waves.wave(i)) labels.back().push_back(s.pass ? s.pass->desc.label : "copy");
  }
  const std::vector<std::vector<std::string>> expected = {{"a", "b"},
                                                          {"a across", "b across"},
                                                          {"a down", "b down"},
                                                          {"frame", "over a's source"},
                                                          {"reads the frame", "copy"},
                                                          {"over the frame"}};
  EXPECT_EQ(labels, expected);
  waves.clear();
  EXPECT_EQ(waves.count(), 0u);
  waves.add(passes[1]);
  ASSERT_EQ(waves.count(), 1u);
  EXPECT_EQ(waves.wave(0).size(), 1u);
}

// Keys sorted by their bytes come out as std::sort leaves them: with bytes every key shares,
// repeated keys, keys that differ only in their top byte, and none.
TEST(Gpu, SortKeysOrdersAsSortDoes) {
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  auto random = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  const std::vector<std::vector<std::uint64_t>> cases = [&] {
    std::vector<std::vector<std::uint64_t>> c(5);
    for (int i = 0; i < 1000; ++i) c[0].push_back(random());
    for (int i = 0; i < 1000; ++i) c[1].push_back(std::uint64_t(~std::uint32_t(random() % 7)) << 32 | std::uint32_t(i));
    for (int i = 0; i < 300; ++i) c[2].push_back(random() % 5);
    for (int i = 0; i < 300; ++i) c[3].push_back(std::uint64_t(random() % 256) << 56 | 42);
    return c;
  }();
  for (std::size_t n = 0; n < cases.size(); ++n) {
    std::vector<std::uint64_t> keys = cases[n], spare, expected = cases[n];
    std::sort(expected.begin(), expected.end());
    gpu::cpu::sort_keys(keys, spare);
    EXPECT_EQ(keys, expected) << "case " << n;
  }
}

// Readers go after every task of the passes they read, `lag` places back while other tasks can
// stand between, and the passes go in the order their first reader needs them.
TEST(Gpu, FollowOrderPutsEachReaderAfterWhatItReads) {
  const std::vector<std::uint32_t> reads_2 = {2}, reads_01 = {0, 1}, reads_1 = {1};
  using gpu::cpu::FollowTask;
  const std::vector<FollowTask> tasks = {
      {0, 0, {}}, {0, 0, {}}, {1, 0, {}}, {2, 0, {}}, {2, 0, {}}, {3, 0, {}},  // first wave: passes 0-3
      {9, 0, {}}, {9, 0, {}},                                                 // fillers
      {9, gpu::cpu::tile_place(1, 1), reads_01}, {9, gpu::cpu::tile_place(0, 0), reads_2},
      {9, gpu::cpu::tile_place(1, 0), reads_1}};
  const std::size_t first_wave = 6, fillers = 2, lag = 1;
  std::vector<std::uint32_t> order;
  gpu::cpu::follow_order(tasks, first_wave, fillers, lag, order);
  ASSERT_EQ(order.size(), tasks.size());
  std::vector<std::size_t> at(tasks.size(), tasks.size());
  for (std::size_t k = 0; k < order.size(); ++k) at[order[k]] = k;
  for (std::size_t i = 0; i < tasks.size(); ++i) EXPECT_LT(at[i], tasks.size()) << "task " << i << " placed once";
  for (std::size_t r = first_wave + fillers; r < tasks.size(); ++r) {
    for (const std::uint32_t p : tasks[r].reads) {
      for (std::size_t i = 0; i < first_wave; ++i) {
        if (tasks[i].pass == p) {
          EXPECT_GT(at[r], at[i] + lag) << "reader " << r << " after task " << i;
        }
      }
    }
  }
  // Pass 3 is read by no one and goes first; pass 2, read by the reader at (0, 0), next.
  EXPECT_EQ(order[0], 5u);
  EXPECT_EQ(tasks[order[1]].pass, 2u);
  EXPECT_EQ(gpu::cpu::tile_place(3, 5), 0b100111u);  // x's bits in the even places, y's in the odd
}

// A chain (pass 0, then 1 reading it, then 2 reading 1) on two threads: fillers go where the
// chain's next task would wait, and every task still follows all of what it waits for.
TEST(Gpu, FillGapsPutsFillersWhereAChainWaits) {
  const std::vector<std::uint32_t> on_0 = {0}, on_1 = {1};
  using gpu::cpu::GapTask;
  const std::vector<GapTask> tasks = {{0, 4, false, {}}, {1, 1, false, on_0}, {1, 1, false, on_0}, {2, 1, false, on_1},
                                      {3, 1, true, {}},  {3, 1, true, {}},    {3, 1, true, {}},    {3, 1, true, {}},
                                      {3, 1, true, {}}};
  std::vector<std::uint32_t> order;
  gpu::cpu::fill_gaps(tasks, 2, order);
  // Pass 0 takes one thread for 4 while the other draws fillers, then pass 1 splits over both
  // and pass 2 follows; the filler left goes last.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 4, 5, 6, 7, 1, 2, 3, 8}));
  gpu::cpu::fill_gaps(std::span(tasks).first(4), 2, order);  // no fillers: the chain as it was
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// A frame pass of six tiles, a copy of its last two, a pyramid level reading the copy and a
// composite over tile 4 reading the level, on two threads: the tiles the copy reads go first, the
// chain goes out as soon as what it waits for would be drawn, and the frame's other tiles fill
// the gaps in their own order.
TEST(Gpu, ChainFirstOrderStartsTheChainBeforeTheFrameIsDrawn) {
  using gpu::cpu::ChainTask;
  using gpu::cpu::TileRef;
  const std::vector<std::uint32_t> on_copy = {1}, on_level = {2};
  const std::vector<TileRef> copied = {{0, 4}, {0, 5}}, under = {{0, 4}};
  std::vector<ChainTask> tasks;
  for (std::uint32_t t = 0; t < 6; ++t) tasks.push_back({{0, t}, 1, {}, {}});
  tasks.push_back({{1, 0}, 1, {}, copied});
  tasks.push_back({{2, 0}, 2, on_copy, {}});
  tasks.push_back({{3, 4}, 1, on_level, under});
  std::vector<std::uint32_t> order;
  gpu::cpu::chain_first_order(tasks, 2, order);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 5, 6, 0, 7, 1, 2, 8, 3}));

  // A second copy reading frame tile 5 after a level of 70 tasks, beyond what a thread looks
  // ahead in the chain: the tile still goes before the fillers that nothing waits for.
  const std::vector<TileRef> first_copied = {{0, 0}}, second_copied = {{0, 5}};
  const std::vector<std::uint32_t> on_first = {1}, on_long_level = {2};
  std::vector<ChainTask> long_chain;
  for (std::uint32_t t = 0; t < 6; ++t) long_chain.push_back({{0, t}, 1, {}, {}});
  long_chain.push_back({{1, 0}, 1, {}, first_copied});
  for (std::uint32_t t = 0; t < 70; ++t) long_chain.push_back({{2, t}, 1, on_first, {}});
  long_chain.push_back({{3, 0}, 1, on_long_level, second_copied});
  gpu::cpu::chain_first_order(long_chain, 2, order);
  const auto place = [&](std::uint32_t task) { return std::find(order.begin(), order.end(), task) - order.begin(); };
  for (std::uint32_t filler = 1; filler <= 4; ++filler) EXPECT_LT(place(5), place(filler)) << filler;

  // A task waiting for one after it that itself waits: left in the order it came rather than
  // reordered on a guess.
  const std::vector<TileRef> later = {{2, 0}};
  const std::vector<std::uint32_t> on_last = {3};
  const std::vector<ChainTask> backwards = {{{1, 0}, 1, {}, later}, {{2, 0}, 1, on_last, {}}, {{3, 0}, 1, {}, {}}};
  gpu::cpu::chain_first_order(backwards, 2, order);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 2}));

  // Two chains that do not wait for each other (blurs drawn in versions of their own), the
  // second listed after the first's level of 70 tasks, beyond what a thread looks ahead in list
  // order: the second's copy goes out beside the first's level, not after it.
  const std::vector<TileRef> under_a = {{0, 0}}, under_b = {{0, 5}};
  const std::vector<std::uint32_t> on_copy_a = {1}, on_level_a = {2}, on_copy_b = {4};
  std::vector<ChainTask> two;
  for (std::uint32_t t = 0; t < 6; ++t) two.push_back({{0, t}, 1, {}, {}});
  two.push_back({{1, 0}, 1, {}, under_a});
  for (std::uint32_t t = 0; t < 70; ++t) two.push_back({{2, t}, 1, on_copy_a, {}});
  two.push_back({{3, 0}, 1, on_level_a, {}});
  const std::uint32_t copy_b = std::uint32_t(two.size());
  two.push_back({{4, 0}, 1, {}, under_b});
  two.push_back({{5, 0}, 1, on_copy_b, {}});
  gpu::cpu::chain_first_order(two, 2, order);
  for (std::uint32_t level_a = 7; level_a < 77; ++level_a) EXPECT_LT(place(copy_b), place(level_a)) << level_a;
}

// A step writing a texture that earlier steps still read gets a version of its own only where
// what it leaves depends on nothing before it: a whole clear, or a copy read only inside what it
// wrote until the next write. The last version stays in the texture; of each copied one before
// it, what later copies leave is pasted back.
TEST(Gpu, TextureVersionsOnlyWhereWhatFollowsReadsNothingBefore) {
  using gpu::cpu::PixelBox;
  using gpu::cpu::VersionedStep;
  gpu::TextureState level, copy, frame, r1, r2, r3;
  const PixelBox a{0, 0, 10, 10}, b{5, 0, 20, 10}, in_a{1, 1, 9, 9}, in_b{6, 1, 19, 9}, past_b{4, 1, 19, 9};
  using Reads = std::vector<std::pair<const gpu::TextureState*, std::optional<PixelBox>>>;
  auto cleared = [](const gpu::TextureState& t, Reads reads = {}) { return VersionedStep{&t, true, std::nullopt, std::move(reads)}; };
  auto loaded = [](const gpu::TextureState& t, Reads reads = {}) { return VersionedStep{&t, false, std::nullopt, std::move(reads)}; };
  auto copied = [&](const PixelBox& box, bool kept = true) { return VersionedStep{&copy, false, box, {{&frame, box}}, kept}; };
  const struct {
    const char* name;
    std::vector<VersionedStep> steps;
    std::vector<std::uint32_t> targets;
    std::vector<std::vector<std::uint32_t>> reads;
    std::vector<std::array<int, 5>> pasted;  // version, x0, y0, x1, y1
  } cases[] = {
      {"cleared twice, loads kept",
       {cleared(level), loaded(frame, {{&level, {}}}), cleared(level), loaded(frame, {{&level, {}}})},
       {1, 0, 0, 0}, {{}, {1}, {}, {0}}, {}},
      {"read before the first clear",
       {loaded(r1, {{&level, {}}}), cleared(level), cleared(r2, {{&level, {}}}), cleared(level), cleared(r3, {{&level, {}}})},
       {0, 1, 0, 0, 0}, {{0}, {}, {1}, {}, {0}}, {}},
      {"copies read inside their boxes",
       {copied(a), cleared(r1, {{&copy, in_a}}), copied(b), cleared(r2, {{&copy, in_b}})},
       {1, 0, 0, 0}, {{0}, {1}, {0}, {0}}, {{1, 0, 0, 5, 10}}},
      {"a copy inside the next",
       {copied(in_a), cleared(r1, {{&copy, in_a}}), copied(a), cleared(r2, {{&copy, in_a}})},
       {1, 0, 0, 0}, {{0}, {1}, {0}, {0}}, {}},
      {"a copy around the next",
       {copied(a), cleared(r1, {{&copy, a}}), copied(in_a), cleared(r2, {{&copy, in_a}})},
       {1, 0, 0, 0}, {{0}, {1}, {0}, {0}}, {{1, 0, 0, 10, 1}, {1, 0, 9, 10, 10}, {1, 0, 1, 1, 9}, {1, 9, 1, 10, 9}}},
      {"copies read only by the steps: nothing pasted",
       {copied(a, false), cleared(r1, {{&copy, in_a}}), copied(b, false), cleared(r2, {{&copy, in_b}})},
       {1, 0, 0, 0}, {{0}, {1}, {0}, {0}}, {}},
      {"only the kept copy pasted",
       {copied(a), cleared(r1, {{&copy, a}}), copied(in_a, false), cleared(r2, {{&copy, in_a}}), copied(b, false)},
       {1, 0, 2, 0, 0}, {{0}, {1}, {0}, {2}, {0}}, {{1, 0, 0, 5, 1}, {1, 0, 9, 5, 10}, {1, 0, 1, 1, 9}}},
      {"a copy read past its box", {copied(a), cleared(r1, {{&copy, in_a}}), copied(b), cleared(r2, {{&copy, past_b}})},
       {0, 0, 0, 0}, {{0}, {0}, {0}, {0}}, {}},
      {"a copy read where the kernel cannot tell", {copied(a), cleared(r1, {{&copy, {}}}), copied(b), cleared(r2, {{&copy, in_b}})},
       {0, 0, 0, 0}, {{0}, {0}, {0}, {0}}, {}},
      {"cleared then copied into", {cleared(copy), copied(a), cleared(r1, {{&copy, in_a}})}, {0, 0, 0}, {{}, {0}, {0}}, {}},
      {"a pass reading its own target", {cleared(level), cleared(level, {{&level, {}}})}, {0, 0}, {{}, {0}}, {}},
      {"written once", {cleared(level), cleared(r1, {{&level, {}}})}, {0, 0}, {{}, {0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gpu::cpu::StepVersions out;
    gpu::cpu::plan_versions(c.steps, out);
    EXPECT_EQ(out.target, c.targets);
    EXPECT_EQ(out.reads, c.reads);
    std::vector<std::array<int, 5>> pasted;
    for (const auto& paste : out.pastes) {
      pasted.push_back({int(paste.version), paste.box.x0, paste.box.y0, paste.box.x1, paste.box.y1});
      EXPECT_EQ(c.steps[paste.step].target, &copy);
    }
    EXPECT_EQ(pasted, c.pasted);
  }
}

TEST(Gpu, FillOnceFillsEachSlotOncePerGeneration) {
  constexpr int SLOTS = 64, WORKERS = 4;
  gpu::cpu::FillOnce filled;
  std::vector<int> values(SLOTS);
  std::vector<std::atomic<int>> fills(SLOTS);
  for (int generation = 1; generation <= 3; ++generation) {
    filled.reset(SLOTS);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
      workers.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
          for (int s = 0; s < SLOTS; ++s) {
            bool ready = filled.ready_or_fill(std::size_t(s), [&] {
              values[std::size_t(s)] = generation * 1000 + s;
              ++fills[std::size_t(s)];
            });
            if (ready && values[std::size_t(s)] != generation * 1000 + s) ++wrong;
          }
        }
      });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(wrong, 0);
    for (int s = 0; s < SLOTS; ++s) EXPECT_EQ(fills[std::size_t(s)], generation) << s;
  }
}

}  // namespace

namespace {

// The bytes of a w x h target of `format` after a pass that only clears it to `colour`.
std::vector<std::uint8_t> cleared(Fixture& f, gpu::TextureFormat format, std::array<double, 4> colour) {
  auto t = f.device.create_texture({"t", 5, 3, 1, 1, 1, format, gpu::TextureUsage::RENDER_ATTACHMENT});
  auto encoder = f.device.create_command_encoder();
  gpu::RenderPassDescriptor desc;
  desc.color.view = t.create_view();
  desc.color.clear = colour;
  encoder.begin_render_pass(desc).end();
  f.queue.submit(encoder.finish());
  const auto& bytes = t.state().bytes;
  return {bytes.begin(), bytes.end()};
}

TEST(Gpu, HalfFloatRowsMatchTheScalarRounding) {
  Fixture f;
  const std::array<double, 4> colours[] = {{1.0 / 3, 6e-8, -0.0, 70000}, {1e-5, 0.1, 2049, -1.5e-7}};
  for (const auto& colour : colours) {
    const auto wide = cleared(f, gpu::TextureFormat::Rgba16Float, colour);
    gpu::cpu::set_wide_simd(false);
    const auto narrow = cleared(f, gpu::TextureFormat::Rgba16Float, colour);
    gpu::cpu::set_wide_simd(true);
    EXPECT_EQ(wide, narrow) << colour[0];
  }
}

// Rows of 64 float pixels holding every sRGB table index, each side of every rounding step
// between two indices, and what the clamp takes (NaN, infinities, out of range). Each value
// passes through every lane of a pixel (the stream shifted by one float each time), and a run of
// one colour follows the values.
constexpr int ROW = 64;
std::vector<float> every_index_rows() {
  std::vector<float> values;
  for (int k = 0; k < 65536; ++k) {
    const float step = (float(k) - 0.5f) / 65535.0f;
    values.insert(values.end(), {float(k) / 65535.0f, step, std::nextafter(step, 0.0f), std::nextafter(step, 2.0f)});
  }
  const float inf = std::numeric_limits<float>::infinity();
  values.insert(values.end(), {std::nanf(""), -inf, inf, -0.0f, -1e-9f, 1.0f, std::nextafter(1.0f, 2.0f), 7.5f});
  for (int i = 0; i < 4 * 40; ++i) values.push_back(i % 4 == 3 ? 0.5f : 0.25f);
  std::vector<float> floats;
  for (int shift = 0; shift < 4; ++shift) floats.insert(floats.end(), values.begin() + shift, values.end());
  floats.resize((floats.size() / (4 * ROW) + 1) * 4 * ROW, 0.75f);
  return floats;
}

// The rows as `format` stores them, from column x0 of a target a few pixels wider.
std::vector<std::uint8_t> stored_rows(const std::vector<float>& floats, gpu::TextureFormat format, int x0) {
  const int rows = int(floats.size() / (4 * ROW));
  gpu::TextureState t;
  t.width = ROW + 3;
  t.height = std::uint32_t(rows);
  t.format = format;
  t.bytes.assign(std::size_t(t.width) * t.height * t.texel_size(), 0);
  gpu::cpu::store_tile(t, format, {x0, 0, x0 + ROW, rows}, floats.data(), 4 * ROW);
  return std::vector<std::uint8_t>(t.bytes.begin(), t.bytes.end());
}

// A target holding what stored_rows gave.
gpu::TextureState stored_target(const std::vector<std::uint8_t>& bytes, gpu::TextureFormat format) {
  gpu::TextureState t;
  t.width = ROW + 3;
  t.format = format;
  t.height = std::uint32_t(bytes.size() / (t.width * t.texel_size()));
  t.bytes.assign(bytes.begin(), bytes.end());
  return t;
}

// What `run()` gives by the per-pixel rule, then with the widest lanes, AVX2's and SSE2's.
constexpr const char* LANES[4] = {"the per-pixel rule", "widest lanes", "AVX2 lanes", "SSE2 lanes"};
template <class Run>
auto by_lane_width(const Run& run) {
  gpu::cpu::set_per_pixel_reference(true);
  const auto rule = run();
  gpu::cpu::set_per_pixel_reference(false);
  const auto widest = run();
  gpu::cpu::set_widest_simd(false);
  const auto avx2 = run();
  gpu::cpu::set_wide_simd(false);
  const auto sse2 = run();
  gpu::cpu::set_wide_simd(true);
  gpu::cpu::set_widest_simd(true);
  return std::array{rule, widest, avx2, sse2};
}

// Every value above through each lane width's row store: every width gives the bytes of the
// per-pixel rule, colour and alpha lanes alike; rows start off and on a 16-byte boundary.
TEST(Gpu, SrgbRowStoresGiveThePerPixelBytesForEveryIndex) {
  const std::vector<float> floats = every_index_rows();
  for (auto format : {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8UnormSrgb}) {
    for (int x0 : {0, 1, 3}) {
      const auto stored = by_lane_width([&] { return stored_rows(floats, format, x0); });
      const std::string what = std::string(gpu::format_name(format)) + " from x " + std::to_string(x0);
      for (int i = 1; i < 4; ++i) EXPECT_TRUE(stored[i] == stored[0]) << LANES[i] << ", " << what;
    }
  }
}

// Half floats stored in rows of every length from 1 to 9 pixels (the odd pixel a row ends on
// takes its own path), off and on a pixel pair's boundary: every lane width gives the bytes of
// float_to_half. The values take in ties to even, the subnormal halves, what underflows to zero
// and what overflows to infinity.
TEST(Gpu, HalfFloatRowsOfOddLengthsStoreThePerPixelBits) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {1.0f + 1.0f / 2048.0f, 1.0f + 3.0f / 2048.0f, 6e-8f, 3e-8f, 2.98e-8f, 1e-5f, 6.1e-5f,
                               -1.5e-7f, 65504.0f, 65519.0f, 65520.0f, 1e6f, -inf, inf, -0.0f, 1.0f / 3, std::nanf("")};
  for (int e = -26; e <= 16; ++e) values.push_back(std::ldexp(1.0f + 1.0f / 3, e));
  while (values.size() % 4 != 0) values.push_back(0.5f);
  const int pixels = int(values.size() / 4);
  const auto lanes = by_lane_width([&] {
    gpu::TextureState t;
    t.width = std::uint32_t(pixels + 3);
    t.height = 18;
    t.format = gpu::TextureFormat::Rgba16Float;
    t.bytes.assign(std::size_t(t.width) * t.height * 8, 0);
    for (int y = 0; y < int(t.height); ++y) {
      const int n = 1 + y % 9, x0 = y / 9;
      for (int from = 0; from + n <= pixels; from += n) {
        gpu::cpu::store_tile(t, t.format, {x0, y, x0 + n, y + 1}, values.data() + 4 * from, 4 * n);
      }
    }
    return t.bytes;
  });
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(lanes[i] == lanes[0]) << LANES[i];
}

// A tile whose rows repeat the row above but for one group of four pixels, changed as the cases
// say (nothing, one colour channel a step up, alpha just under 1, +0 for -0, a NaN, another
// colour) at any of the group's pixels: stored whole, every lane width gives the per-pixel rule's bytes, in boxes as narrow
// as one pixel, with short tails, off a 16-byte boundary, and wider than a tile.
TEST(Gpu, SrgbStoresReusingTheRowAboveGiveThePerPixelBytes) {
  constexpr float PALETTE[3][4] = {{0.25f, 0.5f, 0.75f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.0031308f, 0.04f, 0.9f, 0.5f}};
  using Change = void (*)(float*);
  const Change changes[] = {
      [](float*) {},
      [](float* p) { p[0] += 0.01f; },
      [](float* p) { p[3] = 0.996f; },
      [](float* p) { p[1] = p[1] == 0.0f ? -0.0f : 0.0f; },
      [](float* p) { p[2] = std::nanf(""); },
      [](float* p) { p[0] = 0.6f, p[1] = 0.05f, p[2] = 0.5f, p[3] = 0.8f; },
  };
  constexpr int ROWS = 24;
  for (int width : {1, 3, 4, 5, 62, 64, 70}) {
    for (int x0 : {0, 1}) {
      std::vector<float> floats(4 * std::size_t(width) * ROWS);
      for (int x = 0; x < width; ++x) std::copy_n(PALETTE[(x / 3) % 3], 4, floats.data() + 4 * x);
      for (int y = 1; y < ROWS; ++y) {
        float* row = floats.data() + 4 * std::size_t(width) * y;
        std::copy_n(row - 4 * width, 4 * width, row);
        const int pixel = (5 * y) % width;
        changes[y % std::size(changes)](row + 4 * pixel);
      }
      for (auto format : {gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Rgba8UnormSrgb}) {
        const auto stored = by_lane_width([&] {
          gpu::TextureState t;
          t.width = std::uint32_t(x0 + width);
          t.height = ROWS;
          t.format = format;
          t.bytes.assign(std::size_t(t.width) * t.height * 4, 0);
          gpu::cpu::store_tile(t, format, {x0, 0, x0 + width, ROWS}, floats.data(), 4 * width);
          return t.bytes;
        });
        const std::string what = std::string(gpu::format_name(format)) + ", " + std::to_string(width) + " wide from x " + std::to_string(x0);
        for (int i = 1; i < 4; ++i) EXPECT_TRUE(stored[i] == stored[0]) << LANES[i] << ", " << what;
      }
    }
  }
}

// What a draw leaves for the next to blend over, for the same values in each format a pass
// rounds: every lane width gives the per-pixel rule's bits; what was rounded stores as the
// bytes the unrounded value stores as and reads back as itself; rounding again changes nothing.
TEST(Gpu, RoundingBetweenDrawsKeepsWhatTheTargetStores) {
  const std::vector<float> floats = every_index_rows();
  const int rows = int(floats.size() / (4 * ROW));
  // Row y rounded but for its last y % 4 pixels, so every lane width also ends on each of its
  // short tails.
  auto rounded = [&](gpu::TextureFormat format, const std::vector<float>& from) {
    std::vector<float> out = from;
    for (int y = 0; y < rows; ++y) {
      gpu::cpu::round_to_stored(format, {0, y, ROW - y % 4, y + 1}, out.data() + std::size_t(y) * 4 * ROW, 4 * ROW);
    }
    return out;
  };
  auto bits = [](const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = std::bit_cast<std::uint32_t>(v[i]);
    return out;
  };
  for (auto format : {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8Unorm, gpu::TextureFormat::Rgba16Float}) {
    const std::string what(gpu::format_name(format));
    const auto lanes = by_lane_width([&] { return bits(rounded(format, floats)); });
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(lanes[i] == lanes[0]) << LANES[i] << ", " << what;
    gpu::cpu::set_per_pixel_reference(true);
    const auto rule = rounded(format, floats);
    gpu::cpu::set_per_pixel_reference(false);
    EXPECT_TRUE(stored_rows(rule, format, 0) == stored_rows(floats, format, 0)) << what;
    EXPECT_TRUE(bits(rounded(format, rule)) == bits(rule)) << what;
    // Read back through the format's own view, the stored bytes give the rounded floats.
    const gpu::TextureState t = stored_target(stored_rows(rule, format, 0), format);
    int wrong = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < ROW - y % 4; ++x) {
        const gpu::cpu::Texel v = gpu::cpu::load_texel(t, x, y);
        const float* want = rule.data() + (std::size_t(y) * ROW + std::size_t(x)) * 4;
        const float got[4] = {v.r, v.g, v.b, v.a};
        for (int c = 0; c < 4; ++c) wrong += std::bit_cast<std::uint32_t>(got[c]) != std::bit_cast<std::uint32_t>(want[c]);
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }
}

// Rows of short runs of a few colours rounded in pieces of 1 to 9 pixels, one after another, as
// a pass rounds the edges beside a record's covered middle: each piece starts where the last
// ended, often on the colour the last ended with, and every lane width gives the per-pixel bits.
TEST(Gpu, RoundingShortPiecesInTurnKeepsThePerPixelBits) {
  constexpr float PALETTE[5][4] = {
      {0.25f, 0.5f, 0.75f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.0031308f, 0.04f, 0.9f, 0.5f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  constexpr int PIXELS = 4 * ROW;
  std::vector<float> floats(4 * PIXELS);
  for (int x = 0; x < PIXELS; ++x) std::copy_n(PALETTE[(x / 7 + x / 23) % 5], 4, floats.data() + 4 * x);
  for (auto format : {gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Rgba16Float}) {
    const auto lanes = by_lane_width([&] {
      std::vector<float> out = floats;
      for (int x = 0, n = 1; x < PIXELS; x += n, n = n % 9 + 1) {
        const int end = std::min(PIXELS, x + n);
        gpu::cpu::round_to_stored(format, {x, 0, end, 1}, out.data() + 4 * x, 4 * PIXELS);
      }
      std::vector<std::uint32_t> bits(out.size());
      for (std::size_t i = 0; i < out.size(); ++i) bits[i] = std::bit_cast<std::uint32_t>(out[i]);
      return bits;
    });
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(lanes[i] == lanes[0]) << LANES[i] << ", " << gpu::format_name(format);
  }
}

// The spans a pass blends in place through: read back, stored pixels give the floats the texel
// loads give (bit for bit, in rows of odd length off and on a pixel pair's boundary), and
// those floats written again give the same bytes; written from any floats, a span has the bytes
// store_tile gives them, and a filled span the bytes of its colour stored pixel by pixel.
TEST(Gpu, InPlaceSpansReadAndWriteWhatTheTargetStores) {
  const std::vector<float> floats = every_index_rows();
  const int rows = int(floats.size() / (4 * ROW));
  auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (auto format : {gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8Unorm,
                      gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Rgba16Float}) {
    const std::string what(gpu::format_name(format));
    if (!gpu::cpu::blends_in_place(format)) continue;  // a processor without the lanes keeps float tiles
    const auto bytes = stored_rows(floats, format, 0);
    gpu::TextureState t = stored_target(bytes, format);
    gpu::TextureState again = t, from_floats = t, filled = t;
    for (auto* each : {&again, &from_floats, &filled}) std::fill(each->bytes.begin(), each->bytes.end(), 0);
    auto pixels = [&](gpu::TextureState& s) {
      return gpu::cpu::StoredPixels{s.bytes.data(), std::size_t(s.width) * s.texel_size(), 0, 0, format, s.texel_size()};
    };
    std::vector<float> span(4 * (ROW + 3));
    int wrong = 0;
    for (int y = 0; y < rows; ++y) {
      const int x0 = y % 2, n = ROW - 1 - x0;  // odd lengths from an even and an odd column
      gpu::cpu::load_span(pixels(t), x0, y, n, span.data());
      for (int x = 0; x < n; ++x) {
        const gpu::cpu::Texel v = gpu::cpu::load_texel(t, x0 + x, y);
        const float want[4] = {v.r, v.g, v.b, v.a};
        for (int c = 0; c < 4; ++c) wrong += bits(span[4 * x + c]) != bits(want[c]);
      }
      gpu::cpu::store_span(pixels(again), x0, y, n, span.data());
      const float* row = floats.data() + std::size_t(y) * 4 * ROW;
      gpu::cpu::fill_span(pixels(filled), x0, y, n, row + 4 * (y % ROW));
    }
    EXPECT_EQ(wrong, 0) << what;
    // Stored row after row over the same columns, each row may take the bytes of the row above
    // where its floats are the same; rows differing from it must still get their own.
    for (int y = 0; y < rows; ++y) {
      gpu::cpu::store_span(pixels(from_floats), 0, y, ROW, floats.data() + std::size_t(y) * 4 * ROW, y > 0);
    }
    const std::size_t texel = t.texel_size();
    for (int y = 0; y < rows; ++y) {
      const int x0 = y % 2, n = ROW - 1 - x0;
      const std::size_t at = (std::size_t(y) * t.width + std::size_t(x0)) * texel;
      // Written back, the spans hold the bytes they were read from.
      wrong += !std::equal(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + std::size_t(n) * texel),
                           again.bytes.begin() + std::ptrdiff_t(at));
      // Filled, every pixel holds the bytes its colour is stored as where the rows have it.
      const std::size_t colour_at = (std::size_t(y) * t.width + std::size_t(y % ROW)) * texel;
      for (int x = 0; x < n; ++x) {
        wrong += !std::equal(bytes.begin() + std::ptrdiff_t(colour_at), bytes.begin() + std::ptrdiff_t(colour_at + texel),
                             filled.bytes.begin() + std::ptrdiff_t(at + std::size_t(x) * texel));
      }
    }
    EXPECT_EQ(wrong, 0) << what << ": written back or filled";
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), from_floats.bytes.begin())) << what << ": from floats";
    // Each row's floats stored twice, the second time below the first: both rows get its bytes.
    gpu::TextureState twice = t;
    twice.height = 2 * t.height;
    twice.bytes.assign(2 * t.bytes.size(), 0);
    for (int y = 0; y < rows; ++y) {
      const float* row = floats.data() + std::size_t(y) * 4 * ROW;
      gpu::cpu::store_span(pixels(twice), 0, 2 * y, ROW, row, y > 0);
      gpu::cpu::store_span(pixels(twice), 0, 2 * y + 1, ROW, row, true);
    }
    const std::size_t row_bytes = std::size_t(t.width) * texel;
    for (int y = 0; y < 2 * rows; ++y) {
      wrong += !std::equal(bytes.begin() + std::ptrdiff_t(std::size_t(y / 2) * row_bytes),
                           bytes.begin() + std::ptrdiff_t(std::size_t(y / 2 + 1) * row_bytes),
                           twice.bytes.begin() + std::ptrdiff_t(std::size_t(y) * row_bytes));
    }
    EXPECT_EQ(wrong, 0) << what << ": rows stored below the same floats";
  }
}

// A span read back from runs of one colour takes each run's floats once; every pixel must still
// be its own texel's where a run ends inside a pair of pixels, after a pair of zero bytes, where
// only the second pixel or only alpha changes, and from an odd first column.
TEST(Gpu, SpansReadBackRunsOfOneColourAsTheirTexels) {
  constexpr std::uint32_t WIDTH = 37;
  const std::array<std::uint32_t, 5> colours = {0x00000000u, 0xff2080c0u, 0x7f2080c0u, 0xff2080c1u, 0x00000001u};
  // Runs of 1 to 5 pixels of colours chosen in a fixed cycle, a row after row.
  std::vector<std::uint32_t> texels;
  std::uint32_t state = 7;
  while (texels.size() < WIDTH * 24) {
    state = state * 1103515245u + 12345u;
    const std::uint32_t colour = colours[(state >> 16) % colours.size()], run = 1 + (state >> 8) % 5;
    for (std::uint32_t k = 0; k < run; ++k) texels.push_back(colour);
  }
  texels.resize(WIDTH * 24);
  auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (auto format : {gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Bgra8Unorm,
                      gpu::TextureFormat::Rgba8Unorm}) {
    if (!gpu::cpu::blends_in_place(format)) continue;  // a processor without the lanes reads texel by texel
    gpu::TextureState t;
    t.width = WIDTH, t.height = 24, t.format = format;
    t.bytes.resize(texels.size() * 4);
    std::memcpy(t.bytes.data(), texels.data(), t.bytes.size());
    const gpu::cpu::StoredPixels stored{t.bytes.data(), std::size_t(WIDTH) * 4, 0, 0, format, 4};
    std::vector<float> span(4 * WIDTH);
    int wrong = 0;
    for (int y = 0; y < int(t.height); ++y) {
      const int x0 = y % 3, n = int(WIDTH) - x0 - y % 2;
      gpu::cpu::load_span(stored, x0, y, n, span.data());
      for (int x = 0; x < n; ++x) {
        const gpu::cpu::Texel v = gpu::cpu::load_texel(t, x0 + x, y);
        const float want[4] = {v.r, v.g, v.b, v.a};
        for (int c = 0; c < 4; ++c) wrong += bits(span[4 * std::size_t(x) + std::size_t(c)]) != bits(want[c]);
      }
    }
    EXPECT_EQ(wrong, 0) << gpu::format_name(format);
  }
}

TEST(Gpu, MipViewsAndTextureCopies) {
  Fixture f;
  auto t = f.device.create_texture({"pyramid", 64, 32, 1, 7, 1, gpu::TextureFormat::Rgba8Unorm,
                                    gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_SRC});
  EXPECT_EQ(t.mip_level_count(), 7u);
  EXPECT_EQ(t.create_mip_view(3).texture().width(), 8u);
  EXPECT_EQ(t.create_mip_view(6).texture().height(), 1u);
  EXPECT_FALSE(t.create_mip_view(7));
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  f.device.create_texture({"too many", 64, 32, 1, 8, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::TEXTURE_BINDING});
  EXPECT_TRUE(f.device.pop_error_scope());

  // A copy needs COPY_SRC on the source and COPY_DST on the destination.
  auto dst = f.device.create_texture({"dst", 64, 32, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::COPY_DST});
  for (std::size_t i = 0; i < t.state().bytes.size(); ++i) t.state().bytes[i] = std::uint8_t(i);
  auto encoder = f.device.create_command_encoder();
  encoder.copy_texture_to_texture(t, {2, 1, 0}, dst, {10, 20, 0}, {3, 2, 1});
  f.queue.submit(encoder.finish());
  EXPECT_EQ(dst.state().bytes[(20 * 64 + 10) * 4], t.state().bytes[(1 * 64 + 2) * 4]);
  EXPECT_EQ(dst.state().bytes[(21 * 64 + 12) * 4 + 3], t.state().bytes[(2 * 64 + 4) * 4 + 3]);
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto bad = f.device.create_command_encoder();
  bad.copy_texture_to_texture(dst, {0, 0, 0}, t, {0, 0, 0}, {1, 1, 1});
  bad.finish();
  EXPECT_TRUE(f.device.pop_error_scope());
}

}  // namespace

namespace {

TEST(GpuSurface, BadConfigurationsAreValidationErrorsAndLeaveItUnconfigured) {
  Fixture f;
  const struct {
    gpu::SurfaceConfiguration config;
    const char* want;
  } cases[] = {
      {{.device = f.device, .width = 0, .height = 10}, "extent 0x10"},
      {{.device = f.device, .width = 10, .height = 100000}, "extent 10x100000"},
      {{.device = f.device, .format = gpu::TextureFormat::R8Unorm, .width = 10, .height = 10}, "format"},
      {{.device = f.device, .usage = gpu::TextureUsage::COPY_SRC, .width = 10, .height = 10}, "RENDER_ATTACHMENT"},
      {{.device = f.device, .width = 10, .height = 10, .alpha_mode = gpu::CompositeAlphaMode::PostMultiplied},
       "alpha mode"},
  };
  for (const auto& c : cases) {
    gpu::Surface surface;
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    surface.configure(c.config);
    auto error = f.device.pop_error_scope();
    ASSERT_TRUE(error) << c.want;
    EXPECT_NE(error->message.find(c.want), std::string::npos) << error->message;
    EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceStatus::Other);
  }
}

TEST(GpuSurface, TexturesAreNumberedAndPresentsReachTheImage) {
  Fixture f;
  gpu::Surface surface;
  surface.configure({.device = f.device, .width = 4, .height = 2});
  std::vector<std::pair<std::uint64_t, bool>> heard;  // number, has a time
  surface.on_present([&](std::uint64_t n, std::optional<gpu::Surface::Clock::time_point> at) {
    heard.emplace_back(n, at.has_value());
  });

  auto first = surface.get_current_texture();
  ASSERT_EQ(first.status, gpu::SurfaceStatus::Good);
  EXPECT_EQ(first.number, 1u);
  auto second = surface.get_current_texture();  // the first is dropped unpresented
  EXPECT_EQ(second.number, 2u);
  second.texture.state().bytes.assign(second.texture.state().bytes.size(), 0x7f);
  surface.present();

  const auto image = surface.image();
  EXPECT_EQ(image.number, 2u);
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(4 * 2 * 4, 0x7f));
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, true}}));

  // Presenting again with nothing acquired is an error and shows nothing new.
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  surface.present();
  EXPECT_TRUE(f.device.pop_error_scope());
  EXPECT_EQ(surface.presents(), 1u);
}

// The stock chain holds one texture of the window's size, made by the first acquire and drawn
// into again by every frame after its present (which copied it into the image).
TEST(GpuSurface, OneTextureServesEveryFrame) {
  Fixture f;
  gpu::Surface surface;
  surface.configure({.device = f.device, .width = 4, .height = 2, .desired_maximum_frame_latency = 3});
  const gpu::TextureState* first = nullptr;
  for (std::uint8_t fill : {1, 2, 3, 4, 5}) {
    auto acquired = surface.get_current_texture();
    auto& state = acquired.texture.state();
    if (!first) first = &state;
    EXPECT_EQ(&state, first) << int(fill);
    state.bytes.assign(state.bytes.size(), fill);
    surface.present();
    EXPECT_EQ(surface.image().bytes, std::vector<std::uint8_t>(4 * 2 * 4, fill));
  }
}

// A present copies and reports only the tiles whose marks differ from the image shown (or are
// unknown); without marks, or at the first present, the whole texture.
TEST(GpuSurface, PresentsCopyAndReportOnlyChangedTiles) {
  Fixture f;
  gpu::Surface surface;
  constexpr std::uint32_t W = gpu::TILE_MARK_WIDTH, H = gpu::TILE_MARK_HEIGHT;
  constexpr std::uint32_t width = 3 * W + W / 8, height = H + H / 2 + 4;  // 4 x 2 tiles, the last ones partial
  surface.configure({.device = f.device, .width = width, .height = height, .desired_maximum_frame_latency = 1});
  using Rects = std::vector<gpu::PixelRect>;
  auto present = [&](std::uint8_t fill, std::vector<std::uint64_t> marks) {
    auto acquired = surface.get_current_texture();
    auto& state = acquired.texture.state();
    state.bytes.assign(state.bytes.size(), fill);
    state.tile_marks = std::move(marks);
    surface.present();
    return surface.image();
  };
  const std::vector<std::uint64_t> marks = {1, 2, 3, 4, 5, 6, 7, 8};
  auto at = [&](std::uint32_t x, std::uint32_t y) { return (std::size_t(y) * width + x) * 4; };

  auto image = present(0x10, marks);
  EXPECT_EQ(image.damage, (Rects{{0, 0, width, height}}));

  auto changed = marks;
  changed[5] = 60, changed[6] = 70;  // the second row's middle tiles
  image = present(0x20, changed);
  EXPECT_EQ(image.damage, (Rects{{W, H, 2 * W, height - H}}));
  EXPECT_EQ(image.bytes[at(W + W / 2, H + 6)], 0x20);
  EXPECT_EQ(image.bytes[at(10, H + 6)], 0x10);  // a tile left as it was shown
  EXPECT_EQ(image.bytes[at(W + W / 2, 10)], 0x10);

  changed[0] = 0;  // unknown: copied whatever it says
  image = present(0x30, changed);
  EXPECT_EQ(image.damage, (Rects{{0, 0, W, H}}));
  EXPECT_EQ(image.bytes[0], 0x30);

  image = present(0x40, {});
  EXPECT_EQ(image.damage, (Rects{{0, 0, width, height}}));
  EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0x40));
}

TEST(GpuSurface, InjectedAcquireFailuresAnswerOnceWithNoTexture) {
  Fixture f;
  gpu::Surface surface;
  surface.configure({.device = f.device, .width = 8, .height = 8});
  for (auto kind : {gpu::SurfaceStatus::Timeout, gpu::SurfaceStatus::Outdated, gpu::SurfaceStatus::Lost,
                    gpu::SurfaceStatus::OutOfMemory}) {
    surface.fail_next_acquire(kind);
    auto failed = surface.get_current_texture();
    EXPECT_EQ(failed.status, kind);
    EXPECT_FALSE(failed.texture);
    EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceStatus::Good);
  }
}

}  // namespace

TEST(Gpu, BufferMapsCompleteOnlyOnPoll) {
  Fixture f;
  auto readable = f.device.create_buffer({"r", 16, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::MAP_READ, false});
  auto writable = f.device.create_buffer({"w", 16, gpu::BufferUsage::COPY_DST, false});
  std::vector<gpu::MapStatus> seen;
  readable.map_async(gpu::MapMode::Read, [&](gpu::MapStatus s) { seen.push_back(s); });
  writable.map_async(gpu::MapMode::Read, [&](gpu::MapStatus s) { seen.push_back(s); });  // not mappable
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(readable.map_state(), gpu::MapState::Pending);
  EXPECT_EQ(f.device.poll(), 2u);
  EXPECT_EQ(seen, (std::vector{gpu::MapStatus::Success, gpu::MapStatus::Failed}));
  EXPECT_EQ(readable.mapped_range().size(), 16u);
  // Unmapped before the poll: the map is abandoned.
  readable.unmap();
  readable.map_async(gpu::MapMode::Read, [&](gpu::MapStatus s) { seen.push_back(s); });
  readable.unmap();
  f.device.poll();
  EXPECT_EQ(seen.back(), gpu::MapStatus::Failed);
}

#include "sys/gpu/choice.h"

namespace {

TEST(GpuChoice, PowerPreferenceWordsAndFeatureNames) {
  EXPECT_EQ(gpu::parse_power_preference("high-performance"), gpu::PowerPreference::HighPerformance);
  EXPECT_EQ(gpu::parse_power_preference("low-power"), gpu::PowerPreference::LowPower);
  for (const char* junk : {"", "High-Performance", "low", "none"}) {
    EXPECT_FALSE(gpu::parse_power_preference(junk)) << junk;
  }
  EXPECT_EQ(gpu::feature_names(0), "");
  EXPECT_EQ(gpu::feature_names(gpu::Feature::PASSTHROUGH_SHADERS), "PASSTHROUGH_SHADERS");
  EXPECT_EQ(gpu::feature_names(gpu::Feature::TIMESTAMP_QUERY | gpu::Feature::IMMEDIATES), "TIMESTAMP_QUERY | IMMEDIATES");
}

}  // namespace

namespace {

// A custom back end that keeps its buffer in a vector and counts what reaches it.
struct TestCustomBuffer final : gpu::CustomBuffer {
  std::vector<std::uint8_t> bytes;
  std::span<std::uint8_t> mapped_range(std::uint64_t start, std::uint64_t end) override {
    return std::span(bytes).subspan(start, end - start);
  }
  void map_async(gpu::MapMode, gpu::MapCallback callback) override { callback(gpu::MapStatus::Success); }
};
struct TestCustomDevice final : gpu::CustomDevice {
  std::vector<std::string> refused;
  std::shared_ptr<gpu::CustomBuffer> create_buffer(const gpu::BufferDescriptor& desc) override {
    auto b = std::make_shared<TestCustomBuffer>();
    b->bytes.resize(desc.size);
    return b;
  }
  gpu::PollResult poll(const gpu::PollType&) override { return gpu::PollStatus::Poll; }
  void refuse(std::string_view operation) override { refused.emplace_back(operation); }
};
struct TestCustomQueue final : gpu::CustomQueue {
  std::vector<std::function<void()>> done;
  void write_buffer(const gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    auto range = buffer.custom()->mapped_range(offset, offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), range.begin());
  }
  void on_submitted_work_done(std::function<void()> callback) override { done.push_back(std::move(callback)); }
  std::uint64_t submit() override { return 7; }
};
struct TestCustomAdapter final : gpu::CustomAdapter {
  std::shared_ptr<TestCustomDevice> device = std::make_shared<TestCustomDevice>();
  std::shared_ptr<TestCustomQueue> queue = std::make_shared<TestCustomQueue>();
  gpu::AdapterInfo info() const override {
    gpu::AdapterInfo i;
    i.name = "custom one";
    i.kind = gpu::BackendKind::Metal;
    return i;
  }
  std::uint32_t features() const override { return gpu::Feature::IMMEDIATES; }
  gpu::Limits limits() const override { return {}; }
  std::variant<Made, std::string> request_device(std::uint32_t, const gpu::Limits&) override { return Made{device, queue}; }
};
struct TestCustomInstance final : gpu::CustomInstance {
  std::shared_ptr<TestCustomAdapter> adapter = std::make_shared<TestCustomAdapter>();
  std::vector<std::shared_ptr<gpu::CustomAdapter>> enumerate_adapters() override { return {adapter}; }
  std::shared_ptr<gpu::CustomAdapter> request_adapter(gpu::PowerPreference) override { return adapter; }
};

TEST(GpuCustom, HandlesOfACustomBackEndReachItsObjectsAndStockOnesHaveNone) {
  auto custom = std::make_shared<TestCustomInstance>();
  gpu::Instance instance(custom);
  auto adapter = instance.request_adapter();
  ASSERT_TRUE(adapter);
  EXPECT_NE(dynamic_cast<TestCustomAdapter*>(adapter->custom()), nullptr);
  EXPECT_EQ(instance.enumerate_adapters().size(), 1u);
  auto made = adapter->request_device(gpu::Feature::IMMEDIATES, {});
  auto device = std::get<gpu::Device>(made);
  EXPECT_EQ(device.info().name, "custom one");
  EXPECT_EQ(device.features(), gpu::Feature::IMMEDIATES);
  ASSERT_NE(dynamic_cast<TestCustomDevice*>(device.custom()), nullptr);

  auto buffer = device.create_buffer({"b", 8, gpu::BufferUsage::COPY_DST, false});
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  device.queue().write_buffer(buffer, 4, bytes);
  EXPECT_EQ(buffer.mapped_range()[5], 2);
  EXPECT_EQ(device.queue().submit(std::vector<gpu::CommandBuffer>{}), 7u);
  bool ran = false;
  device.queue().on_submitted_work_done([&] { ran = true; });
  ASSERT_EQ(custom->adapter->queue->done.size(), 1u);
  custom->adapter->queue->done[0]();
  EXPECT_TRUE(ran);
  EXPECT_EQ(device.poll(gpu::PollType{}), gpu::PollStatus::Poll);
  // Encoders record as on the stock back end; a back end that takes no command lists, textures
  // or pipelines refuses them when they reach it.
  auto encoder = device.create_command_encoder();
  device.queue().submit(encoder.finish());
  device.create_texture({"t", 4, 4, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::TEXTURE_BINDING});
  device.create_render_pipeline({});
  EXPECT_EQ(custom->adapter->device->refused,
            (std::vector<std::string>{"command buffers", "textures", "render pipelines"}));

  Fixture stock;
  EXPECT_EQ(stock.device.custom(), nullptr);
  EXPECT_EQ(stock.instance.request_adapter()->custom(), nullptr);
}

TEST(GpuPoll, StockWaitsFindWorkDoneAndRefuseIndicesNotYetGiven) {
  Fixture f;
  bool done = false;
  f.queue.on_submitted_work_done([&] { done = true; });
  EXPECT_FALSE(done);
  EXPECT_EQ(f.device.poll(gpu::PollType{}), gpu::PollStatus::QueueEmpty);
  EXPECT_TRUE(done);
  EXPECT_EQ(f.queue.submit(std::vector<gpu::CommandBuffer>{}), 1u);
  EXPECT_EQ(f.queue.submit(std::vector<gpu::CommandBuffer>{}), 2u);
  EXPECT_EQ(f.device.poll(gpu::PollType{true, 1, std::chrono::nanoseconds(0)}), gpu::PollStatus::WaitSucceeded);
  EXPECT_EQ(f.device.poll(gpu::PollType{true, std::nullopt, std::nullopt}), gpu::PollStatus::QueueEmpty);
  auto wrong = f.device.poll(gpu::PollType{true, 3, std::nullopt});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, gpu::PollError::Kind::WrongSubmissionIndex);
  EXPECT_EQ(wrong.error().requested, 3u);
  EXPECT_EQ(wrong.error().last, 2u);
}

TEST(GpuPoll, AHelperThreadsPollRunsOnlyCallbacksMeantForAnyThread) {
  Fixture f;
  auto readback = f.device.create_buffer({"r", 16, gpu::BufferUsage::MAP_READ, false});
  std::vector<std::string> ran;  // written only by the thread that runs each callback
  std::atomic<int> helper_ran = 0;
  f.queue.on_submitted_work_done([&] { ran.push_back("owner's"); });
  readback.map_async(gpu::MapMode::Read, [&](gpu::MapStatus) { ran.push_back("owner's map"); });
  // An any-thread callback that asks for more work: the helper's poll says so until it ran.
  f.queue.on_submitted_work_done(
      [&] {
        ++helper_ran;
        f.queue.on_submitted_work_done([&] { ++helper_ran; }, gpu::Delivery::AnyThread);
      },
      gpu::Delivery::AnyThread);
  std::vector<gpu::PollStatus> helper;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) helper.push_back(*f.device.poll(gpu::PollType{false, {}, {}, true}));
  }).join();
  EXPECT_EQ(helper, (std::vector{gpu::PollStatus::Poll, gpu::PollStatus::QueueEmpty, gpu::PollStatus::QueueEmpty}));
  EXPECT_EQ(helper_ran, 2);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(readback.map_state(), gpu::MapState::Pending);
  EXPECT_EQ(f.device.poll(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"owner's", "owner's map"}));
  readback.unmap();

  // A helper polling all along while the owner submits and maps: the submission count and the
  // callback list are shared between them.
  std::atomic<bool> stop = false;
  std::atomic<int> done = 0;
  std::thread poller([&] {
    while (!stop) (void)f.device.poll(gpu::PollType{false, {}, {}, true});
  });
  int mapped = 0;
  for (int i = 0; i < 200; ++i) {
    auto encoder = f.device.create_command_encoder();
    encoder.map_buffer_on_submit(readback, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped += s == gpu::MapStatus::Success; });
    f.queue.submit(encoder.finish());
    f.queue.on_submitted_work_done([&] { ++done; }, gpu::Delivery::AnyThread);
    f.device.poll();
    readback.unmap();
  }
  stop = true;
  poller.join();
  f.device.poll();
  EXPECT_EQ(mapped, 200);
  EXPECT_EQ(done, 200);
}

TEST(GpuTimestamps, PassesStampTheMonotonicClockInNanosecondsAndResolvesCopyThem) {
  Fixture f;
  EXPECT_EQ(f.queue.timestamp_period(), 1.0f);
  auto set = f.device.create_query_set("stamps", 4);
  auto target = f.device.create_texture({"t", 8, 8, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::RENDER_ATTACHMENT});
  auto resolved = f.device.create_buffer({"q", 512, gpu::BufferUsage::QUERY_RESOLVE | gpu::BufferUsage::COPY_SRC, false});
  auto readback = f.device.create_buffer({"r", 16, gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  auto ns = [] {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch()).count());
  };
  const std::uint64_t before = ns();
  auto encoder = f.device.create_command_encoder();
  gpu::RenderPassDescriptor desc;
  desc.color.view = target.create_view();
  desc.timestamps = gpu::PassTimestamps{set, 2, 3};
  encoder.begin_render_pass(desc).end();
  encoder.resolve_query_set(set, 2, 2, resolved, 256);
  encoder.copy_buffer_to_buffer(resolved, 256, readback, 0, 16);
  bool ok = false;
  encoder.map_buffer_on_submit(readback, gpu::MapMode::Read, [&](gpu::MapStatus s) { ok = s == gpu::MapStatus::Success; });
  f.queue.submit(encoder.finish());
  const std::uint64_t after = ns();
  f.device.poll();
  ASSERT_TRUE(ok);
  std::uint64_t t[2];
  std::memcpy(t, readback.mapped_range().data(), 16);
  EXPECT_LE(before, t[0]);
  EXPECT_LE(t[0], t[1]);
  EXPECT_LE(t[1], after);

  // Indices beyond the set, an unaligned offset, a buffer without the usage: validation errors.
  struct Bad {
    std::uint32_t first, count;
    gpu::Buffer dst;
    std::uint64_t offset;
    std::string_view text;
  } bad[] = {{3, 2, resolved, 0, "queries beyond the set"},
             {0, 2, resolved, 8, "not a multiple of 256"},
             {0, 2, readback, 0, "lacks QUERY_RESOLVE"},
             {0, 4, resolved, 256 + 256, "range beyond the buffer"}};
  for (const Bad& b : bad) {
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    auto e = f.device.create_command_encoder("bad");
    e.resolve_query_set(set, b.first, b.count, b.dst, b.offset);
    f.queue.submit(e.finish());
    auto error = f.device.pop_error_scope();
    ASSERT_TRUE(error) << b.text;
  }
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto e = f.device.create_command_encoder("beyond");
  desc.timestamps = gpu::PassTimestamps{set, 0, 4};
  e.begin_render_pass(desc).end();
  f.queue.submit(e.finish());
  EXPECT_TRUE(f.device.pop_error_scope());
}

}  // namespace

namespace {

TEST(GpuBinding, StorageEntriesDescribeThemselvesAndStorageTexturesNeedTheirUsage) {
  gpu::BindGroupLayoutEntry storage{0, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageBuffer};
  storage.read_only = true;
  EXPECT_EQ(gpu::describe(storage), "binding 0 visibility 4 storage read-only");
  gpu::BindGroupLayoutEntry image{1, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageTexture};
  image.access = gpu::StorageAccess::ReadWrite;
  image.count = 2;
  EXPECT_EQ(gpu::describe(image), "binding 1 visibility 4 storage-texture read-write count 2");
  image.count.reset();
  Fixture f;
  auto layout = f.device.create_bind_group_layout("l", {image});
  for (auto [usage, ok] : {std::pair{gpu::TextureUsage::TEXTURE_BINDING, false}, {gpu::TextureUsage::STORAGE_BINDING, true}}) {
    auto texture = f.device.create_texture({"t", 4, 4, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, usage});
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    f.device.create_bind_group("g", layout, {{1, texture.create_view()}});
    EXPECT_EQ(!f.device.pop_error_scope(), ok) << usage;
  }
}

}  // namespace

// A compute kernel is found by the digest of the WGSL it was ported from: editing the source
// without porting it again loses the kernel here first.
TEST(ComputeKernels, TheInvocationIdsKernelAnswersItsSourcesDigest) {
  auto kernel = gpu::cpu::find_compute_kernel(blake3::to_hex(blake3::hash(gpu::cpu::invocation_ids::WGSL)));
  ASSERT_NE(kernel, nullptr);
  EXPECT_TRUE(kernel->has_entry("main"));
  EXPECT_EQ(gpu::cpu::find_compute_kernel(std::string(64, '0')), nullptr);
  std::vector<std::uint8_t> ids(5 * 16, 0xAB);
  gpu::cpu::ComputeDispatch d;
  d.groups = {1, 2, 1};  // a 4 x 4 grid over 5 elements
  d.workgroup = {4, 2, 1};
  d.buffer = [&](std::uint32_t g, std::uint32_t b) { return g == 0 && b == 0 ? std::span(ids) : std::span<std::uint8_t>(); };
  kernel->dispatch("main", d);
  std::uint32_t last[4];
  std::memcpy(last, ids.data() + 4 * 16, 16);
  EXPECT_EQ(last[0], 0u);  // index 4 is (0, 1): the grid is 4 wide
  EXPECT_EQ(last[1], 1u);
  EXPECT_EQ(last[3], 1u);
}


namespace {

// The invocation-ids module through the interface: a compute pipeline over its own layout.
struct ComputeFixture : Fixture {
  gpu::BindGroupLayout ids_layout = device.create_bind_group_layout(
      "ids", {{0, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageBuffer}});
  gpu::ComputePipeline pipeline = [&] {
    gpu::ComputePipelineDescriptor d;
    d.label = "ids";
    d.layout = device.create_pipeline_layout("ids", {ids_layout}, 16);
    d.module = device.create_shader_module("ids", std::string(gpu::cpu::invocation_ids::WGSL));
    d.entry = "main";
    return device.create_compute_pipeline(d);
  }();
  gpu::Buffer ids = device.create_buffer({"ids", 64 * 16, gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_DST |
                                                              gpu::BufferUsage::COPY_SRC, false});
  gpu::BindGroup group = device.create_bind_group("ids", ids_layout, {{0, gpu::BufferBinding{ids, 0, 40 * 16}}});

  std::array<std::uint32_t, 4> at(std::uint32_t index) const {
    std::array<std::uint32_t, 4> v;
    std::memcpy(v.data(), ids.state().bytes.data() + index * 16, 16);
    return v;
  }
};

TEST(GpuCompute, DirectAndIndirectDispatchesRunTheKernelAndClearsZeroTheirRange) {
  ComputeFixture f;
  ASSERT_TRUE(f.pipeline);
  std::vector<std::uint8_t> ones(64 * 16, 0xFF);
  f.queue.write_buffer(f.ids, 0, ones);
  auto counts = f.device.create_buffer({"counts", 16, gpu::BufferUsage::INDIRECT | gpu::BufferUsage::COPY_DST, false});
  const std::uint32_t grid[4] = {0, 1, 2, 1};  // read from offset 4: (1, 2, 1) workgroups
  f.queue.write_buffer(counts, 0, std::span(reinterpret_cast<const std::uint8_t*>(grid), sizeof grid));

  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto encoder = f.device.create_command_encoder();
  encoder.clear_buffer(f.ids, 16 * 16);  // to the end: elements 16 to 63
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(f.pipeline);
    pass.set_bind_group(0, f.group);
    pass.dispatch_workgroups(2, 0);  // empty: nothing
    pass.dispatch_workgroups_indirect(counts, 4);  // a 4 x 4 grid: elements 0 to 15
  }
  f.queue.submit(encoder.finish());
  EXPECT_FALSE(f.device.pop_error_scope());
  EXPECT_EQ(f.at(0), (std::array<std::uint32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(f.at(15), (std::array<std::uint32_t, 4>{3, 3, 0, 1}));
  EXPECT_EQ(f.at(16), (std::array<std::uint32_t, 4>{}));  // cleared, beyond the grid
  EXPECT_EQ(f.at(63), (std::array<std::uint32_t, 4>{}));

  auto again = f.device.create_command_encoder();
  {
    auto pass = again.begin_compute_pass();
    pass.set_pipeline(f.pipeline);
    pass.set_bind_group(0, f.group);
    pass.dispatch_workgroups(3, 4);  // 12 x 8 over the 40 bound elements
  }
  f.queue.submit(again.finish());
  EXPECT_EQ(f.at(13), (std::array<std::uint32_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(f.at(39), (std::array<std::uint32_t, 4>{3, 3, 0, 1}));
  EXPECT_EQ(f.at(40), (std::array<std::uint32_t, 4>{}));  // past the binding
}

TEST(GpuCompute, MisusedPassesClearsAndImmediatesAreValidationErrors) {
  ComputeFixture f;
  auto counts = f.device.create_buffer({"counts", 16, gpu::BufferUsage::INDIRECT, false});
  auto plain = f.device.create_buffer({"plain", 16, gpu::BufferUsage::STORAGE, false});
  const std::uint8_t four[4] = {1, 2, 3, 4};
  struct Case {
    std::string_view text;
    std::function<void(gpu::CommandEncoder&)> record;
  } cases[] = {
      {"no pipeline", [&](gpu::CommandEncoder& e) { e.begin_compute_pass().dispatch_workgroups(1); }},
      {"group not set",
       [&](gpu::CommandEncoder& e) {
         auto pass = e.begin_compute_pass();
         pass.set_pipeline(f.pipeline);
         pass.dispatch_workgroups(1);
       }},
      {"indirect counts past the buffer",
       [&](gpu::CommandEncoder& e) {
         auto pass = e.begin_compute_pass();
         pass.set_pipeline(f.pipeline);
         pass.set_bind_group(0, f.group);
         pass.dispatch_workgroups_indirect(counts, 8);
       }},
      {"indirect without INDIRECT",
       [&](gpu::CommandEncoder& e) {
         auto pass = e.begin_compute_pass();
         pass.set_pipeline(f.pipeline);
         pass.set_bind_group(0, f.group);
         pass.dispatch_workgroups_indirect(plain, 0);
       }},
      {"immediates past the layout's 16 bytes",
       [&](gpu::CommandEncoder& e) {
         auto pass = e.begin_compute_pass();
         pass.set_pipeline(f.pipeline);
         pass.set_bind_group(0, f.group);
         pass.set_immediates(16, four);
         pass.dispatch_workgroups(1);
       }},
      {"immediates at an unaligned offset", [&](gpu::CommandEncoder& e) { e.begin_compute_pass().set_immediates(2, four); }},
      {"clear without COPY_DST", [&](gpu::CommandEncoder& e) { e.clear_buffer(plain); }},
      {"clear past the end", [&](gpu::CommandEncoder& e) { e.clear_buffer(f.ids, 1024, 16); }},
      {"clear of an unaligned size", [&](gpu::CommandEncoder& e) { e.clear_buffer(f.ids, 0, 6); }},
      {"clear inside a pass",
       [&](gpu::CommandEncoder& e) {
         auto pass = e.begin_compute_pass();
         e.clear_buffer(f.ids);
       }},
  };
  for (const auto& c : cases) {
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    auto encoder = f.device.create_command_encoder();
    c.record(encoder);
    f.queue.submit(encoder.finish());
    EXPECT_TRUE(f.device.pop_error_scope()) << c.text;
  }
  // Immediates within the layout are fine, and a module without a compute kernel makes no pipeline.
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto encoder = f.device.create_command_encoder();
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(f.pipeline);
    pass.set_bind_group(0, f.group);
    pass.set_immediates(12, four);
    pass.dispatch_workgroups(1);
  }
  f.queue.submit(encoder.finish());
  EXPECT_FALSE(f.device.pop_error_scope());
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  gpu::ComputePipelineDescriptor d;
  d.layout = f.device.create_pipeline_layout("ids", {f.ids_layout});
  d.module = f.pipeline->desc.module;
  d.entry = "other";
  EXPECT_EQ(f.device.create_compute_pipeline(d), nullptr);
  EXPECT_TRUE(f.device.pop_error_scope());
}

}  // namespace
