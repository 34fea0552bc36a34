// Translated shaders run on the machine's Vulkan driver (lavapipe where there is no GPU), to show
// the SPIR-V means what the WGSL says, not only that it is valid. The runner here is the least
// Vulkan that dispatches a grid over two storage buffers or draws a few vertices, with the
// Khronos validation layer watching where it is installed.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/spirv.h"
#include "vorn/tests/services/gpu_backend/wgsl_cases.h"

namespace {

namespace wgsl = vorn::gpu::metal::wgsl;
using namespace wgsl_cases;

constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";

// Asks twice, first for the count and then for the entries. The constructor needs the answer
// beforehand because vkCreateInstance fails when it is given a layer that isn't installed.
bool validation_installed() {
  std::uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const auto& l : layers) {
    if (std::strcmp(l.layerName, VALIDATION_LAYER) == 0) return true;
  }
  return false;
}

// One instance, device and queue. A dispatch runs a grid of workgroups over storage buffers at
// bindings 0 and 1 of set 0, both host-visible; a draw renders into an RGBA8 image.
class VulkanRunner {
 public:
  // A step that fails returns at once and leaves device_ null, so ready() is false and the tests
  // skip. The destructor copes with any handle that was not reached.
  VulkanRunner() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instance_info.pApplicationInfo = &app;
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkDebugUtilsMessengerCreateInfoEXT watch{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    watch.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    watch.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
    // The lambda captures nothing, as a C callback can't, so the runner arrives through pUserData.
    // Returning VK_FALSE lets the call that caused the message go on.
    watch.pfnUserCallback = [](VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                               const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) -> VkBool32 {
      static_cast<VulkanRunner*>(self)->messages_ += std::string(data->pMessage) + "\n";
      return VK_FALSE;
    };
    // Vulkan keeps this address for as long as the messenger lives, so the runner has to stay
    // where it was made. That is a reason for its copying to be deleted.
    watch.pUserData = this;
    // The debug extension is asked for only together with the layer. Without the layer pNext stays
    // null, which is what the check after vkCreateInstance goes by.
    if (validation_installed()) {
      instance_info.enabledLayerCount = 1;
      instance_info.ppEnabledLayerNames = &VALIDATION_LAYER;
      instance_info.enabledExtensionCount = 1;
      instance_info.ppEnabledExtensionNames = &extension;
      // Chaining the messenger's description here reports problems in vkCreateInstance itself, at
      // a time when no messenger can exist yet.
      instance_info.pNext = &watch;
    }
    if (vkCreateInstance(&instance_info, nullptr, &instance_) != VK_SUCCESS) return;
    if (instance_info.pNext) {
      // The chained messenger hears only instance creation; this one hears the rest.
      auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
      if (create) create(instance_, &watch, nullptr, &messenger_);
    }
    // Room for one handle takes the first device listed. With more devices the call returns
    // VK_INCOMPLETE, which is positive, so only negative results count as failures.
    std::uint32_t count = 1;
    if (vkEnumeratePhysicalDevices(instance_, &count, &physical_) < 0 || count == 0) return;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, props.data());
    // The loop stops on the optional being set, not on its value, so family 0 is a proper find.
    for (std::uint32_t i = 0; i < families && !family_; ++i) {
      if (props[i].queueFlags & VK_QUEUE_COMPUTE_BIT) family_ = i;
    }
    if (!family_) return;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue_info.queueFamilyIndex = *family_;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    if (vkCreateDevice(physical_, &device_info, nullptr, &device_) != VK_SUCCESS) return;
    vkGetDeviceQueue(device_, *family_, 0, &queue_);
  }
  // Children go before their parent: the device and the messenger must be gone before the
  // instance. The messenger goes after the device, so it can still report on the device's
  // destruction.
  ~VulkanRunner() {
    if (device_) vkDestroyDevice(device_, nullptr);
    if (messenger_) {
      // The loader doesn't export extension functions, so this one has to be looked up through the
      // instance, as its creating twin was.
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
      destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }
  VulkanRunner(const VulkanRunner&) = delete;
  VulkanRunner& operator=(const VulkanRunner&) = delete;

  // The device is the last object that can fail to appear, so a device implies an instance, a
  // physical device and a queue family as well.
  bool ready() const { return device_ != VK_NULL_HANDLE; }
  // What the validation layer reported since the last call, one message a line.
  std::string take_messages() { return std::exchange(messages_, {}); }

  // An RGBA8 picture, rows from the top.
  struct Picture {
    // The texels must number width * height: upload sizes its staging buffer by the vector, while
    // the copy into the image goes by these dimensions.
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> texels;
  };

  // Runs `groups` workgroups of `spirv` over the two buffers' words, which come back as the
  // shader left them; with a picture, it is a sampled texture at binding 2 and a nearest,
  // clamping sampler at binding 3.
  void dispatch(const wgsl::Spirv& spirv, std::vector<std::uint32_t>& first, std::vector<std::uint32_t>& second,
                std::array<std::uint32_t, 3> groups = {1, 1, 1}, const Picture* picture = nullptr) {
    // Neither vector may be empty, since Vulkan has no buffers of size zero. A test that needs
    // only one buffer passes a single spare word for the other.
    Buffer in = buffer(first.size() * 4), out = buffer(second.size() * 4);
    std::memcpy(in.mapped, first.data(), first.size() * 4);
    std::memcpy(out.mapped, second.data(), second.size() * 4);
    std::optional<Texture> texture;
    if (picture) texture = upload(*picture);
    // Without a picture only bindings 0 and 1 exist, so the shader must not use 2 or 3.
    const std::uint32_t count = picture ? 4 : 2;

    // The index is the binding number. The layout, the pool sizes and the descriptor writes all
    // read this one table, which keeps them in agreement.
    const VkDescriptorType kinds[4] = {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                       VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLER};
    VkDescriptorSetLayoutBinding bindings[4] = {};
    VkDescriptorPoolSize pool_sizes[4] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
      bindings[i] = {i, kinds[i], 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
      pool_sizes[i] = {kinds[i], 1};
    }
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = count;
    set_info.pBindings = bindings;
    VkDescriptorSetLayout set_layout;
    vkCreateDescriptorSetLayout(device_, &set_info, nullptr, &set_layout);
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    VkPipelineLayout layout;
    vkCreatePipelineLayout(device_, &layout_info, nullptr, &layout);

    VkShaderModule module = shader_module(spirv);
    VkComputePipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipeline_info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline_info.stage.module = module;
    // The pipeline must name the entry point as the module does, so the name comes from the
    // translation and is not assumed to be main.
    pipeline_info.stage.pName = spirv.entry.c_str();
    pipeline_info.layout = layout;
    VkPipeline pipeline;
    vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline);

    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // One set, with one descriptor of each listed binding, is all that a dispatch allocates, so
    // the pool is made to fit exactly.
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = count;
    pool_info.pPoolSizes = pool_sizes;
    VkDescriptorPool pool;
    vkCreateDescriptorPool(device_, &pool_info, nullptr, &pool);
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout;
    VkDescriptorSet set;
    vkAllocateDescriptorSets(device_, &alloc, &set);
    VkDescriptorBufferInfo buffers[2] = {{in.buffer, 0, in.size}, {out.buffer, 0, out.size}};
    VkDescriptorImageInfo images[2] = {};
    if (texture) {
      // The layout named here is the one the image must be in when the shader runs. record_upload
      // leaves it in that layout, so the two have to change together.
      images[0] = {VK_NULL_HANDLE, texture->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      // A separate sampler descriptor has no view, and its layout field is ignored.
      images[1] = {texture->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    }
    VkWriteDescriptorSet writes[4] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
      writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      writes[i].dstSet = set;
      writes[i].dstBinding = i;
      writes[i].descriptorCount = 1;
      writes[i].descriptorType = kinds[i];
      // Bindings 0 and 1 point at buffers. Bindings 2 and 3 take images[0], the view, and
      // images[1], the sampler.
      if (i < 2) writes[i].pBufferInfo = &buffers[i];
      else writes[i].pImageInfo = &images[i - 2];
    }
    vkUpdateDescriptorSets(device_, count, writes, 0, nullptr);

    // submit returns only when the queue is idle. The copies back and the destroy calls below
    // depend on that.
    submit([&](VkCommandBuffer commands) {
      // The texels are copied in by the same command buffer ahead of the dispatch, with a barrier
      // between the two.
      if (texture) record_upload(commands, *texture, *picture);
      vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
      vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
      vkCmdDispatch(commands, groups[0], groups[1], groups[2]);
      to_host(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    });
    // Both buffers are copied back, not just the second, because a shader may write binding 0 as
    // the compute probe does.
    std::memcpy(first.data(), in.mapped, first.size() * 4);
    std::memcpy(second.data(), out.mapped, second.size() * 4);
    // Destroying the pool also frees the descriptor set taken from it, so the set has no call of
    // its own.
    vkDestroyDescriptorPool(device_, pool, nullptr);
    vkDestroyPipeline(device_, pipeline, nullptr);
    vkDestroyShaderModule(device_, module, nullptr);
    vkDestroyPipelineLayout(device_, layout, nullptr);
    vkDestroyDescriptorSetLayout(device_, set_layout, nullptr);
    if (texture) release(*texture);
    release(in);
    release(out);
  }

  // Draws `vertices` of `vs` and `fs` (no resources) over an image cleared to zero, with a plain
  // viewport over the whole image; returns its RGBA8 pixels, rows from the top.
  std::vector<std::uint32_t> draw(const wgsl::Spirv& vs, const wgsl::Spirv& fs, std::uint32_t width, std::uint32_t height,
                                  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                  std::uint32_t vertices = 3) {
    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    image_info.extent = {width, height, 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The host can't read an optimally tiled image directly, so its pixels leave through a buffer
    // copy, which needs the transfer source usage.
    image_info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImage image;
    vkCreateImage(device_, &image_info, nullptr, &image);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device_, image, &needs);
    // No property is asked for, as the host does not map this memory: any type the image accepts
    // will do.
    VkDeviceMemory image_memory = allocate(needs, 0);
    vkBindImageMemory(device_, image, image_memory, 0);
    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = image_info.format;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view;
    vkCreateImageView(device_, &view_info, nullptr, &view);

    VkAttachmentDescription colour{};
    colour.format = image_info.format;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    // Pixels that no primitive covers keep the clear colour, and the tests compare those as well.
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old contents may be thrown away because the attachment is cleared. The final layout is
    // the one the copy needs, so the render pass makes that change itself.
    colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    colour.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference target{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &target;
    // Makes the copy after the pass wait for the colour writes and for the layout change. Without
    // it the copy could read the image too early.
    VkSubpassDependency after{0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                              VK_ACCESS_TRANSFER_READ_BIT, 0};
    VkRenderPassCreateInfo pass_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    pass_info.attachmentCount = 1;
    pass_info.pAttachments = &colour;
    pass_info.subpassCount = 1;
    pass_info.pSubpasses = &subpass;
    pass_info.dependencyCount = 1;
    pass_info.pDependencies = &after;
    VkRenderPass pass;
    vkCreateRenderPass(device_, &pass_info, nullptr, &pass);
    VkFramebufferCreateInfo framebuffer_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebuffer_info.renderPass = pass;
    framebuffer_info.attachmentCount = 1;
    framebuffer_info.pAttachments = &view;
    framebuffer_info.width = width;
    framebuffer_info.height = height;
    framebuffer_info.layers = 1;
    VkFramebuffer framebuffer;
    vkCreateFramebuffer(device_, &framebuffer_info, nullptr, &framebuffer);

    // The layout stays empty: a shader that binds a buffer or a texture can't be drawn with here.
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    VkPipelineLayout layout;
    vkCreatePipelineLayout(device_, &layout_info, nullptr, &layout);
    VkShaderModule modules[2] = {shader_module(vs), shader_module(fs)};
    VkPipelineShaderStageCreateInfo stages[2] = {};
    for (int i = 0; i < 2; ++i) {
      stages[i] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
      stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
      stages[i].module = modules[i];
      stages[i].pName = (i == 0 ? vs : fs).entry.c_str();
    }
    // No vertex buffers are described, so the vertex stage has to make its positions itself, for
    // example from vertex_index.
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = topology;
    // The height is positive, so Vulkan's y runs downward here. A negative height would flip the
    // picture and hide a vertex stage that failed to turn WGSL's upward y around.
    VkViewport viewport{0, 0, float(width), float(height), 0, 1};
    VkRect2D scissor{{0, 0}, {width, height}};
    VkPipelineViewportStateCreateInfo viewport_state{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport_state.viewportCount = 1;
    viewport_state.pViewports = &viewport;
    viewport_state.scissorCount = 1;
    viewport_state.pScissors = &scissor;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Without culling, a triangle wound the wrong way is still drawn, and the test sees it by its
    // front_facing value instead of by an empty image.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // The four bits are the four colour channels. The struct was zeroed, and a mask left at zero
    // would write nothing.
    blend.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend_state{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend_state.attachmentCount = 1;
    blend_state.pAttachments = &blend;
    VkGraphicsPipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    pipeline_info.stageCount = 2;
    pipeline_info.pStages = stages;
    pipeline_info.pVertexInputState = &vertex_input;
    pipeline_info.pInputAssemblyState = &assembly;
    pipeline_info.pViewportState = &viewport_state;
    pipeline_info.pRasterizationState = &raster;
    pipeline_info.pMultisampleState = &multisample;
    pipeline_info.pColorBlendState = &blend_state;
    pipeline_info.layout = layout;
    pipeline_info.renderPass = pass;
    VkPipeline pipeline;
    vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline);

    // The width is widened before the product, so the size is computed in 64 bits.
    Buffer pixels = buffer(VkDeviceSize(width) * height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    submit([&](VkCommandBuffer commands) {
      // All zero, alpha included, so an untouched pixel reads back as the word 0.
      VkClearValue clear{};
      VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
      begin.renderPass = pass;
      begin.framebuffer = framebuffer;
      begin.renderArea = scissor;
      begin.clearValueCount = 1;
      begin.pClearValues = &clear;
      vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
      vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      vkCmdDraw(commands, vertices, 1, 0, 0);
      vkCmdEndRenderPass(commands);
      // A row length of zero means tightly packed rows, so pixel (x, y) lands at word y * width +
      // x of the result.
      VkBufferImageCopy copy{};
      copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      copy.imageExtent = {width, height, 1};
      vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pixels.buffer, 1, &copy);
      // The copy is the last writer of the buffer, so the barrier names the transfer stage and not
      // the drawing.
      to_host(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    });
    std::vector<std::uint32_t> result(std::size_t(width) * height);
    std::memcpy(result.data(), pixels.mapped, result.size() * 4);
    release(pixels);
    vkDestroyPipeline(device_, pipeline, nullptr);
    // The modules could have gone once the pipeline was made. The image, its view and the
    // framebuffer had to last until the work was done.
    for (auto m : modules) vkDestroyShaderModule(device_, m, nullptr);
    vkDestroyPipelineLayout(device_, layout, nullptr);
    vkDestroyFramebuffer(device_, framebuffer, nullptr);
    vkDestroyRenderPass(device_, pass, nullptr);
    vkDestroyImageView(device_, view, nullptr);
    vkDestroyImage(device_, image, nullptr);
    vkFreeMemory(device_, image_memory, nullptr);
    return result;
  }

 private:
  // Plain handles without a destructor: whoever calls buffer() must hand the result to release().
  // The memory stays mapped from creation until then.
  struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
  };

  // The staging buffer lives as long as the texture because the copy recorded from it runs only at
  // the submit.
  struct Texture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    Buffer staging;
  };

  // An RGBA8 texture of the picture's size with its texels staged, its view and a nearest,
  // clamping sampler; record_upload copies the texels in.
  Texture upload(const Picture& picture) {
    Texture t;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {picture.width, picture.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Sampled by the shader and filled by a copy. Leaving out either usage would make the matching
    // command invalid.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    vkCreateImage(device_, &info, nullptr, &t.image);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device_, t.image, &needs);
    t.memory = allocate(needs, 0);
    vkBindImageMemory(device_, t.image, t.memory, 0);
    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = t.image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = info.format;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCreateImageView(device_, &view_info, nullptr, &t.view);
    VkSamplerCreateInfo sampler_info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // Nearest filtering returns one stored texel unmixed, so a test can compare sampled values
    // exactly.
    sampler_info.magFilter = sampler_info.minFilter = VK_FILTER_NEAREST;
    sampler_info.addressModeU = sampler_info.addressModeV = sampler_info.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    vkCreateSampler(device_, &sampler_info, nullptr, &t.sampler);
    t.staging = buffer(picture.texels.size() * 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(t.staging.mapped, picture.texels.data(), picture.texels.size() * 4);
    return t;
  }

  // Puts the copy between two layout changes: undefined to transfer destination, then transfer
  // destination to shader reading. The stages name the compute shader as the reader, so the result
  // is ready for a dispatch and not for a draw.
  static void record_upload(VkCommandBuffer commands, const Texture& t, const Picture& picture) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = t.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Starting from the undefined layout drops whatever the image held, which is fine for a new
    // one. Nothing was written earlier, so srcAccessMask stays zero.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {picture.width, picture.height, 1};
    vkCmdCopyBufferToImage(commands, t.staging.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    // The same struct serves again with its image and range kept. Its source side now names the
    // copy's writes, which must be finished and visible before the shader reads.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &barrier);
  }

  // Takes the view before the image it looks at, and the image before the memory bound to it. The
  // GPU must be done with all of them.
  void release(Texture& t) {
    vkDestroySampler(device_, t.sampler, nullptr);
    vkDestroyImageView(device_, t.view, nullptr);
    vkDestroyImage(device_, t.image, nullptr);
    vkFreeMemory(device_, t.memory, nullptr);
    release(t.staging);
  }

  // Host-visible, coherent memory lets plain memcpy calls reach the device without flushes, and
  // reads need no invalidation.
  Buffer buffer(VkDeviceSize size, VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) {
    Buffer b;
    b.size = size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    vkCreateBuffer(device_, &info, nullptr, &b.buffer);
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device_, b.buffer, &needs);
    b.memory = allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    vkBindBufferMemory(device_, b.buffer, b.memory, 0);
    // Maps the size that was asked for, which can be less than the allocation, since needs.size
    // may be rounded up.
    vkMapMemory(device_, b.memory, 0, size, 0, &b.mapped);
    return b;
  }

  // Takes the first memory type that the resource allows and that has all the wanted properties.
  // With memoryTypeBits 0b0110, types 1 and 2 are allowed; if only type 2 is host-visible and
  // coherent, a buffer gets 2, while an image, which wants nothing, gets 1.
  VkDeviceMemory allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags want) {
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((needs.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & want) == want) {
        alloc.memoryTypeIndex = i;
        break;
      }
    }
    VkDeviceMemory allocated;
    vkAllocateMemory(device_, &alloc, nullptr, &allocated);
    return allocated;
  }

  VkShaderModule shader_module(const wgsl::Spirv& spirv) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan counts the code in bytes, the translation in 32-bit words.
    info.codeSize = spirv.words.size() * 4;
    info.pCode = spirv.words.data();
    VkShaderModule module;
    vkCreateShaderModule(device_, &info, nullptr, &module);
    return module;
  }

  // Records commands into a one-time command buffer, submits them and waits.
  template <class Record>
  void submit(Record record) {
    // Each call makes a pool of its own, and destroying it at the end frees the command buffer
    // too. That is allowed only once the queue has gone idle.
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.queueFamilyIndex = *family_;
    VkCommandPool pool;
    vkCreateCommandPool(device_, &pool_info, nullptr, &pool);
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer commands;
    vkAllocateCommandBuffers(device_, &info, &commands);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(commands, &begin);
    // The callback only records. Nothing it names may be destroyed before submit returns, because
    // the GPU runs the commands after the callback has ended.
    record(commands);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit_info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit_info.commandBufferCount = 1;
    submit_info.pCommandBuffers = &commands;
    vkQueueSubmit(queue_, 1, &submit_info, VK_NULL_HANDLE);
    // With a single queue and no other work on it, waiting for idle does the job of a fence.
    vkQueueWaitIdle(queue_);
    vkDestroyCommandPool(device_, pool, nullptr);
  }

  // Makes the writes of `stage` visible to the host's reads.
  static void to_host(VkCommandBuffer commands, VkPipelineStageFlags stage, VkAccessFlags access) {
    // Coherent memory spares the host an invalidation but does not replace this barrier, which is
    // what makes the shader's or the copy's writes available to the host.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = access;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, stage, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
  }

  // Only for buffers the GPU has finished with. The buffer goes before the memory that backs it.
  void release(Buffer& b) {
    vkUnmapMemory(device_, b.memory);
    vkDestroyBuffer(device_, b.buffer, nullptr);
    vkFreeMemory(device_, b.memory, nullptr);
  }

  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  // An optional because 0 is a valid family index and can't stand for none found.
  std::optional<std::uint32_t> family_;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  // Filled by the debug callback and emptied by take_messages. The tests share one runner, so each
  // ends by taking the messages; one left behind would be blamed on the next test.
  std::string messages_;
};

