/*
 * Turns an interface command list into one Vulkan command buffer and fills in what its submission
 * must hold until the work has run. It first gathers the buffers, images, pipelines and bind
 * groups the list names and returns a message if one is unusable; later steps rely on this and use
 * their lookups without testing them. It then marks and keeps the resources, stages external
 * textures, makes the descriptor sets, and records the commands in order with a full barrier
 * before each. The context's caches, upload commands and submission counter are used throughout,
 * so the caller must hold its mutex.
 */
#include "vorn/src/services/vulkan_gpu/record.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/src/fatal.h"
#include "vorn/src/services/vulkan_gpu/pipeline.h"
#include "vorn/src/services/vulkan_gpu/resources.h"

namespace vorn::gpu::vulkan {

namespace {

// Gives null for an empty handle, for a buffer that is not of this back end, and for a record
// whose `at` is null. The result is a counted reference, which the gathering below passes on to
// the submission.
std::shared_ptr<BufferRecord> buffer_record(const ::gpu::Buffer& b) {
  auto* custom = b ? dynamic_cast<VulkanBuffer*>(b.custom()) : nullptr;
  return custom && custom->record->at ? custom->record : nullptr;
}

// The result is a plain pointer and keeps nothing alive; the submission keeps the image through
// its record instead. A level whose image handle is null counts as unusable.
const VulkanTexture* usable(const ::gpu::Texture& t) {
  const VulkanTexture* level = texture_of(t);
  return level && level->image->image ? level : nullptr;
}

// The view is tested first because its texture is asked for through it.
const VulkanTexture* usable(const ::gpu::TextureView& v) { return v ? usable(v.texture()) : nullptr; }

// Everything a list names, checked before anything is recorded: the buffers it reads or
// writes, the images, the pipelines and the bind groups of its draws.
struct Named {
  // A buffer named by several commands is listed several times, which only repeats the same mark
  // and reference later.
  std::vector<std::shared_ptr<BufferRecord>> buffers;
  std::vector<std::shared_ptr<ImageRecord>> images;
  std::vector<const ::gpu::BindGroupState*> groups;  // each once, in first-use order
  // Gathering goes on after a problem and a later one replaces it, so the last one found is
  // reported. Any value at all turns the whole list down.
  std::optional<std::string> problem;

