#pragma once
// The paint-list probe's run: the document's tree committed into a real runtime on virtual time,
// then a frame at each requested time, each frame's records printed.
#include <memory>
#include <string>
#include <vector>

#include "vorn/src/render/instance.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/tools/paint-list-probe/document.h"

namespace vorn::tools::paint_list_probe {

struct Output {
  std::string records;  // frame lines, each followed by its record lines
  std::string boxes;    // per node, then per hit box, of the last frame
  std::unique_ptr<runtime::ModelRuntime<int>> runtime;  // as the last frame left it (a model-free view)
};

// `times` ascending, from 0.
Output run(Document doc, const std::vector<double>& times);

// What each presented element shows as the last frame left it, one line per (key path, exiting),
// sorted by both.
std::string paint_lines(const runtime::Runtime& rt);

// The last frame drawn through the renderer on the CPU back end into an sRGB target cleared to
// the runtime's clear colour; straight-alpha sRGB RGBA rows.
std::vector<uint8_t> draw(runtime::Runtime& rt, uint32_t width, uint32_t height);

}  // namespace vorn::tools::paint_list_probe
