// vorn: function fs digest 7884f9d4c45f933a0808855c9c6b7906c4f1d8909426d15bff29c05d0bca3a9c entry fs plan (0,0)b0 (0,1)t0 (0,2)t1 (0,3)s0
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

metal::int2 _div_vec2_i32(metal::int2 a, metal::int2 b) {
    metal::int2 d = metal::select(b, metal::int2(1), (b == metal::int2(0)) | ((a == metal::int2(-2147483647 - 1)) & (b == metal::int2(-1))));
    return a / d;
}

constant float CONTINUOUS_K = 1.52866483;

float sd_continuous(metal::float2 p, metal::float2 half_, float r) {
    const float e = (CONTINUOUS_K * r);
    const metal::float2 q = (half_ - metal::abs(p));
    const metal::float2 v = (metal::float2(e) - q);
    if (((v.x <= 0.0) || (v.y <= 0.0))) {
        return metal::max((-q.x), (-q.y));
    }
    const float u_ = ((metal::atan2(v.y, v.x) * (4.0 / 3.14159265)) - 1.0);
    const float u2 = (u_ * u_);
    return (metal::length(v) - (e * (1.14602295 + (u2 * ((-0.37573161) + (u2 * (0.30796609 - (0.07724354 * u2))))))));
}

float sd_rounded(metal::float2 p, metal::float2 half_, metal::float4 radii) {
    float r = metal::select(metal::select(radii.x, radii.w, (p.y > 0.0)), metal::select(radii.y, radii.z, (p.y > 0.0)), (p.x > 0.0));
    const float m = metal::min(half_.x, half_.y);
    if ((r < 0.0)) {
        return sd_continuous(p, half_, metal::min((-r), m));
    }
    r = metal::min(r, m);
    const metal::float2 q = ((metal::abs(p) - half_) + metal::float2(r));
    return ((metal::min(metal::max(q.x, q.y), 0.0) + metal::length(metal::max(q, metal::float2(0.0)))) - r);
}

metal::float4 unpack_clip_radii(uint w) {
    if (((w & 0x60000000u) == 0x60000000u)) {
        const float step = metal::select(0.5, 2.0, ((w & 0x10000000u) != 0u));
        const float sign = metal::select(1.0, (-1.0), ((w & 0x80000000u) != 0u));
        return ((metal::float4(static_cast<float>((w & 127u)), static_cast<float>(((w >> 7u) & 127u)), static_cast<float>(((w >> 14u) & 127u)), static_cast<float>(((w >> 21u) & 127u))) * step) * sign);
    }
    return metal::float4(as_type<float>(w));
}

float ramp(float d, float f) {
    if ((f == 0.0)) {
        return metal::clamp((d + 0.5), 0.0, 1.0);
    }
    const float x = metal::clamp((d / metal::abs(f)), 0.0, 1.0);
    return metal::select(((x * x) * (3.0 - (2.0 * x))), x, (f < 0.0));
}

float clip_alpha(metal::float2 p, metal::float4 clip, metal::uint4 fade) {
    const metal::float2 lt = metal::float2(as_type<metal::half2>(fade.x));
    const metal::float2 rb = metal::float2(as_type<metal::half2>(fade.y));
    const metal::float4 f = metal::float4(lt.x, lt.y, rb.x, rb.y);
    const metal::float4 o = metal::unpack_unorm4x8_to_float(fade.z);
    const metal::float4 hard = metal::float4((p.x - clip.x), (p.y - clip.y), (clip.z - p.x), (clip.w - p.y));
    float cov = 1.0;
    {
        uint _loop_bound1 = 4294967295u;
        for (int e = 0; (e < 4); e += 1) {
            if (_loop_bound1-- == 0u) { break; }
            float a = ramp(hard[metal::min(unsigned(e), 3u)], f[metal::min(unsigned(e), 3u)]);
            if ((o[metal::min(unsigned(e), 3u)] >= 1.0)) {
                a = ramp(hard[metal::min(unsigned(e), 3u)], 0.0);
            } else if ((o[metal::min(unsigned(e), 3u)] > 0.0)) {
                a = metal::min(ramp(hard[metal::min(unsigned(e), 3u)], 0.0), ramp((hard[metal::min(unsigned(e), 3u)] + (o[metal::min(unsigned(e), 3u)] * metal::abs(f[metal::min(unsigned(e), 3u)]))), f[metal::min(unsigned(e), 3u)]));
            }
            cov *= a;
        }
    }
    if ((fade.w != 0u)) {
        const metal::float2 half_ = ((clip.zw - clip.xy) * 0.5);
        cov *= metal::clamp((0.5 - sd_rounded(((p - clip.xy) - half_), half_, unpack_clip_radii(fade.w))), 0.0, 1.0);
    }
    return cov;
}

metal::float3 to_linear(metal::float3 v, constant Uniforms& u) {
    const metal::float3 x = metal::clamp(v, metal::float3(0.0), metal::float3(1.0));
    if ((u.color.z > 1.5)) {
        return x;
    }
    if ((u.color.z < 0.5)) {
        return metal::select(metal::pow(((x + metal::float3(0.055)) / 1.055), metal::float3(2.4)), (x / 12.92), (x <= metal::float3(0.04045)));
    }
    return metal::select(metal::pow(((x + metal::float3(0.099)) / 1.099), metal::float3((1.0 / 0.45))), (x / 4.5), (x < metal::float3(0.081)));
}

