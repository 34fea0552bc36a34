/*
 * Builds PNG and TIFF bytes by hand and checks how clipboard contents are accepted, reduced to
 * text, sanitised, wiped and converted. The two builders take the stated size and the payload
 * separately, so size limits can be tested without real pixels. The slot tests depend on scope: an
 * unfinished write is settled when its last owner is destroyed, so the braces around a write are
 * part of the test. The codec tests run real conversions and compare what comes back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/text/clipboard/png_codec.h"
#include "vorn/src/text/clipboard/tiff.h"
#include "vorn/src/text/clipboard/slot.h"
#include "vorn/src/text/clipboard/write.h"

namespace vorn::clipboard::content {
namespace {

// A PNG header of the given size, padded to `length` bytes; nothing past the header is checked.
std::string png(uint32_t width, uint32_t height, size_t length = 33) {
  // The explicit 16 keeps the embedded NUL bytes, which would otherwise end the string early: 8
  // signature bytes, a 4-byte chunk length of 13 and the 4-byte chunk type.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Big-endian, highest byte first: 640 becomes 00 00 02 80. The two sizes fill bytes 16 to 23, so
  // the header ends at 24 bytes.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(v >> shift));
  // A small `length` never cuts into the header; inputs shorter than 24 bytes have to be made with
  // substr.
  bytes.resize(std::max(length, bytes.size()), '\0');
  return bytes;
}

TEST(ClipboardImage, FromPngChecksOnlyTheHeader) {
  std::string other_chunk = png(4, 4);
  // Bytes 12 to 15 hold the chunk type. Replacing four bytes with four leaves the sizes in place,
  // so the type is the only thing wrong.
  other_chunk.replace(12, 4, "IDAT");
  std::string bad_signature = png(4, 4);
  bad_signature[1] = 'Q';
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  // The cases sit in pairs on either side of a limit: 23 and 24 bytes, 8192 x 8192 (67,108,864
  // pixels) and 8193 x 8193, MAX_IMAGE_BYTES and one more.
  for (const Case& c : std::vector<Case>{
           {"valid", png(4, 3), true},
           {"23 bytes", png(4, 3).substr(0, 23), false},
           {"24 bytes", png(4, 3).substr(0, 24), true},
           {"wrong signature", bad_signature, false},
           {"first chunk not IHDR", other_chunk, false},
           {"zero width", png(0, 3), false},
           {"zero height", png(3, 0), false},
           {"8192 squared", png(8192, 8192), true},
           {"8193 squared", png(8193, 8193), false},
           {"exactly 32 MiB", png(1, 1, MAX_IMAGE_BYTES), true},
           {"one byte more", png(1, 1, MAX_IMAGE_BYTES + 1), false},
       }) {
    SCOPED_TRACE(c.name);
    const std::optional<ClipboardImage> image = ClipboardImage::from_png(c.bytes);
    ASSERT_EQ(image.has_value(), c.accepted);
    if (image) {
      EXPECT_EQ(*image->png, c.bytes);
    }
  }
  EXPECT_EQ(ClipboardImage::from_png(png(640, 480))->width, 640u);
  EXPECT_EQ(ClipboardImage::from_png(png(640, 480))->height, 480u);
}

TEST(ClipboardContent, TextFormsDropImagesAndFiles) {
  const ClipboardImage image = *ClipboardImage::from_png(png(2, 2));
  ClipboardContent only_image;
  only_image.image = image;
  // With no text form left the result is empty, unlike default content below, which comes back as
  // itself.
  EXPECT_FALSE(std::move(only_image).text_forms());
  ClipboardContent only_files;
  only_files.files = {"/a"};
  EXPECT_FALSE(std::move(only_files).text_forms());

  ClipboardContent mixed = ClipboardContent::of("a");
  mixed.image = image;
  mixed.files = {"/a", "/b"};
  EXPECT_EQ(std::move(mixed).text_forms(), ClipboardContent::of("a"));
  EXPECT_EQ(ClipboardContent().text_forms(), ClipboardContent());
  ClipboardContent html_and_image = ClipboardContent::of("").with_html("<b>x</b>");
  html_and_image.image = image;
  EXPECT_EQ(std::move(html_and_image).text_forms(), ClipboardContent::of("").with_html("<b>x</b>"));
}

TEST(ClipboardContent, UntrustedSanitisesOnlyTheHtml) {
  ClipboardContent plain = ClipboardContent::of("t").with_rtf("{\\rtf1 x}");
  plain.files = {"/f"};
  // Copied first because the call below consumes `plain`; without HTML, the RTF and files must
  // come through unchanged.
  const ClipboardContent before = plain;
  EXPECT_EQ(std::move(plain).untrusted(), before);

  const ClipboardContent pasted = ClipboardContent::of("t").with_html("<b onclick=x>t</b><script>y</script>").untrusted();
  EXPECT_EQ(pasted.html, SecretBuffer("<b>t</b>"));
  EXPECT_EQ(pasted.text, "t");
}

TEST(ClipboardContent, ReplacedFormsAreWipedBeforeRelease) {
  static std::vector<std::string>* wiped = nullptr;
  std::vector<std::string> seen;
  wiped = &seen;
  // The lambda captures nothing and reaches `seen` through the static pointer. It records the
  // whole capacity, so leftovers past the used length would show up too.
  SecretBuffer::set_release_observer([](const char* data, size_t capacity) { wiped->emplace_back(data, capacity); });
  ClipboardContent c = ClipboardContent::of("t").with_html("<i>first</i>").with_html("<b>second</b>");
  // Removed before `seen` goes out of scope, since later releases would write through a dangling
  // pointer.
  SecretBuffer::set_release_observer(nullptr);
  EXPECT_EQ(c.html, SecretBuffer("<b>second</b>"));
  // Without this the loop below would pass even if no release had been observed.
  ASSERT_FALSE(seen.empty());
  for (const std::string& bytes : seen) EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
}

TEST(Unwritten, SettlesAWriteThatNeverHappened) {
  for (const bool cancelled : {false, true}) {
    auto slot = std::make_shared<Slot>();
    slot->cancelled = cancelled;
    { ClipboardWrite w{ClipboardContent::of("x"), std::nullopt, std::make_shared<Unwritten>(slot)}; }
    // The closing brace above dropped the last owner of the Unwritten, which settled the slot:
    // Cleared if it was cancelled beforehand, Replaced if not.
    EXPECT_EQ(slot->state().kind, cancelled ? SecretState::Kind::Cleared : SecretState::Kind::Replaced);
  }
  // A write that was carried out keeps its state when released.
  auto slot = std::make_shared<Slot>();
  { ClipboardWrite w{ClipboardContent::of("x"), std::nullopt, std::make_shared<Unwritten>(slot)};
    slot->set({SecretState::Kind::Written, {}}); }
  EXPECT_EQ(slot->state().kind, SecretState::Kind::Written);
  // The first route bound wins.
  int first = 0, second = 0;
  ClipboardWrite w{ClipboardContent::of("x"), std::nullopt, std::make_shared<Unwritten>(slot)};
  w.bind(Route{[&](std::shared_ptr<Slot>) { ++first; }});
  w.bind(Route{[&](std::shared_ptr<Slot>) { ++second; }});
  slot->route()->send_clear(slot);
  // Weighting the counters makes one number tell the outcomes apart: 1 is the first route alone,
  // 10 the second alone, 11 both.
  EXPECT_EQ(first + 10 * second, 1);
}

}  // namespace
}  // namespace vorn::clipboard::content

namespace vorn::clipboard {
namespace {

// A little-endian greyscale TIFF of `width` x `height` with one strip holding `pixels`.
std::string tiff(uint32_t width, uint32_t height, std::string pixels) {
  // Little-endian mark, the number 42, then the directory's offset, 8, which is right after this
  // header.
  std::string out("II*\0\x08\0\0\0", 8);
  auto u16 = [&](uint32_t v) { out.push_back(char(v)); out.push_back(char(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  const std::vector<std::pair<uint16_t, uint32_t>> entries = {
      {256, width}, {257, height}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, height}, {279, uint32_t(pixels.size())}};
  // Header, entry count, nine 12-byte entries and the closing offset: 8 + 2 + 108 + 4 = 122. Tag
  // 273, the strip offset, is 0 in the table and gets this value in the loop, because it depends
  // on the number of entries.
  const uint32_t data_at = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
  u16(uint32_t(entries.size()));
  for (auto [tag, value] : entries) {
    u16(tag);
    u16(4);  // one 32-bit value
    u32(1);
    u32(tag == 273 ? data_at : value);
  }
  // A zero offset ends the list of directories.
  u32(0);
  return out + pixels;
}

TEST(TiffToPng, ConvertsSmallImagesAndRefusesHugeOnesUnread) {
  const std::optional<content::ClipboardImage> image = tiff_to_png(tiff(3, 2, std::string("\x00\x40\x80\xc0\xff\x10", 6)));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  // Parsing the produced PNG again must give the same image, so the recorded size agrees with the
  // header.
  EXPECT_EQ(content::ClipboardImage::from_png(*image->png), image);
  // 100,000,000 pixels are claimed but one byte is supplied, so the refusal needs no pixel data.
  EXPECT_FALSE(tiff_to_png(tiff(10000, 10000, "x")));
  EXPECT_FALSE(tiff_to_png(tiff(0, 2, "xx")));
  std::string big_endian = tiff(3, 2, "abcdef");
  big_endian[0] = big_endian[1] = 'M';  // the header's byte order no longer reads 42
  EXPECT_FALSE(tiff_to_png(big_endian));
  EXPECT_FALSE(tiff_to_png("II*\0"));
}

TEST(Png, EncodesWithAnSrgbChunkAndChecksTheByteCount) {
  const std::string pixels(2 * 2 * 4, '\x7f');
  const std::optional<std::string> png = encode_png(2, 2, pixels);
  ASSERT_TRUE(png);
  EXPECT_NE(png->find("sRGB"), std::string::npos);
  const std::optional<RgbaPixels> back = decode_png(*png, 1 << 20);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->rgba.begin(), back->rgba.end()), pixels);
  // 2 x 2 RGBA needs exactly 16 bytes; this passes 15.
  EXPECT_FALSE(encode_png(2, 2, pixels.substr(1)));
  EXPECT_FALSE(encode_png(0, 2, ""));
  EXPECT_FALSE(decode_png(*png, 15));  // over the allocation limit
}

}  // namespace
}  // namespace vorn::clipboard
