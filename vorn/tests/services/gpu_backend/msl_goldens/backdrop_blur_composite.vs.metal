// vorn: function vs digest dcac06c0654d5ce15a07deaabda1bda17a23523fc3e2cf36d0d72b1d04136b83 entry vs plan (0,0)b0 (0,3)b1
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct Globals {
    metal::float2 viewport;
    metal::float2 pad;
    metal::float4 flags;
};
struct Level {
    metal::float4 w;
    metal::float4 region;
    metal::float4 map;
    metal::float4 place;
};
struct Record {
    metal::float4 rect;
    metal::float4 radii;
    metal::float4 fill;
    metal::float4 border;
    metal::float4 params;
    metal::float4 uv;
    metal::float4 clip;
    metal::uint4 fade;
};
struct Varyings {
    metal::float4 position;
    metal::float2 p;
    metal::float4 rect;
    metal::float4 radii;
    metal::float4 fill;
    metal::float4 clip;
    metal::uint4 fade;
};

constant float CONTINUOUS_K = 1.52866483;

struct vsInput {
    metal::float4 rect [[attribute(0)]];
    metal::float4 radii [[attribute(1)]];
    metal::float4 fill [[attribute(2)]];
    metal::float4 border [[attribute(3)]];
    metal::float4 params [[attribute(4)]];
    metal::float4 uv [[attribute(5)]];
    metal::float4 clip [[attribute(6)]];
    metal::uint4 fade [[attribute(7)]];
};
struct vsOutput {
    metal::float4 position [[position]];
    metal::float2 p [[user(loc0)]];
    metal::float4 rect [[user(loc1), flat]];
    metal::float4 radii [[user(loc2), flat]];
    metal::float4 fill [[user(loc3), flat]];
    metal::float4 clip [[user(loc4), flat]];
    metal::uint4 fade [[user(loc5), flat]];
};
vertex vsOutput vs(
    vsInput _in [[stage_in]]
  , uint vi [[vertex_id]]
  , constant Globals& g [[buffer(0)]]
  , constant metal::float4& projection [[buffer(1)]]
) {
    const Record r = {_in.rect, _in.radii, _in.fill, _in.border, _in.params, _in.uv, _in.clip, _in.fade};
    const metal::float2 corner = metal::float2(static_cast<float>((vi & 1u)), static_cast<float>((vi >> 1u)));
    const metal::float2 p = ((r.rect.xy - metal::float2(1.0)) + (corner * (r.rect.zw + metal::float2(2.0))));
    const metal::float2 size_px = metal::select(g.viewport, projection.zw, (projection.z > 0.0));
    const metal::float2 local = (p - projection.xy);
    Varyings out = {};
    out.position = metal::float4((((local.x / size_px.x) * 2.0) - 1.0), (1.0 - ((local.y / size_px.y) * 2.0)), 0.0, 1.0);
    out.p = p;
    out.rect = r.rect;
    out.radii = r.radii;
    out.fill = r.fill;
    out.clip = r.clip;
    out.fade = r.fade;
    {
        const Varyings _result = out;
        return vsOutput {_result.position, _result.p, _result.rect, _result.radii, _result.fill, _result.clip, _result.fade};
    }
}
