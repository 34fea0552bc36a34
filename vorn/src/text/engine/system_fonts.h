#pragma once
// Installed fonts: the one-time walk over the font folders, choosing files by name stem, loading
// them once per text system, family-list expansion and the fallback registrations.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/font_collection/font_walk.h"
#include "sys/paragraph/style.h"

namespace vorn::text::system_fonts {

using sys::font_collection::FamilyId;
using sys::font_collection::FontCollection;
using sys::font_collection::FontFile;

// File path -> the families that loading it added (ascending ids).
using LoadMemo = std::unordered_map<std::string, std::vector<FamilyId>>;

// The walk plan: the macOS folders, then the Linux font folders.
sys::font_collection::WalkPlan default_plan();
std::vector<FontFile> walk_font_dirs();
// The process-wide list, walked once on first use.
const std::vector<FontFile>& files();

// Files matching any stem, ordered by the first stem matched, then by path.
std::vector<std::string> system_font_files(std::span<const FontFile> files, std::span<const std::string_view> stems);

std::vector<FamilyId> load_files(FontCollection& collection, LoadMemo& memo, std::span<const std::string> paths,
                                 size_t limit);

bool names_system_mono(std::string_view css_families);

// A CSS family list with "ui-monospace" replaced by the system mono names; when it named
// ui-monospace and no named family remains, the fallback list's entries follow.
sys::paragraph::FamilyStack family_list(std::string_view css_families, std::span<const std::string> system_mono,
                                        std::string_view fallback_css);
// Parses a CSS family list; absent when it does not parse.
std::optional<sys::paragraph::FamilyStack> parse_family_list(std::string_view css);

std::vector<std::string> load_families(const FontCollection& collection, std::span<const std::string_view> names);

struct ScriptFallback {
  std::string_view script;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::vector<std::string_view> stems;
};
std::span<const ScriptFallback> script_fallbacks();
bool is_symbol(uint32_t cp);

void register_cjk_fallbacks(FontCollection& collection, LoadMemo& memo, std::span<const FontFile> files,
                            std::span<const FamilyId> embedded, std::string_view sans, std::string_view mono);
void register_script_fallbacks(FontCollection& collection, LoadMemo& memo, std::span<const FontFile> files,
                               const ScriptFallback& row);

}  // namespace vorn::text::system_fonts
