/*
 * Round-trips tiny images through write_png and libpng's simplified reader, checking the folder
 * around the output as well as the pixels. TempDir only names and clears a path, so each test
 * creates the folder before it writes. A write_png result is tested as a boolean and, on failure,
 * read through error().
 */
#include "vorn/src/render/renderer/png.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using vorn::render::write_png;

// The test's name in the path keeps tests of one run apart. It is read from the running test, so a
// TempDir can only be built inside one.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears leftovers of an interrupted run, which would upset the entry counts below.
  TempDir() { fs::remove_all(path); }
  ~TempDir() { fs::remove_all(path); }
};

// Gives an empty vector on failure, so a comparison with expected pixels fails cleanly. The caller
// keeps image for its flags.
std::vector<std::uint8_t> decode(const fs::path& file, png_image& image) {
  image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  // Must precede PNG_IMAGE_SIZE, which depends on the format.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

TEST(WritePng, OnePixelRoundTripsWithSrgb) {
  TempDir dir;
  fs::create_directories(dir.path);
  auto file = dir.path / "one.png";
  const std::vector<std::uint8_t> pixel = {12, 34, 56, 78};
  ASSERT_TRUE(write_png(file, 1, 1, pixel));
  png_image image;
  EXPECT_EQ(decode(file, image), pixel);
  EXPECT_TRUE(image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB ? false : true);
  // The chunk itself: "sRGB" with rendering intent 0.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto at = bytes.find("sRGB");
  ASSERT_NE(at, std::string::npos);
  // The chunk's data follows its four-letter type, so the intent byte is at + 4.
  EXPECT_EQ(bytes[at + 4], 0);
}

TEST(WritePng, ReplacesAnExistingFileCompletely) {
  TempDir dir;
  fs::create_directories(dir.path);
  auto file = dir.path / "frame.png";
  ASSERT_TRUE(write_png(file, 2, 1, std::vector<std::uint8_t>(8, 200)));
  ASSERT_TRUE(write_png(file, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}));
  png_image image;
  EXPECT_EQ(decode(file, image), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // One entry means no temporary or backup file stayed beside the image.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WritePng, FailureKeepsTheOldFile) {
  TempDir dir;
  fs::create_directories(dir.path);
  auto file = dir.path / "frame.png";
  ASSERT_TRUE(write_png(file, 1, 1, std::vector<std::uint8_t>{9, 9, 9, 9}));
  // 2 x 2 RGBA pixels need 16 bytes, so 15 is one short.
  auto short_pixels = write_png(file, 2, 2, std::vector<std::uint8_t>(15));
  ASSERT_FALSE(short_pixels);
  EXPECT_NE(short_pixels.error().message.find("PNG image data"), std::string::npos);
  png_image image;
  EXPECT_EQ(decode(file, image), (std::vector<std::uint8_t>{9, 9, 9, 9}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // no stray temporary
}

TEST(WritePng, WritesOnlyARegularFileInAFolderThatExists) {
  TempDir dir;
  fs::create_directories(dir.path);
  std::ofstream(dir.path / "plain") << "x";
  fs::create_symlink(dir.path / "plain", dir.path / "link.png");
  // In order: a parent that is a plain file, a missing parent, a symlink, a device and an empty
  // path.
  for (const fs::path& path : {dir.path / "plain" / "frame.png", dir.path / "missing" / "frame.png",
                               dir.path / "link.png", fs::path("/dev/null"), fs::path()}) {
    auto result = write_png(path, 1, 1, std::vector<std::uint8_t>(4));
    ASSERT_FALSE(result) << path;
    EXPECT_TRUE(result.error().code) << path;
  }
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
  std::ifstream in(dir.path / "plain");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");  // not written through the link
}

}  // namespace