// One entry point of `source` translated; a failure to translate fails the test and gives an
// empty module.
wgsl::Spirv translated(std::string_view source, wgsl::SpirvOptions options) {
  // write_spirv gives either an error text or a module. The error is reported here, and the
  // callers stop at the empty words so that no pipeline is built from them.
  auto spirv = wgsl::write_spirv(valid(source), {}, options);
  if (auto* error = std::get_if<std::string>(&spirv)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<wgsl::Spirv>(spirv);
}

// One runner for the whole program, never destroyed: lavapipe's LLVM keeps an allocation past
// the device's end, which a leak checker can place (and its suppression name) only while the
// driver stays loaded. It also spares each test an instance and a device.
VulkanRunner& runner_for_tests() {
  // A raw pointer has no destructor to run at exit, and a function's static is set up once, on the
  // first call.
  static VulkanRunner* runner = new VulkanRunner;
  return *runner;
}

// The argument's type picks the overload: bits(-7) is the integer's pattern and bits(-7.5f) the
// float's, so one table of words can hold both.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t bits(std::int32_t i) { return std::bit_cast<std::uint32_t>(i); }

// Each case reads its operands from the input buffer, so the driver can't fold them away; the
// expected words are WGSL's results, where GLSL's built-ins would give others.
constexpr std::string_view BUILTINS_WGSL = R"(
@group(0) @binding(0) var<storage, read> src: array<u32>;
@group(0) @binding(1) var<storage, read_write> dst: array<u32>;
var<workgroup> lanes: array<u32, 4>;
const REMAINDER = -7 % 3;
const PACKED = pack4x8unorm(vec4<f32>(0.5));

fn i(k: u32) -> i32 { return bitcast<i32>(src[k]); }
fn f(k: u32) -> f32 { return bitcast<f32>(src[k]); }

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) lane: u32) {
  if (lane == 1u) { lanes[2] = lanes[2] + 5u; }
  workgroupBarrier();
  if (lane != 0u) { return; }
  dst[0] = bitcast<u32>(i(0) / i(1));
  dst[1] = bitcast<u32>(i(0) % i(1));
  dst[2] = bitcast<u32>(i(2) / i(3));
  dst[3] = bitcast<u32>(i(2) % i(3));
  dst[4] = bitcast<u32>(i(4) % i(5));
  dst[5] = bitcast<u32>(i(4) / i(6));
  dst[6] = src[0] / src[1];
  dst[7] = src[0] % src[1];
  dst[8] = bitcast<u32>(f(7) % f(8));
  dst[9] = bitcast<u32>(i32(f(9)));
  dst[10] = bitcast<u32>(i32(f(10)));
  dst[11] = u32(f(11));
  dst[12] = u32(f(12));
  dst[13] = src[18] << src[13];
  dst[14] = select(src[0], src[19], src[1] == 0u);
  dst[15] = bitcast<u32>(clamp(i(0), i(19), i(1)));
  dst[16] = pack4x8unorm(vec4<f32>(f(14)));
  dst[17] = pack4x8snorm(vec4<f32>(f(15)));
  dst[18] = countOneBits(src[16]);
  dst[19] = bitcast<u32>(countOneBits(i(3)));
  dst[20] = bitcast<u32>(round(f(17)));
  dst[21] = bitcast<u32>(round(f(15)));
  dst[22] = reverseBits(src[18]);
  dst[23] = bitcast<u32>(dot(vec2<i32>(i(0), i(4)), vec2<i32>(i(5), i(6))));
  let q = vec2<i32>(i(0), i(4)) / vec2<i32>(i(1), i(6));
  dst[24] = bitcast<u32>(q.x);
  dst[25] = bitcast<u32>(q.y);
  dst[26] = lanes[2];
  dst[27] = lanes[0];
  dst[28] = arrayLength(&src);
  var a = array<u32, 4>(1u, 2u, 3u, 4u);
  dst[29] = a[src[19]];
  dst[30] = bitcast<u32>((vec2<f32>(f(7), f(17)) % f(8)).y);
  dst[31] = bitcast<u32>(unpack4x8snorm(src[20]).x);
  dst[32] = bitcast<u32>(i(21) + 1);
  dst[33] = pack2x16unorm(vec2<f32>(f(14)));
  dst[34] = bitcast<u32>(fma(f(8), f(8), f(14)));
  let picked = select(vec2<u32>(1u, 2u), vec2<u32>(3u, 4u), vec2<bool>(src[1] == 0u, src[1] != 0u));
  dst[35] = picked.x * 10u + picked.y;
  dst[36] = u32(all(vec2<i32>(i(0), i(4)) < vec2<i32>(i(19), i(5))));
  dst[37] = bitcast<u32>(i(4) >> 1u);
  dst[38] = bitcast<u32>(i32(f(7)));
  dst[39] = bitcast<u32>(REMAINDER) + PACKED;
}
)";

