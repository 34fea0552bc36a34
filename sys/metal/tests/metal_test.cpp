/*
 * Exercises a software implementation of Metal: devices, queues, command buffers, events, blits,
 * textures, layers and shader libraries. Tests of queued work build a fresh SoftDevice, record
 * into a command buffer, commit it and watch the outcome through a shared event or the buffer
 * contents. The device's executor runs the committed work, and tests pause, step, hang or resume
 * it to make the timing predictable. Out-of-range copies and a double commit must end the process,
 * so they are death tests, while refused creations give an empty result and malformed libraries
 * give an error string. The last tests parse library data and binding plans without a device.
 */
#include "sys/metal/metal.h"
#include "sys/metal/layer.h"
#include "sys/metal/render.h"
#include "sys/metal/compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Members are initialised in declaration order, so the device has to stay first: the queue and the
// event are both made from it. Each test that declares one gets its own event, whose value starts
// at 0.
struct SoftDevice {
  std::shared_ptr<metal::Device> device = std::make_shared<metal::Device>("test", true);
  std::shared_ptr<metal::CommandQueue> queue = device->new_command_queue();
  std::shared_ptr<metal::SharedEvent> event = device->new_shared_event();

  // A command buffer that copies `n` bytes from src to dst and signals `stamp`.
  std::shared_ptr<metal::CommandBuffer> copy(const std::shared_ptr<metal::Buffer>& src,
                                             const std::shared_ptr<metal::Buffer>& dst, std::uint64_t stamp) {
    auto cb = queue->command_buffer_with_unretained_references();
    auto blit = cb->blit_command_encoder();
    // The length is fixed at four bytes, so both buffers must hold at least that many.
    blit->copy_from_buffer(src, 0, dst, 0, 4);
    blit->end_encoding();
    // Encoded after the blit, so a waiter that sees the stamp reached can already read the copied
    // bytes.
    cb->encode_signal_event(event, stamp);
    return cb;
  }
};

TEST(SoftMetal, DevicesComeFromTheVariableAndStayTheSame) {
  // Cleared first so that a value inherited from the shell cannot change the default list of one
  // device.
  unsetenv("VORN_SOFT_METAL_DEVICES");
  auto one = metal::copy_all_devices();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->name(), "Vorn Soft Metal");
  EXPECT_TRUE(one[0]->has_unified_memory());
  // Compares pointers: a repeated call hands out the same device object, not an equal new one.
  EXPECT_EQ(metal::copy_all_devices()[0], one[0]);
  // Entries are split at semicolons, and the word after the colon decides unified memory: "Soft
  // Pro:discrete" gives the name "Soft Pro" and false.
  setenv("VORN_SOFT_METAL_DEVICES", "Soft M2:unified;Soft Pro:discrete", 1);
  auto two = metal::copy_all_devices();
  // Unset before the assertions, because a failing ASSERT returns from the test and would leave
  // the variable set for later ones.
  unsetenv("VORN_SOFT_METAL_DEVICES");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->name(), "Soft M2");
  EXPECT_TRUE(two[0]->has_unified_memory());
  EXPECT_EQ(two[1]->name(), "Soft Pro");
  EXPECT_FALSE(two[1]->has_unified_memory());
}

TEST(SoftMetal, CommittedWorkRunsInOrderAndSignalsTheEvent) {
  SoftDevice d;
  auto a = d.device->new_buffer(4), b = d.device->new_buffer(4), c = d.device->new_buffer(4);
  a->contents()[0] = 7;
  // Paused before either commit, otherwise the executor could run the first copy before the checks
  // for untouched state.
  d.device->executor().pause();
  auto first = d.copy(a, b, 1);
  // Reads b, which the first copy writes, so c can end up as 7 only if the two run in commit
  // order.
  auto second = d.copy(b, c, 2);
  first->commit();
  second->commit();
  EXPECT_EQ(d.event->signaled_value(), 0u);
  EXPECT_EQ(second->status(), metal::CommandBufferStatus::Committed);
  // One step runs exactly one command buffer: the event reaches 1 and b holds 7, while c is still
  // 0 because the second copy waits.
  EXPECT_EQ(d.device->executor().step(), 1u);
  EXPECT_EQ(d.event->signaled_value(), 1u);
  EXPECT_EQ(b->contents()[0], 7);
  EXPECT_EQ(c->contents()[0], 0);
  d.device->executor().resume();
  EXPECT_TRUE(d.event->wait_until_signaled_value(2, 1000));
  EXPECT_EQ(c->contents()[0], 7);
  d.device->executor().drain();  // the signal comes before the command buffer counts as completed
  EXPECT_EQ(second->status(), metal::CommandBufferStatus::Completed);
}

