/*
 * Holds the WGSL text of the renderer's shaders and hands it out as complete modules. Text that
 * several modules need is kept in pieces, and the source functions join them at call time: the
 * clip maths goes into the uber, backdrop composite and video modules, and the generated record
 * struct into the uber and the composite. The other three modules stand alone. The functions share
 * nothing but constant text, so they can be called in any order, and each call returns a string of
 * its own. The table at the end pairs a name with each of these functions, for code that walks all
 * modules.
 */
#include "vorn/src/render/renderer/shaders.h"

#include "sys/gpu/render_record.h"
#include "vorn/src/services/native_surface_draws/video_shader.h"

namespace vorn::render {

// A negative radius asks for a continuous corner: -10 starts curving 1.53 * 10 = 15.3 px from the
// corner. A clip's radii share one word. With bits 29 and 30 set it holds four 7-bit radii from
// the top left clockwise, in steps of 0.5 or, with bit 28, 2, negated by bit 31: 0x60000010 is 16
// * 0.5 = 8 px top left. Any other word is one float for all corners; floats with both bits set
// start at 2^65, far above real radii. Zero skips corner rounding. Fade widths are smooth when
// positive, linear when negative, hard at zero.
const std::string_view CLIP_WGSL = R"(// Clip maths shared by every pass that draws or composites a record.
const CONTINUOUS_K: f32 = 1.52866483;

fn sd_continuous(p: vec2<f32>, half: vec2<f32>, r: f32) -> f32 {
  let e = CONTINUOUS_K * r;
  let q = half - abs(p);
  let v = vec2<f32>(e) - q;
  if (v.x <= 0.0 || v.y <= 0.0) { return max(-q.x, -q.y); }
  let u = atan2(v.y, v.x) * (4.0 / 3.14159265) - 1.0;
  let u2 = u * u;
  return length(v) - e * (1.14602295 + u2 * (-0.37573161 + u2 * (0.30796609 - 0.07724354 * u2)));
}

fn sd_rounded(p: vec2<f32>, half: vec2<f32>, radii: vec4<f32>) -> f32 {
  var r = select(select(radii.x, radii.w, p.y > 0.0), select(radii.y, radii.z, p.y > 0.0), p.x > 0.0);
  let m = min(half.x, half.y);
  if (r < 0.0) { return sd_continuous(p, half, min(-r, m)); }
  r = min(r, m);
  let q = abs(p) - half + vec2<f32>(r);
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2<f32>(0.0))) - r;
}

fn unpack_clip_radii(w: u32) -> vec4<f32> {
  if ((w & 0x60000000u) == 0x60000000u) {
    let step = select(0.5, 2.0, (w & 0x10000000u) != 0u);
    let sign = select(1.0, -1.0, (w & 0x80000000u) != 0u);
    return vec4<f32>(f32(w & 127u), f32((w >> 7u) & 127u), f32((w >> 14u) & 127u), f32((w >> 21u) & 127u)) * step * sign;
  }
  return vec4<f32>(bitcast<f32>(w));
}

fn ramp(d: f32, f: f32) -> f32 {
  if (f == 0.0) { return clamp(d + 0.5, 0.0, 1.0); }
  let x = clamp(d / abs(f), 0.0, 1.0);
  return select(x * x * (3.0 - 2.0 * x), x, f < 0.0);
}

fn clip_alpha(p: vec2<f32>, clip: vec4<f32>, fade: vec4<u32>) -> f32 {
  let lt = unpack2x16float(fade.x);
  let rb = unpack2x16float(fade.y);
  let f = vec4<f32>(lt.x, lt.y, rb.x, rb.y);
  let o = unpack4x8unorm(fade.z);
  let hard = vec4<f32>(p.x - clip.x, p.y - clip.y, clip.z - p.x, clip.w - p.y);
  var cov = 1.0;
  for (var e = 0; e < 4; e++) {
    var a = ramp(hard[e], f[e]);
    if (o[e] >= 1.0) {
      a = ramp(hard[e], 0.0);
    } else if (o[e] > 0.0) {
      a = min(ramp(hard[e], 0.0), ramp(hard[e] + o[e] * abs(f[e]), f[e]));
    }
    cov *= a;
  }
  if (fade.w != 0u) {
    let half = (clip.zw - clip.xy) * 0.5;
    cov *= clamp(0.5 - sd_rounded(p - clip.xy - half, half, unpack_clip_radii(fade.w)), 0.0, 1.0);
  }
  return cov;
}
)";

// The uber shader up to its record struct (`gpu::render_record::wgsl_struct`).
const std::string_view UBER_WGSL_HEAD = R"(// The uber-quad: every record kind drawn as one instanced quad.
struct Globals {
  viewport: vec2<f32>,
  pad: vec2<f32>,
  flags: vec4<f32>,
};

@group(0) @binding(0) var<uniform> g: Globals;
@group(0) @binding(1) var atlas: texture_2d<f32>;
@group(0) @binding(2) var images: texture_2d<f32>;
@group(0) @binding(3) var<uniform> projection: vec4<f32>;

)";

// The uber shader after its record struct.
const std::string_view UBER_WGSL_BODY = R"(
struct Varyings {
  @builtin(position) position: vec4<f32>,
  @location(0) p: vec2<f32>,
  @location(1) @interpolate(flat) rect: vec4<f32>,
  @location(2) @interpolate(flat) radii: vec4<f32>,
  @location(3) @interpolate(flat) fill: vec4<f32>,
  @location(4) @interpolate(flat) border: vec4<f32>,
  @location(5) @interpolate(flat) params: vec4<f32>,
  @location(6) @interpolate(flat) uv: vec4<f32>,
  @location(7) @interpolate(flat) clip: vec4<f32>,
  @location(8) @interpolate(flat) fade: vec4<u32>,
};

