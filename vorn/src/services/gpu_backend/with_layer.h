#pragma once
// The Metal layer behind a window's surface, for the code that measures presents, asks whether
// the window is covered or switches presenting with transactions. Only the own back end's
// surfaces sit on a layer here; an interface surface answers none (the stock back end presents
// into the surface's image, and the own back end's chain keeps its layer to itself). An action
// returns a value (the answer is that value or none).
#include <optional>
#include <type_traits>
#include <utility>

#include "sys/gpu/gpu.h"
#include "sys/metal/layer.h"
#include "vorn/src/services/own_gpu/surface.h"

namespace vorn::gpu {

template <class Action>
auto with_layer(const ::gpu::Surface&, Action&&) -> std::optional<std::invoke_result_t<Action, ::metal::Layer&>> {
  return std::nullopt;
}

template <class Action>
auto with_layer(const metal::surface::MetalSurface& surface, Action&& action)
    -> std::optional<std::invoke_result_t<Action, ::metal::Layer&>> {
  if (!surface.layer) return std::nullopt;
  return std::forward<Action>(action)(*surface.layer);
}

}  // namespace vorn::gpu
