/*
 * Answers adapter questions (info, limits, features, alpha modes, presenting, device failure) from
 * the values a test hands in, while compiling, pipeline checks and execution go to a stock CPU
 * back end, so the made-up adapter still draws.
 */
#include "sys/gpu/fake.h"

#include "sys/gpu/cpu/cpu_backend.h"

namespace gpu {
namespace {

// The made-up limits and features don't reach the CPU back end: it compiles and draws by its own,
// whatever the adapter claims to offer.
class FakeBackend final : public Backend {
 public:
  explicit FakeBackend(FakeAdapter a) : a_(std::move(a)), cpu_(cpu::make_backend(1)) {}
  AdapterInfo info() const override { return a_.info; }
  Limits limits() const override { return a_.limits; }
  std::uint32_t features() const override { return a_.features; }
  std::vector<CompositeAlphaMode> alpha_modes() const override { return a_.alpha_modes; }
  bool can_present() const override { return a_.can_present; }
  std::optional<std::string> device_failure() const override { return a_.device_failure; }
  std::variant<std::shared_ptr<const ShaderProgram>, std::string> compile(std::string_view label, std::string_view source,
                                                                         std::string_view digest) override {
    return cpu_->compile(label, source, digest);
  }
  std::optional<std::string> check_pipeline(const RenderPipelineDescriptor& desc) override {
    return cpu_->check_pipeline(desc);
  }
  void execute(const CommandList& list) override { cpu_->execute(list); }

 private:
  FakeAdapter a_;
  std::shared_ptr<Backend> cpu_;
};

}  // namespace

std::shared_ptr<Backend> make_fake_backend(FakeAdapter adapter) { return std::make_shared<FakeBackend>(std::move(adapter)); }

}  // namespace gpu