// A thread waiting without limit runs what the executor thread has not started: still one
// command buffer at a time, in commit order; the steps of a paused executor stay its own.
TEST(SoftMetal, AWaitingThreadRunsQueuedWorkInOrderOneAtATime) {
  SoftDevice d;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0}, most{0};
  constexpr int COUNT = 40;
  for (int i = 0; i < COUNT; ++i) {
    auto cb = d.queue->command_buffer_with_unretained_references();
    // The index is captured by value because it changes with each pass. The rest is captured by
    // reference, which holds because the wait below outlasts the work that uses those locals.
    cb->add_work([&, i] {
      most = std::max(most.load(), ++running);
      // Keeps each piece of work busy long enough that two running at once would overlap and push
      // the peak above 1.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --running;
    });
    // Stamps run from 1 to 40. Stamp 0 would be no use, since a new event already stands at 0.
    cb->encode_signal_event(d.event, std::uint64_t(i + 1));
    cb->commit();
  }
  d.event->wait_running_until_signaled_value(COUNT);
  std::vector<int> expected(COUNT);
  for (int i = 0; i < COUNT; ++i) expected[std::size_t(i)] = i;
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, expected);
  }
  EXPECT_EQ(most.load(), 1);

  // Committed while the executor runs something else and a thread waits: the waiter has it.
  std::thread::id ran_on;
  auto busy = d.queue->command_buffer_with_unretained_references();
  // The long sleep leaves time to commit the next buffer and begin waiting while the executor is
  // still occupied.
  busy->add_work([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  busy->commit();
  // Without this, the next buffer could be committed before the busy one is under way, and the
  // case described above would not be the one tested.
  busy->wait_until_scheduled();
  auto next = d.queue->command_buffer_with_unretained_references();
  next->add_work([&] { ran_on = std::this_thread::get_id(); });
  // Signalled after the work, so ran_on is already written when the wait returns.
  next->encode_signal_event(d.event, COUNT + 1);
  next->commit();
  d.event->wait_running_until_signaled_value(COUNT + 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  auto& ex = d.device->executor();
  ex.pause();
  auto cb = d.queue->command_buffer_with_unretained_references();
  cb->encode_signal_event(d.event, COUNT + 2);
  cb->commit();
  std::thread waiter([&] { d.event->wait_running_until_signaled_value(COUNT + 2); });
  // Gives the waiter time to enter its wait and, if it wrongly took work from a paused executor,
  // to show it by moving the event past 41.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(d.event->signaled_value(), std::uint64_t(COUNT + 1));
  // A result of 1 proves the command buffer was still queued, so the waiter had not taken it.
  // Running it here also signals 42, which lets the waiter finish and be joined.
  EXPECT_EQ(ex.step(), 1u);
  waiter.join();
  EXPECT_EQ(d.event->signaled_value(), std::uint64_t(COUNT + 2));
  ex.resume();
}

TEST(SoftMetal, WaitsOnAHungExecutorTimeOutOnTheFakeClock) {
  SoftDevice d;
  auto& ex = d.device->executor();
  // With the fake clock a timeout is counted instead of slept through, so the elapsed time can be
  // compared exactly.
  ex.set_fake_clock(true);
  ex.hang();
  auto cb = d.queue->command_buffer_with_unretained_references();
  cb->encode_signal_event(d.event, 1);
  cb->commit();
  EXPECT_FALSE(d.event->wait_until_signaled_value(1, 1000));
  EXPECT_EQ(ex.fake_elapsed(), std::chrono::milliseconds(1000));
  // A hung executor runs nothing even when stepped, unlike a paused one, which would return 1
  // here.
  EXPECT_EQ(ex.step(), 0u);
  ex.resume();
  EXPECT_TRUE(d.event->wait_until_signaled_value(1, 1000));
  // Still 1000 ms: the wait that succeeded added nothing to the fake clock.
  EXPECT_EQ(ex.fake_elapsed(), std::chrono::milliseconds(1000));
}

TEST(SoftMetal, RefusedCreationsGiveNothing) {
  SoftDevice d;
  using metal::Creation;
  // Refuses one kind at a time and lifts the refusal before the next. A kind added to this list
  // also needs a case below, or nothing stays false and the check fails.
  for (auto what : {Creation::CommandQueue, Creation::SharedEvent, Creation::Buffer, Creation::CommandBuffer,
                    Creation::BlitEncoder, Creation::Texture, Creation::CounterSets, Creation::TextureView,
                    Creation::SamplerState, Creation::RenderEncoder, Creation::ComputeEncoder}) {
    d.device->refuse(what, true);
    bool nothing = false;
    switch (what) {
      case Creation::CommandQueue: nothing = !d.device->new_command_queue(); break;
      case Creation::SharedEvent: nothing = !d.device->new_shared_event(); break;
      case Creation::Buffer: nothing = !d.device->new_buffer(4); break;
      case Creation::CommandBuffer: nothing = !d.queue->command_buffer_with_unretained_references(); break;
      case Creation::BlitEncoder:
        // Only the encoder is refused, so the queue still returns a command buffer to call it on.
        // The render and compute cases rely on the same.
        nothing = !d.queue->command_buffer_with_unretained_references()->blit_command_encoder();
        break;
      case Creation::Texture: nothing = !d.device->new_texture({}); break;
      case Creation::CounterSets: nothing = !d.device->counter_sets(); break;
      case Creation::TextureView:
        // The parent texture is constructed directly, so the view is the only thing asked of the
        // device here.
        nothing = !d.device->new_texture_view(std::make_shared<metal::Texture>(metal::TextureDescriptor{}), 80,
                                              metal::TextureType::Type2D, 0, 1, 0, 1);
        break;
      case Creation::SamplerState: nothing = !d.device->new_sampler_state({}); break;
      case Creation::RenderEncoder:
        nothing = !d.queue->command_buffer_with_unretained_references()->render_command_encoder({});
        break;
      case Creation::ComputeEncoder:
        nothing = !d.queue->command_buffer_with_unretained_references()->compute_command_encoder({});
        break;
    }
    EXPECT_TRUE(nothing) << int(what);
    d.device->refuse(what, false);
  }
  // Shows that lifting a refusal restores creation.
  EXPECT_TRUE(d.device->new_buffer(4));
}

TEST(SoftMetalDeathTest, BlitsPastABufferStop) {
  SoftDevice d;
  auto small = d.device->new_buffer(8), big = d.device->new_buffer(16);
  auto cb = d.queue->command_buffer_with_unretained_references();
  auto blit = cb->blit_command_encoder();
  // size - offset would wrap in unsigned arithmetic; a copy ending exactly at the end is fine.
  blit->copy_from_buffer(big, 8, small, 0, 8);
  // Offset 12 plus 8 bytes ends at 20, past the 16 bytes of the source.
  EXPECT_DEATH(blit->copy_from_buffer(big, 12, small, 0, 8), "a copy past the end of a buffer");
  // Even a copy of no bytes is refused when its offset lies outside the buffer: 16 is past the 8
  // bytes of the destination.
  EXPECT_DEATH(blit->copy_from_buffer(big, 0, small, 16, 0), "a copy past the end of a buffer");
  // On the destination side, 4 plus 2^64-1 wraps round to 3, which a check of the plain sum
  // against 8 would let through.
  EXPECT_DEATH(blit->copy_from_buffer(big, 0, small, 4, ~std::uint64_t(0)), "a copy past the end of a buffer");
  // The statement runs in a child process, so the commits do not touch the command buffer of this
  // one.
  EXPECT_DEATH(cb->commit(); cb->commit(), "a command buffer committed twice");
}

TEST(SoftMetal, OsVersionIsSettable) {
  metal::set_os_product_version("26.0");
  EXPECT_EQ(metal::os_product_version(), "26.0");
  metal::set_os_product_version(std::nullopt);
  EXPECT_FALSE(metal::os_product_version());
  // The version is state shared by the whole process, so a definite value is left behind for tests
  // that run later.
  metal::set_os_product_version("15.4.1");
}

}  // namespace

namespace {

// Four rows of 16 bytes fill the 64-byte buffer exactly, so the two valid copies reach the very
// end and each death case changes one thing to go past it.
TEST(SoftMetalDeathTest, TextureCopiesStayInsideBothSides) {
  SoftDevice d;
  metal::TextureDescriptor desc;
  desc.width = desc.height = 4;
  auto texture = d.device->new_texture(desc);
  auto buffer = d.device->new_buffer(64);
  auto cb = d.queue->command_buffer_with_unretained_references();
  auto blit = cb->blit_command_encoder();
  blit->copy_from_buffer_to_texture(buffer, 0, 16, 0, {4, 4, 1}, texture, 0, 0, {});
  blit->copy_from_texture_to_buffer(texture, 0, 0, {}, {4, 4, 1}, buffer, 0, 16, 0);
  // Starting at byte 4 leaves only 60 bytes for the 64 that four rows need.
  EXPECT_DEATH(blit->copy_from_buffer_to_texture(buffer, 4, 16, 0, {4, 4, 1}, texture, 0, 0, {}),
               "a copy past the end of a buffer");
  EXPECT_DEATH(blit->copy_from_buffer_to_texture(buffer, 0, 16, 0, {4, 4, 1}, texture, 1, 0, {}),
               "a copy past the end of a texture");
  // Four rows starting at row 1 would end at row 5 of a texture that is 4 high.
  EXPECT_DEATH(blit->copy_from_texture_to_buffer(texture, 0, 0, {0, 1, 0}, {4, 4, 1}, buffer, 0, 16, 0),
               "a copy past the end of a texture");
  // Four rows of 2^63-1 bytes do not fit in 64 bits; the copy must be refused even though the
  // arithmetic can wrap.
  EXPECT_DEATH(blit->copy_from_texture_to_buffer(texture, 0, 0, {}, {4, 4, 1}, buffer, 0, ~std::uint64_t(0) / 2, 0),
               "a copy past the end of a buffer");
  // Byte 60 plus 8 ends at 68, past 64.
  EXPECT_DEATH(blit->fill_buffer(buffer, 60, 8, 0), "a fill past the end of a buffer");
  EXPECT_DEATH(d.device->new_texture_view(texture, 80, metal::TextureType::Type2D, 1, 1, 0, 1),
               "a texture view past the end of its texture");
}

TEST(SoftMetal, ViewsSeeTheirTexturesImages) {
  SoftDevice d;
  metal::TextureDescriptor desc;
  desc.type = metal::TextureType::Type2DArray;
  desc.width = 8;
  desc.height = 4;
  desc.array_length = 6;
  desc.mip_levels = 2;
  auto texture = d.device->new_texture(desc);
  // Takes mip level 1 and array slice 3, one of each. Level 1 halves the width from 8 to 4, and
  // the view counts its own slices and levels from 0.
  auto view = d.device->new_texture_view(texture, 81, metal::TextureType::Type2D, 1, 1, 3, 1);
  EXPECT_EQ(view->descriptor().width, 4u);
  EXPECT_EQ(view->descriptor().array_length, 1u);
  EXPECT_EQ(view->parent(), texture);
  view->image(0, 0)[0] = 5;
  // The view shares storage with its parent: its image (0, 0) is the parent's slice 3, level 1.
  EXPECT_EQ(texture->image(3, 1)[0], 5);
}

TEST(SoftMetal, LayersHandOutAtMostTheirDrawablesAndShowWhatIsPresented) {
  auto layer = std::make_shared<metal::Layer>();
  layer->device = std::make_shared<metal::Device>("d", true);
  layer->maximum_drawable_count = 2;
  layer->drawable_width = 2;
  layer->drawable_height = 1;
  auto a = layer->next_drawable(), b = layer->next_drawable();
  ASSERT_TRUE(a && b);
  // Both drawables are held, so a third request returns null instead of waiting for one.
  EXPECT_FALSE(layer->next_drawable());
  // The 2x1 image takes 8 bytes, so byte 4 is the first byte of the second pixel.
  a->texture()->image(0, 0)[4] = 9;
  std::uint64_t heard = 0;
  layer->on_present([&](const metal::PresentedImage& image) { heard = image.presents; });
  a->present();
  EXPECT_EQ(heard, 1u);
  EXPECT_EQ(layer->presented().bytes.size(), 8u);
  EXPECT_EQ(layer->presented().bytes[4], 9);
  // Presenting does not free a drawable; dropping the last reference does. One slot opens, c takes
  // it, and with b still held the next request fails.
  a.reset();
  auto c = layer->next_drawable();
  EXPECT_TRUE(c);
  EXPECT_FALSE(layer->next_drawable());
  b.reset();  // let go unpresented: back to the ring
  EXPECT_TRUE(layer->next_drawable());
}

}  // namespace

#include "sys/metal/library.h"

namespace {

// The parser accepts a digest of this length, while the short "abc" below is refused.
const std::string DIGEST(64, 'a');

// The third function line comes after the include, outside the leading comment, so it is not
// listed. Names come back sorted, with m1::fs first although m1::vs is declared first.
TEST(SoftMetal, LibrariesFromSourceReadOnlyTheLeadingComment) {
  const std::string msl = "// vorn: function m1::vs digest " + DIGEST + " entry vs plan b0=(0,0)\n" +
                          "// vorn: function m1::fs digest " + DIGEST + " entry fs plan\n" +
                          "#include <metal_stdlib>\n// vorn: function later digest " + DIGEST + " entry x plan\n";
  auto made = metal::new_library_with_source(msl);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<metal::Library>>(made));
  auto library = std::get<std::shared_ptr<metal::Library>>(made);
  EXPECT_EQ(library->function_names(), (std::vector<std::string>{"m1::fs", "m1::vs"}));
  auto vs = library->new_function_with_name("m1::vs");
  ASSERT_TRUE(vs);
  EXPECT_EQ(vs->entry, "vs");
  EXPECT_EQ(vs->plan, "b0=(0,0)");
  // Lookup goes by the full function name; the entry name alone finds nothing.
  EXPECT_EQ(library->new_function_with_name("fs"), nullptr);
  // In turn: no function line at all, a digest that is too short, and a missing plan word. An
  // empty plan is allowed, as m1::fs above shows, but the word itself is required.
  for (const std::string& bad : std::vector<std::string>{"#include <metal_stdlib>\n",
                                                         "// vorn: function f digest abc entry e plan\n",
                                                         "// vorn: function f digest " + DIGEST + " entry e\n"}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(metal::new_library_with_source(bad))) << bad;
  }
}

