#pragma once
// Shader libraries of the soft Metal layer. The soft device runs a function through the CPU
// back end's kernel of the WGSL module the function came from, so a library only has to say,
// per function, which module (by the digest of its WGSL source), which entry point and which slot
// plan. From MSL text it reads that from the leading comment the back end's translator writes:
//
//   // vorn: function <name> digest <64 hex> entry <entry> plan <plan text>
//
// one line a function, before any other line. A precompiled library is a blob of such lines
// behind the magic "VSML" and a version byte.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace metal {

struct Function {
  std::string name;
  std::string digest;  // BLAKE3 of the WGSL source, 64 lowercase hex digits
  std::string entry;
  std::string plan;
  // The override values the function's text was specialised with, by name.
  std::vector<std::pair<std::string, double>> constants;
};

class Library {
 public:
  explicit Library(std::map<std::string, Function, std::less<>> functions) : functions_(std::move(functions)) {}
  // Nothing when the library has no such function.
  std::shared_ptr<Function> new_function_with_name(std::string_view name) const;
  std::vector<std::string> function_names() const;

 private:
  std::map<std::string, Function, std::less<>> functions_;
};

inline constexpr std::string_view LIBRARY_MAGIC = "VSML";
inline constexpr std::uint8_t LIBRARY_VERSION = 1;

// One slot of a function's plan: the resource at (group, binding) sits in a buffer ('b'), texture
// ('t') or sampler ('s') slot.
struct PlanSlot {
  std::uint32_t group = 0, binding = 0;
  char table = 'b';
  std::uint32_t slot = 0;
  bool writable = false;
};
// The resource slots of a plan text ("(0,0)b0w (0,1)t0 sizes b2"); the sizes and immediates
// buffers are not resources and are left out.
std::vector<PlanSlot> plan_slots(std::string_view plan);

// The sizes buffer's slot and the bindings whose byte lengths it holds, in order.
struct PlanSizes {
  std::uint32_t slot = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bindings;
};
std::optional<PlanSizes> plan_sizes(std::string_view plan);

// The library, or the error's description.
std::variant<std::shared_ptr<Library>, std::string> new_library_with_source(std::string_view msl);
std::variant<std::shared_ptr<Library>, std::string> new_library_with_data(std::span<const std::uint8_t> data);
// The leading comment line of one function, and a blob holding these functions.
std::string function_comment(const Function& function);
std::vector<std::uint8_t> library_data(std::span<const Function> functions);

}  // namespace metal
