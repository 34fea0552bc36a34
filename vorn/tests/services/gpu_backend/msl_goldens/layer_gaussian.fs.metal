// vorn: function fs digest 61ac8bcc722c9467132f1d959c06cc3529ebc81c05217c6cd2977139f039482b entry fs plan (0,0)t0 (0,1)s0 (0,2)b0
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct array_vec4_f32_128 {
    metal::float4 inner[128];
};
struct Uniforms {
    metal::float4 config;
    metal::float4 mapping;
    array_vec4_f32_128 taps;
};

constant uint MODE = 0u;
constant bool ADDITIVE = false;

metal::float4 bounded_load(metal::int2 t, metal::texture2d<float, metal::access::sample> source, constant Uniforms& u) {
    if ((metal::any((t < metal::int2(0))) || metal::any((metal::float2(t) >= u.config.xy)))) {
        return metal::float4(0.0);
    }
    const metal::float4 c = source.read(metal::min(metal::uint2(t), metal::uint2(source.get_width(metal::min(uint(0), source.get_num_mip_levels() - 1u)), source.get_height(metal::min(uint(0), source.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), source.get_num_mip_levels() - 1u));
    if (ADDITIVE) {
        return metal::clamp(c, metal::float4(0.0), metal::float4(1.0));
    }
    return c;
}

metal::float4 sample_zero(metal::float2 p, metal::texture2d<float, metal::access::sample> source, metal::sampler linear, constant Uniforms& u) {
    if (ADDITIVE) {
        const metal::float2 at = (p - metal::float2(0.5));
        const metal::float2 base = metal::floor(at);
        const metal::float2 f = (at - base);
        const metal::int2 t = metal::int2(base);
        const metal::float4 a = bounded_load(t, source, u);
        const metal::float4 b = bounded_load((t + metal::int2(1, 0)), source, u);
        const metal::float4 c = bounded_load((t + metal::int2(0, 1)), source, u);
        const metal::float4 d = bounded_load((t + metal::int2(1, 1)), source, u);
        return metal::mix(metal::mix(a, b, metal::float4(f.x)), metal::mix(c, d, metal::float4(f.x)), metal::float4(f.y));
    }
    const metal::float2 size = metal::float2(metal::uint2(source.get_width(), source.get_height()));
    const metal::float2 q = metal::clamp(p, metal::float2(0.5), (u.config.xy - metal::float2(0.5)));
    const metal::float2 edge = (metal::clamp((p + metal::float2(0.5)), metal::float2(0.0), metal::float2(1.0)) * metal::clamp(((u.config.xy + metal::float2(0.5)) - p), metal::float2(0.0), metal::float2(1.0)));
    return ((source.sample(linear, (q / size), metal::level(0.0)) * edge.x) * edge.y);
}

struct fsOutput {
    metal::float4 member [[color(0)]];
};
fragment fsOutput fs(
    metal::float4 position [[position]]
  , metal::texture2d<float, metal::access::sample> source [[texture(0)]]
  , metal::sampler linear [[sampler(0)]]
  , constant Uniforms& u [[buffer(0)]]
) {
    const metal::float2 p = position.xy;
    if ((MODE == 2u)) {
        const metal::float2 lo = ((p - metal::float2(0.5)) * u.mapping.xy);
        const metal::float2 hi = ((p + metal::float2(0.5)) * u.mapping.xy);
        metal::float4 sum = metal::float4(0.0);
        {
            uint _loop_bound1 = 4294967295u;
            for (int y = static_cast<int>(metal::floor(lo.y)); (static_cast<float>(y) < hi.y); y += 1) {
                if (_loop_bound1-- == 0u) { break; }
                const float wy = (metal::min(hi.y, static_cast<float>((y + 1))) - metal::max(lo.y, static_cast<float>(y)));
                {
                    uint _loop_bound2 = 4294967295u;
                    for (int x = static_cast<int>(metal::floor(lo.x)); (static_cast<float>(x) < hi.x); x += 1) {
                        if (_loop_bound2-- == 0u) { break; }
                        const float wx = (metal::min(hi.x, static_cast<float>((x + 1))) - metal::max(lo.x, static_cast<float>(x)));
                        sum += (bounded_load(metal::int2(x, y), source, u) * (wx * wy));
                    }
                }
            }
        }
        return fsOutput {(sum / (u.mapping.x * u.mapping.y))};
    }
    if ((MODE == 3u)) {
        return fsOutput {sample_zero((p * u.mapping.xy), source, linear, u)};
    }
    const metal::float2 axis = metal::select(metal::float2(1.0, 0.0), metal::float2(0.0, 1.0), (u.config.z > 0.5));
    metal::float4 colour = (sample_zero(p, source, linear, u) * u.taps.inner[0].y);
    {
        uint _loop_bound1 = 4294967295u;
        for (int i = 1; (i < static_cast<int>(u.config.w)); i += 1) {
            if (_loop_bound1-- == 0u) { break; }
            const metal::float2 o = (axis * u.taps.inner[metal::min(unsigned(i), 127u)].x);
            colour += ((sample_zero((p + o), source, linear, u) + sample_zero((p - o), source, linear, u)) * u.taps.inner[metal::min(unsigned(i), 127u)].y);
        }
    }
    return fsOutput {colour};
}