const SHADOW_INSIDE: f32 = 0.99863125;

fn is_kind(k: f32, n: f32) -> bool { return abs(k - n) < 0.5; }

fn rotate(p: vec2<f32>, pivot: vec2<f32>, angle: f32) -> vec2<f32> {
  let c = cos(angle);
  let s = sin(angle);
  let q = p - pivot;
  return pivot + vec2<f32>(c * q.x - s * q.y, s * q.x + c * q.y);
}

@vertex
fn vs(@builtin(vertex_index) vi: u32, r: Record) -> Varyings {
  let corner = vec2<f32>(f32(vi & 1u), f32(vi >> 1u));
  let k = r.params.y;
  var grow = 1.0 + 2.0 * r.params.z;
  if (is_kind(k, 1.0)) { grow = 3.0 * r.params.z + 1.0; }
  else if (is_kind(k, 2.0)) { grow = 0.0; }
  else if (is_kind(k, 3.0) || (k > 4.5 && k < 9.5)) { grow = 1.0; }
  var lo = r.rect.xy - vec2<f32>(grow);
  var size = r.rect.zw + vec2<f32>(2.0 * grow);
  if (k > 11.5) { size = vec2<f32>(0.0); }
  var hi = lo + size;
  if ((is_kind(k, 0.0) || is_kind(k, 1.0)) && r.uv.z < 0.0) {
    lo = max(lo, r.rect.xy + r.uv.xy);
    hi = max(min(hi, r.rect.xy + vec2<f32>(-r.uv.z, r.uv.w)), lo);
  }
  let p = select(lo, hi, corner > vec2<f32>(0.5));
  var screen = p;
  if (is_kind(k, 2.0) && r.params.x != 0.0) { screen = rotate(p, r.rect.xy + r.rect.zw * 0.5, r.params.x); }
  if (is_kind(k, 8.0) && r.border.y != 0.0) { screen = rotate(p, r.border.zw, r.border.y); }
  let size_px = select(g.viewport, projection.zw, projection.z > 0.0);
  let local = screen - projection.xy;
  var out: Varyings;
  out.position = vec4<f32>(local.x / size_px.x * 2.0 - 1.0, 1.0 - local.y / size_px.y * 2.0, 0.0, 1.0);
  out.p = p;
  out.rect = r.rect;
  out.radii = r.radii;
  out.fill = r.fill;
  out.border = r.border;
  out.params = r.params;
  out.uv = r.uv;
  out.clip = r.clip;
  out.fade = r.fade;
  return out;
}

fn erf_approx(x: f32) -> f32 {
  let s = sign(x);
  let a = abs(x);
  var r = 1.0 + a * (0.278393 + a * (0.230389 + 0.078108 * a * a));
  r = r * r;
  return s - s / (r * r);
}

fn gaussian(x: f32, sigma: f32) -> f32 {
  return exp(-(x * x) / (2.0 * sigma * sigma)) / (sqrt(2.0 * 3.14159265) * sigma);
}

fn shadow_x(x: f32, y: f32, sigma: f32, corner: f32, half: vec2<f32>) -> f32 {
  let delta = min(half.y - corner - abs(y), 0.0);
  let curved = half.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
  let k = sqrt(0.5) / sigma;
  return (0.5 + 0.5 * erf_approx((x + curved) * k)) - (0.5 + 0.5 * erf_approx((x - curved) * k));
}

fn shadow(p: vec2<f32>, half: vec2<f32>, sigma: f32, corner: f32) -> f32 {
  if (abs(p.x) <= half.x - 6.0 * sigma && abs(p.y) <= half.y - corner - 6.0 * sigma) { return SHADOW_INSIDE; }
  let lo = p.y - half.y;
  let hi = p.y + half.y;
  let start = clamp(-3.0 * sigma, lo, hi);
  let end = clamp(3.0 * sigma, lo, hi);
  let step = (end - start) / 4.0;
  var sum = 0.0;
  for (var i = 0; i < 4; i++) {
    let y = start + step * (f32(i) + 0.5);
    sum += shadow_x(p.x, p.y - y, sigma, corner, half) * gaussian(y, sigma) * step;
  }
  return sum;
}

fn segment(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, hw: f32, round: bool) -> f32 {
  let w = max(hw, 0.5);
  let weight = min(2.0 * hw, 1.0);
  let len = length(b - a);
  var distance: f32;
  if (len < 0.0001) {
    if (!round) { return 0.0; }
    distance = length(p - a) - w;
  } else {
    let dir = (b - a) / len;
    let pa = p - a;
    let along = dot(pa, dir);
    if (round) {
      distance = length(pa - dir * clamp(along, 0.0, len)) - w;
    } else {
      let across = abs(dir.x * pa.y - dir.y * pa.x);
      let q = vec2<f32>(abs(along - len * 0.5) - len * 0.5, across - w);
      distance = min(max(q.x, q.y), 0.0) + length(max(q, vec2<f32>(0.0)));
    }
  }
  return clamp(0.5 - distance, 0.0, 1.0) * weight;
}

fn edge(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>) -> f32 {
  let e = b - a;
  let n = vec2<f32>(-e.y, e.x) / max(length(e), 0.000001);
  let d = dot(p - a, n);
  return select(-d, d, dot(c - a, n) >= 0.0);
}

