// Translated compute shaders run on the machine's Vulkan driver (lavapipe where there is no GPU),
// to show the SPIR-V means what the WGSL says, not only that it is valid. The runner here is the
// least Vulkan that dispatches one workgroup over two storage buffers.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <bit>
#include <cstring>
#include <optional>

#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/spirv.h"
#include "vorn/tests/services/gpu_backend/wgsl_cases.h"

namespace {

namespace wgsl = vorn::gpu::metal::wgsl;
using namespace wgsl_cases;

// One instance, device and queue; a compute pipeline per call over bindings 0 (read) and 1
// (read_write) of set 0, both host-visible.
class ComputeRunner {
 public:
  ComputeRunner() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instance_info.pApplicationInfo = &app;
    if (vkCreateInstance(&instance_info, nullptr, &instance_) != VK_SUCCESS) return;
    std::uint32_t count = 1;
    if (vkEnumeratePhysicalDevices(instance_, &count, &physical_) < 0 || count == 0) return;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, props.data());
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
  ~ComputeRunner() {
    if (device_) vkDestroyDevice(device_, nullptr);
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }
  ComputeRunner(const ComputeRunner&) = delete;
  ComputeRunner& operator=(const ComputeRunner&) = delete;

  bool ready() const { return device_ != VK_NULL_HANDLE; }

  // Runs one workgroup of `spirv` and returns binding 1's words.
  std::vector<std::uint32_t> run(const wgsl::Spirv& spirv, const std::vector<std::uint32_t>& input, std::size_t outputs) {
    Buffer in = buffer(input.size() * 4), out = buffer(outputs * 4);
    std::memcpy(in.mapped, input.data(), input.size() * 4);
    std::memset(out.mapped, 0, outputs * 4);

    VkDescriptorSetLayoutBinding bindings[2] = {};
    for (std::uint32_t i = 0; i < 2; ++i) {
      bindings[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = 2;
    set_info.pBindings = bindings;
    VkDescriptorSetLayout set_layout;
    vkCreateDescriptorSetLayout(device_, &set_info, nullptr, &set_layout);
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    VkPipelineLayout layout;
    vkCreatePipelineLayout(device_, &layout_info, nullptr, &layout);

    VkShaderModuleCreateInfo module_info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    module_info.codeSize = spirv.words.size() * 4;
    module_info.pCode = spirv.words.data();
    VkShaderModule module;
    vkCreateShaderModule(device_, &module_info, nullptr, &module);
    VkComputePipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipeline_info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline_info.stage.module = module;
    pipeline_info.stage.pName = spirv.entry.c_str();
    pipeline_info.layout = layout;
    VkPipeline pipeline;
    vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline);

    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2};
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    VkDescriptorPool pool;
    vkCreateDescriptorPool(device_, &pool_info, nullptr, &pool);
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout;
    VkDescriptorSet set;
    vkAllocateDescriptorSets(device_, &alloc, &set);
    VkDescriptorBufferInfo infos[2] = {{in.buffer, 0, in.size}, {out.buffer, 0, out.size}};
    VkWriteDescriptorSet writes[2] = {};
    for (std::uint32_t i = 0; i < 2; ++i) {
      writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      writes[i].dstSet = set;
      writes[i].dstBinding = i;
      writes[i].descriptorCount = 1;
      writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
      writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(device_, 2, writes, 0, nullptr);

    VkCommandPoolCreateInfo command_pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    command_pool_info.queueFamilyIndex = *family_;
    VkCommandPool command_pool;
    vkCreateCommandPool(device_, &command_pool_info, nullptr, &command_pool);
    VkCommandBufferAllocateInfo command_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    command_info.commandPool = command_pool;
    command_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    command_info.commandBufferCount = 1;
    VkCommandBuffer commands;
    vkAllocateCommandBuffers(device_, &command_info, &commands);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(commands, &begin);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    vkCmdDispatch(commands, 1, 1, 1);
    VkMemoryBarrier to_host{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    to_host.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0,
                         nullptr, 0, nullptr);
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE);
    vkQueueWaitIdle(queue_);

    std::vector<std::uint32_t> result(outputs);
    std::memcpy(result.data(), out.mapped, outputs * 4);
    vkDestroyCommandPool(device_, command_pool, nullptr);
    vkDestroyDescriptorPool(device_, pool, nullptr);
    vkDestroyPipeline(device_, pipeline, nullptr);
    vkDestroyShaderModule(device_, module, nullptr);
    vkDestroyPipelineLayout(device_, layout, nullptr);
    vkDestroyDescriptorSetLayout(device_, set_layout, nullptr);
    release(in);
    release(out);
    return result;
  }

 private:
  struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;
  };

  Buffer buffer(VkDeviceSize size) {
    Buffer b;
    b.size = size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    vkCreateBuffer(device_, &info, nullptr, &b.buffer);
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(device_, b.buffer, &needs);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
    const VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((needs.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & want) == want) {
        alloc.memoryTypeIndex = i;
        break;
      }
    }
    vkAllocateMemory(device_, &alloc, nullptr, &b.memory);
    vkBindBufferMemory(device_, b.buffer, b.memory, 0);
    vkMapMemory(device_, b.memory, 0, size, 0, &b.mapped);
    return b;
  }

  void release(Buffer& b) {
    vkUnmapMemory(device_, b.memory);
    vkDestroyBuffer(device_, b.buffer, nullptr);
    vkFreeMemory(device_, b.memory, nullptr);
  }

  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  std::optional<std::uint32_t> family_;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t bits(std::int32_t i) { return std::bit_cast<std::uint32_t>(i); }

// Each case reads its operands from the input buffer, so the driver can't fold them away; the
// expected words are WGSL's results, where GLSL's built-ins would give others.
constexpr std::string_view BUILTINS_WGSL = R"(
@group(0) @binding(0) var<storage, read> src: array<u32>;
@group(0) @binding(1) var<storage, read_write> dst: array<u32>;
var<workgroup> lanes: array<u32, 4>;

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
}
)";

TEST(WgslSpirvRun, BuiltInsKeepTheirWgslMeaningOnTheDriver) {
  ComputeRunner runner;
  if (!runner.ready()) GTEST_SKIP() << "no Vulkan device";
  const auto checked = valid(BUILTINS_WGSL);
  auto spirv = wgsl::write_spirv(checked, {}, {.stage = wgsl::ShaderStage::Compute, .entry = "main"});
  ASSERT_TRUE(std::holds_alternative<wgsl::Spirv>(spirv)) << std::get<std::string>(spirv);
  const std::vector<std::uint32_t> input = {
      7, 0, 0x80000000u, 0xFFFFFFFFu, bits(-7), 3, 2, bits(-7.5f), bits(2.0f), bits(3e10f), bits(-3e10f),
      bits(-5.0f), bits(5e9f), 33, bits(0.5f), bits(-0.5f), 0xF0F0, bits(2.5f), 1, 10, 0x80, 0x7FFFFFFF};
  struct Case {
    const char* what;
    std::uint32_t want;
  };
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
  };
  const auto got = runner.run(std::get<wgsl::Spirv>(spirv), input, std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(got[k], cases[k].want) << "dst[" << k << "]: " << cases[k].what;
  }
}

}  // namespace