TEST(WgslSpirvRun, BuiltInsKeepTheirWgslMeaningOnTheDriver) {
  // A machine without a usable Vulkan device skips the test and does not fail it.
  VulkanRunner& runner = runner_for_tests();
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  const auto spirv = translated(BUILTINS_WGSL, {.stage = wgsl::ShaderStage::Compute, .entry = "main"});
  ASSERT_FALSE(spirv.words.empty());
  // The shader reads these words by position: src[0] is 7, src[1] is 0, src[7] is -7.5f, src[13]
  // is the shift of 33, src[19] is 10 and src[21] is INT_MAX. Its i() and f() reinterpret the bits
  // without converting. A word put in the middle would shift every later operand, and a changed
  // count changes the arrayLength case.
  std::vector<std::uint32_t> input = {
      7, 0, 0x80000000u, 0xFFFFFFFFu, bits(-7), 3, 2, bits(-7.5f), bits(2.0f), bits(3e10f), bits(-3e10f),
      bits(-5.0f), bits(5e9f), 33, bits(0.5f), bits(-0.5f), 0xF0F0, bits(2.5f), 1, 10, 0x80, 0x7FFFFFFF};
  // The text names the rule being tested and is printed when its word is wrong.
  struct Case {
    const char* what;
    std::uint32_t want;
  };
  // Entry k is the expected dst[k], so both lists must keep the same order. Saturated conversions
  // stop at the largest f32 that fits: 2^31 - 128 = 2147483520 for i32 and 2^32 - 256 = 4294967040
  // for u32. For pack4x8snorm, -0.5 * 127 = -63.5 rounds up to -63, the byte 0xC1. The dot product
  // is 7 * 3 + -7 * 2 = 7. The select takes 3 from its true side and 2 from its false side, which
  // the shader packs as 32.
  const Case cases[] = {
      {"i32 divided by zero is the dividend", 7},
      {"i32 remainder by zero is 0", 0},
      {"INT_MIN / -1 is INT_MIN", 0x80000000u},
      {"INT_MIN % -1 is 0", 0},
      {"-7 % 3 keeps the dividend's sign", bits(-1)},
      {"-7 / 2 rounds toward zero", bits(-3)},
      {"u32 divided by zero is the dividend", 7},
      {"u32 remainder by zero is 0", 0},
      {"f32 % truncates (-7.5 % 2 is -1.5)", bits(-1.5f)},
      {"i32(3e10) saturates", bits(2147483520)},
      {"i32(-3e10) saturates", 0x80000000u},
      {"u32(-5.0) is 0", 0},
      {"u32(5e9) saturates", 4294967040u},
      {"a shift by 33 shifts by 1", 2},
      {"select(f, t, true) is t", 10},
      {"clamp(7, 10, 0) is min(max(7, 10), 0)", 0},
      {"pack4x8unorm rounds 127.5 up", 0x80808080u},
      {"pack4x8snorm rounds -63.5 up", 0xC1C1C1C1u},
      {"countOneBits of a u32", 8},
      {"countOneBits of an i32", 32},
      {"round(2.5) is even", bits(2.0f)},
      {"round(-0.5) is -0", bits(-0.0f)},
      {"reverseBits", 0x80000000u},
      {"dot of i32 vectors", 7},
      {"vector division by a zero component", 7},
      {"vector division rounds toward zero", bits(-3)},
      {"workgroup memory starts zeroed and is shared", 5},
      {"untouched workgroup memory is zero", 0},
      {"arrayLength of the bound buffer", std::uint32_t(input.size())},
      {"an index past the end reads the last element", 4},
      {"vector f32 % a scalar", bits(0.5f)},
      {"unpack4x8snorm clamps -128 to -1", bits(-1.0f)},
      {"i32 overflow wraps", 0x80000000u},
      {"pack2x16unorm rounds half up", 0x80008000u},
      {"fma", bits(4.5f)},
      {"select by a vector of bools", 32},
      {"vector comparison is per component", 1},
      {"i32 >> is arithmetic", bits(-4)},
      {"f32 to i32 truncates", bits(-7)},
      {"module constants made with helpers", bits(-1) + 0x80808080u},
  };
  // One word for each case, so the buffer is just long enough for the shader's last write,
  // dst[39].
  std::vector<std::uint32_t> got(std::size(cases));
  runner.dispatch(spirv, input, got);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(got[k], cases[k].want) << "dst[" << k << "]: " << cases[k].what;
  }
  // Correct results are not enough: the module must also pass the validation layer without a
  // warning. Where the layer isn't installed the text is empty anyway.
  EXPECT_EQ(runner.take_messages(), "");
}