fn soft(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>) -> f32 {
  let d = edge(p, a, b, c);
  let t = dot(p - a, b - a) / max(dot(b - a, b - a), 0.000001);
  if (t < 0.0 || t > 1.0) { return select(0.0, 1.0, d >= 0.0); }
  return clamp(d + 0.5, 0.0, 1.0);
}

fn owns(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>) -> bool {
  var lo = a;
  var hi = b;
  if (a.x > b.x || (a.x == b.x && a.y > b.y)) { lo = b; hi = a; }
  let e = hi - lo;
  let side = e.x * (c.y - lo.y) - e.y * (c.x - lo.x);
  let v = e.x * (p.y - lo.y) - e.y * (p.x - lo.x);
  return (side > 0.0 && v >= 0.0) || (side <= 0.0 && v < 0.0);
}

fn triangle(p: vec2<f32>, a: vec2<f32>, b: vec2<f32>, c: vec2<f32>, aa: u32) -> f32 {
  var cov = 1.0;
  if ((aa & 1u) != 0u) { cov *= soft(p, a, b, c); } else if (!owns(p, a, b, c)) { return 0.0; }
  if ((aa & 2u) != 0u) { cov *= soft(p, b, c, a); } else if (!owns(p, b, c, a)) { return 0.0; }
  if ((aa & 4u) != 0u) { cov *= soft(p, c, a, b); } else if (!owns(p, c, a, b)) { return 0.0; }
  return cov;
}

fn srgb_encode(x: f32) -> f32 {
  let c = clamp(x, 0.0, 1.0);
  return select(1.055 * pow(c, 1.0 / 2.4) - 0.055, 12.92 * c, c <= 0.0031308);
}

fn image_texel(t: vec4<f32>, premultiplied: bool) -> vec4<f32> {
  if (g.flags.x > 0.5) {
    if (t.a <= 0.0) { return vec4<f32>(0.0); }
    let linear = select(t.rgb, t.rgb / t.a, premultiplied);
    return vec4<f32>(vec3<f32>(srgb_encode(linear.r), srgb_encode(linear.g), srgb_encode(linear.b)) * t.a, t.a);
  }
  return select(vec4<f32>(t.rgb * t.a, t.a), t, premultiplied);
}

fn load_clamped(tex: texture_2d<f32>, at: vec2<i32>, lo: vec2<i32>, hi: vec2<i32>) -> vec4<f32> {
  return textureLoad(tex, clamp(at, lo, hi), 0);
}

fn ring_arc(q: vec2<f32>, size: vec2<f32>, radii: vec4<f32>, bw: f32) -> vec2<f32> {
  let h = bw * 0.5;
  let m = min(size.x, size.y) * 0.5;
  let rc = max(min(abs(radii), vec4<f32>(m)) - vec4<f32>(h), vec4<f32>(0.0));
  let e = rc + vec4<f32>(h);
  let arc = rc * 1.5707964;
  let s_tr = max(size.x - bw - rc.x - rc.y, 0.0);
  let s_right = s_tr + arc.y;
  let s_br = s_right + max(size.y - bw - rc.y - rc.z, 0.0);
  let s_bottom = s_br + arc.z;
  let s_bl = s_bottom + max(size.x - bw - rc.z - rc.w, 0.0);
  let s_left = s_bl + arc.w;
  let s_tl = s_left + max(size.y - bw - rc.w - rc.x, 0.0);
  let total = s_tl + arc.x;
  let top = q.x - e.x;
  let right = s_right + q.y - e.y;
  let bottom = s_bottom + size.x - e.z - q.x;
  let left = s_left + size.y - e.w - q.y;
  var s: f32;
  if (q.x > size.x * 0.5 && q.y > size.y * 0.5) {
    let v = q - (size - vec2<f32>(e.z));
    if (v.x > 0.0 && v.y > 0.0) { s = s_br + atan2(v.y, v.x) * rc.z; }
    else { s = select(bottom, right, size.x - q.x < size.y - q.y); }
  } else if (q.x > size.x * 0.5) {
    let v = q - vec2<f32>(size.x - e.y, e.y);
    if (v.x > 0.0 && v.y < 0.0) { s = s_tr + atan2(v.x, -v.y) * rc.y; }
    else { s = select(top, right, size.x - q.x < q.y); }
  } else if (q.y > size.y * 0.5) {
    let v = q - vec2<f32>(e.w, size.y - e.w);
    if (v.x < 0.0 && v.y > 0.0) { s = s_bl + atan2(-v.x, v.y) * rc.w; }
    else { s = select(bottom, left, q.x < size.y - q.y); }
  } else {
    let v = q - vec2<f32>(e.x);
    if (v.x < 0.0 && v.y < 0.0) { s = s_tl + atan2(-v.y, -v.x) * rc.x; }
    else { s = select(top, left, q.x < q.y); }
  }
  return vec2<f32>(s, total);
}

fn dash_cov(s: f32, total: f32, pattern: vec3<f32>) -> f32 {
  let nominal = pattern.x + pattern.y;
  let k = max(total, 0.001) / (max(floor(total / nominal + 0.5), 1.0) * nominal);
  let period = nominal * k;
  let dash = pattern.x * k;
  let a = s + pattern.z * k - dash * 0.5;
  let m = a - period * floor(a / period + 0.5);
  return clamp(dash * 0.5 - abs(m) + 0.5, 0.0, 1.0);
}

