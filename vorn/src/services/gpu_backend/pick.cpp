/*
 * Chooses the adapter to draw with and reports it on stderr. pick() tries the name variable first,
 * taking the first presentable adapter whose name contains the text, and otherwise asks the
 * instance by power preference. Both paths return through log(), which prints at most one line per
 * process and hands the pick back. An unmatched name only prints a notice and goes on; having no
 * adapter at all is the error.
 */
#include "vorn/src/services/gpu_backend/pick.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/src/quoted.h"
#include "sys/gpu/choice.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/vulkan_gpu/backend.h"

namespace vorn::gpu::pick {

namespace {
std::atomic<bool> line_printed{false};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string_view reason_text(Reason reason) {
  switch (reason) {
    case Reason::AdapterName: return ::gpu::ADAPTER_VARIABLE;
    case Reason::PowerPreference: return ::gpu::POWER_VARIABLE;
    case Reason::LowestPower: break;
  }
  return "lowest power";
}
}  // namespace

std::string log_line(const Pick& pick) {
  const auto info = pick.adapter.info();
  const std::string backend = backend::is_own(pick.adapter)                                    ? "vorn backend"
                              : dynamic_cast<vulkan::VulkanAdapter*>(pick.adapter.custom()) ? "the Vulkan back end"
                                                                                            : std::string(::gpu::STOCK_NAME);
  std::string line = "vorn: GPU " + vorn::quoted(info.name) + " (" + backend + "; " + std::string(::gpu::backend_kind_name(info.kind)) + ", " +
                     std::string(::gpu::device_type_name(info.device_type));
  if (!info.pci_bus_id.empty()) line += ", " + info.pci_bus_id;
  line += "): " + std::string(reason_text(pick.reason));
  return line;
}

Pick log(Pick pick, bool by_name, std::size_t count) {
  const char* flag = std::getenv("VORN_GPU_LOG");
  // Any VORN_GPU_LOG value but 0 asks for the line; 0 does not silence a pick by name among two or
  // more adapters.
  const bool due = (flag && std::string_view(flag) != "0") || (by_name && count >= 2);
  // `due` is tested first, so a pick that is not due leaves the one line for a later pick.
  if (due && !line_printed.exchange(true)) std::fprintf(stderr, "%s\n", log_line(pick).c_str());
  return pick;
}

std::expected<Pick, std::string> pick(const ::gpu::Instance& instance, const ::gpu::Surface* surface) {
  bool by_name = false;
  std::size_t count = 0;
  if (const char* wanted = std::getenv(::gpu::ADAPTER_VARIABLE)) {
    // Stays true when no name matches, so with two or more adapters the usual pick is logged too.
    by_name = true;
    const auto adapters = instance.enumerate_adapters();
    count = adapters.size();
    const std::string needle = lower(wanted);
    for (const auto& adapter : adapters) {
      if (surface && !surface->presentable_by(adapter)) continue;
      if (lower(adapter.info().name).find(needle) != std::string::npos) {
        return log(Pick{adapter, Reason::AdapterName}, true, count);
      }
    }
    std::fprintf(stderr, "vorn: no GPU adapter matches %s=%s; choosing as usual\n", ::gpu::ADAPTER_VARIABLE,
                 vorn::quoted(wanted).c_str());
  }
  const auto preference = ::gpu::power_preference_from_env();
  // Asking for low power explicitly makes the same request as asking for nothing; only the logged
  // reason differs.
  auto adapter = instance.request_adapter(preference.value_or(::gpu::PowerPreference::LowPower));
  if (!adapter) return std::unexpected(std::string("no GPU adapter: the instance offers none"));
  return log(Pick{*adapter, preference ? Reason::PowerPreference : Reason::LowestPower}, by_name, count);
}

void reset_for_tests() { line_printed = false; }

}  // namespace vorn::gpu::pick