// A triangle over the upper half of clip space, where WGSL's y points up, wound counter-clockwise;
// the fragment stage writes red, its framebuffer y (origin at the top) as green and a varying as
// blue where the triangle faces front. The pipeline's front face is counter-clockwise, as
// WebGPU's default, unchanged.
constexpr std::string_view UPPER_HALF_WGSL = R"(
struct Out {
  @builtin(position) position: vec4<f32>,
  @location(0) shade: f32,
}

@vertex
fn vs(@builtin(vertex_index) i: u32) -> Out {
  let corners = array<vec2<f32>, 3>(vec2<f32>(-1.0, 0.0), vec2<f32>(3.0, 0.0), vec2<f32>(-1.0, 2.0));
  return Out(vec4<f32>(corners[i], 0.0, 1.0), 0.25);
}

@fragment
fn fs(@builtin(position) p: vec4<f32>, @location(0) shade: f32, @builtin(front_facing) front: bool) -> @location(0) vec4<f32> {
  return vec4<f32>(1.0, p.y / 8.0, select(0.0, shade, front), 1.0);
}
)";

TEST(WgslSpirvRun, ClipSpaceYPointsUpThroughAPlainViewport) {
  VulkanRunner& runner = runner_for_tests();
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  // Both stages come from one source and are translated separately, so the shade value also shows
  // that the two modules agree on location 0.
  const auto vs = translated(UPPER_HALF_WGSL, {.stage = wgsl::ShaderStage::Vertex, .entry = "vs"});
  const auto fs = translated(UPPER_HALF_WGSL, {.stage = wgsl::ShaderStage::Fragment, .entry = "fs"});
  ASSERT_FALSE(vs.words.empty() || fs.words.empty());
  const auto pixels = runner.draw(vs, fs, 8, 8);
  for (std::uint32_t y = 0; y < 8; ++y) {
    // RGBA8 in memory order: red in the low byte. Green is (y + 0.5) / 8 in 8 bits.
    const std::uint32_t green = std::uint32_t(std::lround((y + 0.5) / 8.0 * 255.0));
    // Clip y from 0 to 1 is the upper half, rows 0 to 3. In row 0 green is 0.5 / 8 * 255, rounded
    // to 16, and blue is 0.25 * 255, rounded to 64, so the word is 0xFF4010FF. A picture upside
    // down would fill rows 4 to 7, and a triangle taken as back-facing would lose its blue.
    const std::uint32_t want = y < 4 ? 0xFF0000FFu | (64u << 16) | (green << 8) : 0u;
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], want) << "pixel " << x << "," << y;
  }
  EXPECT_EQ(runner.take_messages(), "");
}