  void buffer(const ::gpu::Buffer& b) {
    auto r = buffer_record(b);
    if (!r) problem = "buffer \"" + (b ? b.label() : std::string()) + "\" is not a usable buffer of this device";
    else buffers.push_back(std::move(r));
  }
  void texture(const ::gpu::Texture& t) {
    const VulkanTexture* level = usable(t);
    if (!level) problem = "a texture that is not a usable texture of this device";
    else images.push_back(level->image);
  }
  void group(const ::gpu::BindGroupState& g) {
    // Groups are told apart by address, so two objects with equal contents are both listed and get
    // a set each. make_sets sizes its pool by this list and keys its result by the same addresses.
    if (std::find(groups.begin(), groups.end(), &g) != groups.end()) return;
    groups.push_back(&g);
    for (const auto& e : g.layout->entries) {
      const ::gpu::BindingResource* r = g.find(e.binding);
      // make_sets writes exactly one descriptor for each layout entry and reads its resource
      // without a test, so a missing resource or an entry with a `count` has to be caught here.
      if (!r || e.count) {
        problem = "bind group \"" + g.label + "\": binding " + std::to_string(e.binding) + " cannot be bound";
        continue;
      }
      // A sampler matches neither case and has nothing to check or keep here.
      if (const auto* b = std::get_if<::gpu::BufferBinding>(r)) buffer(b->buffer);
      else if (const auto* v = std::get_if<::gpu::TextureView>(r)) texture(v->texture());
    }
  }
};

// Only reads the list, so a list that is turned down leaves no trace. A command of a kind without
// a branch adds nothing.
Named gather(const ::gpu::CommandList& list) {
  Named n;
  for (const auto& c : list.commands) {
    if (const auto* copy = std::get_if<::gpu::BufferCopy>(&c)) {
      n.buffer(copy->src);
      n.buffer(copy->dst);
    } else if (const auto* up = std::get_if<::gpu::BufferToTextureCopy>(&c)) {
      n.buffer(up->src);
      n.texture(up->dst);
    } else if (const auto* down = std::get_if<::gpu::TextureToBufferCopy>(&c)) {
      n.texture(down->src);
      n.buffer(down->dst);
    } else if (const auto* t2t = std::get_if<::gpu::TextureToTextureCopy>(&c)) {
      n.texture(t2t->src);
      n.texture(t2t->dst);
    } else if (const auto* resolve = std::get_if<::gpu::QueryResolve>(&c)) {
      n.buffer(resolve->dst);
    } else if (const auto* pass = std::get_if<::gpu::RenderPassCommand>(&c)) {
      n.texture(pass->desc.color.view.texture());
      for (const auto& d : pass->draws) {
        // This checked cast is what lets Bound::use cast without a check. A pipeline with a null
        // custom object fails it too.
        if (!dynamic_cast<const VulkanPipeline*>(d.pipeline->custom.get())) {
          n.problem = "render pipeline \"" + d.pipeline->desc.label + "\" is not valid";
        }
        // The counts come from the pipeline's descriptor, so slots the pipeline does not use are
        // not looked at, while each slot it does use must be filled.
        for (std::size_t i = 0; i < d.pipeline->desc.layout->groups.size(); ++i) n.group(*d.groups[i]);
        for (std::size_t i = 0; i < d.pipeline->desc.vertex_buffers.size(); ++i) n.buffer(d.vertex_buffers[i].buffer);
        if (d.indexed) n.buffer(d.index.buffer);
      }
    } else if (const auto* compute = std::get_if<::gpu::ComputePassCommand>(&c)) {
      for (const auto& d : compute->dispatches) {
        if (!dynamic_cast<const VulkanPipeline*>(d.pipeline->custom.get())) {
          n.problem = "compute pipeline \"" + d.pipeline->desc.label + "\" is not valid";
          // The groups of a dispatch without a valid pipeline are not looked at; the problem
          // already turns the list down.
          continue;
        }
        for (std::size_t i = 0; i < d.pipeline->desc.layout->groups.size(); ++i) n.group(*d.groups[i]);
        if (d.indirect) n.buffer(d.indirect);
      }
    } else if (const auto* clear = std::get_if<::gpu::BufferClear>(&c)) {
      n.buffer(clear->buffer);
    }
  }
  return n;
}

// Used both to count the pool's descriptors and to fill the writes, so the two agree. A write's
// type must also match the one in the set layout.
VkDescriptorType descriptor_type(const ::gpu::BindGroupLayoutEntry& e) {
  switch (e.type) {
    case ::gpu::BindingType::UniformBuffer:
      return e.dynamic ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ::gpu::BindingType::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case ::gpu::BindingType::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ::gpu::BindingType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case ::gpu::BindingType::StorageTexture: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  }
  return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// The descriptor sets of the list's bind groups, from one pool sized for them.
std::map<const ::gpu::BindGroupState*, VkDescriptorSet> make_sets(Context& c, const std::vector<const ::gpu::BindGroupState*>& groups,
                                                                  Submission& into) {
  std::map<const ::gpu::BindGroupState*, VkDescriptorSet> sets;
  // Vulkan allows no pool of zero sets, so a list without bind groups gets none.
  if (groups.empty()) return sets;
  std::map<VkDescriptorType, std::uint32_t> counts;
  for (const auto* g : groups) {
    // The pool is sized exactly. Two groups that each hold a uniform buffer and a texture, one of
    // them with a sampler as well, give counts of 2, 2 and 1, and maxSets is 2.
    for (const auto& e : g->layout->entries) ++counts[descriptor_type(e)];
  }
  std::vector<VkDescriptorPoolSize> sizes;
  for (auto [type, count] : counts) sizes.push_back({type, count});
  VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  info.maxSets = std::uint32_t(groups.size());
  info.poolSizeCount = std::uint32_t(sizes.size());
  info.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (vk().vkCreateDescriptorPool(c.device, &info, nullptr, &pool) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan descriptor pool");
  // The submission takes the pool at once, since the sets must last until the commands that use
  // them have run. The sets are not freed one by one; they go with their pool.
  into.descriptor_pools.push_back(pool);

  for (const auto* g : groups) {
    // The group's own layout: a pipeline's layout made of equal entries is compatible with it.
    VkDescriptorSetLayout layout = c.set_layout(g->layout);
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vk().vkAllocateDescriptorSets(c.device, &alloc, &set) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan descriptor set");
    const std::size_t n = g->layout->entries.size();
    // Each write keeps a pointer into one of these two vectors, so they get their full size up
    // front and must not be resized before the update call. Entry i uses slot i of one of them.
    std::vector<VkDescriptorBufferInfo> buffers(n);
    std::vector<VkDescriptorImageInfo> images(n);
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& e = g->layout->entries[i];
      const ::gpu::BindingResource& r = *g->find(e.binding);
      VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      w.dstSet = set;
      w.dstBinding = e.binding;
      w.descriptorCount = 1;
      w.descriptorType = descriptor_type(e);
      if (const auto* b = std::get_if<::gpu::BufferBinding>(&r)) {
        const auto record = buffer_record(b->buffer);
        // Without a size the binding runs to the end of the buffer: 1024 bytes bound from offset
        // 256 leave 768.
        buffers[i] = {record->buffer, b->offset, b->size.value_or(record->size - b->offset)};
        w.pBufferInfo = &buffers[i];
      } else if (const auto* v = std::get_if<::gpu::TextureView>(&r)) {
        // The layout named here has to be the one the image is in when the shader reads it, which
        // is the general one in this back end. The view is made for the view's format, which may
        // differ from the image's.
        images[i] = {VK_NULL_HANDLE, usable(*v)->view(v->format()), VK_IMAGE_LAYOUT_GENERAL};
        w.pImageInfo = &images[i];
      } else {
        // The only case left is a sampler, and `linear` alone chooses between the two samplers the
        // context caches.
        images[i] = {c.sampler(std::get<::gpu::Sampler>(r)->linear), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        w.pImageInfo = &images[i];
      }
      writes.push_back(w);
    }
    // The writes go in before any command binds the set, as a set may not be updated in this way
    // once recorded work uses it.
    vk().vkUpdateDescriptorSets(c.device, std::uint32_t(writes.size()), writes.data(), 0, nullptr);
    sets[g] = set;
  }
  return sets;
}

VkBufferImageCopy texel_region(const ::gpu::TexelCopyBufferLayout& layout, const VulkanTexture& t,
                               ::gpu::Origin3d origin, ::gpu::Extent3d extent) {
  const std::uint32_t texel = ::gpu::block_copy_size(t.image->format).value_or(4);
  VkBufferImageCopy region{};
  region.bufferOffset = layout.offset;
  // Vulkan counts a row in texels where the interface counts bytes: 1024 bytes a row at 4 bytes a
  // texel are 256. In this field and the next, 0 tells Vulkan that the data is packed tightly to
  // the copied extent.
  region.bufferRowLength = layout.bytes_per_row ? *layout.bytes_per_row / texel : 0;
  region.bufferImageHeight = layout.rows_per_image.value_or(0);
  region.imageSubresource = {t.image->aspect, t.level, 0, 1};
  region.imageOffset = {std::int32_t(origin.x), std::int32_t(origin.y), 0};
  region.imageExtent = {extent.width, extent.height, 1};
  return region;
}

void record_resolve(Context& c, VkCommandBuffer cb, const ::gpu::QueryResolve& q) {
  auto pool = c.query_pool(q.set);
  const VkBuffer dst = buffer_record(q.dst)->buffer;
  // Queries are handled one at a time because written and unwritten ones can lie side by side. The
  // results are packed 8 bytes apart: first 4, count 3 and offset 256 put query 4 at 256, query 5
  // at 264 and query 6 at 272.
  for (std::uint32_t i = 0; i < q.count; ++i) {
    const std::uint32_t query = q.first + i;
    const VkDeviceSize at = q.offset + VkDeviceSize(i) * 8;
    // A query no pass has written since its pool was made reads as 0, as on the stock back end.
    if (query < pool->count && pool->written[query]) {
      // The wait flag holds the copy until the result is available. A query that was never written
      // might never become available, which is why the test above comes first.
      vk().vkCmdCopyQueryPoolResults(cb, pool->pool, query, 1, dst, at, 8, VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    } else {
      vk().vkCmdFillBuffer(cb, dst, at, 8, 0);
    }
  }
}

void write_timestamp(Context& c, VkCommandBuffer cb, const ::gpu::QuerySet& set, std::uint32_t index,
                     VkPipelineStageFlagBits stage, Submission& into) {
  auto pool = c.query_pool(set);
  vk().vkCmdWriteTimestamp(cb, stage, pool->pool, index);
  // Marked while recording and not on completion, so that a resolve later in the same list already
  // finds the query written. `index` must be below the pool's count, as it is not tested here.
  pool->written[index] = true;
  // Holds the pool and the values by counted reference, so both are still there when the finished
  // submission's results are copied.
  into.timestamps.push_back({pool, set->values, index});
}

// What a pass has bound: the pipeline, the descriptor set of each group of its layout (rebound
// only where they change) and its immediates as push constants.
struct Bound {
  // Lives for one pass and starts with nothing bound, so the first call binds everything it needs.
  VkPipelineBindPoint point;
  const std::map<const ::gpu::BindGroupState*, VkDescriptorSet>& made;
  const VulkanPipeline* pipeline = nullptr;
  // Four slots, so a pipeline's layout may have at most four groups.
  std::array<VkDescriptorSet, 4> sets{};
  std::array<std::vector<std::uint32_t>, 4> offsets;
  std::vector<std::uint8_t> immediates;

  // Binds what a draw or dispatch was recorded under.
  template <class Call>
  const VulkanPipeline& use(VkCommandBuffer cb, const Call& call) {
    const auto* wanted = static_cast<const VulkanPipeline*>(call.pipeline->custom.get());
    if (wanted != pipeline) {
      vk().vkCmdBindPipeline(cb, point, wanted->pipeline);
      pipeline = wanted;
      // Sets bound under the old pipeline's layout may not fit the new one. A null entry equals no
      // real set, so clearing these makes each group bind again, and the offsets need no clearing.
      sets = {};
    }
    for (std::uint32_t i = 0; i < call.pipeline->desc.layout->groups.size(); ++i) {
      VkDescriptorSet set = made.at(call.groups[i].get());
      // Dynamic offsets are given at bind time, so the same set with other offsets has to be bound
      // again.
      if (set == sets[i] && call.dynamic_offsets[i] == offsets[i]) continue;
      vk().vkCmdBindDescriptorSets(cb, point, pipeline->layout, i, 1, &set, std::uint32_t(call.dynamic_offsets[i].size()),
                                   call.dynamic_offsets[i].data());
      sets[i] = set;
      offsets[i] = call.dynamic_offsets[i];
    }
    // What was set, the rest of the layout's range as zeros, so that no shader reads bytes left
    // from an earlier draw.
    if (pipeline->immediate_size) {
      // With a range of 16 bytes and 8 given, the first 8 are copied and the last 8 stay 0;
      // anything beyond 16 would be cut off. The push is made for each call, changed or not.
      immediates.assign(pipeline->immediate_size, 0);
      std::copy_n(call.immediates.begin(), std::min<std::size_t>(call.immediates.size(), immediates.size()),
                  immediates.begin());
      vk().vkCmdPushConstants(cb, pipeline->layout, pipeline->immediate_stages, 0, pipeline->immediate_size,
                              immediates.data());
    }
    return *pipeline;
  }
};

// A pass's timestamps: the pool's entries reset and the beginning written before the pass's
// commands; `end` writes the end after them.
struct PassTimes {
  Context& c;
  VkCommandBuffer cb;
  const std::optional<::gpu::PassTimestamps>& timestamps;
  Submission& into;
  // When the device's ticks are not nanoseconds the pass writes no timestamps. Its queries then
  // stay as they were, and a resolve of one never written gives 0.
  bool timed() const { return timestamps && timestamps->query_set && c.timestamps; }
  // Must run before the render pass begins, because Vulkan allows no query reset inside one, and a
  // query has to be reset before it is written again. Either index may be absent.
  void begin() {
    if (!timed()) return;
    auto pool = c.query_pool(timestamps->query_set);
    for (const auto& index : {timestamps->beginning, timestamps->end}) {
      if (index) vk().vkCmdResetQueryPool(cb, pool->pool, *index, 1);
    }
    if (timestamps->beginning) {
      write_timestamp(c, cb, timestamps->query_set, *timestamps->beginning, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, into);
    }
  }
  void end() {
    if (timed() && timestamps->end) {
      // Bottom of pipe makes the end wait for the pass's commands to finish, while the top of pipe
      // used for the beginning waits for none of them.
      write_timestamp(c, cb, timestamps->query_set, *timestamps->end, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, into);
    }
  }
};

void record_compute(Context& c, VkCommandBuffer cb, const ::gpu::ComputePassCommand& pass,
                    const std::map<const ::gpu::BindGroupState*, VkDescriptorSet>& sets, Submission& into) {
  PassTimes times{c, cb, pass.desc.timestamps, into};
  times.begin();
  Bound bound{VK_PIPELINE_BIND_POINT_COMPUTE, sets};
  for (const auto& d : pass.dispatches) {
    bound.use(cb, d);
    // Each dispatch sees what the ones before it wrote, as WebGPU's dispatches do.
    if (d.indirect) {
      vk().vkCmdDispatchIndirect(cb, buffer_record(d.indirect)->buffer, d.indirect_offset);
    } else if (d.workgroups[0] && d.workgroups[1] && d.workgroups[2]) {
      vk().vkCmdDispatch(cb, d.workgroups[0], d.workgroups[1], d.workgroups[2]);
    }
    full_barrier(cb);
  }
  times.end();
}

void record_pass(Context& c, VkCommandBuffer cb, const ::gpu::RenderPassCommand& pass,
                 const std::map<const ::gpu::BindGroupState*, VkDescriptorSet>& sets, Submission& into) {
  const auto& desc = pass.desc;
  // Dereferenced without a test because gathering has already turned down a list whose target is
  // unusable.
  const VulkanTexture& target = *usable(desc.color.view);
  PassTimes times{c, cb, desc.timestamps, into};
  times.begin();
  const VkFormat format = vk_format(c, desc.color.view.format());
  VkRenderPass render_pass = c.render_pass(format, desc.color.load == ::gpu::LoadOp::Clear, desc.color.store);
  VkImageView view = target.view(desc.color.view.format());
  VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  fb.renderPass = render_pass;
  fb.attachmentCount = 1;
  fb.pAttachments = &view;
  fb.width = target.width;
  fb.height = target.height;
  fb.layers = 1;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  if (vk().vkCreateFramebuffer(c.device, &fb, nullptr, &framebuffer) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan framebuffer");
  // A framebuffer is made for each pass and belongs to the submission, whereas the render pass
  // comes from the context's cache and must not be released with it.
  into.framebuffers.push_back(framebuffer);

  VkClearValue clear{};
  // Passed for every pass, though Vulkan reads it only when the render pass clears.
  for (int i = 0; i < 4; ++i) clear.color.float32[i] = float(desc.color.clear[i]);
  VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = render_pass;
  begin.framebuffer = framebuffer;
  // The area is the whole level, so a clear reaches all of it whatever scissors the draws set.
  begin.renderArea = {{0, 0}, {target.width, target.height}};
  begin.clearValueCount = 1;
  begin.pClearValues = &clear;
  vk().vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);

  Bound bound{VK_PIPELINE_BIND_POINT_GRAPHICS, sets};
  for (const auto& d : pass.draws) {
    // Vulkan has no empty viewports; such a draw covers no pixel.
    if (!(d.viewport.width > 0) || !(d.viewport.height > 0)) continue;
    bound.use(cb, d);
    for (std::uint32_t slot = 0; slot < d.pipeline->desc.vertex_buffers.size(); ++slot) {
      // Bound at the slot number that the pipeline used as its binding number. This is done for
      // each draw, without comparing to the draw before.
      VkBuffer buffer = buffer_record(d.vertex_buffers[slot].buffer)->buffer;
      VkDeviceSize offset = d.vertex_buffers[slot].offset;
      vk().vkCmdBindVertexBuffers(cb, slot, 1, &buffer, &offset);
    }
    // As the interface gives it: the WGSL translation turns clip-space y the way Vulkan has it.
    VkViewport viewport{d.viewport.x, d.viewport.y, d.viewport.width, d.viewport.height, d.viewport.min_depth,
                        d.viewport.max_depth};
    // Viewport and scissor are dynamic states of every render pipeline, so they must be set before
    // a draw.
    vk().vkCmdSetViewport(cb, 0, 1, &viewport);
    VkRect2D scissor{{std::int32_t(d.scissor.x), std::int32_t(d.scissor.y)}, {d.scissor.width, d.scissor.height}};
    vk().vkCmdSetScissor(cb, 0, 1, &scissor);
    if (d.indexed) {
      vk().vkCmdBindIndexBuffer(cb, buffer_record(d.index.buffer)->buffer, d.index.offset,
                                d.index.format == ::gpu::IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
      // In an indexed draw `vertex_count` counts indices, and `base_vertex` is added to each one
      // read: index 2 with a base of 100 fetches vertex 102.
      vk().vkCmdDrawIndexed(cb, d.vertex_count, d.instance_count, d.first_index, d.base_vertex, d.first_instance);
    } else {
      vk().vkCmdDraw(cb, d.vertex_count, d.instance_count, d.first_vertex, d.first_instance);
    }
  }
  vk().vkCmdEndRenderPass(cb);
  // Written after the render pass has ended, so the time includes storing the target.
  times.end();
}

// The pipelines and bind groups of a pass's draws or dispatches live until its work has run.
template <class Calls>
void keep_bound(const Calls& calls, Submission& into) {
  for (const auto& call : calls) {
    into.keep.push_back(call.pipeline);
    for (const auto& g : call.groups) {
      // Slots of unused groups may be null and are passed over.
      if (g) into.keep.push_back(g);
    }
  }
}

}  // namespace

std::optional<std::string> record(Context& c, const ::gpu::CommandList& list, Submission& into) {
  Named named = gather(list);
  // Returned before any mark is set or command recorded, so `into` and the context are unchanged.
  if (named.problem) return named.problem;
  // The number after the last submission, taken as the one that will carry this list. That holds
  // only if no other submission comes in between, so the mutex must stay held until this one is
  // submitted.
  const std::uint64_t index = c.last_submitted() + 1;
  for (auto& b : named.buffers) {
    b->last_use = index;
    into.keep.push_back(b);
  }
  for (auto& image : named.images) {
    // An external texture's texels are copied in as they are now.
    if (image->external) {
      // The upload commands run ahead of this list in the same submission, so the list reads the
      // fresh texels. The barrier puts this copy after the writes staged before it, which may
      // touch the same image.
      VkCommandBuffer uploads = c.uploads();
      full_barrier(uploads);
      stage_texels(c, uploads, VulkanTexture(image, 0), image->external);
    }
    into.keep.push_back(image);
  }
  const auto sets = make_sets(c, named.groups, into);
  // The buffer comes back open for recording: it is ended below but not begun here.
  VkCommandBuffer cb = c.new_command_buffer();
  for (const auto& command : list.commands) {
    // Comes before the first command as well, which orders the list after the staged writes and
    // after earlier submissions. Standing between commands, it also stays outside the render
    // passes.
    full_barrier(cb);
    if (const auto* copy = std::get_if<::gpu::BufferCopy>(&command)) {
      VkBufferCopy region{copy->src_offset, copy->dst_offset, copy->size};
      // Vulkan allows no copy or fill of size 0, so an empty one is left out here and in the
      // branches below.
      if (copy->size) {
        vk().vkCmdCopyBuffer(cb, buffer_record(copy->src)->buffer, buffer_record(copy->dst)->buffer, 1, &region);
      }
    } else if (const auto* up = std::get_if<::gpu::BufferToTextureCopy>(&command)) {
      const VulkanTexture& t = *usable(up->dst);
      const VkBufferImageCopy region = texel_region(up->layout, t, up->origin, up->extent);
      if (up->extent.width && up->extent.height) {
        vk().vkCmdCopyBufferToImage(cb, buffer_record(up->src)->buffer, t.image->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
      }
    } else if (const auto* down = std::get_if<::gpu::TextureToBufferCopy>(&command)) {
      const VulkanTexture& t = *usable(down->src);
      const VkBufferImageCopy region = texel_region(down->layout, t, down->origin, down->extent);
      if (down->extent.width && down->extent.height) {
        vk().vkCmdCopyImageToBuffer(cb, t.image->image, VK_IMAGE_LAYOUT_GENERAL, buffer_record(down->dst)->buffer, 1, &region);
      }
    } else if (const auto* t2t = std::get_if<::gpu::TextureToTextureCopy>(&command)) {
      const VulkanTexture& src = *usable(t2t->src);
      const VulkanTexture& dst = *usable(t2t->dst);
      VkImageCopy region{};
      // Copies one mip level of one layer, the level being that of the texture handle on each
      // side, so the two sides may differ.
      region.srcSubresource = {src.image->aspect, src.level, 0, 1};
      region.srcOffset = {std::int32_t(t2t->src_origin.x), std::int32_t(t2t->src_origin.y), 0};
      region.dstSubresource = {dst.image->aspect, dst.level, 0, 1};
      region.dstOffset = {std::int32_t(t2t->dst_origin.x), std::int32_t(t2t->dst_origin.y), 0};
      region.extent = {t2t->extent.width, t2t->extent.height, 1};
      if (t2t->extent.width && t2t->extent.height) {
        vk().vkCmdCopyImage(cb, src.image->image, VK_IMAGE_LAYOUT_GENERAL, dst.image->image, VK_IMAGE_LAYOUT_GENERAL, 1,
                            &region);
      }
    } else if (const auto* resolve = std::get_if<::gpu::QueryResolve>(&command)) {
      record_resolve(c, cb, *resolve);
    } else if (const auto* pass = std::get_if<::gpu::RenderPassCommand>(&command)) {
      record_pass(c, cb, *pass, sets, into);
      // The descriptor sets refer to the group's resources and the commands to the pipeline, so
      // the caller may drop its own handles as soon as the list is submitted.
      keep_bound(pass->draws, into);
    } else if (const auto* compute = std::get_if<::gpu::ComputePassCommand>(&command)) {
      record_compute(c, cb, *compute, sets, into);
      keep_bound(compute->dispatches, into);
    } else if (const auto* clear = std::get_if<::gpu::BufferClear>(&command)) {
      if (clear->size) vk().vkCmdFillBuffer(cb, buffer_record(clear->buffer)->buffer, clear->offset, clear->size, 0);
    }
  }
  vk().vkEndCommandBuffer(cb);
  // Added only once it has been ended, as Context::submit requires of recorded buffers.
  into.command_buffers.push_back(cb);
  return std::nullopt;
}

}  // namespace vorn::gpu::vulkan