fn bilinear_r(at: vec2<f32>, origin: vec2<f32>) -> f32 {
  let base = floor(at);
  let f = at - base;
  let t = vec2<i32>(origin + base);
  let a = textureLoad(atlas, t, 0).r;
  let b = textureLoad(atlas, t + vec2<i32>(1, 0), 0).r;
  let c = textureLoad(atlas, t + vec2<i32>(0, 1), 0).r;
  let d = textureLoad(atlas, t + vec2<i32>(1, 1), 0).r;
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

@fragment
fn fs(v: Varyings) -> @location(0) vec4<f32> {
  let k = v.params.y;
  let p = v.p;
  let half = v.rect.zw * 0.5;
  let centre = v.rect.xy + half;
  let screen = v.position.xy + projection.xy;
  if (k == 8.0) {
    var q = screen - v.rect.xy;
    var col: vec4<f32>;
    if (v.border.y != 0.0) {
      let c = cos(v.border.y);
      let s = sin(v.border.y);
      let u = screen - v.border.zw;
      q = v.border.zw + vec2<f32>(c * u.x + s * u.y, c * u.y - s * u.x) - v.rect.xy;
      let at = q - vec2<f32>(0.5);
      let base = floor(at);
      let f = at - base;
      let hi = vec2<i32>(ceil(v.rect.zw)) - vec2<i32>(1);
      var texels: array<vec4<f32>, 4>;
      for (var i = 0; i < 4; i++) {
        let t = vec2<i32>(base) + vec2<i32>(i & 1, i >> 1u);
        texels[i] = select(textureLoad(images, clamp(t, vec2<i32>(0), hi), 0), vec4<f32>(0.0),
                           any(t < vec2<i32>(0)) || any(t > hi));
      }
      col = mix(mix(texels[0], texels[1], f.x), mix(texels[2], texels[3], f.x), f.y);
    } else {
      if (any(q < vec2<f32>(0.0)) || any(q >= v.rect.zw)) { discard; }
      if (v.uv.z > 0.0) {
        let at = q * v.uv.zw / v.rect.zw - vec2<f32>(0.5);
        let base = floor(at);
        let f = at - base;
        let hi = vec2<i32>(v.uv.zw) - vec2<i32>(1);
        let t = vec2<i32>(base);
        let a = load_clamped(images, t, vec2<i32>(0), hi);
        let b = load_clamped(images, t + vec2<i32>(1, 0), vec2<i32>(0), hi);
        let c = load_clamped(images, t + vec2<i32>(0, 1), vec2<i32>(0), hi);
        let d = load_clamped(images, t + vec2<i32>(1, 1), vec2<i32>(0), hi);
        col = mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
      } else {
        col = textureLoad(images, vec2<i32>(floor(q)), 0);
      }
    }
    if (v.params.x == 1.0) { col = clamp(col, vec4<f32>(0.0), vec4<f32>(1.0)); }
    return col * v.fill.a * clip_alpha(screen, v.clip, v.fade);
  }
  if (k > 11.5) { discard; }
  var col = vec4<f32>(0.0);
  var clip_point = p;
  if (is_kind(k, 0.0)) {
    let d = sd_rounded(p - centre, half, v.radii);
    let soft = max(v.params.z, 0.5);
    let cov = clamp(0.5 - d / (2.0 * soft), 0.0, 1.0);
    if (v.params.x > 0.0) {
      let inner = clamp(0.5 - (d + v.params.x) / (2.0 * soft), 0.0, 1.0);
      col = v.fill * inner + v.border * (cov - inner);
    } else {
      col = v.fill * cov;
    }
  } else if (is_kind(k, 1.0)) {
    let sigma = max(v.params.z, 0.01);
    let corner = min(abs(v.radii.x), min(half.x, half.y));
    col = v.fill * shadow(p - centre, half, sigma, corner);
    if (v.uv.z > 0.0) {
      let hh = v.uv.zw * 0.5;
      col *= clamp(0.5 + sd_rounded(p - (v.rect.xy + v.uv.xy + hh), hh, vec4<f32>(v.radii.w)), 0.0, 1.0);
    }
  } else if (is_kind(k, 7.0)) {
    let d = sd_rounded(p - centre, half, v.radii);
    let local = (p - v.rect.xy) * v.uv.zw / v.rect.zw - vec2<f32>(0.5);
    let base = floor(local);
    let f = local - base;
    let lo = vec2<i32>(v.uv.xy);
    let hi = max(vec2<i32>(v.uv.xy + v.uv.zw) - vec2<i32>(1), lo);
    let t = lo + vec2<i32>(base);
    let premul = v.params.z > 0.5;
    let a = image_texel(load_clamped(images, t, lo, hi), premul);
    let b = image_texel(load_clamped(images, t + vec2<i32>(1, 0), lo, hi), premul);
    let c = image_texel(load_clamped(images, t + vec2<i32>(0, 1), lo, hi), premul);
    let e = image_texel(load_clamped(images, t + vec2<i32>(1, 1), lo, hi), premul);
    col = mix(mix(a, b, f.x), mix(c, e, f.x), f.y) * v.fill.a * clamp(0.5 - d, 0.0, 1.0);
  } else if (is_kind(k, 10.0)) {
    let d = sd_rounded(p - centre, half, v.radii);
    let soft = max(v.params.z, 0.5);
    let bw = v.params.x;
    let ring = clamp(0.5 - d / (2.0 * soft), 0.0, 1.0) - clamp(0.5 - (d + bw) / (2.0 * soft), 0.0, 1.0);
    let t = clamp((p.y - v.rect.y) / max(v.rect.w, 1.0), 0.0, 1.0);
    let arc = ring_arc(screen - v.rect.xy, v.rect.zw, v.radii, bw);
    col = mix(v.fill, v.border, t) * ring * dash_cov(arc.x, arc.y, v.uv.xyz);
  } else if (is_kind(k, 11.0)) {
    let d = sd_rounded(p - centre, half, v.radii);
    let soft = max(v.params.z, 0.5);
    let cov = clamp(0.5 - d / (2.0 * soft), 0.0, 1.0);
    var t0 = v.params.x;
    var t1 = v.params.w;
    let open0 = t0 >= 1.5;
    let open1 = t1 >= 1.5;
    if (open0) { t0 -= 2.0; }
    if (open1) { t1 -= 2.0; }
    var t = 0.5 + dot(p - centre, v.uv.xy);
    if (v.uv.z > 0.0) { t = length((p - v.rect.xy - v.uv.xy) / v.uv.zw); }
    if ((open0 && t < t0) || (open1 && t >= t1)) {
      col = vec4<f32>(0.0);
    } else {
      var u = clamp((t - t0) / (t1 - t0), 0.0, 1.0);
      if (t1 <= t0 + 0.000001) { u = select(0.0, 1.0, t >= t0); }
      col = mix(v.fill, v.border, u) * cov;
    }
  } else if (is_kind(k, 5.0)) {
    col = v.fill * segment(screen, v.radii.xy, v.radii.zw, v.params.x, v.params.z > 0.5);
  } else if (is_kind(k, 6.0)) {
    col = v.fill * triangle(screen, v.radii.xy, v.radii.zw, v.uv.xy, u32(round(v.params.x)));
  } else if (is_kind(k, 3.0)) {
    let cov = clamp(0.5 - sd_rounded(p - centre, half, v.radii), 0.0, 1.0);
    let spread = v.params.x;
    let ih = max(half - vec2<f32>(spread), vec2<f32>(0.0));
    let q = p - centre - v.uv.xy;
    var lit: f32;
    if (v.params.z < 0.3) {
      lit = clamp(0.5 - sd_rounded(q, ih, sign(v.radii) * max(abs(v.radii) - vec4<f32>(spread), vec4<f32>(0.0))), 0.0, 1.0);
    } else {
      lit = shadow(q, ih, v.params.z, max(min(abs(v.radii.x) - spread, min(ih.x, ih.y)), 0.0));
    }
    col = v.fill * cov * (1.0 - clamp(lit, 0.0, 1.0));
  } else if (is_kind(k, 4.0)) {
    let t = clamp((p.y - v.rect.y) / max(v.rect.w, 1.0), 0.0, 1.0);
    let soft = max(v.params.z, 0.5);
    let d = sd_rounded(p - centre, half, v.radii);
    let scov = clamp(0.5 - d / (2.0 * soft), 0.0, 1.0);
    if (v.params.x > 0.0) {
      let inner = clamp(0.5 - (d + v.params.x) / (2.0 * soft), 0.0, 1.0);
      col = v.fill * inner + mix(v.border, v.uv, t) * (scov - inner);
    } else {
      col = mix(v.fill, v.uv, t) * scov;
    }
  } else if (is_kind(k, 2.0)) {
    let rotated = v.params.x != 0.0;
    var position = screen;
    if (rotated) {
      // The pixel centre turned back about the quad's centre: its unturned point, worked out
      // here rather than taken from the interpolated p, which carries the rasteriser's snapping
      // of the turned corners.
      clip_point = screen;
      let c = cos(v.params.x);
      let s = sin(v.params.x);
      let u = screen - centre;
      position = centre + vec2<f32>(c * u.x + s * u.y, c * u.y - s * u.x);
    }
    var cov: f32;
    if (v.uv.z > 0.0 || rotated) {
      let span = select(v.rect.zw, v.uv.zw, v.uv.z > 0.0);
      cov = bilinear_r((position - v.rect.xy) * span / v.rect.zw - vec2<f32>(0.5), v.uv.xy);
    } else {
      cov = textureLoad(atlas, vec2<i32>(v.uv.xy + floor(screen - v.rect.xy)), 0).r;
    }
    col = v.fill * pow(cov, v.params.w);
  } else {
    discard;
  }
  return col * clip_alpha(clip_point, v.clip, v.fade);
}
)";

