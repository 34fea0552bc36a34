/*
 * Holds the renderer's uploads of instance records, glyph pages and image pages to what changed
 * since the last frame. The first tests call upload::sync on plain vectors: it compares a shadow
 * copy with the new list, names the stretches to write and brings the shadow up to date. The later
 * ones run Renderer::prepare on a headless device and add up the staging belt's pending writes,
 * which must be read before the belt is submitted. Byte counts rest on a record of 128 bytes.
 */
#include "vorn/src/render/renderer/upload.h"

#include <gtest/gtest.h>

#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"

namespace {

using namespace vorn::render;
using Stretches = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Records differ in x alone, so a shorter list is a prefix of a longer one and a change of length
// touches no record they share.
std::vector<Instance> list(std::size_t n) {
  std::vector<Instance> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i].rect = {float(i), 0, 1, 1};
  return out;
}

TEST(UploadSync, Stretches) {
  struct Case {
    const char* name;
    std::size_t before, after;
    std::vector<std::size_t> touched;  // records whose colour changes
    Stretches stretches;
    // In these cases it follows the record count alone: a new fill colour at the same length
    // leaves it false.
    bool changed;
  };
  // Stretches are half-open record ranges. Records 10 and 70 have 59 untouched ones between them
  // and become one write, {10, 71}, which sends those 59 again; 10 and 200 have 189 between them
  // and stay two writes.
  const Case cases[] = {
      {"unchanged", 300, 300, {}, {}, false},
      {"one record", 300, 300, {5}, {{5, 6}}, false},
      {"10 and 70 merge", 300, 300, {10, 70}, {{10, 71}}, false},
      {"10 and 200 stay apart", 300, 300, {10, 200}, {{10, 11}, {200, 201}}, false},
      {"growth writes the tail", 100, 120, {}, {{100, 120}}, true},
      {"growth merges a near change", 100, 120, {60}, {{60, 120}}, true},
      {"growth keeps a far change apart", 200, 220, {10}, {{10, 11}, {200, 220}}, true},
      {"shrinking writes nothing", 120, 100, {}, {}, true},
      {"empty", 0, 0, {}, {}, false},
  };
  for (const auto& c : cases) {
    auto shadow = list(c.before);
    upload::sync(shadow, list(c.before));
    auto next = list(c.after);
    for (auto i : c.touched) next[i].fill = {1, 0, 0, 1};
    auto sync = upload::sync(shadow, next);
    EXPECT_EQ(sync.stretches, c.stretches) << c.name;
    EXPECT_EQ(sync.changed, c.changed) << c.name;
    // The shadow must end as an exact copy of the new list, its length included, or the next
    // comparison would start from stale records.
    EXPECT_TRUE(upload::same(shadow, next) && shadow.size() == next.size()) << c.name;
  }
}

TEST(UploadSync, KindChangeInvalidatesThePlan) {
  auto shadow = list(10);
  upload::sync(shadow, list(10));
  auto next = list(10);
  // params[1] holds the record's kind. The count stays at 10, yet this must report a change where
  // a new colour does not, since runs are formed by kind.
  next[3].params[1] = kind::SHADOW;
  EXPECT_TRUE(upload::sync(shadow, next).changed);
}

struct UploadFrame {
  Gpu g = *Gpu::headless();
  Renderer renderer{g.device, gpu::TextureFormat::Rgba8UnormSrgb};
  GlyphAtlas glyphs;

  // Bytes the instance buffer receives from one prepare.
  std::uint64_t prepare(const std::vector<Instance>& records) {
    renderer.prepare(g.device, g.queue, glyphs, records, 64, 64);
    std::uint64_t bytes = 0;
    // The instance buffer is asked for after prepare, so a buffer that prepare has just made is
    // the one compared. Uniform writes and glyph rows are left out of the sum.
    for (const auto& p : renderer.staging()->pending()) {
      if (auto* b = std::get_if<vorn_staging::BufferDst>(&p.dst); b && b->buffer == renderer.instance_buffer()) bytes += p.bytes;
    }
    renderer.staging()->submit();
    g.device.poll();
    return bytes;
  }
};

