/*
 * Turns a folder of captured pipeline stages into the text of a C++ source file. One pass over the
 * folder collects rows, source names and compiled functions, and the checks across them wait until
 * that pass is done. The text is then built in memory and handed back, so writing or comparing it
 * is left to the caller. Ordered containers and a sort make equal captures give equal text, which
 * the exact comparison behind --check relies on.
 */
#include "vorn/tools/metal-library/generate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "sys/metal/library.h"

namespace vorn::tools::metal_library {

namespace {

using Failure = std::variant<std::string, std::string>;
// Both alternatives are std::string, so only the index tells them apart: 0 carries the generated
// text, 1 the reason for failing. Constructing from a plain string would be ambiguous.
Failure failed(std::string why) { return Failure(std::in_place_index<1>, std::move(why)); }

// A file that can't be opened reads as an empty string; parse_row rejects that, as it holds no
// quotes.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Row {
  std::string key, function;
  std::vector<std::pair<unsigned, unsigned>> sizes;
  unsigned workgroup[3] = {0, 0, 0};
};

// One captured row: `    ("k…", "m…::entry", &[(g, b), …], [x, y, z]),`.
bool parse_row(const std::string& line, Row& row) {
  const auto q1 = line.find('"'), q2 = line.find('"', q1 + 1), q3 = line.find('"', q2 + 1),
             q4 = line.find('"', q3 + 1);
  if (q4 == std::string::npos) return false;
  row.key = line.substr(q1 + 1, q2 - q1 - 1);
  row.function = line.substr(q3 + 1, q4 - q3 - 1);
  // The size pairs use round brackets, so the first ']' after "&[" ends the list, and the
  // workgroup is scanned from just past it.
  const auto open = line.find("&[", q4), close = line.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return false;
  const char* p = line.c_str() + open + 2;
  unsigned g = 0, b = 0;
  int used = 0;
  // %n gives the characters consumed, which moves p to the next pair. For "(0, 16), (1, 32)]" the
  // first scan uses 7, the comma is skipped, the second uses 8, and the scan at ']' matches
  // nothing and ends the loop. An empty list leaves sizes empty.
  while (std::sscanf(p, " (%u, %u)%n", &g, &b, &used) == 2) {
    row.sizes.push_back({g, b});
    p += used;
    if (*p == ',') ++p;
  }
  return std::sscanf(line.c_str() + close + 1, ", [%u, %u, %u])", &row.workgroup[0], &row.workgroup[1],
                     &row.workgroup[2]) == 3;
}

}  // namespace

std::variant<std::string, std::string> generate(const std::filesystem::path& capture) {
  std::map<std::string, Row> rows;  // by key, in byte order
  std::set<std::string> sources;
  std::vector<metal::Function> functions;
  std::set<std::string> namespaces;
  // Directory order is unspecified, so nothing here may depend on a row being met before or after
  // its .metal file. Other extensions are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(capture)) {
    const auto& path = entry.path();
    const std::string stem = path.stem().string();
    if (path.extension() == ".row") {
      Row row;
      // The key must equal the file's stem, which also keeps two rows in one folder from sharing a
      // key.
      if (!parse_row(read_text(path), row) || row.key != stem) return failed("unreadable row " + path.string());
      rows.emplace(row.key, std::move(row));
    } else if (path.extension() == ".source") {
      sources.insert(stem);
    } else if (path.extension() == ".metal") {
      auto library = metal::new_library_with_source(read_text(path));
      if (auto* error = std::get_if<std::string>(&library)) return failed(path.string() + ": " + *error);
      const auto& lib = *std::get<std::shared_ptr<metal::Library>>(library);
      for (const auto& name : lib.function_names()) {
        auto function = *lib.new_function_with_name(name);
        // The stem prefix keeps equal entry names from different files apart and gives the form
        // that rows use in their function field.
        function.name = stem + "::" + name;
        functions.push_back(std::move(function));
      }
      namespaces.insert(stem);
    }
  }
  // An empty ROWS initialiser would also not compile, since the emitted array takes its bound from
  // it.
  if (rows.empty()) return failed("the capture holds no rows");
  for (const auto& [key, row] : rows) {
    // For "m1::main" this looks up "m1"; a name without "::" is looked up whole.
    if (!namespaces.contains(row.function.substr(0, row.function.find("::")))) {
      return failed(key + " names " + row.function + ", which no captured text holds");
    }
  }
  std::sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const auto blob = metal::library_data(functions);

  std::string out =
      "// The embedded shader library and its tables, written by\n"
      "//   build/bin/metal-library --write vorn/src/services/own_gpu/builtin_data.cpp\n"
      "// from a capture of every pipeline stage the renderer builds; not edited by hand.\n"
      "#include \"vorn/src/services/own_gpu/builtin.h\"\n\n"
      "namespace vorn::gpu::metal::builtin {\n\nnamespace {\n\n"
      "// key, function, sizes, workgroup; sorted by key.\nconst Row ROWS[] = {\n";
  for (const auto& [key, row] : rows) {
    out += "    {\"" + key + "\", \"" + row.function + "\", {";
    for (std::size_t i = 0; i < row.sizes.size(); ++i) {
      // Sizes (0, 16) and (1, 32) with workgroup 8, 8, 1 come out as {{0, 16}, {1, 32}}, {8, 8,
      // 1}.
      out += (i ? ", {" : "{") + std::to_string(row.sizes[i].first) + ", " + std::to_string(row.sizes[i].second) + "}";
    }
    out += "}, {" + std::to_string(row.workgroup[0]) + ", " + std::to_string(row.workgroup[1]) + ", " +
           std::to_string(row.workgroup[2]) + "}},\n";
  }
  out += "};\n\n// The first 16 bytes of the BLAKE3 of each WGSL source with rows; sorted.\n"
         "constexpr std::string_view SOURCES[] = {\n";
  for (const auto& source : sources) out += "    \"" + source + "\",\n";
  out += "};\n\n// The library: \"VSML\", its version, one line a function.\nconstexpr std::uint8_t LIBRARY[] = {";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x,", blob[i]);
    // A new line starts at bytes 0, 16, 32 and so on. This layout is part of the compared text, so
    // changing it makes existing output stale.
    out += (i % 16 == 0 ? "\n    " : " ") + std::string(byte);
  }
  out += "\n};\n\n}  // namespace\n\nconst Embedded& embedded() {\n"
         "  static const Embedded data{ROWS, SOURCES, LIBRARY};\n  return data;\n}\n\n"
         "}  // namespace vorn::gpu::metal::builtin\n";
  return Failure(std::in_place_index<0>, std::move(out));
}

}  // namespace vorn::tools::metal_library