// A point list's vertex stage sets the point size Vulkan leaves to it: a point is one pixel.
TEST(WgslSpirvRun, APointIsOnePixel) {
  VulkanRunner& runner = runner_for_tests();
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  constexpr std::string_view POINT_WGSL = R"(
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(0.125, 0.125, 0.0, 1.0); }
@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }
)";
  // The option belongs to the vertex stage of point lists alone; the triangle test leaves it off.
  const auto vs = translated(POINT_WGSL, {.stage = wgsl::ShaderStage::Vertex, .entry = "vs", .point_size = true});
  const auto fs = translated(POINT_WGSL, {.stage = wgsl::ShaderStage::Fragment, .entry = "fs"});
  ASSERT_FALSE(vs.words.empty() || fs.words.empty());
  // A single vertex, since one point is the whole picture.
  const auto pixels = runner.draw(vs, fs, 8, 8,
                                  VK_PRIMITIVE_TOPOLOGY_POINT_LIST, 1);
  // Clip (0.125, 0.125) is pixel (4.5, 3.5) of eight by eight, y from the top.
  for (std::uint32_t at = 0; at < pixels.size(); ++at) {
    // The position is exactly the centre of column 4, row 3, so a point one pixel wide covers word
    // 28 and no other. A wrong y direction would light row 4.
    EXPECT_EQ(pixels[at], at == 3 * 8 + 4 ? 0xFFFFFFFFu : 0u) << "pixel " << at % 8 << "," << at / 8;
  }
  EXPECT_EQ(runner.take_messages(), "");
}

