#include <gtest/gtest.h>

#include <sys/mman.h>

#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/src/services/native_surface/pixel_buffer_info.h"

namespace vorn::native_surface {
namespace {

using pixel_buffer::Matrix;
using pixel_buffer::Transfer;

TEST(PixelBuffer, PlanesAreTightRowsInOneSharedBlock) {
  auto b = pixel_buffer::create(pixel_buffer::FORMAT_420_VIDEO, 6, 4);
  ASSERT_TRUE(b);
  ASSERT_EQ((*b)->plane_count(), 2u);
  EXPECT_EQ((*b)->plane(0).bytes_per_row, 6u);
  EXPECT_EQ((*b)->plane(1).bytes_per_row, 6u);
  EXPECT_EQ((*b)->plane(1).height, 2u);
  (*b)->plane(1).data[11] = 0x5A;
  // The planes live in the memfd: another mapping of it sees the bytes.
  const size_t size = size_t((*b)->plane(1).data - (*b)->plane(0).data) + 12;
  void* other = mmap(nullptr, size, PROT_READ, MAP_SHARED, (*b)->fd(), 0);
  ASSERT_NE(other, MAP_FAILED);
  EXPECT_EQ(static_cast<const uint8_t*>(other)[size - 1], 0x5A);
  munmap(other, size);
  EXPECT_FALSE(pixel_buffer::create(pixel_buffer::FORMAT_BGRA, 0, 4));
  EXPECT_FALSE(pixel_buffer::create(pixel_buffer::FORMAT_BGRA, 4, 16385));
}

TEST(PixelBuffer, APoolHandsBackReleasedBuffersWithoutAttachments) {
  auto pool = pixel_buffer::Pool::make(pixel_buffer::FORMAT_420_VIDEO, 4, 4);
  ASSERT_TRUE(pool);
  const pixel_buffer::Buffer* first;
  {
    auto a = (*pool)->take();
    ASSERT_TRUE(a);
    first = a->get();
    (*a)->set_matrix(Matrix::Bt709);
    auto copy = *a;  // a second reference: still out
    EXPECT_EQ((*pool)->idle(), 0u);
  }
  EXPECT_EQ((*pool)->idle(), 1u);
  auto again = (*pool)->take();
  EXPECT_EQ(again->get(), first);
  EXPECT_FALSE((*again)->matrix()) << "a reused buffer starts without the last frame's attachments";
  EXPECT_EQ((*pool)->created(), 1u);
  std::weak_ptr<pixel_buffer::Pool> weak = *pool;
  pool->reset();
  EXPECT_FALSE(weak.expired()) << "a buffer still out keeps its pool";
  again = pixel_buffer::Ref();
  EXPECT_TRUE(weak.expired());
}

TEST(PixelBufferInfo, DescribesOrRefusesBuffers) {
  struct Case {
    uint32_t format, w, h;
    std::optional<Matrix> matrix;
    std::optional<Transfer> transfer;
    std::optional<BufferInfo> want;
    const char* error;
  } cases[] = {
      {pixel_buffer::FORMAT_420_VIDEO, 1920, 1080, {}, {}, BufferInfo{1920, 1080, PixelKind::Nv12Video, true, true}, ""},
      {pixel_buffer::FORMAT_420_FULL, 720, 576, {}, {}, BufferInfo{720, 576, PixelKind::Nv12Full, false, true}, ""},
      {pixel_buffer::FORMAT_420_VIDEO, 720, 578, {}, {}, BufferInfo{720, 578, PixelKind::Nv12Video, true, true}, ""},
      {pixel_buffer::FORMAT_BGRA, 64, 64, {}, {}, BufferInfo{64, 64, PixelKind::Bgra, false, false}, ""},
      {pixel_buffer::FORMAT_BGRA, 64, 1080, Matrix::Bt601, Transfer::Bt709,
       BufferInfo{64, 1080, PixelKind::Bgra, false, true}, ""},
      {pixel_buffer::FORMAT_420_VIDEO, 64, 64, Matrix::Bt709, Transfer::Srgb,
       BufferInfo{64, 64, PixelKind::Nv12Video, true, false}, ""},
      {pixel_buffer::FORMAT_BGRA, 64, 64, Matrix::Bt2020, {}, {}, "unsupported YCbCr matrix; use BT.601 or BT.709"},
      {pixel_buffer::FORMAT_420_VIDEO, 64, 64, {}, Transfer::Pq, {},
       "unsupported transfer function; use sRGB or BT.709 (HDR is not supported)"},
      {pixel_buffer::FORMAT_BGRA, 64, 64, {}, Transfer::Hlg, {},
       "unsupported transfer function; use sRGB or BT.709 (HDR is not supported)"},
      {pixel_buffer::FORMAT_420_VIDEO, 1921, 1080, {}, {}, {}, "NV12 requires two planes and even dimensions"},
      {0x32767579, 8, 8, {}, {}, {}, "unsupported CVPixelBuffer format 0x32767579; use BGRA, 420v or 420f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.error);
    auto b = pixel_buffer::create(c.format, c.w, c.h);
    ASSERT_TRUE(b);
    (*b)->set_matrix(c.matrix);
    (*b)->set_transfer(c.transfer);
    const auto info = PixelBuffer::info(**b);
    if (c.want) {
      ASSERT_TRUE(info) << info.error();
      EXPECT_EQ(*info, *c.want);
    } else {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace vorn::native_surface
