#pragma once
// A device of the Metal back end on a soft device of its own, whose executor a test can pause,
// step or hang.
#include <memory>

#include "vorn/src/services/own_gpu/device.h"
#include "sys/metal/render.h"
#include "vorn/src/services/own_gpu/resource.h"

namespace vorn::gpu::testing {

struct MetalFixture {
  // The tests read what the encoders were told.
  bool traced = (::metal::keep_traces(true), true);
  std::shared_ptr<::metal::Device> soft = std::make_shared<::metal::Device>("soft", true);
  std::shared_ptr<metal::device::Shared> shared = metal::device::make_shared_record(soft);
  ::metal::Executor& executor = soft->executor();
  ::gpu::Device device{[&] {
    auto s = std::make_shared<::gpu::DeviceShared>();
    s->custom_device = std::make_shared<metal::device::MetalDevice>(shared, 0, metal::adapter_limits());
    s->custom_queue = std::make_shared<metal::submit::MetalQueue>(shared);
    return s;
  }()};
  ::gpu::Queue queue = device.queue();

  metal::resource::MetalBuffer& metal_buffer(const ::gpu::Buffer& b) {
    return *dynamic_cast<metal::resource::MetalBuffer*>(b.custom());
  }
  // A recorded command buffer keeping `keep` alive, as finishing an encoder leaves one.
  std::shared_ptr<metal::device::Recorded> recorded(metal::KeepList keep = {}, bool drawable = false) {
    auto r = std::make_shared<metal::device::Recorded>();
    r->keep = std::move(keep);
    r->command_buffer = shared->command_buffer();
    r->drawable = drawable;
    shared->recording += 1;
    return r;
  }
  std::uint64_t submit(std::vector<std::shared_ptr<metal::device::Recorded>> list) { return shared->submit(list); }
};

}  // namespace vorn::gpu::testing