// The three vertices form one triangle reaching past clip space, so the whole target is covered
// without a vertex buffer or a diagonal seam. Each pixel loads the texel at its own coordinates,
// with no scaling or filtering, so source and target must line up texel for texel. Premultiplied
// (0.25, 0.1, 0, 0.5) becomes (0.5, 0.2, 0, 0.5). Texels with zero alpha return transparent black,
// because dividing by that alpha would give infinities or NaNs.
const std::string_view STRAIGHT_ALPHA_WGSL = R"(// Divides premultiplied colour by alpha for surfaces that take straight alpha.
@group(0) @binding(0) var source: texture_2d<f32>;

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  let corners = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  return vec4<f32>(corners[vi], 0.0, 1.0);
}

@fragment
fn fs(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
  let t = textureLoad(source, vec2<i32>(position.xy), 0);
  if (t.a > 0.0) { return vec4<f32>(t.rgb / t.a, t.a); }
  return vec4<f32>(0.0);
}
)";

// config holds the used source size, the axis and the tap count, at most 128; taps hold offset and
// weight. Tap 0 counts once and the others on both sides, so brightness holds when w0 + 2 * (w1 +
// ...) is 1. MODE 2 weights texels by overlap: at mapping 2.5, pixel 1 spans 2.5 to 5 and takes
// half of texel 2 and all of 3 and 4, divided by 2.5. Sampling fades to zero across the used edge,
// as if transparent texels lay beyond. ADDITIVE filters by hand because clamping must come before
// interpolation, which a sampler cannot do.
const std::string_view LAYER_GAUSSIAN_WGSL = R"(// Blurs a layer target in place: one axis a pass with merged bilinear taps (MODE 0), an exact
// area prefilter that shrinks the layer (MODE 2) and a bilinear scale back up (MODE 3).
override MODE: u32 = 0u;
override ADDITIVE: bool = false;

