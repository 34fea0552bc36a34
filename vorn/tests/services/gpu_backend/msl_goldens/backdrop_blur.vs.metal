// vorn: function vs digest cb87626c361c775214d80e9fe4c19841b56bd56629ba4e3a2d93f7843e0a796f entry vs plan 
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

struct vsOutput {
    metal::float4 position [[position]];
    metal::float2 uv [[user(loc0)]];
};
vertex vsOutput vs(
    uint vi [[vertex_id]]
) {
    const metal::float2 p = metal::float2(static_cast<float>(((vi << 1u) & 2u)), static_cast<float>((vi & 2u)));
    Varyings out = {};
    out.position = metal::float4(((p * 2.0) - metal::float2(1.0)), 0.0, 1.0);
    out.uv = metal::float2(p.x, (1.0 - p.y));
    {
        const Varyings _result = out;
        return vsOutput {_result.position, _result.uv};
    }
}
