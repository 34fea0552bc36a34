#pragma once
// For tests: adapters with made-up names, device types, limits, features and surface support,
// drawing with the stock CPU back end underneath.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"

namespace gpu {

struct FakeAdapter {
  AdapterInfo info;
  Limits limits;
  std::uint32_t features = 0;
  std::vector<CompositeAlphaMode> alpha_modes = {CompositeAlphaMode::Opaque};
  bool can_present = true;
  std::optional<std::string> device_failure;  // every device request fails with this text
};

std::shared_ptr<Backend> make_fake_backend(FakeAdapter adapter);

}  // namespace gpu
