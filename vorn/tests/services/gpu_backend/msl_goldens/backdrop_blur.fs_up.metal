// vorn: function fs_up digest cb87626c361c775214d80e9fe4c19841b56bd56629ba4e3a2d93f7843e0a796f entry fs_up plan (0,0)t0 (0,1)t1 (0,2)s0 (0,3)b0
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct Level {
    metal::float4 w;
    metal::float4 region;
    metal::float4 map;
    metal::float4 place;
};
struct Varyings {
    metal::float4 position;
    metal::float2 uv;
    char _pad0[8];
};

metal::float4 s(metal::float2 uv, metal::texture2d<float, metal::access::sample> src, metal::sampler smp, constant Level& u) {
    return src.sample(smp, metal::clamp(uv, u.region.xy, u.region.zw), metal::level(0.0));
}

struct fs_upInput {
    metal::float2 uv [[user(loc0)]];
};
struct fs_upOutput {
    metal::float4 member [[color(0)]];
};
fragment fs_upOutput fs_up(
    fs_upInput _in [[stage_in]]
  , metal::float4 position [[position]]
  , metal::texture2d<float, metal::access::sample> src [[texture(0)]]
  , metal::texture2d<float, metal::access::sample> fine [[texture(1)]]
  , metal::sampler smp [[sampler(0)]]
  , constant Level& u [[buffer(0)]]
) {
    const Varyings v = {position, _in.uv};
    const metal::float2 t = (1.0 / metal::float2(metal::uint2(src.get_width(), src.get_height())));
    const metal::float2 uv = ((v.uv * u.map.xy) + u.map.zw);
    const metal::float4 edges = (((s((uv + metal::float2(t.x, 0.0)), src, smp, u) + s((uv - metal::float2(t.x, 0.0)), src, smp, u)) + s((uv + metal::float2(0.0, t.y)), src, smp, u)) + s((uv - metal::float2(0.0, t.y)), src, smp, u));
    const metal::float4 corners = (((s((uv + t), src, smp, u) + s((uv - t), src, smp, u)) + s((uv + metal::float2(t.x, (-t.y))), src, smp, u)) + s((uv + metal::float2((-t.x), t.y)), src, smp, u));
    const metal::float4 c = ((((s(uv, src, smp, u) * 4.0) + (edges * 2.0)) + corners) / 16.0);
    const metal::float4 fine_colour = fine.sample(smp, metal::clamp(uv, u.region.xy, u.region.zw), metal::level(0.0));
    return fs_upOutput {metal::mix(fine_colour, c, metal::float4(u.w.x))};
}