struct Uniforms {
  config: vec4<f32>,
  mapping: vec4<f32>,
  taps: array<vec4<f32>, 128>,
}

@group(0) @binding(0) var source: texture_2d<f32>;
@group(0) @binding(1) var linear: sampler;
@group(0) @binding(2) var<uniform> u: Uniforms;

@vertex
fn vs(@builtin(vertex_index) v: u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32((v << 1u) & 2u) * 2.0 - 1.0, f32(v & 2u) * 2.0 - 1.0, 0.0, 1.0);
}

// Transparent outside the used part of the source; additive layers saturated texel by texel.
fn bounded_load(t: vec2<i32>) -> vec4<f32> {
  if (any(t < vec2<i32>(0)) || any(vec2<f32>(t) >= u.config.xy)) {
    return vec4<f32>(0.0);
  }
  let c = textureLoad(source, t, 0);
  if (ADDITIVE) {
    return clamp(c, vec4<f32>(0.0), vec4<f32>(1.0));
  }
  return c;
}

// A bilinear sample at p (pixels) of the source extended by transparent black.
fn sample_zero(p: vec2<f32>) -> vec4<f32> {
  if (ADDITIVE) {
    let at = p - vec2<f32>(0.5);
    let base = floor(at);
    let f = at - base;
    let t = vec2<i32>(base);
    let a = bounded_load(t);
    let b = bounded_load(t + vec2<i32>(1, 0));
    let c = bounded_load(t + vec2<i32>(0, 1));
    let d = bounded_load(t + vec2<i32>(1, 1));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
  }
  let size = vec2<f32>(textureDimensions(source));
  let q = clamp(p, vec2<f32>(0.5), u.config.xy - vec2<f32>(0.5));
  let edge = clamp(p + vec2<f32>(0.5), vec2<f32>(0.0), vec2<f32>(1.0)) *
             clamp(u.config.xy + vec2<f32>(0.5) - p, vec2<f32>(0.0), vec2<f32>(1.0));
  return textureSampleLevel(source, linear, q / size, 0.0) * edge.x * edge.y;
}

@fragment
fn fs(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
  let p = position.xy;
  if (MODE == 2u) {
    let lo = (p - vec2<f32>(0.5)) * u.mapping.xy;
    let hi = (p + vec2<f32>(0.5)) * u.mapping.xy;
    var sum = vec4<f32>(0.0);
    for (var y = i32(floor(lo.y)); f32(y) < hi.y; y++) {
      let wy = min(hi.y, f32(y + 1)) - max(lo.y, f32(y));
      for (var x = i32(floor(lo.x)); f32(x) < hi.x; x++) {
        let wx = min(hi.x, f32(x + 1)) - max(lo.x, f32(x));
        sum += bounded_load(vec2<i32>(x, y)) * (wx * wy);
      }
    }
    return sum / (u.mapping.x * u.mapping.y);
  }
  if (MODE == 3u) {
    return sample_zero(p * u.mapping.xy);
  }
  let axis = select(vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0), u.config.z > 0.5);
  var colour = sample_zero(p) * u.taps[0].y;
  for (var i = 1; i < i32(u.config.w); i++) {
    let o = axis * u.taps[i].x;
    colour += (sample_zero(p + o) + sample_zero(p - o)) * u.taps[i].y;
  }
  return colour;
}
)";

// Both filters keep brightness. Downsampling gives the four inner taps 0.125 each and four
// overlapping outer boxes 0.125 each, which makes 1; the tent's 4 + 4 * 2 + 4 * 1 is divided by
// 16. map turns target uv into source uv, and region clamps each tap in that same space, so the
// coarse and fine textures must share one mapping. With w.x at 0.25 an upsample keeps 75% of the
// fine level. The vertex stage flips v because clip space points up and texture rows run down.
// Level is filled by a byte copy of backdrop_blur::Level, so the field orders must agree.
const std::string_view BACKDROP_BLUR_WGSL = R"(// Dual-filter pyramid over a copy of what lies behind a backdrop blur: 13-tap downsamples to
// half size and below, then 9-tap tent upsamples back to half size, crossfaded by w.x.
struct Level {
  w: vec4<f32>,
  region: vec4<f32>,
  map: vec4<f32>,
  place: vec4<f32>,
}

@group(0) @binding(0) var src: texture_2d<f32>;
@group(0) @binding(1) var fine: texture_2d<f32>;
@group(0) @binding(2) var smp: sampler;
@group(0) @binding(3) var<uniform> u: Level;

