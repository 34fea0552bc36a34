/*
 * Selects installed font files by stem, loads them into a collection and registers the new
 * families as fallbacks; it also turns CSS family lists into family stacks. A file passes from the
 * walked list through system_font_files, which orders the matches, to load_files, which yields
 * family ids, and then to one of the two register functions. The collection and the memo come from
 * the caller and belong together, because the ids in a memo mean something only for the collection
 * that issued them. The walked list is shared by the whole process.
 */
#include "vorn/src/text/engine/system_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "vorn/src/text/engine/language.h"

namespace vorn::text::system_fonts {

sys::font_collection::WalkPlan default_plan() {
  sys::font_collection::WalkPlan plan;
  // Popped from the back: the macOS folders first, then the Linux ones in order.
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the entry is left out; otherwise it would turn into the absolute path
  // /.local/share/fonts.
  if (home && *home) plan.stack.push_back(std::string(home) + "/.local/share/fonts");
  plan.stack.push_back("/usr/local/share/fonts");
  plan.stack.push_back("/usr/share/fonts");
  plan.stack.push_back("/System/Library/Fonts");
  plan.stack.push_back("/Library/Fonts");
  plan.assets_folder = "/System/Library/AssetsV2";
  plan.assets_prefix = "com_apple_MobileAsset_Font";
  plan.folder_cap = 4097;
  return plan;
}

std::vector<FontFile> walk_font_dirs() { return sys::font_collection::walk_font_dirs(default_plan()); }

// The reference stays valid until the process ends, and fonts installed after the first call are
// not seen.
const std::vector<FontFile>& files() {
  static const std::vector<FontFile> list = walk_font_dirs();  // thread-safe one-time init
  return list;
}

std::vector<std::string> system_font_files(std::span<const FontFile> files, std::span<const std::string_view> stems) {
  // Held as paths and not as strings because the two sort differently: by component /a/x comes
  // before /a-b/x, while as plain text the hyphen sorts before the slash.
  std::vector<std::pair<size_t, std::filesystem::path>> hits;
  for (const FontFile& f : files) {
    for (size_t s = 0; s < stems.size(); ++s) {
      if (f.key.find(stems[s]) != std::string::npos) {
        hits.push_back({s, f.path});
        // A file counts once, under the first stem its key contains. Without the break, a key that
        // contains two stems would be listed twice.
        break;
      }
    }
  }
  std::sort(hits.begin(), hits.end());  // stem index, then component-wise path order
  std::vector<std::string> out;
  for (auto& [s, path] : hits) out.push_back(path.string());
  return out;
}

// The limit counts paths, not families, and a path answered from the memo uses up a place too. The
// result follows the order of the paths and holds no id twice.
std::vector<FamilyId> load_files(FontCollection& collection, LoadMemo& memo, std::span<const std::string> paths,
                                 size_t limit) {
  std::vector<FamilyId> out;
  for (size_t i = 0; i < paths.size() && i < limit; ++i) {
    const std::string& path = paths[i];
    auto it = memo.find(path);
    if (it == memo.end()) {
      // The count doubles as the first new id: with 5 families present, ids from 5 up come from
      // this file. This needs ids that start at 0 and have no gaps.
      size_t before = collection.family_ids().size();
      collection.load_files(std::span<const std::string>(&path, 1));
      std::vector<FamilyId> added;
      for (FamilyId id : collection.family_ids()) {
        if (id >= before) added.push_back(id);  // ids are issued in ascending order
      }
      // An empty list is stored as well, so a path that added nothing is not loaded again.
      it = memo.emplace(path, std::move(added)).first;
    }
    for (FamilyId id : it->second) {
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  }
  return out;
}

// Blank input, an unclosed quote or an empty entry, as in "a,,b", makes the whole list absent; no
// partial list is returned.
std::optional<sys::paragraph::FamilyStack> parse_family_list(std::string_view css) {
  static constexpr std::string_view kGeneric[] = {"serif",    "sans-serif", "monospace",     "cursive",
                                                  "fantasy",  "system-ui",  "ui-serif",      "ui-sans-serif",
                                                  "ui-monospace", "ui-rounded", "math",      "emoji",
                                                  "fangsong"};
  sys::paragraph::FamilyStack out;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < css.size() && (css[i] == ' ' || css[i] == '\t' || css[i] == '\n')) ++i;
  };
  skip_space();
  if (i >= css.size()) return std::nullopt;
  while (i < css.size()) {
    skip_space();
    if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
      char q = css[i++];
      size_t close = css.find(q, i);
      if (close == std::string_view::npos) return std::nullopt;
      // Quoted text is taken as it stands and is not generic, so a quoted "serif" means a family
      // of that name.
      out.push_back({std::string(css.substr(i, close - i)), false});
      i = close + 1;
      skip_space();
    } else {
      // Unquoted: identifiers separated by white space, joined by single spaces.
      std::string name;
      while (i < css.size() && css[i] != ',') {
        size_t start = i;
        while (i < css.size() && css[i] != ',' && css[i] != ' ' && css[i] != '\t' && css[i] != '\n') ++i;
        // Runs of white space collapse here: Geist, two spaces, Mono becomes "Geist Mono".
        if (!name.empty()) name += ' ';
        name += css.substr(start, i - start);
        skip_space();
      }
      if (name.empty()) return std::nullopt;
      std::string lower = name;
      for (char& c : lower) c = char(std::tolower(uint8_t(c)));
      bool generic = std::find(std::begin(kGeneric), std::end(kGeneric), lower) != std::end(kGeneric);
      // Only generic names take the lower-case form: Sans-Serif is stored as sans-serif, while
      // Geist keeps its capital.
      out.push_back({generic ? lower : name, generic});
    }
    if (i < css.size()) {
      // Something other than a comma can stand here only after a quoted name, as the B in "A" B;
      // the list is then rejected.
      if (css[i] != ',') return std::nullopt;
      ++i;
    }
  }
  return out;
}