metal::float4 convert(metal::float4 s, metal::float2 chroma, constant Uniforms& u) {
    if ((u.color.x < 0.5)) {
        return metal::float4((to_linear(s.rgb, u) * s.a), s.a);
    }
    float y = s.r;
    metal::float2 c = (chroma - metal::float2((128.0 / 255.0)));
    if ((u.color.x < 1.5)) {
        y = ((y - (16.0 / 255.0)) * (255.0 / 219.0));
        c = (c * (255.0 / 224.0));
    }
    const float kr = metal::select(0.299, 0.2126, (u.color.y > 0.5));
    const float kb = metal::select(0.114, 0.0722, (u.color.y > 0.5));
    const float r = (y + ((2.0 * (1.0 - kr)) * c.y));
    const float b = (y + ((2.0 * (1.0 - kb)) * c.x));
    const float g = (((y - (kr * r)) - (kb * b)) / ((1.0 - kr) - kb));
    return metal::float4(to_linear(metal::float3(r, g, b), u), 1.0);
}

metal::float4 sample_at(metal::float2 uv, constant Uniforms& u, metal::texture2d<float, metal::access::sample> plane0, metal::texture2d<float, metal::access::sample> plane1, metal::sampler filtering) {
    return convert(plane0.sample(filtering, uv, metal::level(0.0)), plane1.sample(filtering, uv, metal::level(0.0)).rg, u);
}

struct fsOutput {
    metal::float4 member [[color(0)]];
};
fragment fsOutput fs(
    metal::float4 frag [[position]]
  , constant Uniforms& u [[buffer(0)]]
  , metal::texture2d<float, metal::access::sample> plane0 [[texture(0)]]
  , metal::texture2d<float, metal::access::sample> plane1 [[texture(1)]]
  , metal::sampler filtering [[sampler(0)]]
) {
    const metal::float2 p = (frag.xy + u.viewport.zw);
    metal::float2 local = (p - u.image.xy);
    const metal::float2 rel = (local / u.image.zw);
    if (((((rel.x < 0.0) || (rel.y < 0.0)) || (rel.x >= 1.0)) || (rel.y >= 1.0))) {
        metal::discard_fragment();
    }
    if ((u.sampling.w > 0.5)) {
        local.x = (u.image.z - local.x);
    }
    const metal::float4 o = u.orient;
    const metal::float2 size = metal::float2(((metal::abs(o.x) * u.image.z) + (metal::abs(o.y) * u.image.w)), ((metal::abs(o.z) * u.image.z) + (metal::abs(o.w) * u.image.w)));
    const metal::float2 centred = (local - (u.image.zw * 0.5));
    const metal::float2 buffer = (metal::float2(((o.x * centred.x) + (o.y * centred.y)), ((o.z * centred.x) + (o.w * centred.y))) + (size * 0.5));
    metal::float4 colour = metal::float4(0.0);
    if ((u.sampling.x > 0.5)) {
        const metal::int2 texel = metal::int2(metal::floor(buffer));
        colour = convert(plane0.read(metal::min(metal::uint2(texel), metal::uint2(plane0.get_width(metal::min(uint(0), plane0.get_num_mip_levels() - 1u)), plane0.get_height(metal::min(uint(0), plane0.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), plane0.get_num_mip_levels() - 1u)), plane1.read(metal::min(metal::uint2(_div_vec2_i32(texel, metal::int2(2))), metal::uint2(plane1.get_width(metal::min(uint(0), plane1.get_num_mip_levels() - 1u)), plane1.get_height(metal::min(uint(0), plane1.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), plane1.get_num_mip_levels() - 1u)).rg, u);
    } else {
        const metal::float2 uv = (buffer / size);
        const metal::int2 taps = metal::clamp(metal::int2(metal::ceil((u.sampling.yz / size))), metal::int2(1), metal::int2(8));
        const metal::float2 n = metal::float2(taps);
        {
            uint _loop_bound1 = 4294967295u;
            for (int y = 0; (y < taps.y); y += 1) {
                if (_loop_bound1-- == 0u) { break; }
                {
                    uint _loop_bound2 = 4294967295u;
                    for (int x = 0; (x < taps.x); x += 1) {
                        if (_loop_bound2-- == 0u) { break; }
                        colour += sample_at((uv + ((((metal::float2(static_cast<float>(x), static_cast<float>(y)) + metal::float2(0.5)) / n) - metal::float2(0.5)) / size)), u, plane0, plane1, filtering);
                    }
                }
            }
        }
        colour = (colour / (n.x * n.y));
    }
    const metal::float2 half_ = (u.node.zw * 0.5);
    const float coverage = metal::clamp((0.5 - sd_rounded(((p - u.node.xy) - half_), half_, u.radii)), 0.0, 1.0);
    return fsOutput {(colour * ((coverage * clip_alpha(p, u.clip, u.fade)) * u.color.w))};
}
