#pragma once
// The paint-list probe's run: the document's tree committed into a real runtime on virtual time,
// then a frame at each requested time, each frame's records printed.
#include <memory>
#include <string>
#include <vector>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tools/paint-list-probe/document.h"

namespace vorn::tools::paint_list_probe {

// The window's renderer on the CPU back end, drawing every frame as a window does: it keeps the
// textures of cached layers from one frame to the next and tells the paint pass which it holds.
struct Screen;

struct Output {
  Output();
  Output(Output&&) noexcept;
  ~Output();
  std::string records;  // frame lines, each followed by its record lines
  std::string boxes;    // per node, hit box, help region and tool tip, then the help tag and input area
  std::unique_ptr<runtime::ModelRuntime<int>> runtime;  // as the last frame left it (a model-free view)
  std::unique_ptr<Screen> screen;
};

// `times` ascending, from 0. The window's first frame is drawn at 0 also when the first time
// asked for is later (it is printed only when asked for).
Output run(Document doc, const std::vector<double>& times);

// What each presented element shows as the last frame left it, one line per (key path, exiting),
// sorted by both.
std::string paint_lines(const runtime::Runtime& rt);

// The last frame as the renderer drew it, cleared to the runtime's clear colour, into the target a
// window's surface has for the blend mode (sRGB, or its plain twin when blending in sRGB space);
// straight-alpha sRGB RGBA rows either way.
std::vector<uint8_t> draw(const Output& out);

}  // namespace vorn::tools::paint_list_probe