bool names_system_mono(std::string_view css_families) {
  auto list = parse_family_list(css_families);
  if (!list) return false;
  return std::any_of(list->begin(), list->end(),
                     [](const sys::paragraph::FamilyName& f) { return f.generic && f.name == "ui-monospace"; });
}

sys::paragraph::FamilyStack family_list(std::string_view css_families, std::span<const std::string> system_mono,
                                        std::string_view fallback_css) {
  // A list that does not parse expands to an empty stack. The flag is set even when system_mono is
  // empty, which is how the caller learns that nothing took the place of ui-monospace.
  auto expand = [&](std::string_view css, bool& named_ui_mono) {
    sys::paragraph::FamilyStack out;
    auto list = parse_family_list(css);
    if (!list) return out;
    for (auto& f : *list) {
      if (f.generic && f.name == "ui-monospace") {
        named_ui_mono = true;
        for (const std::string& name : system_mono) out.push_back({name, false});
      } else {
        out.push_back(std::move(f));
      }
    }
    return out;
  };
  bool ui_mono = false;
  auto out = expand(css_families, ui_mono);
  // Generic entries do not count: "ui-monospace, monospace" without system mono names leaves just
  // monospace, so the fallback list is still appended.
  bool any_named = std::any_of(out.begin(), out.end(), [](const auto& f) { return !f.generic; });
  if (ui_mono && !any_named) {
    bool ignored = false;
    auto more = expand(fallback_css, ignored);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Keeps the order of the names given, so the first result is the most preferred family present.
std::vector<std::string> load_families(const FontCollection& collection, std::span<const std::string_view> names) {
  std::vector<std::string> out;
  for (std::string_view n : names) {
    if (collection.family_id(n)) out.emplace_back(n);
  }
  return out;
}

// Ranges include both ends. The text system keeps one bit per row in a 64-bit mask, so the table
// must not grow past 64 rows, and a row's index must stay the same while the program runs.
std::span<const ScriptFallback> script_fallbacks() {
  static const ScriptFallback kRows[] = {
      {"Hebr", {{0x0590, 0x05FF}, {0xFB1D, 0xFB4F}}, {"sfhebrewttf", "arialhb"}},
      {"Arab",
       {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0x0870, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}},
       {"sfarabicttf", "geezapro"}},
      {"Deva", {{0x0900, 0x097F}, {0xA8E0, 0xA8FF}}, {"kohinoorttc", "itfdevanagari"}},
      {"Beng", {{0x0980, 0x09FF}}, {"kohinoorbangla", "banglamn"}},
      {"Thai", {{0x0E00, 0x0E7F}}, {"thonburi"}},
  };
  return kRows;
}

// The gaps matter: regional indicators from 0x1F1E6 and the pictographs from 0x1F300 to 0x1F64F
// are not symbols here.
bool is_symbol(uint32_t c) {
  return (c >= 0x2100 && c <= 0x2BFF) || (c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x1D000 && c <= 0x1D7FF) ||
         (c >= 0x1F000 && c <= 0x1F0FF) || (c >= 0x1F100 && c <= 0x1F1E5) || (c >= 0x1F650 && c <= 0x1F67F) ||
         (c >= 0x1F700 && c <= 0x1F8FF) || (c >= 0x1FA00 && c <= 0x1FA6F) || (c >= 0x1FB00 && c <= 0x1FBFF);
}

namespace {
// The W3 and W6 stems of the Japanese system gothic, precomposed and decomposed (NFD).
const std::string kHiraginoW3 = "ヒラギノ角ゴシックw3";
// U+3099 is the combining voiced mark. Stems are compared byte by byte, so a decomposed file name
// would not match the precomposed spelling.
const std::string kHiraginoW3Nfd = "ヒラキ\u3099ノ角コ\u3099シックw3";
const std::string kHiraginoW6 = "ヒラギノ角ゴシックw6";
const std::string kHiraginoW6Nfd = "ヒラキ\u3099ノ角コ\u3099シックw6";
}  // namespace

void register_cjk_fallbacks(FontCollection& collection, LoadMemo& memo, std::span<const FontFile> files,
                            std::span<const FamilyId> embedded, std::string_view sans, std::string_view mono) {
  const std::string_view stems[] = {"notosanscjk", "notosanssc", "notosansjp", "notosanstc", "notosanshk",
                                    "notosanskr",  "sourcehansans", "notoserifcjk", "sourcehanserif", "pingfang",
                                    "hiragino",    kHiraginoW3, kHiraginoW3Nfd, kHiraginoW6, kHiraginoW6Nfd,
                                    "applesdgothicneo", "msyh", "yugoth", "meiryo", "malgun", "msjh", "wqy",
                                    "wenquanyi", "droidsansfallback", "sarasa", "lxgw", "ukai", "uming", "simsun",
                                    "applegothic"};
  std::vector<FamilyId> excluded;
  // The application's two main families are kept out of the candidates, even when they are among
  // the embedded ones.
  if (auto id = collection.family_id(sans)) excluded.push_back(*id);
  if (auto id = collection.family_id(mono)) excluded.push_back(*id);
  std::vector<FamilyId> candidates;
  auto add = [&](FamilyId id) {
    if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) return;
    if (std::find(candidates.begin(), candidates.end(), id) != candidates.end()) return;
    candidates.push_back(id);
  };
  // Embedded families are added before installed ones and so come first in the candidate order.
  for (FamilyId id : embedded) add(id);
  auto paths = system_font_files(files, stems);
  for (FamilyId id : load_files(collection, memo, paths, 16)) add(id);
  if (!candidates.empty()) language::register_fallbacks(collection, candidates);
}

void register_script_fallbacks(FontCollection& collection, LoadMemo& memo, std::span<const FontFile> files,
                               const ScriptFallback& row) {
  auto paths = system_font_files(files, row.stems);
  auto families = load_files(collection, memo, paths, 4);
  // The key names the script with no locale. When no file matched or loading added no family,
  // nothing is registered.
  if (!families.empty()) collection.append_fallbacks(FontCollection::fallback_key(row.script, std::nullopt), families);
}

}  // namespace vorn::text::system_fonts
