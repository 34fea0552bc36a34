#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sys/font_collection/font_collection.h"
#include "sys/font_collection/font_tables.h"
#include "sys/font_collection/font_walk.h"
#include "sys/font_collection/testing/tiny_font.h"

namespace fs = std::filesystem;
using namespace sys::font_collection;
using tiny::TinyFont;

namespace {

struct TempDir {
  fs::path root;
  TempDir() {
    root = fs::temp_directory_path() / ("fontwalk-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(root);
  }
  ~TempDir() { fs::remove_all(root); }
  void touch(const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
  }
};

FontBytes bytes_of(const TinyFont& f) {
  return std::make_shared<std::vector<uint8_t>>(tiny::build_tiny_font(f));
}

}  // namespace

TEST(FontWalk, KeysKeepExtensionAndDropSpacesAndStops) {
  EXPECT_EQ(font_file_key("SFNS.ttf"), "sfnsttf");
  EXPECT_EQ(font_file_key("Apple Color Emoji.ttc"), "applecoloremojittc");
  EXPECT_EQ(font_file_key("Foo Bar.TTF"), "foobarttf");
  EXPECT_EQ(font_file_key("Foo.woff"), "");
  EXPECT_EQ(font_file_key(".ttf"), "ttf");
  EXPECT_EQ(font_file_key("otf"), "");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(FontWalk, DepthFirstFromTheStackAssetsFirst) {
  TempDir d;
  d.touch("sys/A.ttf");
  d.touch("lib/sub/Foo Bar.TTF");
  d.touch("lib/skip.woff");
  d.touch("assets/com_x_Font1/Asset.otf");
  d.touch("assets/other/Hidden.otf");
  WalkPlan plan{{(d.root / "sys").string(), (d.root / "lib").string()},
                (d.root / "assets").string(), "com_x_Font", 4097};
  auto files = walk_font_dirs(plan);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].key, "assetotf");   // the asset folders are walked first
  EXPECT_EQ(files[1].key, "foobarttf");  // then the last root
  EXPECT_EQ(files[2].key, "attf");
}

TEST(FontWalk, SameFolderTwiceIsReadOnceAndTheFolderCapHolds) {
  TempDir d;
  d.touch("a/One.ttf");
  WalkPlan twice{{(d.root / "a").string(), (d.root / "a").string()}, "", "", 4097};
  EXPECT_EQ(walk_font_dirs(twice).size(), 1u);

  // Five nested folders with a font each; a cap of 3 reads the first three only.
  fs::path p = d.root / "deep";
  for (int i = 0; i < 5; ++i) {
    p /= "d" + std::to_string(i);
    fs::create_directories(p);
    std::ofstream(p / ("F" + std::to_string(i) + ".ttf")) << "x";
  }
  WalkPlan capped{{(d.root / "deep").string()}, "", "", 3};
  auto files = walk_font_dirs(capped);
  ASSERT_EQ(files.size(), 2u);  // deep itself has no font; d0 and d1 do
  EXPECT_EQ(files[0].key, "f0ttf");
}

TEST(FontCollection, RegistersFamiliesOfAFontFileOnce) {
  FontCollection c;
  TinyFont regular;
  regular.family = "Tiny Sans";
  TinyFont bold = regular;
  bold.weight = 700;
  auto a = c.register_blob(bytes_of(regular));
  auto b = c.register_blob(bytes_of(bold));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(c.family_id("Tiny Sans"), a[0]);
  EXPECT_EQ(c.family_name(a[0]), "Tiny Sans");
  EXPECT_FALSE(c.family_id("Tiny"));
  const Face* heavy = c.best_face(a[0], 650, false);
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(heavy->weight, 700);
  EXPECT_TRUE(heavy->covers('a'));
  EXPECT_FALSE(heavy->covers('z'));
  std::vector<std::string> stack = {"Missing", "Tiny Sans"};
  EXPECT_EQ(c.query(stack, 400, false)->weight, 400);
}

TEST(FontCollection, UnreadableBytesRegisterNothing) {
  FontCollection c;
  auto junk = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0, 1, 0, 0, 9, 9, 9});
  EXPECT_TRUE(c.register_blob(junk).empty());
  auto truncated = tiny::build_tiny_font(TinyFont{});
  truncated.resize(40);
  EXPECT_TRUE(c.register_blob(std::make_shared<std::vector<uint8_t>>(truncated)).empty());
  EXPECT_TRUE(c.family_ids().empty());
}

TEST(FontCollection, FallbackKeysCanonicaliseTheLocale) {
  EXPECT_EQ(FontCollection::fallback_key("Hani", std::nullopt), "Hani");
  EXPECT_EQ(FontCollection::fallback_key("Hani", "zh_tw"), "Hani:zh-TW");
  EXPECT_EQ(FontCollection::fallback_key("Hani", "ja"), "Hani:ja");
  FontCollection c;
  std::vector<FamilyId> ids = {3, 1};
  c.append_fallbacks("Hani:ja", ids);
  c.append_fallbacks("Hani:ja", std::vector<FamilyId>{2});
  auto list = c.fallbacks("Hani:ja");
  EXPECT_EQ(std::vector<FamilyId>(list.begin(), list.end()), (std::vector<FamilyId>{3, 1, 2}));
  EXPECT_TRUE(c.fallbacks("Hang").empty());
}

TEST(FontTables, ReadersRejectShortTables) {
  std::vector<uint8_t> tiny(5, 0xFF);
  EXPECT_FALSE(read_units_per_em(tiny));
  EXPECT_FALSE(read_os2(tiny));
  EXPECT_FALSE(read_family_name(tiny));
  EXPECT_FALSE(read_fvar(tiny));
  EXPECT_FALSE(read_trak(tiny));
}