TEST(Prepare, UploadsOnlyWhatChanged) {
  UploadFrame f;
  auto records = list(300);
  EXPECT_EQ(f.prepare(records), 300u * 128);
  // 512 is the first power of two that holds 300 records.
  EXPECT_EQ(f.renderer.instance_capacity(), 512u);
  EXPECT_EQ(f.prepare(records), 0u);
  EXPECT_TRUE(f.renderer.plan_valid());
  records[42].fill = {0, 1, 0, 1};
  EXPECT_EQ(f.prepare(records), 128u);
  EXPECT_TRUE(f.renderer.plan_valid());
  // A new kind costs the same single record of 128 bytes as a new colour.
  records[42].params[1] = kind::SHADOW;
  EXPECT_EQ(f.prepare(records), 128u);
  EXPECT_EQ(f.renderer.draw_count(), 300u);
  // Nothing is written for an empty list; the draw count of 0 is what keeps the records still in
  // the buffer from being drawn.
  EXPECT_EQ(f.prepare({}), 0u);
  EXPECT_EQ(f.renderer.draw_count(), 0u);
}

TEST(Prepare, LostChunksRewriteEverything) {
  UploadFrame f;
  auto records = list(10);
  f.prepare(records);
  // An encoder that took the belt's chunks and was never submitted loses them.
  f.renderer.staging()->write_buffer(f.renderer.instance_buffer(), 0, std::vector<std::uint8_t>(128));
  { auto dropped = f.g.device.create_command_encoder(); f.renderer.staging()->flush(dropped); }
  // The records have not changed since the first prepare, so a comparison with the shadow alone
  // would write 0 instance bytes below.
  ASSERT_GT(f.renderer.staging()->lost(), 0u);
  // With page 0 marked clean, the 2048 glyph rows expected below can come only from the rewrite
  // after the loss.
  f.glyphs.clear_dirty(0);
  f.renderer.prepare(f.g.device, f.g.queue, f.glyphs, records, 64, 64);
  std::uint64_t uniform_bytes = 0, glyph_rows = 0, instance_bytes = 0;
  for (const auto& p : f.renderer.staging()->pending()) {
    if (auto* b = std::get_if<vorn_staging::BufferDst>(&p.dst)) {
      (b->buffer == f.renderer.instance_buffer() ? instance_bytes : uniform_bytes) += p.bytes;
    } else {
      glyph_rows += std::get<vorn_staging::TextureDst>(p.dst).rows;
    }
  }
  EXPECT_EQ(instance_bytes, 10u * 128);
  EXPECT_EQ(uniform_bytes, 8u + 16u);  // viewport and flags
  EXPECT_EQ(glyph_rows, 2048u);
}

TEST(Prepare, RunsFollowBindings) {
  UploadFrame f;
  // Three page-filling glyphs give the atlas two extra pages.
  const std::vector<std::uint8_t> full(2046 * 2046, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.glyphs.put(2046, 2046, full, 0, 0));
  ASSERT_EQ(f.glyphs.page_count(), 3u);
  std::vector<Instance> records(4);
  records[0].params = {0, kind::GLYPH, 2, 1};
  records[1].params = {0, kind::GLYPH, 2, 1};
  records[2].params = {0, kind::IMAGE, 0, 0};
  records[3].params = {0, kind::GLYPH, 0, 1};  // the primary page fits the image run
  f.prepare(records);
  // Glyph page 2 is extra page 1, because page 0 is the primary page and is not counted among the
  // extras.
  EXPECT_EQ(f.renderer.runs(), (std::vector<vorn::render::Run>{{0, 2, RunBinding::ExtraGlyphPage, 1}, {2, 4, RunBinding::ImageSlot, 0}}));
  EXPECT_EQ(f.renderer.extra_glyph_page_count(), 2u);
}

TEST(UploadImages, FreedPageDropsItsTexture) {
  UploadFrame f;
  ImageAtlas images;
  vorn::pixels::ImagePage page;
  page.width = page.height = 4;
  page.rgba.assign(64, 255);
  images.pages = {page, page};
  f.renderer.upload_images(f.g.device, f.g.queue, images);
  auto generation = f.renderer.binding_generation();
  EXPECT_TRUE(f.renderer.image_slot_filled(1));
  // An empty rgba marks the page as freed; its entry stays in the list, so the other pages keep
  // their indices.
  images.pages[1].rgba.clear();
  f.renderer.upload_images(f.g.device, f.g.queue, images);
  EXPECT_FALSE(f.renderer.image_slot_filled(1));
  EXPECT_GT(f.renderer.binding_generation(), generation);
}

}  // namespace
