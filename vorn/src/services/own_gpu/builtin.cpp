/*
 * Names compiled shader stages by a hash of their source and settings, and looks those names up in
 * an embedded table to get a ready function. A lookup goes from the environment switch to a binary
 * search, then to a library loaded once per device. The capture half writes a stage's shader text,
 * table row and source marker as files, using the same hexadecimal shortening as the lookups. Keys
 * and names must be formed alike on both sides, or rows will not match.
 */
#include "vorn/src/services/own_gpu/builtin.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/src/fatal.h"
#include "sys/blake3/blake3.h"
#include "vorn/src/services/own_gpu/device.h"

namespace vorn::gpu::metal::builtin {

namespace {

// Keeps the first 16 bytes, so a 32-byte hash becomes 32 digits. A byte 0xA7 gives "a7", high half
// first.
std::string hex32(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 16 && i < bytes.size(); ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 15];
  }
  return out;
}

// Seventeen significant digits tell any two different finite doubles apart, so nearly equal
// constants still get different keys; 0.1 prints as 0.10000000000000001.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

std::string slot(const std::optional<std::uint8_t>& s) { return s ? std::to_string(*s) : "none"; }

}  // namespace

// This text is hashed into the key, so any change to its wording, order or separators changes
// keys, and rows stored under the old ones are no longer found.
std::string settings_text(const StageKey& k) {
  // Indexed by the stage's value, so the order must follow layout::Stage.
  static constexpr const char* STAGES[] = {"Vertex", "Fragment", "Compute"};
  std::string text = STAGES[k.stage];
  text += "|";
  text += k.entry ? "entry " + *k.entry : std::string("no entry");
  text += "|";
  // Constants are written in the order given, without sorting; the same set in another order makes
  // another key.
  for (std::size_t i = 0; i < k.constants.size(); ++i) {
    if (i) text += ",";
    text += k.constants[i].first + "=" + number(k.constants[i].second);
  }
  text += "|";
  for (int i = 0; i < 6; ++i) {
    if (i) text += ",";
    text += std::string(CHECK_NAMES[i]) + "=" + (k.checks[i] ? "true" : "false");
  }
  text += "|";
  text += k.point_list ? "true" : "false";
  text += "|";
  // A writable target in buffer slot 2 for (0,1) reads "(0,1)->b2tnonesnonew;". A null map writes
  // nothing, while an empty one still writes the immediates and sizes, so the two have different
  // keys.
  if (k.binds) {
    for (const auto& [at, target] : k.binds->slots) {
      text += "(" + std::to_string(at.first) + "," + std::to_string(at.second) + ")->b" + slot(target.buffer) + "t" +
              slot(target.texture) + "s" + slot(target.sampler) + (target.writable ? "w" : "") + ";";
    }
    text += "immediates " + slot(k.binds->immediates) + ";sizes " + slot(k.binds->sizes);
  }
  return text;
}

std::string key(const StageKey& k) {
  blake3::Hasher hasher;
  hasher.update(std::span<const std::uint8_t>(k.source_hash));
  hasher.update(settings_text(k));
  return "k" + hex32(hasher.finalize());
}

// The match is exact: "True", "YES" or a value with spaces around it leaves the library on.
bool switches_off(std::string_view text) {
  return text == "1" || text == "true" || text == "TRUE" || text == "yes";
}

bool enabled() {
  static const bool on = [] {
    const char* off = std::getenv("VORN_DISABLE_METALLIB");
    if (off && switches_off(off)) return false;
    // The mere presence of the variable counts, even with an empty value. Lookups then find
    // nothing, so a capture run isn't served from the library.
    return std::getenv("VORN_METAL_CAPTURE") == nullptr;
  }();
  return on;
}

std::optional<std::filesystem::path> capture_dir() {
  // Read once and kept, so later changes to the environment have no effect in this process.
  static const std::optional<std::filesystem::path> dir = []() -> std::optional<std::filesystem::path> {
    const char* v = std::getenv("VORN_METAL_CAPTURE");
    if (!v) return std::nullopt;
    return std::filesystem::path(v);
  }();
  return dir;
}

