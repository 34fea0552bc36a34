/*
 * Decides which back end the process draws with and explains the decision. The environment
 * variable outranks the application's choice in CHOSEN, and both outrank the defaults. current()
 * and vulkan() answer from those settings and the machine's devices; stock_for() handles features
 * the own back end lacks and leaves them in missing_features, which describe() later reads for its
 * reason. This state is process-wide, held in atomics and behind a mutex, and each notice prints
 * once until reset_for_tests().
 */
#include "vorn/src/services/gpu_backend/backend.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include <algorithm>
#include <cctype>

#include "sys/gpu/choice.h"
#include "sys/metal/metal.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/vulkan_gpu/backend.h"

namespace vorn::gpu::backend {

// None and Stock differ: None leaves the defaults and the feature fallback open, while Stock is an
// explicit choice, for which stock_for() returns false.
std::atomic<Choice> CHOSEN{Choice::None};

namespace {
// Two features the own back end serves itself: they never cause a fallback.
constexpr std::uint32_t SERVED = ::gpu::Feature::TIMESTAMP_QUERY | ::gpu::Feature::IMMEDIATES;

std::mutex missing_mutex;
std::uint32_t missing_features = 0;
std::atomic<bool> notice_printed{false};

// Matching is exact and case-sensitive; other text counts as no choice, and the application's
// choice then applies.
std::optional<Choice> from_env() {
  const char* v = std::getenv(BACKEND_VARIABLE);
  if (!v) return std::nullopt;
  const std::string_view text = v;
  if (text == ::gpu::STOCK_SELECTOR) return Choice::Stock;
  if (text == "metal") return Choice::Metal;
  if (text == "vulkan") return Choice::Vulkan;
  return std::nullopt;
}

// Whether the adapter-name variable names one of the own back end's adapters: on this machine
// that is how a user without an application choice picks the own back end.
bool adapter_variable_names_own() {
  const char* wanted = std::getenv(::gpu::ADAPTER_VARIABLE);
  // An empty needle would be found in every name, so an empty variable counts as unset.
  if (!wanted || !*wanted) return false;
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
  };
  const std::string needle = lower(wanted);
  for (const auto& device : ::metal::copy_all_devices()) {
    if (lower(device->name()).find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void choose(GpuBackend backend) {
  CHOSEN = backend == GpuBackend::Metal ? Choice::Metal : backend == GpuBackend::Vulkan ? Choice::Vulkan : Choice::Stock;
}

bool current() {
  if (auto env = from_env()) return *env == Choice::Metal;
  switch (CHOSEN.load()) {
    case Choice::Stock:
    case Choice::Vulkan: return false;
    case Choice::Metal: return true;
    case Choice::None: break;
  }
  return OWN_BY_DEFAULT || adapter_variable_names_own();
}

namespace {
std::atomic<bool> vulkan_notice_printed{false};

// Whether the machine has a Vulkan device that is not Mesa's CPU driver or another like it.
bool has_vulkan_gpu() {
  // Checked first so that no Vulkan instance is created here when Vulkan is unavailable.
  if (vulkan::unavailable()) return false;
  for (const auto& adapter : vulkan::VulkanInstance().enumerate_adapters()) {
    if (adapter->info().device_type != ::gpu::DeviceType::Cpu) return true;
  }
  return false;
}
}  // namespace

bool vulkan(bool window) {
  const auto env = from_env();
  const bool asked = env ? *env == Choice::Vulkan : CHOSEN.load() == Choice::Vulkan;
  // Only a window with no choice at all reaches has_vulkan_gpu(), placed last because it creates
  // an instance and lists adapters. With the variable set to metal, `env` holds a value and the
  // answer is false.
  if (!asked) return window && !env && CHOSEN.load() == Choice::None && !current() && has_vulkan_gpu();
  // An explicit request is not put through the device-type test of has_vulkan_gpu().
  if (auto why = vulkan::unavailable()) {
    if (!vulkan_notice_printed.exchange(true)) {
      std::fprintf(stderr, "vorn: the Vulkan back end was chosen but there is %s; drawing with %s\n", why->c_str(),
                   std::string(::gpu::STOCK_NAME).c_str());
    }
    return false;
  }
  return true;
}

bool is_vulkan(const ::gpu::Device& device) { return dynamic_cast<vulkan::VulkanDevice*>(device.custom()) != nullptr; }

bool stock_for(std::uint32_t features) {
  // Each feature outside SERVED counts as lacking: a request for TIMESTAMP_QUERY alone leaves 0
  // and causes no fallback.
  const std::uint32_t wanted = features & ~SERVED;
  if (wanted == 0) return false;
  if (from_env()) return false;  // an explicit choice is never overridden
  if (CHOSEN.load() != Choice::None) return false;
  {
    std::lock_guard lock(missing_mutex);
    missing_features = wanted;
  }
  if (!notice_printed.exchange(true)) {
    std::fprintf(stderr, "vorn: the compositor wants %s, which Vorn's Metal backend lacks; drawing with %s\n",
                 ::gpu::feature_names(wanted).c_str(), std::string(::gpu::STOCK_NAME).c_str());
  }
  return true;
}

bool is_own(const ::gpu::Device& device) {
  return dynamic_cast<metal::device::MetalDevice*>(device.custom()) != nullptr;
}

bool is_own(const ::gpu::Adapter& adapter) {
  return dynamic_cast<metal::MetalAdapter*>(adapter.custom()) != nullptr;
}

bool serves(const ::gpu::Device& device, std::uint32_t features) {
  if (!is_own(device)) return true;
  // Asking can record the missing features and print the notice. Under an explicit choice the
  // answer is true whatever the features, as stock_for() then returns false.
  return !stock_for(features);
}

std::uint32_t missing() {
  std::lock_guard lock(missing_mutex);
  return missing_features;
}

std::string describe(const ::gpu::Device& device) {
  const auto info = device.info();
  const bool own = is_own(device);
  const bool on_vulkan = is_vulkan(device);
  std::string label;
  if (own) {
    label = "Vorn's Metal backend";
  } else if (on_vulkan) {
    label = "the Vulkan back end";
  } else {
    label.append(::gpu::STOCK_NAME).append(" ").append(::gpu::backend_kind_name(info.kind));
  }
  const auto env = from_env();
  const Choice chosen = CHOSEN.load();
  std::string reason;
  // A setting is named as the reason only when the device agrees with it. With the variable set to
  // vulkan but a stock device, the on_vulkan tests fail, and a reason appears only if the
  // application chose stock or a fallback was recorded.
  if (env == Choice::Stock && !own) {
    reason.append(BACKEND_VARIABLE).append("=").append(::gpu::STOCK_SELECTOR);
  } else if (env == Choice::Metal && own) {
    reason.append(BACKEND_VARIABLE).append("=metal");
  } else if (env == Choice::Vulkan && on_vulkan) {
    reason.append(BACKEND_VARIABLE).append("=vulkan");
  } else if (on_vulkan) {
    reason = chosen == Choice::Vulkan ? "App::gpu_backend chose it" : "the machine's GPU";
  } else if (own) {
    reason = chosen == Choice::Metal ? "App::gpu_backend chose it" : "the default";
  } else if (chosen == Choice::Stock) {
    reason = "App::gpu_backend chose it";
  } else if (const std::uint32_t gone = missing()) {
    reason = "a compositor wants " + ::gpu::feature_names(gone) + ", which Vorn's Metal backend lacks";
  }
  std::string out = label + " on " + info.name;
  if (!reason.empty()) out += " (" + reason + ")";
  return out;
}

// The environment is not touched, so a recognised variable still decides afterwards.
void reset_for_tests() {
  CHOSEN = Choice::None;
  std::lock_guard lock(missing_mutex);
  missing_features = 0;
  notice_printed = false;
  vulkan_notice_printed = false;
}

}  // namespace vorn::gpu::backend
