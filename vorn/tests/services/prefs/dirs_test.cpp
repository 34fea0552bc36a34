/*
 * Checks where preference files and the other per-user folders go, and how an application id
 * becomes a folder name. The location depends only on environment variables, which guards set for
 * the length of a scope, so the tests do not depend on the user's real folders. No file is read or
 * written here; only paths and names are compared.
 */
#include "vorn/src/services/dirs/dirs.h"

#include <gtest/gtest.h>

#include "vorn/src/services/prefs/prefs.h"
#include "vorn/tests/services/prefs/prefs_env.h"

namespace vorn {
namespace {

using prefs_test::EnvGuard;

TEST(PrefsLocation, FollowsTheEnvironment) {
  struct Case {
    // Listed by precedence: the preferences folder wins over the root, and the root over the home
    // folder. An empty string counts as unset, and with none of the three there is no path.
    std::optional<std::string> prefs_dir, root, home;
    std::optional<std::string> file;  // of application id "x"
  };
  const Case cases[] = {
      {"/tmp/p", std::nullopt, std::nullopt, "/tmp/p/x/prefs.json"},
      {"", "/r", std::nullopt, "/r/config/x/prefs.json"},
      {std::nullopt, "/r", "/home/u", "/r/config/x/prefs.json"},
      {std::nullopt, "", "/Users/u", "/Users/u/Library/Application Support/x/prefs.json"},
      {std::nullopt, std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The guards live for one round of the loop, so no case sees the variables of the one before.
    EnvGuard prefs_dir("VORN_PREFS_DIR", c.prefs_dir), root("VORN_DIRS_ROOT", c.root), home("HOME", c.home);
    const std::optional<std::filesystem::path> file = prefs::file_path("x");
    EXPECT_EQ(file ? std::optional(file->string()) : std::nullopt, c.file)
        << c.prefs_dir.value_or("-") << " " << c.root.value_or("-") << " " << c.home.value_or("-");
  }
}

TEST(Bases, RootedGivesEachFolderItsOwnName) {
  // The root alone is enough; a missing home folder only leaves the home member empty.
  EnvGuard root("VORN_DIRS_ROOT", "/r"), no_home("HOME", std::nullopt);
  const std::optional<dirs::Bases> bases = dirs::Bases::from_env();
  ASSERT_TRUE(bases);
  EXPECT_TRUE(bases->rooted);
  EXPECT_EQ(bases->config, "/r/config");
  EXPECT_EQ(bases->data, "/r/data");
  EXPECT_EQ(bases->cache, "/r/cache");
  EXPECT_EQ(bases->state, "/r/state");
  EXPECT_EQ(bases->logs, "/r/logs");
  EXPECT_EQ(bases->downloads, "/r/downloads");
  EXPECT_FALSE(bases->home);

  const dirs::Bases home = dirs::Bases::under_home("/u");
  EXPECT_FALSE(home.rooted);
  // Under a home folder, config, data and state share one folder, while a root keeps them apart.
  EXPECT_EQ(home.config, home.data);
  EXPECT_EQ(home.state, home.config);
  EXPECT_EQ(home.cache, "/u/Library/Caches");
  EXPECT_EQ(home.logs, "/u/Library/Logs");
  EXPECT_EQ(home.downloads, "/u/Downloads");
}

// Blanks at both ends and dots at the end are removed, even when mixed, but a leading dot stays.
// Separators, reserved punctuation and control characters each become one underscore. If nothing
// is left, the name is "app".
TEST(Sanitize, MakesAFolderName) {
  const std::pair<std::string, std::string> cases[] = {
      {"  my:app.  ", "my_app"},
      {"...", "app"},
      {" . . ", "app"},
      {"", "app"},
      {"a/b", "a_b"},
      {".hidden", ".hidden"},
      {"a\"b\\c*d<e>f?g|h", "a_b_c_d_e_f_g_h"},
      {"tab\there", "tab_here"},
      {"c1\xC2\x80x\x7F", "c1_x_"},     // U+0080 and U+007F are control characters
      {"\xC2\xA0Notes \xE3\x83\x8E.", "Notes \xE3\x83\x8E"},  // no-break space trimmed, letters kept
      {"bad\xFF", "bad\xFF"},          // a stray byte is kept as it is
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(prefs::sanitize(id), name) << id;
}

}  // namespace
}  // namespace vorn
