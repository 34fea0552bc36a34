#pragma once
// The embedded library's source file from a capture folder: the ".row" lines sorted by key give
// the function table, the ".source" names sorted give the known-source list, and the functions of
// the ".metal" files, each named by its namespace, give the library blob.
#include <filesystem>
#include <string>
#include <variant>

namespace vorn::tools::metal_library {

// The text of builtin_data.cpp, or what in the folder could not be read.
std::variant<std::string, std::string> generate(const std::filesystem::path& capture);

}  // namespace vorn::tools::metal_library
