// vorn: function fs_down digest cb87626c361c775214d80e9fe4c19841b56bd56629ba4e3a2d93f7843e0a796f entry fs_down plan (0,0)t0 (0,2)s0 (0,3)b0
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

struct fs_downInput {
    metal::float2 uv [[user(loc0)]];
};
struct fs_downOutput {
    metal::float4 member [[color(0)]];
};
fragment fs_downOutput fs_down(
    fs_downInput _in [[stage_in]]
  , metal::float4 position [[position]]
  , metal::texture2d<float, metal::access::sample> src [[texture(0)]]
  , metal::sampler smp [[sampler(0)]]
  , constant Level& u [[buffer(0)]]
) {
    const Varyings v = {position, _in.uv};
    const metal::float2 t = (1.0 / metal::float2(metal::uint2(src.get_width(), src.get_height())));
    const metal::float2 uv = ((v.uv * u.map.xy) + u.map.zw);
    const metal::float4 a = s((uv + (metal::float2((-2.0), (-2.0)) * t)), src, smp, u);
    const metal::float4 b = s((uv + (metal::float2(0.0, (-2.0)) * t)), src, smp, u);
    const metal::float4 c = s((uv + (metal::float2(2.0, (-2.0)) * t)), src, smp, u);
    const metal::float4 d = s((uv + (metal::float2((-1.0), (-1.0)) * t)), src, smp, u);
    const metal::float4 e = s((uv + (metal::float2(1.0, (-1.0)) * t)), src, smp, u);
    const metal::float4 f = s((uv + (metal::float2((-2.0), 0.0) * t)), src, smp, u);
    const metal::float4 g = s(uv, src, smp, u);
    const metal::float4 h = s((uv + (metal::float2(2.0, 0.0) * t)), src, smp, u);
    const metal::float4 i = s((uv + (metal::float2((-1.0), 1.0) * t)), src, smp, u);
    const metal::float4 j = s((uv + (metal::float2(1.0, 1.0) * t)), src, smp, u);
    const metal::float4 k = s((uv + (metal::float2((-2.0), 2.0) * t)), src, smp, u);
    const metal::float4 l = s((uv + (metal::float2(0.0, 2.0) * t)), src, smp, u);
    const metal::float4 m = s((uv + (metal::float2(2.0, 2.0) * t)), src, smp, u);
    return fs_downOutput {((((((((d + e) + i) + j) * 0.125) + ((((a + b) + g) + f) * 0.03125)) + ((((b + c) + h) + g) * 0.03125)) + ((((f + g) + l) + k) * 0.03125)) + ((((g + h) + m) + l) * 0.03125))};
}
