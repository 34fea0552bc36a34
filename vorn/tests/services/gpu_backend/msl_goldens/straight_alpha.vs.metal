// vorn: function vs digest 54aa115b46bd8597e66d21a56e4a13a842c08618a27e559f4177ed613201120a entry vs plan 
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct array_vec2_f32_3 {
    metal::float2 inner[3];
};

struct vsOutput {
    metal::float4 member [[position]];
};
vertex vsOutput vs(
    uint vi [[vertex_id]]
) {
    const array_vec2_f32_3 corners = array_vec2_f32_3 {{metal::float2((-1.0), (-1.0)), metal::float2(3.0, (-1.0)), metal::float2((-1.0), 3.0)}};
    return vsOutput {metal::float4(corners.inner[metal::min(unsigned(vi), 2u)], 0.0, 1.0)};
}