struct Varyings {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> Varyings {
  let p = vec2<f32>(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: Varyings;
  out.position = vec4<f32>(p * 2.0 - vec2<f32>(1.0), 0.0, 1.0);
  out.uv = vec2<f32>(p.x, 1.0 - p.y);
  return out;
}

// Samples never reach past the copied region: its edges repeat.
fn s(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(src, smp, clamp(uv, u.region.xy, u.region.zw), 0.0);
}

@fragment
fn fs_down(v: Varyings) -> @location(0) vec4<f32> {
  let t = 1.0 / vec2<f32>(textureDimensions(src));
  let uv = v.uv * u.map.xy + u.map.zw;
  let a = s(uv + vec2<f32>(-2.0, -2.0) * t);
  let b = s(uv + vec2<f32>(0.0, -2.0) * t);
  let c = s(uv + vec2<f32>(2.0, -2.0) * t);
  let d = s(uv + vec2<f32>(-1.0, -1.0) * t);
  let e = s(uv + vec2<f32>(1.0, -1.0) * t);
  let f = s(uv + vec2<f32>(-2.0, 0.0) * t);
  let g = s(uv);
  let h = s(uv + vec2<f32>(2.0, 0.0) * t);
  let i = s(uv + vec2<f32>(-1.0, 1.0) * t);
  let j = s(uv + vec2<f32>(1.0, 1.0) * t);
  let k = s(uv + vec2<f32>(-2.0, 2.0) * t);
  let l = s(uv + vec2<f32>(0.0, 2.0) * t);
  let m = s(uv + vec2<f32>(2.0, 2.0) * t);
  return (d + e + i + j) * 0.125 + (a + b + g + f) * 0.03125 + (b + c + h + g) * 0.03125 +
         (f + g + l + k) * 0.03125 + (g + h + m + l) * 0.03125;
}

@fragment
fn fs_up(v: Varyings) -> @location(0) vec4<f32> {
  let t = 1.0 / vec2<f32>(textureDimensions(src));
  let uv = v.uv * u.map.xy + u.map.zw;
  let edges = s(uv + vec2<f32>(t.x, 0.0)) + s(uv - vec2<f32>(t.x, 0.0)) + s(uv + vec2<f32>(0.0, t.y)) +
              s(uv - vec2<f32>(0.0, t.y));
  let corners = s(uv + t) + s(uv - t) + s(uv + vec2<f32>(t.x, -t.y)) + s(uv + vec2<f32>(-t.x, t.y));
  let c = (s(uv) * 4.0 + edges * 2.0 + corners) / 16.0;
  let fine_colour = textureSampleLevel(fine, smp, clamp(uv, u.region.xy, u.region.zw), 0.0);
  return mix(fine_colour, c, u.w.x);
}
)";

// The backdrop composite up to its record struct.
const std::string_view BACKDROP_COMPOSITE_WGSL_HEAD = R"(// Draws a blurred backdrop through a backdrop-blur record's rounded rectangle, clip and opacity.
struct Globals {
  viewport: vec2<f32>,
  pad: vec2<f32>,
  flags: vec4<f32>,
};

@group(0) @binding(0) var<uniform> g: Globals;
@group(0) @binding(1) var atlas: texture_2d<f32>;
@group(0) @binding(2) var images: texture_2d<f32>;
@group(0) @binding(3) var<uniform> projection: vec4<f32>;

struct Level {
  w: vec4<f32>,
  region: vec4<f32>,
  map: vec4<f32>,
  place: vec4<f32>,
}

@group(1) @binding(0) var blurred: texture_2d<f32>;
@group(1) @binding(1) var smp: sampler;
@group(1) @binding(2) var<uniform> u: Level;

)";

// The composite after its record struct.
const std::string_view BACKDROP_COMPOSITE_WGSL_BODY = R"(
struct Varyings {
  @builtin(position) position: vec4<f32>,
  @location(0) p: vec2<f32>,
  @location(1) @interpolate(flat) rect: vec4<f32>,
  @location(2) @interpolate(flat) radii: vec4<f32>,
  @location(3) @interpolate(flat) fill: vec4<f32>,
  @location(4) @interpolate(flat) clip: vec4<f32>,
  @location(5) @interpolate(flat) fade: vec4<u32>,
};

@vertex
fn vs(@builtin(vertex_index) vi: u32, r: Record) -> Varyings {
  let corner = vec2<f32>(f32(vi & 1u), f32(vi >> 1u));
  let p = r.rect.xy - vec2<f32>(1.0) + corner * (r.rect.zw + vec2<f32>(2.0));
  let size_px = select(g.viewport, projection.zw, projection.z > 0.0);
  let local = p - projection.xy;
  var out: Varyings;
  out.position = vec4<f32>(local.x / size_px.x * 2.0 - 1.0, 1.0 - local.y / size_px.y * 2.0, 0.0, 1.0);
  out.p = p;
  out.rect = r.rect;
  out.radii = r.radii;
  out.fill = r.fill;
  out.clip = r.clip;
  out.fade = r.fade;
  return out;
}

@fragment
fn fs(v: Varyings) -> @location(0) vec4<f32> {
  let half = v.rect.zw * 0.5;
  let centre = v.rect.xy + half;
  let coverage = clamp(0.5 - sd_rounded(v.p - centre, half, v.radii), 0.0, 1.0) * clip_alpha(v.p, v.clip, v.fade) * v.fill.a;
  let colour = textureSampleLevel(blurred, smp, (v.p - u.place.xy) / u.place.zw, 0.0);
  return colour * coverage;
}
)";

