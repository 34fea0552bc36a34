// vorn: function vs digest 8b773f8fcd02655fc0130644466714dd90420b1d8ab02108f12608892179725f entry vs plan (0,0)b0 (0,3)b1
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct Globals {
    metal::float2 viewport;
    metal::float2 pad;
    metal::float4 flags;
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
    metal::float4 border;
    metal::float4 params;
    metal::float4 uv;
    metal::float4 clip;
    metal::uint4 fade;
};

constant float CONTINUOUS_K = 1.52866483;
constant float SHADOW_INSIDE = 0.99863125;

bool is_kind(float k, float n) {
    return (metal::abs((k - n)) < 0.5);
}

metal::float2 rotate(metal::float2 p, metal::float2 pivot, float angle) {
    const float c = metal::cos(angle);
    const float s = metal::sin(angle);
    const metal::float2 q = (p - pivot);
    return (pivot + metal::float2(((c * q.x) - (s * q.y)), ((s * q.x) + (c * q.y))));
}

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
    metal::float4 border [[user(loc4), flat]];
    metal::float4 params [[user(loc5), flat]];
    metal::float4 uv [[user(loc6), flat]];
    metal::float4 clip [[user(loc7), flat]];
    metal::uint4 fade [[user(loc8), flat]];
};
vertex vsOutput vs(
    vsInput _in [[stage_in]]
  , uint vi [[vertex_id]]
  , constant Globals& g [[buffer(0)]]
  , constant metal::float4& projection [[buffer(1)]]
) {
    const Record r = {_in.rect, _in.radii, _in.fill, _in.border, _in.params, _in.uv, _in.clip, _in.fade};
    const metal::float2 corner = metal::float2(static_cast<float>((vi & 1u)), static_cast<float>((vi >> 1u)));
    const float k = r.params.y;
    float grow = (1.0 + (2.0 * r.params.z));
    if (is_kind(k, 1.0)) {
        grow = ((3.0 * r.params.z) + 1.0);
    } else if (is_kind(k, 2.0)) {
        grow = 0.0;
    } else if ((is_kind(k, 3.0) || ((k > 4.5) && (k < 9.5)))) {
        grow = 1.0;
    }
    metal::float2 lo = (r.rect.xy - metal::float2(grow));
    metal::float2 size = (r.rect.zw + metal::float2((2.0 * grow)));
    if ((k > 11.5)) {
        size = metal::float2(0.0);
    }
    metal::float2 hi = (lo + size);
    if (((is_kind(k, 0.0) || is_kind(k, 1.0)) && (r.uv.z < 0.0))) {
        lo = metal::max(lo, (r.rect.xy + r.uv.xy));
        hi = metal::max(metal::min(hi, (r.rect.xy + metal::float2((-r.uv.z), r.uv.w))), lo);
    }
    const metal::float2 p = metal::select(lo, hi, (corner > metal::float2(0.5)));
    metal::float2 screen = p;
    if ((is_kind(k, 2.0) && (r.params.x != 0.0))) {
        screen = rotate(p, (r.rect.xy + (r.rect.zw * 0.5)), r.params.x);
    }
    if ((is_kind(k, 8.0) && (r.border.y != 0.0))) {
        screen = rotate(p, r.border.zw, r.border.y);
    }
    const metal::float2 size_px = metal::select(g.viewport, projection.zw, (projection.z > 0.0));
    const metal::float2 local = (screen - projection.xy);
    Varyings out = {};
    out.position = metal::float4((((local.x / size_px.x) * 2.0) - 1.0), (1.0 - ((local.y / size_px.y) * 2.0)), 0.0, 1.0);
    out.p = p;
    out.rect = r.rect;
    out.radii = r.radii;
    out.fill = r.fill;
    out.border = r.border;
    out.params = r.params;
    out.uv = r.uv;
    out.clip = r.clip;
    out.fade = r.fade;
    {
        const Varyings _result = out;
        return vsOutput {_result.position, _result.p, _result.rect, _result.radii, _result.fill, _result.border, _result.params, _result.uv, _result.clip, _result.fade};
    }
}
