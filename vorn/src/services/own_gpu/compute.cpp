/*
 * Builds compute pipelines and records compute passes on an encoder's command buffer. A pass opens
 * its Metal encoder in the constructor and ends it in the destructor. In between, bind groups and
 * immediates are only noted in binds_, and dispatch_workgroups sends what changed before it issues
 * the work. References gathered along the way collect in keep_ and pass to the shared recorder
 * when the pass ends.
 */
#include "vorn/src/services/own_gpu/compute.h"

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/derive.h"

namespace vorn::gpu::metal::compute {

std::shared_ptr<const ComputeRaw> create_compute(const device::Shared& device, const std::string& label_text,
                                                 std::shared_ptr<const layout::LayoutRaw> layout,
                                                 const shader::Stage& stage) {
  const std::string label = label_text.empty() ? "compute pipeline" : label_text;
  // Derivation has to come before compiling, because the compiler needs the slot map of the
  // compute stage from the layout.
  if (!layout) layout = derive::layout(label, {{stage.module, stage.entry, layout::COMPUTE}});
  auto compiled = shader::compile(device, stage, layout->stages[layout::COMPUTE], false);
  if (auto* error = std::get_if<std::string>(&compiled)) vorn::fatal(label + ": " + *error);
  auto& c = std::get<shader::Compiled>(compiled);
  auto made = ::metal::new_compute_pipeline_state_with_function(label, c.function);
  if (auto* error = std::get_if<std::string>(&made)) vorn::fatal(label + ": " + *error);
  auto raw = std::make_shared<ComputeRaw>();
  raw->state = std::get<std::shared_ptr<::metal::ComputePipelineState>>(made);
  raw->layout = std::move(layout);
  // Metal takes the workgroup size with each dispatch, so it is stored beside the pipeline state
  // for dispatch_workgroups to use.
  raw->workgroup = c.workgroup;
  raw->sizes = std::move(c.sizes);
  return raw;
}

MetalComputePass::MetalComputePass(const encode::MetalEncoder& encoder, const ComputePassDesc& desc) : rec_(encoder.rec) {
  ::metal::ComputePassDescriptor md;
  keep_ = rec_->rec.shared->keep_list();
  if (desc.timestamps) {
    if (!desc.timestamps->raw) vorn::fatal("a Metal query set");
    md.samples = desc.timestamps->raw->samples;
    // A missing index becomes the "don't sample" value, so a pass may record its beginning, its
    // end, both or neither.
    md.start_of_encoder_sample = desc.beginning.value_or(::metal::COUNTER_DONT_SAMPLE);
    md.end_of_encoder_sample = desc.end.value_or(::metal::COUNTER_DONT_SAMPLE);
    keep_.push_back(desc.timestamps->raw);
  }
  // The recorder is shared with the encoder, so opening the pass is done under its mutex.
  std::lock_guard lock(rec_->mutex);
  // A command buffer can have only one encoder open at a time, so a running blit encoder must end
  // before the compute encoder is made.
  rec_->rec.end_blit();
  raw_ = rec_->rec.command_buffer().compute_command_encoder(md);
  if (!raw_) vorn::fatal("a Metal compute encoder");
}

MetalComputePass::~MetalComputePass() {
  // Encoding has to end before the command buffer can take another encoder or be committed. The
  // kept references are then handed to the recorder rather than released with the pass.
  raw_->end_encoding();
  rec_->absorb(std::move(keep_));
}

void MetalComputePass::set_pipeline(const std::shared_ptr<const ComputeRaw>& pipeline) {
  if (!pipeline) vorn::fatal("a Metal compute pipeline");
  if (pipeline == pipeline_) return;
  // Needs the layout of the outgoing pipeline, so it must run before pipeline_ is replaced below.
  binds_.pipeline_bound(pipeline_ ? pipeline_->layout.get() : nullptr, *pipeline->layout);
  raw_->set_compute_pipeline_state(pipeline->state);
  // Earlier pipelines stay on the list after being replaced, as dispatches already recorded still
  // use them.
  keep_.push_back(pipeline);
  pipeline_ = pipeline;
}

void MetalComputePass::set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                                      std::vector<std::uint32_t> offsets) {
  binds_.set_bind_group(index, group, std::move(offsets), keep_);
}

void MetalComputePass::set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  binds_.set_immediates(offset, bytes);
}

namespace {
// Forwards the generic sink calls to a compute encoder. It holds a plain reference, so it must not
// outlive that encoder; dispatch_workgroups creates one per call on the stack.
class ComputeStageSink final : public pass::StageSink {
 public:
  explicit ComputeStageSink(::metal::ComputeCommandEncoder& raw) : raw_(raw) {}
  void buffer(const std::shared_ptr<::metal::Buffer>& b, std::uint64_t offset, std::uint32_t index) override {
    raw_.set_buffer(b, offset, index);
  }
  void texture(const std::shared_ptr<::metal::Texture>& t, std::uint32_t index) override { raw_.set_texture(t, index); }
  void sampler(const std::shared_ptr<::metal::SamplerState>& s, std::uint32_t index) override {
    raw_.set_sampler_state(s, index);
  }
  void bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) override { raw_.set_bytes(bytes, index); }

 private:
  ::metal::ComputeCommandEncoder& raw_;
};
}  // namespace

void MetalComputePass::dispatch_workgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // An empty dispatch leaves before anything is flushed, and pending changes wait for the next
  // one.
  if (x == 0 || y == 0 || z == 0) return;
  // Must precede flush: it marks the groups whose buffers may have been replaced. The result isn't
  // needed, as the marks are already set.
  binds_.take_swaps();
  if (!pipeline_) return;
  ComputeStageSink sink(*raw_);
  // Points at the current pipeline's sizes list, which stays alive through pipeline_ for the whole
  // flush.
  const pass::SinkStage stages[] = {{layout::COMPUTE, &sink, &pipeline_->sizes}};
  binds_.flush(*pipeline_->layout, stages, keep_);
  const auto& w = pipeline_->workgroup;
  // The first three numbers count groups and the last three give threads per group: 4, 4, 1 with a
  // workgroup of 8, 8, 1 runs 32 by 32 threads.
  raw_->dispatch_threadgroups(x, y, z, w[0], w[1], w[2]);
}

}  // namespace vorn::gpu::metal::compute
