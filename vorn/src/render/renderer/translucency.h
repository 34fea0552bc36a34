#pragma once
// Translucent windows need a surface the compositor blends with the desktop: which see-through
// alpha mode a surface offers on an adapter, whether a GPU serves a window, and which adapter
// to prefer when the picked one offers none.
#include <cstdint>
#include <optional>

#include "sys/gpu/gpu.h"
#include "vorn/src/render/renderer/gpu.h"

namespace vorn::render::translucency {

// Premultiplied, then postmultiplied, then inherit; none when only opaque or automatic are offered.
std::optional<gpu::CompositeAlphaMode> mode(const gpu::Surface& surface, const gpu::Adapter& adapter);

// Whether a transparent window draws through the straight-alpha pass: only a surface configured
// post-multiplied needs it, and the Metal back end draws straight into such a surface itself.
bool straight_alpha(std::optional<gpu::CompositeAlphaMode> configured, gpu::BackendKind backend);

bool serves(const Gpu& gpu, const gpu::Surface& surface, std::uint32_t features, bool translucent);

// The re-pick's filter (with the picked adapter and the surface as reference) and sort key.
bool prefer_keeps(const gpu::Adapter& candidate, const gpu::Adapter& picked, const gpu::Surface& surface);
int prefer_order(const gpu::Adapter& adapter);

}  // namespace vorn::render::translucency