// The back ends' compute probe: each invocation of a 2 x 3 grid of 4 x 2 workgroups writes its
// global id where the grid puts it.
TEST(WgslSpirvRun, TheComputeProbeWritesEveryInvocationsId) {
  VulkanRunner& runner = runner_for_tests();
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  const auto spirv = translated(INVOCATION_IDS_WGSL, {.stage = wgsl::ShaderStage::Compute, .entry = "main"});
  ASSERT_FALSE(spirv.words.empty());
  // Two workgroups of 4 across and three of 2 down make 8 by 6 invocations.
  const std::uint32_t width = 8, height = 6;
  // Each invocation writes four words. The four extra words hold a pattern that no id in this grid
  // equals, so a write past the end would be noticed.
  std::vector<std::uint32_t> ids(width * height * 4 + 4, 0xAAAAAAAAu), unused(1);  // one element past the grid
  // The ids are passed as the first buffer, binding 0, which this shader writes; the spare word
  // only fills binding 1.
  runner.dispatch(spirv, ids, unused, {2, 3, 1});
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows follow one another: the id of (3, 2) starts at word (2 * 8 + 3) * 4 = 76.
      const std::uint32_t* id = &ids[(y * width + x) * 4];
      EXPECT_EQ((std::array<std::uint32_t, 4>{id[0], id[1], id[2], id[3]}), (std::array<std::uint32_t, 4>{x, y, 0, 1}))
          << x << "," << y;
    }
  }
  EXPECT_EQ(ids.back(), 0xAAAAAAAAu) << "nothing past the grid";
  EXPECT_EQ(runner.take_messages(), "");
}

