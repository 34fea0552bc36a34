// vorn: function vs digest 7884f9d4c45f933a0808855c9c6b7906c4f1d8909426d15bff29c05d0bca3a9c entry vs plan (0,0)b0
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct Uniforms {
    metal::float4 viewport;
    metal::float4 node;
    metal::float4 image;
    metal::float4 radii;
    metal::float4 clip;
    metal::uint4 fade;
    metal::float4 color;
    metal::float4 sampling;
    metal::float4 orient;
};

constant float CONTINUOUS_K = 1.52866483;

struct vsOutput {
    metal::float4 member [[position]];
};
vertex vsOutput vs(
    uint vi [[vertex_id]]
  , constant Uniforms& u [[buffer(0)]]
) {
    const metal::float2 corner = metal::float2(static_cast<float>((vi & 1u)), static_cast<float>((vi >> 1u)));
    const metal::float2 p = ((u.node.xy - metal::float2(1.0)) + (corner * (u.node.zw + metal::float2(2.0))));
    const metal::float2 local = (p - u.viewport.zw);
    return vsOutput {metal::float4((((local.x / u.viewport.x) * 2.0) - 1.0), (1.0 - ((local.y / u.viewport.y) * 2.0)), 0.0, 1.0)};
}
