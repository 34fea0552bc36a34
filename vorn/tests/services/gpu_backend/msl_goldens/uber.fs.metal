// vorn: function fs digest 8b773f8fcd02655fc0130644466714dd90420b1d8ab02108f12608892179725f entry fs plan (0,0)b0 (0,1)t0 (0,2)t1 (0,3)b1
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
struct array_vec4_f32_4 {
    metal::float4 inner[4];
};

constant float CONTINUOUS_K = 1.52866483;
constant float SHADOW_INSIDE = 0.99863125;

float sd_continuous(metal::float2 p, metal::float2 half_, float r) {
    const float e = (CONTINUOUS_K * r);
    const metal::float2 q = (half_ - metal::abs(p));
    const metal::float2 v = (metal::float2(e) - q);
    if (((v.x <= 0.0) || (v.y <= 0.0))) {
        return metal::max((-q.x), (-q.y));
    }
    const float u = ((metal::atan2(v.y, v.x) * (4.0 / 3.14159265)) - 1.0);
    const float u2 = (u * u);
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

bool is_kind(float k, float n) {
    return (metal::abs((k - n)) < 0.5);
}

float erf_approx(float x) {
    const float s = metal::sign(x);
    const float a = metal::abs(x);
    float r = (1.0 + (a * (0.278393 + (a * (0.230389 + ((0.078108 * a) * a))))));
    r = (r * r);
    return (s - (s / (r * r)));
}

float gaussian(float x, float sigma) {
    return (metal::exp(((-(x * x)) / ((2.0 * sigma) * sigma))) / (metal::sqrt((2.0 * 3.14159265)) * sigma));
}

float shadow_x(float x, float y, float sigma, float corner, metal::float2 half_) {
    const float delta = metal::min(((half_.y - corner) - metal::abs(y)), 0.0);
    const float curved = ((half_.x - corner) + metal::sqrt(metal::max(0.0, ((corner * corner) - (delta * delta)))));
    const float k = (metal::sqrt(0.5) / sigma);
    return ((0.5 + (0.5 * erf_approx(((x + curved) * k)))) - (0.5 + (0.5 * erf_approx(((x - curved) * k)))));
}

float shadow(metal::float2 p, metal::float2 half_, float sigma, float corner) {
    if (((metal::abs(p.x) <= (half_.x - (6.0 * sigma))) && (metal::abs(p.y) <= ((half_.y - corner) - (6.0 * sigma))))) {
        return SHADOW_INSIDE;
    }
    const float lo = (p.y - half_.y);
    const float hi = (p.y + half_.y);
    const float start = metal::clamp(((-3.0) * sigma), lo, hi);
    const float end = metal::clamp((3.0 * sigma), lo, hi);
    const float step = ((end - start) / 4.0);
    float sum = 0.0;
    {
        uint _loop_bound1 = 4294967295u;
        for (int i = 0; (i < 4); i += 1) {
            if (_loop_bound1-- == 0u) { break; }
            const float y = (start + (step * (static_cast<float>(i) + 0.5)));
            sum += ((shadow_x(p.x, (p.y - y), sigma, corner, half_) * gaussian(y, sigma)) * step);
        }
    }
    return sum;
}

float segment(metal::float2 p, metal::float2 a, metal::float2 b, float hw, bool round) {
    const float w = metal::max(hw, 0.5);
    const float weight = metal::min((2.0 * hw), 1.0);
    const float len = metal::length((b - a));
    float distance = {};
    if ((len < 0.0001)) {
        if ((!round)) {
            return 0.0;
        }
        distance = (metal::length((p - a)) - w);
    } else {
        const metal::float2 dir = ((b - a) / len);
        const metal::float2 pa = (p - a);
        const float along = metal::dot(pa, dir);
        if (round) {
            distance = (metal::length((pa - (dir * metal::clamp(along, 0.0, len)))) - w);
        } else {
            const float across = metal::abs(((dir.x * pa.y) - (dir.y * pa.x)));
            const metal::float2 q = metal::float2((metal::abs((along - (len * 0.5))) - (len * 0.5)), (across - w));
            distance = (metal::min(metal::max(q.x, q.y), 0.0) + metal::length(metal::max(q, metal::float2(0.0))));
        }
    }
    return (metal::clamp((0.5 - distance), 0.0, 1.0) * weight);
}

float edge(metal::float2 p, metal::float2 a, metal::float2 b, metal::float2 c) {
    const metal::float2 e = (b - a);
    const metal::float2 n = (metal::float2((-e.y), e.x) / metal::max(metal::length(e), 0.000001));
    const float d = metal::dot((p - a), n);
    return metal::select((-d), d, (metal::dot((c - a), n) >= 0.0));
}

float soft(metal::float2 p, metal::float2 a, metal::float2 b, metal::float2 c) {
    const float d = edge(p, a, b, c);
    const float t = (metal::dot((p - a), (b - a)) / metal::max(metal::dot((b - a), (b - a)), 0.000001));
    if (((t < 0.0) || (t > 1.0))) {
        return metal::select(0.0, 1.0, (d >= 0.0));
    }
    return metal::clamp((d + 0.5), 0.0, 1.0);
}

bool owns(metal::float2 p, metal::float2 a, metal::float2 b, metal::float2 c) {
    metal::float2 lo = a;
    metal::float2 hi = b;
    if (((a.x > b.x) || ((a.x == b.x) && (a.y > b.y)))) {
        lo = b;
        hi = a;
    }
    const metal::float2 e = (hi - lo);
    const float side = ((e.x * (c.y - lo.y)) - (e.y * (c.x - lo.x)));
    const float v = ((e.x * (p.y - lo.y)) - (e.y * (p.x - lo.x)));
    return (((side > 0.0) && (v >= 0.0)) || ((side <= 0.0) && (v < 0.0)));
}

float triangle(metal::float2 p, metal::float2 a, metal::float2 b, metal::float2 c, uint aa) {
    float cov = 1.0;
    if (((aa & 1u) != 0u)) {
        cov *= soft(p, a, b, c);
    } else if ((!owns(p, a, b, c))) {
        return 0.0;
    }
    if (((aa & 2u) != 0u)) {
        cov *= soft(p, b, c, a);
    } else if ((!owns(p, b, c, a))) {
        return 0.0;
    }
    if (((aa & 4u) != 0u)) {
        cov *= soft(p, c, a, b);
    } else if ((!owns(p, c, a, b))) {
        return 0.0;
    }
    return cov;
}

float srgb_encode(float x) {
    const float c = metal::clamp(x, 0.0, 1.0);
    return metal::select(((1.055 * metal::pow(c, (1.0 / 2.4))) - 0.055), (12.92 * c), (c <= 0.0031308));
}

metal::float4 image_texel(metal::float4 t, bool premultiplied, constant Globals& g) {
    if ((g.flags.x > 0.5)) {
        if ((t.a <= 0.0)) {
            return metal::float4(0.0);
        }
        const metal::float3 linear = metal::select(t.rgb, (t.rgb / t.a), premultiplied);
        return metal::float4((metal::float3(srgb_encode(linear.r), srgb_encode(linear.g), srgb_encode(linear.b)) * t.a), t.a);
    }
    return metal::select(metal::float4((t.rgb * t.a), t.a), t, premultiplied);
}

metal::float4 load_clamped(metal::texture2d<float, metal::access::sample> tex, metal::int2 at, metal::int2 lo, metal::int2 hi) {
    return tex.read(metal::min(metal::uint2(metal::clamp(at, lo, hi)), metal::uint2(tex.get_width(metal::min(uint(0), tex.get_num_mip_levels() - 1u)), tex.get_height(metal::min(uint(0), tex.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), tex.get_num_mip_levels() - 1u));
}

metal::float2 ring_arc(metal::float2 q, metal::float2 size, metal::float4 radii, float bw) {
    const float h = (bw * 0.5);
    const float m = (metal::min(size.x, size.y) * 0.5);
    const metal::float4 rc = metal::max((metal::min(metal::abs(radii), metal::float4(m)) - metal::float4(h)), metal::float4(0.0));
    const metal::float4 e = (rc + metal::float4(h));
    const metal::float4 arc = (rc * 1.5707964);
    const float s_tr = metal::max((((size.x - bw) - rc.x) - rc.y), 0.0);
    const float s_right = (s_tr + arc.y);
    const float s_br = (s_right + metal::max((((size.y - bw) - rc.y) - rc.z), 0.0));
    const float s_bottom = (s_br + arc.z);
    const float s_bl = (s_bottom + metal::max((((size.x - bw) - rc.z) - rc.w), 0.0));
    const float s_left = (s_bl + arc.w);
    const float s_tl = (s_left + metal::max((((size.y - bw) - rc.w) - rc.x), 0.0));
    const float total = (s_tl + arc.x);
    const float top = (q.x - e.x);
    const float right = ((s_right + q.y) - e.y);
    const float bottom = (((s_bottom + size.x) - e.z) - q.x);
    const float left = (((s_left + size.y) - e.w) - q.y);
    float s = {};
    if (((q.x > (size.x * 0.5)) && (q.y > (size.y * 0.5)))) {
        const metal::float2 v = (q - (size - metal::float2(e.z)));
        if (((v.x > 0.0) && (v.y > 0.0))) {
            s = (s_br + (metal::atan2(v.y, v.x) * rc.z));
        } else {
            s = metal::select(bottom, right, ((size.x - q.x) < (size.y - q.y)));
        }
    } else if ((q.x > (size.x * 0.5))) {
        const metal::float2 v = (q - metal::float2((size.x - e.y), e.y));
        if (((v.x > 0.0) && (v.y < 0.0))) {
            s = (s_tr + (metal::atan2(v.x, (-v.y)) * rc.y));
        } else {
            s = metal::select(top, right, ((size.x - q.x) < q.y));
        }
    } else if ((q.y > (size.y * 0.5))) {
        const metal::float2 v = (q - metal::float2(e.w, (size.y - e.w)));
        if (((v.x < 0.0) && (v.y > 0.0))) {
            s = (s_bl + (metal::atan2((-v.x), v.y) * rc.w));
        } else {
            s = metal::select(bottom, left, (q.x < (size.y - q.y)));
        }
    } else {
        const metal::float2 v = (q - metal::float2(e.x));
        if (((v.x < 0.0) && (v.y < 0.0))) {
            s = (s_tl + (metal::atan2((-v.y), (-v.x)) * rc.x));
        } else {
            s = metal::select(top, left, (q.x < q.y));
        }
    }
    return metal::float2(s, total);
}

float dash_cov(float s, float total, metal::float3 pattern) {
    const float nominal = (pattern.x + pattern.y);
    const float k = (metal::max(total, 0.001) / (metal::max(metal::floor(((total / nominal) + 0.5)), 1.0) * nominal));
    const float period = (nominal * k);
    const float dash = (pattern.x * k);
    const float a = ((s + (pattern.z * k)) - (dash * 0.5));
    const float m = (a - (period * metal::floor(((a / period) + 0.5))));
    return metal::clamp((((dash * 0.5) - metal::abs(m)) + 0.5), 0.0, 1.0);
}

float bilinear_r(metal::float2 at, metal::float2 origin, metal::texture2d<float, metal::access::sample> atlas) {
    const metal::float2 base = metal::floor(at);
    const metal::float2 f = (at - base);
    const metal::int2 t = metal::int2((origin + base));
    const float a = atlas.read(metal::min(metal::uint2(t), metal::uint2(atlas.get_width(metal::min(uint(0), atlas.get_num_mip_levels() - 1u)), atlas.get_height(metal::min(uint(0), atlas.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), atlas.get_num_mip_levels() - 1u)).r;
    const float b = atlas.read(metal::min(metal::uint2((t + metal::int2(1, 0))), metal::uint2(atlas.get_width(metal::min(uint(0), atlas.get_num_mip_levels() - 1u)), atlas.get_height(metal::min(uint(0), atlas.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), atlas.get_num_mip_levels() - 1u)).r;
    const float c = atlas.read(metal::min(metal::uint2((t + metal::int2(0, 1))), metal::uint2(atlas.get_width(metal::min(uint(0), atlas.get_num_mip_levels() - 1u)), atlas.get_height(metal::min(uint(0), atlas.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), atlas.get_num_mip_levels() - 1u)).r;
    const float d = atlas.read(metal::min(metal::uint2((t + metal::int2(1, 1))), metal::uint2(atlas.get_width(metal::min(uint(0), atlas.get_num_mip_levels() - 1u)), atlas.get_height(metal::min(uint(0), atlas.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), atlas.get_num_mip_levels() - 1u)).r;
    return metal::mix(metal::mix(a, b, f.x), metal::mix(c, d, f.x), f.y);
}

struct fsInput {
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
struct fsOutput {
    metal::float4 member [[color(0)]];
};
fragment fsOutput fs(
    fsInput _in [[stage_in]]
  , metal::float4 position [[position]]
  , constant Globals& g [[buffer(0)]]
  , metal::texture2d<float, metal::access::sample> atlas [[texture(0)]]
  , metal::texture2d<float, metal::access::sample> images [[texture(1)]]
  , constant metal::float4& projection [[buffer(1)]]
) {
    const Varyings v = {position, _in.p, _in.rect, _in.radii, _in.fill, _in.border, _in.params, _in.uv, _in.clip, _in.fade};
    const float k = v.params.y;
    const metal::float2 p = v.p;
    const metal::float2 half_ = (v.rect.zw * 0.5);
    const metal::float2 centre = (v.rect.xy + half_);
    const metal::float2 screen = (v.position.xy + projection.xy);
    if ((k == 8.0)) {
        metal::float2 q = (screen - v.rect.xy);
        metal::float4 col = {};
        if ((v.border.y != 0.0)) {
            const float c = metal::cos(v.border.y);
            const float s = metal::sin(v.border.y);
            const metal::float2 u = (screen - v.border.zw);
            q = ((v.border.zw + metal::float2(((c * u.x) + (s * u.y)), ((c * u.y) - (s * u.x)))) - v.rect.xy);
            const metal::float2 at = (q - metal::float2(0.5));
            const metal::float2 base = metal::floor(at);
            const metal::float2 f = (at - base);
            const metal::int2 hi = (metal::int2(metal::ceil(v.rect.zw)) - metal::int2(1));
            array_vec4_f32_4 texels = {};
            {
                uint _loop_bound1 = 4294967295u;
                for (int i = 0; (i < 4); i += 1) {
                    if (_loop_bound1-- == 0u) { break; }
                    const metal::int2 t = (metal::int2(base) + metal::int2((i & 1), (i >> 1u)));
                    texels.inner[metal::min(unsigned(i), 3u)] = metal::select(images.read(metal::min(metal::uint2(metal::clamp(t, metal::int2(0), hi)), metal::uint2(images.get_width(metal::min(uint(0), images.get_num_mip_levels() - 1u)), images.get_height(metal::min(uint(0), images.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), images.get_num_mip_levels() - 1u)), metal::float4(0.0), (metal::any((t < metal::int2(0))) || metal::any((t > hi))));
                }
            }
            col = metal::mix(metal::mix(texels.inner[0], texels.inner[1], metal::float4(f.x)), metal::mix(texels.inner[2], texels.inner[3], metal::float4(f.x)), metal::float4(f.y));
        } else {
            if ((metal::any((q < metal::float2(0.0))) || metal::any((q >= v.rect.zw)))) {
                metal::discard_fragment();
            }
            if ((v.uv.z > 0.0)) {
                const metal::float2 at = (((q * v.uv.zw) / v.rect.zw) - metal::float2(0.5));
                const metal::float2 base = metal::floor(at);
                const metal::float2 f = (at - base);
                const metal::int2 hi = (metal::int2(v.uv.zw) - metal::int2(1));
                const metal::int2 t = metal::int2(base);
                const metal::float4 a = load_clamped(images, t, metal::int2(0), hi);
                const metal::float4 b = load_clamped(images, (t + metal::int2(1, 0)), metal::int2(0), hi);
                const metal::float4 c = load_clamped(images, (t + metal::int2(0, 1)), metal::int2(0), hi);
                const metal::float4 d = load_clamped(images, (t + metal::int2(1, 1)), metal::int2(0), hi);
                col = metal::mix(metal::mix(a, b, metal::float4(f.x)), metal::mix(c, d, metal::float4(f.x)), metal::float4(f.y));
            } else {
                col = images.read(metal::min(metal::uint2(metal::int2(metal::floor(q))), metal::uint2(images.get_width(metal::min(uint(0), images.get_num_mip_levels() - 1u)), images.get_height(metal::min(uint(0), images.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), images.get_num_mip_levels() - 1u));
            }
        }
        if ((v.params.x == 1.0)) {
            col = metal::clamp(col, metal::float4(0.0), metal::float4(1.0));
        }
        return fsOutput {((col * v.fill.a) * clip_alpha(screen, v.clip, v.fade))};
    }
    if ((k > 11.5)) {
        metal::discard_fragment();
    }
    metal::float4 col = metal::float4(0.0);
    metal::float2 clip_point = p;
    if (is_kind(k, 0.0)) {
        const float d = sd_rounded((p - centre), half_, v.radii);
        const float soft = metal::max(v.params.z, 0.5);
        const float cov = metal::clamp((0.5 - (d / (2.0 * soft))), 0.0, 1.0);
        if ((v.params.x > 0.0)) {
            const float inner = metal::clamp((0.5 - ((d + v.params.x) / (2.0 * soft))), 0.0, 1.0);
            col = ((v.fill * inner) + (v.border * (cov - inner)));
        } else {
            col = (v.fill * cov);
        }
    } else if (is_kind(k, 1.0)) {
        const float sigma = metal::max(v.params.z, 0.01);
        const float corner = metal::min(metal::abs(v.radii.x), metal::min(half_.x, half_.y));
        col = (v.fill * shadow((p - centre), half_, sigma, corner));
        if ((v.uv.z > 0.0)) {
            const metal::float2 hh = (v.uv.zw * 0.5);
            col *= metal::clamp((0.5 + sd_rounded((p - ((v.rect.xy + v.uv.xy) + hh)), hh, metal::float4(v.radii.w))), 0.0, 1.0);
        }
    } else if (is_kind(k, 7.0)) {
        const float d = sd_rounded((p - centre), half_, v.radii);
        const metal::float2 local = ((((p - v.rect.xy) * v.uv.zw) / v.rect.zw) - metal::float2(0.5));
        const metal::float2 base = metal::floor(local);
        const metal::float2 f = (local - base);
        const metal::int2 lo = metal::int2(v.uv.xy);
        const metal::int2 hi = metal::max((metal::int2((v.uv.xy + v.uv.zw)) - metal::int2(1)), lo);
        const metal::int2 t = (lo + metal::int2(base));
        const bool premul = (v.params.z > 0.5);
        const metal::float4 a = image_texel(load_clamped(images, t, lo, hi), premul, g);
        const metal::float4 b = image_texel(load_clamped(images, (t + metal::int2(1, 0)), lo, hi), premul, g);
        const metal::float4 c = image_texel(load_clamped(images, (t + metal::int2(0, 1)), lo, hi), premul, g);
        const metal::float4 e = image_texel(load_clamped(images, (t + metal::int2(1, 1)), lo, hi), premul, g);
        col = ((metal::mix(metal::mix(a, b, metal::float4(f.x)), metal::mix(c, e, metal::float4(f.x)), metal::float4(f.y)) * v.fill.a) * metal::clamp((0.5 - d), 0.0, 1.0));
    } else if (is_kind(k, 10.0)) {
        const float d = sd_rounded((p - centre), half_, v.radii);
        const float soft = metal::max(v.params.z, 0.5);
        const float bw = v.params.x;
        const float ring = (metal::clamp((0.5 - (d / (2.0 * soft))), 0.0, 1.0) - metal::clamp((0.5 - ((d + bw) / (2.0 * soft))), 0.0, 1.0));
        const float t = metal::clamp(((p.y - v.rect.y) / metal::max(v.rect.w, 1.0)), 0.0, 1.0);
        const metal::float2 arc = ring_arc((screen - v.rect.xy), v.rect.zw, v.radii, bw);
        col = ((metal::mix(v.fill, v.border, metal::float4(t)) * ring) * dash_cov(arc.x, arc.y, v.uv.xyz));
    } else if (is_kind(k, 11.0)) {
        const float d = sd_rounded((p - centre), half_, v.radii);
        const float soft = metal::max(v.params.z, 0.5);
        const float cov = metal::clamp((0.5 - (d / (2.0 * soft))), 0.0, 1.0);
        float t0 = v.params.x;
        float t1 = v.params.w;
        const bool open0 = (t0 >= 1.5);
        const bool open1 = (t1 >= 1.5);
        if (open0) {
            t0 -= 2.0;
        }
        if (open1) {
            t1 -= 2.0;
        }
        float t = (0.5 + metal::dot((p - centre), v.uv.xy));
        if ((v.uv.z > 0.0)) {
            t = metal::length((((p - v.rect.xy) - v.uv.xy) / v.uv.zw));
        }
        if (((open0 && (t < t0)) || (open1 && (t >= t1)))) {
            col = metal::float4(0.0);
        } else {
            float u = metal::clamp(((t - t0) / (t1 - t0)), 0.0, 1.0);
            if ((t1 <= (t0 + 0.000001))) {
                u = metal::select(0.0, 1.0, (t >= t0));
            }
            col = (metal::mix(v.fill, v.border, metal::float4(u)) * cov);
        }
    } else if (is_kind(k, 5.0)) {
        col = (v.fill * segment(screen, v.radii.xy, v.radii.zw, v.params.x, (v.params.z > 0.5)));
    } else if (is_kind(k, 6.0)) {
        col = (v.fill * triangle(screen, v.radii.xy, v.radii.zw, v.uv.xy, static_cast<uint>(metal::rint(v.params.x))));
    } else if (is_kind(k, 3.0)) {
        const float cov = metal::clamp((0.5 - sd_rounded((p - centre), half_, v.radii)), 0.0, 1.0);
        const float spread = v.params.x;
        const metal::float2 ih = metal::max((half_ - metal::float2(spread)), metal::float2(0.0));
        const metal::float2 q = ((p - centre) - v.uv.xy);
        float lit = {};
        if ((v.params.z < 0.3)) {
            lit = metal::clamp((0.5 - sd_rounded(q, ih, (metal::sign(v.radii) * metal::max((metal::abs(v.radii) - metal::float4(spread)), metal::float4(0.0))))), 0.0, 1.0);
        } else {
            lit = shadow(q, ih, v.params.z, metal::max(metal::min((metal::abs(v.radii.x) - spread), metal::min(ih.x, ih.y)), 0.0));
        }
        col = ((v.fill * cov) * (1.0 - metal::clamp(lit, 0.0, 1.0)));
    } else if (is_kind(k, 4.0)) {
        const float t = metal::clamp(((p.y - v.rect.y) / metal::max(v.rect.w, 1.0)), 0.0, 1.0);
        const float soft = metal::max(v.params.z, 0.5);
        const float d = sd_rounded((p - centre), half_, v.radii);
        const float scov = metal::clamp((0.5 - (d / (2.0 * soft))), 0.0, 1.0);
        if ((v.params.x > 0.0)) {
            const float inner = metal::clamp((0.5 - ((d + v.params.x) / (2.0 * soft))), 0.0, 1.0);
            col = ((v.fill * inner) + (metal::mix(v.border, v.uv, metal::float4(t)) * (scov - inner)));
        } else {
            col = (metal::mix(v.fill, v.uv, metal::float4(t)) * scov);
        }
    } else if (is_kind(k, 2.0)) {
        const bool rotated = (v.params.x != 0.0);
        metal::float2 position = screen;
        if (rotated) {
            clip_point = screen;
            const float c = metal::cos(v.params.x);
            const float s = metal::sin(v.params.x);
            const metal::float2 u = (screen - centre);
            position = (centre + metal::float2(((c * u.x) + (s * u.y)), ((c * u.y) - (s * u.x))));
        }
        float cov = {};
        if (((v.uv.z > 0.0) || rotated)) {
            const metal::float2 span = metal::select(v.rect.zw, v.uv.zw, (v.uv.z > 0.0));
            cov = bilinear_r(((((position - v.rect.xy) * span) / v.rect.zw) - metal::float2(0.5)), v.uv.xy, atlas);
        } else {
            cov = atlas.read(metal::min(metal::uint2(metal::int2((v.uv.xy + metal::floor((screen - v.rect.xy))))), metal::uint2(atlas.get_width(metal::min(uint(0), atlas.get_num_mip_levels() - 1u)), atlas.get_height(metal::min(uint(0), atlas.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), atlas.get_num_mip_levels() - 1u)).r;
        }
        col = (v.fill * metal::pow(cov, v.params.w));
    } else {
        metal::discard_fragment();
    }
    return fsOutput {(col * clip_alpha(clip_point, v.clip, v.fade))};
}