// Texture reads: textureLoad holds coordinates and level inside the texture, as WGSL reads out
// of range at a texel of the texture; textureSampleLevel samples through the separate sampler.
TEST(WgslSpirvRun, TextureReadsStayInsideTheTexture) {
  VulkanRunner& runner = runner_for_tests();
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  // Coordinates and level come from the buffer, so their range is unknown at translation and the
  // clamping has to happen while the shader runs. The textureLoad calls cover a negative x, a y
  // and a level that are too large, and an unsigned x that would be negative if read as signed.
  const auto spirv = translated(R"(
@group(0) @binding(0) var<storage, read> src: array<i32>;
@group(0) @binding(1) var<storage, read_write> dst: array<u32>;
@group(0) @binding(2) var picture: texture_2d<f32>;
@group(0) @binding(3) var nearest: sampler;
@compute @workgroup_size(1)
fn main() {
  let size = textureDimensions(picture);
  dst[0] = size.x * 10u + size.y;
  dst[1] = pack4x8unorm(textureLoad(picture, vec2<i32>(src[0], src[1]), 0));
  dst[2] = pack4x8unorm(textureLoad(picture, vec2<i32>(src[2], src[2]), src[3]));
  dst[3] = pack4x8unorm(textureSampleLevel(picture, nearest, vec2<f32>(0.6, 0.1), 0.0));
  dst[4] = textureNumLevels(picture);
  dst[5] = pack4x8unorm(textureLoad(picture, vec2<u32>(4000000000u + u32(src[2]), 1u), 0));
}
)", {.stage = wgsl::ShaderStage::Compute, .entry = "main"});
  ASSERT_FALSE(spirv.words.empty());
  // Four by three texels, each naming its place: x in red, y in green.
  VulkanRunner::Picture picture{4, 3, {}};
  for (std::uint32_t y = 0; y < 3; ++y) {
    // The texel at (2, 1) is 0xFF000102, so a result word tells directly which texel was read.
    for (std::uint32_t x = 0; x < 4; ++x) picture.texels.push_back(0xFF000000u | (y << 8) | x);
  }
  // The first pair is the point (-1, 5), outside on both axes. The 1 serves as both coordinates of
  // a valid point, and the 3 is a level the texture lacks.
  std::vector<std::uint32_t> src = {bits(-1), 5, 1, 3}, dst(6);
  runner.dispatch(spirv, src, dst, {1, 1, 1}, &picture);
  // Width and height share one word: 4 * 10 + 3 = 43.
  EXPECT_EQ(dst[0], 43u) << "textureDimensions";
  // Each axis is held by itself: x goes from -1 to 0 and y from 5 to 2, the last row.
  EXPECT_EQ(dst[1], 0xFF000200u) << "(-1, 5) reads (0, 2)";
  EXPECT_EQ(dst[2], 0xFF000101u) << "level 3 of one reads level 0";
  // 0.6 * 4 = 2.4 falls in column 2, and 0.1 * 3 = 0.3 falls in row 0.
  EXPECT_EQ(dst[3], 0xFF000002u) << "u 0.6 of four texels is texel 2";
  EXPECT_EQ(dst[4], 1u) << "textureNumLevels";
  // The x is 4000000001. Held as unsigned it becomes 3, the last column; taken as signed it would
  // be negative and end at column 0, giving 0xFF000100.
  EXPECT_EQ(dst[5], 0xFF000103u) << "u32 x 4e9 reads the last column";
  EXPECT_EQ(runner.take_messages(), "");
}

}  // namespace
