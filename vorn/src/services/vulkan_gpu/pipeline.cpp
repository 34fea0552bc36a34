/*
 * Turns shader source or SPIR-V words into programs, and pipeline descriptors into Vulkan
 * pipelines with their layouts. Both makers go through one template, which allocates the pipeline
 * object, lets the matching build overload fill it in, and on a problem reports a validation error
 * and gives null. A build makes the shader modules first, then the layout, then the pipeline, and
 * destroys the modules on every way out. The context's caches are read under its mutex, which is
 * taken here, so a caller must not hold it already. Problems travel upward as optional strings,
 * where no value means success.
 */
#include "vorn/src/services/vulkan_gpu/pipeline.h"

#include <charconv>
#include <map>
#include <cstring>

#include "sys/blake3/blake3.h"
#include "vorn/src/services/vulkan_gpu/resources.h"
#include "vorn/src/services/wgsl/c_text.h"
#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/parser.h"
#include "vorn/src/services/wgsl/spirv.h"

namespace vorn::gpu::vulkan {

::gpu::ShaderModule create_spirv_module(const ::gpu::Device& device, std::string label, std::vector<std::uint32_t> words) {
  (void)device;
  auto state = std::make_shared<::gpu::ShaderModuleState>();
  state->label = std::move(label);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
  // The digest is the BLAKE3 hash of the words' bytes in memory, so modules of equal words have
  // equal digests whatever their labels. It has to be taken before the words are moved into the
  // program, which would leave nothing to hash.
  state->digest = blake3::to_hex(blake3::hash(std::string_view(reinterpret_cast<const char*>(bytes), words.size() * 4)));
  auto program = std::make_shared<VulkanProgram>();
  program->spirv = std::move(words);
  state->program = std::move(program);
  return state;
}

// Parsing and checking each give a result or a message, and the first message ends the work. The
// program keeps the checked module and leaves `spirv` empty, because translation needs a stage, an
// entry point and constants that only a pipeline supplies.
std::variant<std::shared_ptr<const VulkanProgram>, std::string> compile_wgsl(const std::string& source) {
  auto module = metal::wgsl::parse(source);
  if (auto* error = std::get_if<std::string>(&module)) return *error;
  auto checked = metal::wgsl::check(std::move(std::get<metal::wgsl::Module>(module)), source);
  if (auto* error = std::get_if<std::string>(&checked)) return *error;
  auto program = std::make_shared<VulkanProgram>();
  program->wgsl = std::make_shared<const metal::wgsl::Checked>(std::move(std::get<metal::wgsl::Checked>(checked)));
  return std::shared_ptr<const VulkanProgram>(std::move(program));
}

// Either handle can be null when a build failed part way, since the object exists before its
// handles do. The layout is made before the pipeline, so a failure at the last step leaves a
// layout alone to destroy. The `context` member is released after this body, so its device handle
// can still be read here.
VulkanPipeline::~VulkanPipeline() {
  if (pipeline) vk().vkDestroyPipeline(context->device, pipeline, nullptr);
  if (layout) vk().vkDestroyPipelineLayout(context->device, layout, nullptr);
}

namespace {

VkBlendFactor blend_factor(::gpu::BlendFactor f) {
  switch (f) {
    case ::gpu::BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case ::gpu::BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case ::gpu::BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case ::gpu::BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  }
  // Reached by a value that none of the cases names.
  return VK_BLEND_FACTOR_ONE;
}

VkFormat vertex_format(::gpu::VertexFormat f) {
  switch (f) {
    case ::gpu::VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case ::gpu::VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case ::gpu::VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
  }
  return VK_FORMAT_UNDEFINED;
}

// One stage's SPIR-V and its specialisation, kept alive until the pipeline is made.
struct Stage {
  // The struct does not own the module: a guard in the build function that declared the stage
  // destroys it.
  VkShaderModule module = VK_NULL_HANDLE;
  // The stage info given to the driver points into this string, so it must stay unchanged until
  // the pipeline has been made.
  std::string entry;
  // Filled only for a module given as SPIR-V, as the constants of a WGSL module are already in its
  // translated words. Entry i describes values[i].
  std::vector<VkSpecializationMapEntry> entries;
  std::vector<float> values;
  // Holds plain pointers into the two vectors above. They must not grow once it is filled, and a
  // copy of the Stage would still point at the vectors of the first one.
  VkSpecializationInfo specialization{};
};

// The locations a vertex entry point reads, its parameters' and their structures' members'.
std::vector<std::uint32_t> vertex_inputs(const metal::wgsl::Checked& checked, const metal::wgsl::Function& entry) {
  std::vector<std::uint32_t> out;
  auto add = [&](const std::vector<metal::wgsl::Attribute>& attributes) {
    const auto* location = metal::wgsl::find_attribute(attributes, "location");
    // A parameter without the attribute adds nothing: a builtin has no location, and a structure
    // carries the locations on its members.
    if (location && !location->args.empty()) {
      out.push_back(std::uint32_t(metal::wgsl::constant_integer(checked.module, *location->args[0]).value_or(0)));
    }
  };
  for (const auto& p : entry.params) {
    add(p.attributes);
    if (p.type->kind != metal::wgsl::TypeKind::Struct) continue;
    // The parameter's type is matched to its declaration by name. Looking one level deep is
    // enough, because WGSL does not let a structure of entry point inputs contain another
    // structure.
    for (const auto& decl : checked.module.structs) {
      if (decl.name != p.type->name) continue;
      for (const auto& m : decl.members) add(m.attributes);
    }
  }
  return out;
}

// WebGPU's rule, which the driver leaves undefined: every input the vertex stage reads comes
// from an attribute of the pipeline's vertex buffers.
std::optional<std::string> unprovided_input(const metal::wgsl::Checked& checked, const std::string& name,
                                            const ::gpu::RenderPipelineDescriptor& desc) {
  // A name that matches no vertex entry point passes this check without a problem.
  for (const auto& f : checked.module.functions) {
    if (f.name != name || f.stage != metal::wgsl::ShaderStage::Vertex) continue;
    for (std::uint32_t location : vertex_inputs(checked, f)) {
      // Locations are numbered across the whole pipeline and not per buffer, so every buffer is
      // searched. With attributes at locations 0 and 1 and a shader that reads 0 and 2, location 0
      // is found and the message names 2. An attribute that the shader does not read is no
      // problem.
      bool provided = false;
      for (const auto& b : desc.vertex_buffers) {
        for (const auto& a : b.attributes) provided |= a.location == location;
      }
      if (!provided) return "vertex input at location " + std::to_string(location) + " has no vertex attribute";
    }
  }
  return std::nullopt;
}

using Constants = std::vector<std::pair<std::string, double>>;

// One entry point of the module in SPIR-V, the pipeline's constants baked in. An empty entry
// names the module's only entry point of the stage.
std::variant<metal::wgsl::Spirv, std::string> translate(const metal::wgsl::Checked& checked, metal::wgsl::ShaderStage stage,
                                                       const std::string& entry, const Constants& given,
                                                       const ::gpu::RenderPipelineDescriptor* render) {
  std::string name = entry;
  if (name.empty()) {
    for (const auto& f : checked.module.functions) {
      if (f.stage != stage) continue;
      // A second function of the stage finds `name` already filled, which makes an empty entry
      // ambiguous. With vertex functions a and b the loop takes a and then fails at b. An entry
      // named by the caller skips this search.
      if (!name.empty()) return std::string("no single ") + metal::wgsl::stage_name(stage) + " entry point";
      name = f.name;
    }
    if (name.empty()) return std::string("no ") + metal::wgsl::stage_name(stage) + " entry point";
  }
  if (stage == metal::wgsl::ShaderStage::Vertex && render) {
    // This needs the resolved name, so it follows the search above. Only a vertex stage made for a
    // render pipeline has vertex buffers to compare with.
    if (auto problem = unprovided_input(checked, name, *render)) return *problem;
  }
  const std::map<std::string, double> constants(given.begin(), given.end());
  auto values = metal::wgsl::apply_overrides(checked, constants);
  if (auto* why = std::get_if<std::string>(&values)) return *why;
  // Unoptimised: the driver optimises as it compiles. shaderc's passes would save lavapipe a
  // quarter of a full frame's time but cost a window's first frame 0.6 s.
  return metal::wgsl::write_spirv(checked, std::get<metal::wgsl::OverrideValues>(values), {.stage = stage, .entry = name});
}

// The stage's module for the driver. `render` is the pipeline a vertex or fragment stage is
// made for (none for a compute stage).
std::optional<std::string> make_stage(const Context& c, metal::wgsl::ShaderStage stage, const ::gpu::ShaderModule& module,
                                      const std::string& entry, const Constants& constants,
                                      const ::gpu::RenderPipelineDescriptor* render, Stage& out) {
  const char* which = stage == metal::wgsl::ShaderStage::Vertex     ? "vertex"
                      : stage == metal::wgsl::ShaderStage::Fragment ? "fragment"
                                                                    : "compute";
  // An empty module handle, a null program and a program of another back end all end as null here,
  // since a dynamic_cast of a null pointer is null, and they share one message.
  const auto* program = module ? dynamic_cast<const VulkanProgram*>(module->program.get()) : nullptr;
  if (!program) return std::string("invalid ") + which + " module";
  // Declared outside the branch that fills it because `pCode` reads the words at the end of the
  // function. `words` starts at the SPIR-V given as is and is pointed here only for a WGSL module.
  std::vector<std::uint32_t> translated;
  const std::vector<std::uint32_t>* words = &program->spirv;
  if (program->wgsl) {
    auto spirv = translate(*program->wgsl, stage, entry, constants, render);
    if (auto* why = std::get_if<std::string>(&spirv)) return *why;
    translated = std::move(std::get<metal::wgsl::Spirv>(spirv).words);
    // The name is taken from the translation because `entry` may be empty. Only the words have
    // been moved out of the result, so its entry is still intact.
    out.entry = std::get<metal::wgsl::Spirv>(spirv).entry;
    words = &translated;
  } else {
    // The given words are not searched for entry points, so an empty name falls back on "main".
    out.entry = entry.empty() ? "main" : entry;
    for (const auto& [name, value] : constants) {
      std::uint32_t id = 0;
      auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
      // The whole name has to be a decimal number that fits 32 bits. "7" gives id 7, while "7a"
      // stops short of its end, "scale" has no digits and "-1" is not read as unsigned, so these
      // three are turned down.
      if (error != std::errc() || end != name.data() + name.size()) {
        return "constant \"" + name + "\" names no constant id of a SPIR-V module";
      }
      // The offset is taken before the value is added, so it is the value's own place: the third
      // constant finds two values there and gets offset 8 and size 4.
      out.entries.push_back({id, std::uint32_t(out.values.size() * sizeof(float)), sizeof(float)});
      out.values.push_back(float(value));
    }
  }
  // Filled after the loop, because each push_back may move the vectors' storage. The pointers stay
  // good since `out` is the caller's Stage, filled in place.
  out.specialization = {std::uint32_t(out.entries.size()), out.entries.data(), out.values.size() * sizeof(float),
                        out.values.data()};
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan takes the size in bytes although the code is an array of 32-bit words: 100 words give
  // 400.
  info.codeSize = words->size() * sizeof(std::uint32_t);
  info.pCode = words->data();
  if (VkResult r = vk().vkCreateShaderModule(c.device, &info, nullptr, &out.module); r != VK_SUCCESS) {
    return "the driver refused a shader module (" + result_name(r) + ")";
  }
  return std::nullopt;
}

// The pipeline's layout: its groups' set layouts and its immediates as push constants from offset
// 0, seen by `stages`.
std::optional<std::string> make_layout(Context& c, const ::gpu::PipelineLayoutState& given, VkShaderStageFlags stages,
                                       VulkanPipeline& out) {
  std::vector<VkDescriptorSetLayout> sets;
  {
    std::lock_guard lock(c.mutex);
    // Set i of the Vulkan layout is group i of the interface, and recording binds by that same
    // number. The cache belongs to the whole device, hence the lock, and it keeps the layouts, so
    // they are not destroyed with the pipeline.
    for (const auto& group : given.groups) sets.push_back(c.set_layout(group));
  }
  const VkPushConstantRange immediates{stages, 0, given.immediate_size};
  VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout.setLayoutCount = std::uint32_t(sets.size());
  layout.pSetLayouts = sets.data();
  // Vulkan allows no push constant range of size 0, so a layout without immediates declares none
  // and the range above goes unread.
  layout.pushConstantRangeCount = given.immediate_size ? 1 : 0;
  layout.pPushConstantRanges = &immediates;
  if (vk().vkCreatePipelineLayout(c.device, &layout, nullptr, &out.layout) != VK_SUCCESS) {
    return std::string("no pipeline layout");
  }
  // Recording pushes with these same stages and this size, which must agree with the range the
  // layout was made with.
  out.immediate_stages = stages;
  out.immediate_size = given.immediate_size;
  return std::nullopt;
}

std::optional<std::string> build(Context& c, const ::gpu::RenderPipelineDescriptor& desc, VulkanPipeline& out) {
  // These limits are tested before anything is made, so the returns have nothing to undo. The test
  // for one target is also what allows targets[0] to be read further down.
  if (!desc.layout) return std::string("no layout");
  if (desc.targets.size() != 1) return std::string("exactly one colour target is supported");
  if (desc.sample_count != 1) return std::string("one sample a pixel is supported");
  // Index 0 is the vertex stage and index 1 the fragment stage; the loops below depend on that
  // order.
  Stage stages[2];
  auto made = make_stage(c, metal::wgsl::ShaderStage::Vertex, desc.vertex_module, desc.vertex_entry, desc.constants, &desc,
                         stages[0]);
  // `made` holds a problem when it has a value, so the fragment stage is tried only after the
  // vertex stage succeeded.
  if (!made) {
    made = make_stage(c, metal::wgsl::ShaderStage::Fragment, desc.fragment_module, desc.fragment_entry, desc.constants, &desc,
                      stages[1]);
  }
  // The guard is declared before the early return, so that a vertex module is destroyed even when
  // the fragment stage failed. It tests each handle because the fragment one is then still null.
  // On success it runs after the pipeline exists, when Vulkan no longer needs the modules.
  struct Modules {
    const Context& c;
    Stage* stages;
    ~Modules() {
      for (int i = 0; i < 2; ++i) {
        if (stages[i].module) vk().vkDestroyShaderModule(c.device, stages[i].module, nullptr);
      }
    }
  } modules{c, stages};
  if (made) return made;

  VkRenderPass pass = VK_NULL_HANDLE;
  {
    std::lock_guard lock(c.mutex);
    // Clear and store are fixed here although recording picks them for each pass. Vulkan counts
    // render passes that differ only in load and store operations as compatible, so one pipeline
    // serves all those choices. The cache keeps the render pass, so it is not destroyed here.
    pass = c.render_pass(vk_format(c, desc.targets[0].format), true, true);
  }
  // The block above has to give up its lock before this call, which locks the same non-recursive
  // mutex.
  if (auto problem = make_layout(c, *desc.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, out)) {
    return problem;
  }

  VkPipelineShaderStageCreateInfo stage_info[2]{};
  for (int i = 0; i < 2; ++i) {
    stage_info[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage_info[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    stage_info[i].module = stages[i].module;
    stage_info[i].pName = stages[i].entry.c_str();
    // Null for a WGSL stage, and for a SPIR-V stage without constants.
    stage_info[i].pSpecializationInfo = stages[i].entries.empty() ? nullptr : &stages[i].specialization;
  }
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  for (std::uint32_t slot = 0; slot < desc.vertex_buffers.size(); ++slot) {
    const auto& b = desc.vertex_buffers[slot];
    // The binding number is the buffer's slot, the number recording binds that buffer at. A step
    // mode other than Instance advances once per vertex.
    bindings.push_back({slot, std::uint32_t(b.stride),
                        b.step == ::gpu::StepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    for (const auto& a : b.attributes) {
      // The location is the shader's number, the slot says which buffer feeds it, and the offset
      // counts bytes from the start of one element of that buffer.
      attributes.push_back({a.location, slot, vertex_format(a.format), std::uint32_t(a.offset)});
    }
  }
  VkPipelineVertexInputStateCreateInfo vertex{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertex.vertexBindingDescriptionCount = std::uint32_t(bindings.size());
  vertex.pVertexBindingDescriptions = bindings.data();
  vertex.vertexAttributeDescriptionCount = std::uint32_t(attributes.size());
  vertex.pVertexAttributeDescriptions = attributes.data();
  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = desc.primitive.topology == ::gpu::Topology::TriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                                                                : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // Only the counts are given. The rectangles stay null because both are dynamic states, which
  // recording sets for each draw.
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = desc.primitive.cull == ::gpu::CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                    : desc.primitive.cull == ::gpu::CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                                   : VK_CULL_MODE_NONE;
  // Clip-space y is turned in the shader, not by the viewport, so the winding stays as given.
  raster.frontFace = desc.primitive.front_face == ::gpu::FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                         : VK_FRONT_FACE_CLOCKWISE;
  // Vulkan requires 1.0 on a device without the wide lines feature, and a zeroed struct would not
  // meet that.
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  const auto& target = desc.targets[0];
  VkPipelineColorBlendAttachmentState blend{};
  // Vulkan's mask has four bits, red 1, green 2, blue 4 and alpha 8. Higher bits are dropped, so
  // 0x1F becomes 0xF.
  blend.colorWriteMask = target.write_mask & 0xF;
  // Without a blend state blendEnable stays false from the zeroed struct and the shader's colour
  // replaces the old one. With SrcAlpha and OneMinusSrcAlpha, a source alpha of 0.25 gives 0.25 of
  // the new colour plus 0.75 of the old.
  if (target.blend) {
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = blend_factor(target.blend->color.src);
    blend.dstColorBlendFactor = blend_factor(target.blend->color.dst);
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = blend_factor(target.blend->alpha.src);
    blend.dstAlphaBlendFactor = blend_factor(target.blend->alpha.dst);
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blending.attachmentCount = 1;
  blending.pAttachments = &blend;
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.stageCount = 2;
  info.pStages = stage_info;
  info.pVertexInputState = &vertex;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blending;
  info.pDynamicState = &dynamic;
  info.layout = out.layout;
  info.renderPass = pass;
  if (VkResult r = vk().vkCreateGraphicsPipelines(c.device, VK_NULL_HANDLE, 1, &info, nullptr, &out.pipeline);
      r != VK_SUCCESS) {
    // Set to null so that the destructor skips it; the layout already in `out` is destroyed there.
    out.pipeline = VK_NULL_HANDLE;
    return "the driver made no pipeline (" + result_name(r) + ")";
  }
  return std::nullopt;
}

// Goes through the same steps as the render form with one stage and no render pass. The null
// render descriptor passed to make_stage leaves out the check of vertex inputs.
std::optional<std::string> build(Context& c, const ::gpu::ComputePipelineDescriptor& desc, VulkanPipeline& out) {
  // The interface leaves a layout derived from the shader to back ends that read one from it.
  if (!desc.layout) return std::string("no layout");
  Stage stage;
  auto made = make_stage(c, metal::wgsl::ShaderStage::Compute, desc.module, desc.entry, desc.constants, nullptr, stage);
  struct Module {
    const Context& c;
    Stage& stage;
    // Covers a failed layout or pipeline as well as success, and does nothing when the stage
    // itself gave no module.
    ~Module() {
      if (stage.module) vk().vkDestroyShaderModule(c.device, stage.module, nullptr);
    }
  } module{c, stage};
  if (made) return made;
  if (auto problem = make_layout(c, *desc.layout, VK_SHADER_STAGE_COMPUTE_BIT, out)) return problem;
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = stage.module;
  info.stage.pName = stage.entry.c_str();
  info.stage.pSpecializationInfo = stage.entries.empty() ? nullptr : &stage.specialization;
  info.layout = out.layout;
  if (VkResult r = vk().vkCreateComputePipelines(c.device, VK_NULL_HANDLE, 1, &info, nullptr, &out.pipeline);
      r != VK_SUCCESS) {
    out.pipeline = VK_NULL_HANDLE;
    return "the driver made no pipeline (" + result_name(r) + ")";
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The pipeline for the descriptor, or none after reporting why the driver cannot have it.
template <class Descriptor>
std::shared_ptr<const VulkanPipeline> made(const std::shared_ptr<Context>& context, const Descriptor& desc, const char* kind) {
  // The object exists before the build so that a partial result has an owner: on failure its
  // destructor removes what had been made. The descriptor's type selects the build overload, and
  // `kind` serves only the message.
  auto pipeline = std::make_shared<VulkanPipeline>(context);
  if (auto problem = build(*context, desc, *pipeline)) {
    context->report(::gpu::ErrorFilter::Validation, std::string(kind) + " pipeline \"" + desc.label + "\": " + *problem);
    return nullptr;
  }
  return pipeline;
}

}  // namespace

std::shared_ptr<const VulkanPipeline> make_compute_pipeline(const std::shared_ptr<Context>& context,
                                                            const ::gpu::ComputePipelineDescriptor& desc) {
  return made(context, desc, "compute");
}

std::shared_ptr<const VulkanPipeline> make_render_pipeline(const std::shared_ptr<Context>& context,
                                                           const ::gpu::RenderPipelineDescriptor& desc) {
  return made(context, desc, "render");
}

}  // namespace vorn::gpu::vulkan
