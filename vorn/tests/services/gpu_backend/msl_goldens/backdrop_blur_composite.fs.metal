// vorn: function fs digest dcac06c0654d5ce15a07deaabda1bda17a23523fc3e2cf36d0d72b1d04136b83 entry fs plan (1,0)t0 (1,1)s0 (1,2)b0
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

struct fsInput {
    metal::float2 p [[user(loc0)]];
    metal::float4 rect [[user(loc1), flat]];
    metal::float4 radii [[user(loc2), flat]];
    metal::float4 fill [[user(loc3), flat]];
    metal::float4 clip [[user(loc4), flat]];
    metal::uint4 fade [[user(loc5), flat]];
};
struct fsOutput {
    metal::float4 member [[color(0)]];
};
fragment fsOutput fs(
    fsInput _in [[stage_in]]
  , metal::float4 position [[position]]
  , metal::texture2d<float, metal::access::sample> blurred [[texture(0)]]
  , metal::sampler smp [[sampler(0)]]
  , constant Level& u [[buffer(0)]]
) {
    const Varyings v = {position, _in.p, _in.rect, _in.radii, _in.fill, _in.clip, _in.fade};
    const metal::float2 half_ = (v.rect.zw * 0.5);
    const metal::float2 centre = (v.rect.xy + half_);
    const float coverage = ((metal::clamp((0.5 - sd_rounded((v.p - centre), half_, v.radii)), 0.0, 1.0) * clip_alpha(v.p, v.clip, v.fade)) * v.fill.a);
    const metal::float4 colour = blurred.sample(smp, ((v.p - u.place.xy) / u.place.zw), metal::level(0.0));
    return fsOutput {(colour * coverage)};
}
