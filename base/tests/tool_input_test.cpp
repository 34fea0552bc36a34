// What a tool reads: files named on its command line or in its documents, and the keys of those
// documents.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/src/input_file.h"
#include "base/src/json_keys.h"

namespace {

namespace fs = std::filesystem;

TEST(InputFile, OpensOnlyRegularFilesAndNeverWaitsOnAPipe) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-input-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "plain") << "bytes";
  // A pipe with no writer: opening it for reading the ordinary way would block this test for good.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "plain", dir / "link");

  auto plain = vorn::open_input_file(dir / "plain", "the PNG");
  ASSERT_TRUE(plain) << plain.error();
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, plain->get()), 5u);
  EXPECT_EQ(std::string(buffer), "bytes");
  EXPECT_TRUE(vorn::open_input_file(dir / "link", ""));  // a link to a regular file reads that file

  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir / "pipe", "font \"" + (dir / "pipe").string() + "\" is not a regular file"},
      {dir / "folder", "font \"" + (dir / "folder").string() + "\" is not a regular file"},
      {"/dev/null", "font \"/dev/null\" is not a regular file"},
      {dir / "missing", "cannot read font \"" + (dir / "missing").string() + "\": No such file or directory"},
  };
  for (const Case& c : cases) {
    auto opened = vorn::open_input_file(c.path, "font");
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error(), c.error);
  }
  // A name that is not UTF-8 is named all the same, its stray byte shown as U+FFFD.
  auto stray = vorn::open_input_file(dir / "a\xff.ttf", "font");
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error(),
            "cannot read font \"" + (dir / "a\xEF\xBF\xBD.ttf").string() + "\": No such file or directory");
  fs::remove_all(dir);
}

TEST(InputFile, ReadsWholeFilesOnlyUpToTheirBound) {
  const fs::path dir = fs::temp_directory_path() / ("vorn-input-read-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string bytes(70000, 'x');  // more than one read buffer
  std::ofstream(dir / "exact") << bytes;
  auto exact = vorn::read_input_file(dir / "exact", "script", bytes.size());
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(*exact, bytes);
  auto over = vorn::read_input_file(dir / "exact", "script", 1 << 16);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "script \"" + (dir / "exact").string() + "\" is larger than 65536 bytes");
  // An endless device is refused before anything is read.
  auto zeros = vorn::read_input_file("/dev/zero", "script", 8 << 20);
  ASSERT_FALSE(zeros);
  EXPECT_EQ(zeros.error(), "script \"/dev/zero\" is not a regular file");
  fs::remove_all(dir);
}

TEST(JsonKeys, NamesTheFirstUnknownKeyWithItsPlace) {
  using vorn::json::Json;
  const Json doc = Json::parse(R"({"text":"a","blocks":[],"extra":1})");
  EXPECT_TRUE(vorn::json::only_keys(doc, "", {"text", "blocks", "extra"}));
  struct Case {
    Json value;
    std::string where, error;
  } cases[] = {
      {doc, "", "unknown key \"extra\""},
      {doc, "image", "unknown key \"image.extra\""},
      {Json::array(), "", "the document must be an object"},
      {Json(1), "state", "\"state\" must be an object"},
  };
  for (const Case& c : cases) {
    auto checked = vorn::json::only_keys(c.value, c.where, {"text", "blocks"});
    ASSERT_FALSE(checked) << c.value.dump();
    EXPECT_EQ(checked.error(), c.error);
  }
}

}  // namespace
