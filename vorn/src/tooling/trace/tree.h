#pragma once
// The element tree dump (`--tree`): one JSON document describing a window's runtime at one instant
// of a run: the window's state, every element the runtime lists for tooling with its animated
// geometry and paint, and its accessibility tree. Building it changes nothing in the runtime.
// Members keep their insertion order; values kept in single precision are written as the double
// equal to them, and what is not finite as null.
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "vorn/src/media/video/video.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::trace {

// The document for the runtime as it stands; `t` (seconds) is written unchanged.
nlohmann::ordered_json tree_json(const runtime::Runtime& rt, double t);
// One video's state: kind, state, time, duration, size, rate, looping, muted, and the error of a
// failed one.
nlohmann::ordered_json video_json(const video::Snapshot& video);
// Writes the document, indented, as every tool output is written (a regular file put in place
// through a temporary); the error is one line naming the path.
std::expected<void, std::string> write_tree_file(const std::filesystem::path& path, const nlohmann::ordered_json& tree);

}  // namespace vorn::tooling::trace
