#pragma once
// Window surfaces a custom back end draws itself. A custom device that also derives from
// `CustomSurfaces` makes the swap chain of every surface configured with it: the surface's
// textures come from that chain, which presents them in its own time and hands each frame back
// once it is shown. The surface keeps that frame as its image, the one a window copies to the
// screen, just as it keeps the stock back end's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "sys/gpu/gpu.h"

namespace gpu {

class CustomSwapChain {
 public:
  virtual ~CustomSwapChain() = default;
  // The next texture to draw into; a status other than Good (and no texture) when there is none.
  // Acquiring again before presenting lets the earlier texture go.
  virtual SurfaceTexture acquire() = 0;
  // Presents the texture last acquired as the surface's frame `number`.
  virtual void present(std::uint64_t number) = 0;
};

class CustomSurfaces {
 public:
  virtual ~CustomSurfaces() = default;
  // Hears of each presented frame once it is shown (its `number` as presented), on the thread
  // that shows it.
  using Shown = std::function<void(PresentedImage image)>;
  // A chain for a configuration whose format, extent and usage the surface offers, or why the back
  // end has none.
  virtual std::variant<std::shared_ptr<CustomSwapChain>, std::string> create_swap_chain(
      const SurfaceConfiguration& config, Shown shown) = 0;
  // The chain of a surface made for an X window. A back end that presents to windows itself shows
  // the frames there and hands them back without their texels (`PresentedImage::on_window`); by
  // default, the chain of images in memory.
  virtual std::variant<std::shared_ptr<CustomSwapChain>, std::string> create_window_swap_chain(
      const SurfaceConfiguration& config, const XcbWindow& window, Shown shown) {
    (void)window;
    return create_swap_chain(config, std::move(shown));
  }
};

}  // namespace gpu