const Row* find_row(std::span<const Row> table, std::string_view key) {
  // Finds the first row not below the key, so the equality test after it is needed to tell a hit
  // from a neighbour. An unsorted table would miss rows.
  auto it = std::lower_bound(table.begin(), table.end(), key, [](const Row& r, std::string_view k) { return r.key < k; });
  return it != table.end() && it->key == key ? &*it : nullptr;
}

bool known_in(std::span<const std::string_view> sources, const std::array<std::uint8_t, 32>& hash) {
  return std::binary_search(sources.begin(), sources.end(), std::string_view(hex32(hash)));
}

std::optional<Found> find_in(const Embedded& data, const device::Shared& device, std::string_view key) {
  // The table is searched first so that a key without a row never causes the library to load.
  const Row* row = find_row(data.table, key);
  if (!row) return std::nullopt;
  // Runs once per device even with several threads. A failed load is not retried: builtin stays
  // empty and later hits return nothing.
  std::call_once(device.builtin_once, [&] {
    auto loaded = ::metal::new_library_with_data(data.library);
    if (auto* library = std::get_if<std::shared_ptr<::metal::Library>>(&loaded)) device.builtin = *library;
  });
  if (!device.builtin) return std::nullopt;
  auto function = device.builtin->new_function_with_name(row->function);
  if (!function) return std::nullopt;
  return Found{std::move(function), row->sizes, row->workgroup};
}

std::optional<Found> find(const device::Shared& device, std::string_view key) {
  if (!enabled()) return std::nullopt;
  return find_in(embedded(), device, key);
}

bool known(const std::array<std::uint8_t, 32>& hash) { return enabled() && known_in(embedded().sources, hash); }

Captured capture_text(std::string_view msl, std::string_view key, std::string_view entry,
                      std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes,
                      std::array<std::uint32_t, 3> workgroup) {
  // The head (through the line of the last #include) stays outside the namespace.
  std::size_t split = 0;
  // The split falls after the line of the last include. Without an include, or without a line
  // break after it, split stays 0 and the whole text goes inside the namespace.
  const std::size_t include = msl.rfind("#include");
  if (include != std::string_view::npos) {
    const std::size_t newline = msl.find('\n', include);
    if (newline != std::string_view::npos) split = newline + 1;
  }
  const std::string_view head = msl.substr(0, split), body = msl.substr(split);
  Captured c;
  // Only the body is hashed, so stages with the same body share a namespace, and thus a file name,
  // even when their keys differ.
  c.function_namespace = "m" + hex32(blake3::hash(body));
  c.metal = std::string(head) + "namespace " + c.function_namespace + " {\n" + std::string(body) + "\n}\n";
  // With sizes {(0,1)}, workgroup 8, 8, 1 and entry "main", the row ends in "::main", &[(0, 1)],
  // [8, 8, 1]), and a line break.
  c.row = "    (\"" + std::string(key) + "\", \"" + c.function_namespace + "::" + std::string(entry) + "\", &[";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i) c.row += ", ";
    c.row += "(" + std::to_string(sizes[i].first) + ", " + std::to_string(sizes[i].second) + ")";
  }
  c.row += "], [" + std::to_string(workgroup[0]) + ", " + std::to_string(workgroup[1]) + ", " +
           std::to_string(workgroup[2]) + "]),\n";
  return c;
}

namespace {
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), std::streamsize(text.size()));
  // Closing before the test flushes buffered text, so a write that fails only at that point is
  // caught too. A file that didn't open also fails the test.
  out.close();
  if (!out) vorn::fatal("VORN_METAL_CAPTURE: write " + path.string() + ": " + std::strerror(errno));
}
}  // namespace

// The folder must already exist, since opening a file doesn't create directories and a failed open
// is fatal.
void capture(const std::filesystem::path& folder, const std::array<std::uint8_t, 32>& source_hash,
             std::string_view msl, std::string_view key, std::string_view entry,
             std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes, std::array<std::uint32_t, 3> workgroup) {
  const Captured c = capture_text(msl, key, entry, sizes, workgroup);
  write_file(folder / (c.function_namespace + ".metal"), c.metal);
  write_file(folder / (std::string(key) + ".row"), c.row);
  // The file is empty because its name carries the information: the same digits known_in searches
  // for.
  write_file(folder / (hex32(source_hash) + ".source"), "");
}

}  // namespace vorn::gpu::metal::builtin