TEST(SoftMetal, LibraryDataCarriesItsMagic) {
  const metal::Function functions[] = {{"m2::scene", DIGEST, "scene", "b0=(1,0)"}, {"m3::noop", DIGEST, "noop", ""}};
  auto data = metal::library_data(functions);
  auto made = metal::new_library_with_data(data);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<metal::Library>>(made));
  EXPECT_EQ(std::get<std::shared_ptr<metal::Library>>(made)->new_function_with_name("m2::scene")->plan, "b0=(1,0)");
  data[0] = 'X';
  EXPECT_EQ(std::get<std::string>(metal::new_library_with_data(data)), "not a library: no VSML magic");
  // The magic is restored so that the next call gets past that check and reaches the version in
  // byte 4.
  data[0] = 'V';
  data[4] = 9;
  EXPECT_EQ(std::get<std::string>(metal::new_library_with_data(data)), "a library of another version");
  EXPECT_TRUE(std::holds_alternative<std::string>(metal::new_library_with_data({})));
}

}  // namespace

// Each entry is a (group,binding) pair followed by a table letter, a slot number and an optional w
// for writable. The part after "sizes" is read separately: b13 is the slot for the sizes and is
// not counted among the four slots.
TEST(MetalLibrary, PlansNameTheSlotsAndTheSizedBindings) {
  const auto slots = metal::plan_slots("(0,0)b0w (0,1)t0 (1,2)s3 (2,5)b12 sizes b13 for (2,5) (0,0)");
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0].table, 'b');
  EXPECT_TRUE(slots[0].writable);
  EXPECT_EQ(slots[2].table, 's');
  EXPECT_EQ(slots[2].slot, 3u);
  EXPECT_EQ(slots[3].group, 2u);
  EXPECT_EQ(slots[3].slot, 12u);
  const auto sizes = metal::plan_sizes("(0,0)b0w (0,1)t0 (1,2)s3 (2,5)b12 sizes b13 for (2,5) (0,0)");
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->slot, 13u);
  // The pairs keep the order in which the plan lists them, so (2,5) stays ahead of (0,0).
  EXPECT_EQ(sizes->bindings, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 5}, {0, 0}}));
  // A plan without a sizes part gives no value, not an empty list.
  EXPECT_FALSE(metal::plan_sizes("(0,0)b0"));
  EXPECT_TRUE(metal::plan_slots("").empty());
}