// Builds the module behind the renderer's main pipelines. The parts may refer to each other
// freely, since WGSL resolves module-scope names in any order, but each name may be declared only
// once across the joined text: a helper added to the body must not reuse a name from the clip
// maths or the record struct. A WGSL directive such as enable would have to go in front of the
// first part, because directives must precede all declarations.
std::string uber_source() {
  // Copies the view into an owned string to append to. The body calls sd_rounded and clip_alpha
  // from this part, and the backdrop composite calls the same two, so a blur's rounded edge and
  // clip match those of the shapes drawn around it.
  std::string source(CLIP_WGSL);
  // In Globals, pad fills bytes 8 to 15 so that flags starts at 16, the alignment a vec4 needs.
  // projection lets records in window pixels be drawn into a target that covers only part of the
  // window: xy is subtracted, and zw replaces the viewport size when z is positive. With origin
  // 100 and width 200, x = 150 becomes 50 / 200 * 2 - 1 = -0.5. The fragment stage adds xy back to
  // get window pixels again. flags.x above 0.5 makes image texels sRGB-encoded before they are
  // filtered and blended.
  source += UBER_WGSL_HEAD;
  // Declares Record, the type the vertex stage takes as its per-instance input. The field
  // locations here must agree with the vertex layout the pipeline is made with, or the stage reads
  // fields from the wrong bytes. Both modules that draw records take the struct from this one
  // generator, so a changed record reaches them together.
  source += ::gpu::render_record::wgsl_struct();
  // params.y selects the kind. The vertex stage grows quads to fit soft edges, by 3 sigma + 1 px
  // for kind 1, and collapses kinds above 11.5 to nothing. Kind 10 stretches its dashes to close
  // the ring: a 104 px perimeter with dash 6 and gap 4 takes 10 periods of 10.4. Kind 11 adds 2 to
  // a stop to leave its outer side undrawn, so 2.25 means stop 0.25 with nothing before it. In
  // kind 6, edges that are not antialiased are tested in one fixed direction, so two triangles
  // sharing an edge never both claim a pixel on it. Unhandled kinds are discarded.
  source += UBER_WGSL_BODY;
  return source;
}

// Needs neither the clip maths nor the record struct, because it works on a finished texture. The
// copy into a string gives it the same signature as the joined sources, which the module table
// relies on.
std::string straight_alpha_source() { return std::string(STRAIGHT_ALPHA_WGSL); }
// One text serves all the blur's passes: MODE and ADDITIVE are override constants, fixed when a
// pipeline is created, so each combination needs its own pipeline and not its own source. Left
// unset, they give the one-axis pass without saturation. A MODE other than 2 or 3 also falls
// through to that pass.
std::string layer_gaussian_source() { return std::string(LAYER_GAUSSIAN_WGSL); }
// Holds two fragment entry points over one vertex stage. fs_down fills the levels from the finest
// to the coarsest, then fs_up walks back to level 0. Only fs_up reads the fine texture. The
// pyramid passes draw three vertices under a scissor around the blurred region, so texels outside
// that footprint keep no meaningful content, and the region clamp keeps taps from reaching them.
std::string backdrop_blur_source() { return std::string(BACKDROP_BLUR_WGSL); }

// Builds the module that puts the finished pyramid back on the target. It is drawn with the
// renderer's own instance buffer, with the blur's record index as first instance, so rectangle,
// radii, clip and opacity come straight from the record and need no second copy.
std::string backdrop_composite_source() {
  std::string source(CLIP_WGSL);
  // Group 0 repeats the uber shader's four bindings, although the atlas and images go unread here,
  // so that the bind group already made for the frame or for a layer target can be bound
  // unchanged. A change to those bindings must be made in both heads. Group 1 adds the blurred
  // result and its Level, the same layout the pyramid shader declares, chosen by a dynamic offset
  // to the blur's slot.
  source += BACKDROP_COMPOSITE_WGSL_HEAD;
  // Has to be the same struct as in the uber module, since both pipelines read the one instance
  // buffer.
  source += ::gpu::render_record::wgsl_struct();
  // The quad is one pixel larger on each side so that the antialiased edge is not cut off. place
  // maps window pixels to the blurred texture: with origin 100 and size 400, x = 200 samples at u
  // = 0.25. Of the fill only alpha is used, as opacity. Coverage scales all four channels, which
  // keeps the colour premultiplied: half coverage of (0.4, 0.2, 0, 1) gives (0.2, 0.1, 0, 0.5).
  source += BACKDROP_COMPOSITE_WGSL_BODY;
  return source;
}

// Passes the clip maths in as an argument, so the video shader gets it from here and keeps no copy
// of its own. A renamed or changed function in that text therefore concerns this module too, not
// only the two joined above.
std::string video_source() { return native_surface::pipeline::video_shader_source(CLIP_WGSL); }

// Lists every module this code can produce, by name. The entries hold the functions and not their
// text, so listing the modules builds no strings; the caller pays for a source only when it calls
// that entry, and again on each further call. A new source function must be given a row here, or
// code that walks the list will not see it.
std::span<const WgslModule> wgsl_modules() {
  // Static storage is what makes the returned span valid after the call: a plain local array would
  // be gone by then. Being constexpr, the table is filled at compile time and needs no
  // initialisation at run time, so it can be read at any point of start-up.
  static constexpr WgslModule MODULES[] = {
      {"uber", uber_source},
      {"straight_alpha", straight_alpha_source},
      {"layer_gaussian", layer_gaussian_source},
      {"backdrop_blur", backdrop_blur_source},
      {"backdrop_blur_composite", backdrop_composite_source},
      {"video", video_source},
  };
  // The span takes its length from the array's type, so adding or removing a row needs no count to
  // be updated. It only refers to the table and owns nothing.
  return MODULES;
}

}  // namespace vorn::render
