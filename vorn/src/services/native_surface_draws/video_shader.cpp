/*
 * Keeps the surface shader's WGSL as text and appends it to the caller's clip maths to make one
 * module. Both stages work in window pixels: the vertex stage subtracts the target's origin,
 * viewport.zw, to place the strip, and the fragment stage adds it back, so box, picture and clip
 * share one coordinate space even in a layer.
 */
#include "vorn/src/services/native_surface_draws/video_shader.h"

namespace vorn::native_surface::pipeline {

namespace {

// The nine vec4 fields mirror the 144-byte Uniforms in surface_renderer.h, so order and types must
// change together. In fs, orient turns the position about the picture's centre: with (0, 1, -1, 0)
// a 640 by 360 picture spans 360 by 640 in the buffer. With sampling.x set, one texel is loaded
// unfiltered, luma (101, 57) pairing with chroma (50, 28). Otherwise sampling.yz of 1920 by 1080
// over a size of 640 by 360 averages 3 by 3 taps within one target pixel, at most 8 per axis.
// Limited-range luma 16 maps to 0 and 235 to 1.
const std::string_view VIDEO_WGSL = R"(// Native surfaces: one picture placed, converted and clipped inside its element's box.
struct Uniforms {
  viewport: vec4<f32>,
  node: vec4<f32>,
  image: vec4<f32>,
  radii: vec4<f32>,
  clip: vec4<f32>,
  fade: vec4<u32>,
  color: vec4<f32>,
  sampling: vec4<f32>,
  orient: vec4<f32>,
}

@group(0) @binding(0) var<uniform> u: Uniforms;
@group(0) @binding(1) var plane0: texture_2d<f32>;
@group(0) @binding(2) var plane1: texture_2d<f32>;
@group(0) @binding(3) var filtering: sampler;

// The strip is the box grown by a pixel on each side, as the instance shader grows its quads:
// pixels whose centres lie just outside the box still get their share of its antialiased edge.
// The fragment stage bounds the picture to its rectangle and the box.
@vertex
fn vs(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  let corner = vec2<f32>(f32(vi & 1u), f32(vi >> 1u));
  let p = u.node.xy - vec2<f32>(1.0) + corner * (u.node.zw + vec2<f32>(2.0));
  let local = p - u.viewport.zw;
  return vec4<f32>(local.x / u.viewport.x * 2.0 - 1.0, 1.0 - local.y / u.viewport.y * 2.0, 0.0, 1.0);
}

fn to_linear(v: vec3<f32>) -> vec3<f32> {
  let x = clamp(v, vec3<f32>(0.0), vec3<f32>(1.0));
  if (u.color.z > 1.5) { return x; }
  if (u.color.z < 0.5) {
    return select(pow((x + vec3<f32>(0.055)) / 1.055, vec3<f32>(2.4)), x / 12.92, x <= vec3<f32>(0.04045));
  }
  return select(pow((x + vec3<f32>(0.099)) / 1.099, vec3<f32>(1.0 / 0.45)), x / 4.5, x < vec3<f32>(0.081));
}

fn convert(s: vec4<f32>, chroma: vec2<f32>) -> vec4<f32> {
  if (u.color.x < 0.5) { return vec4<f32>(to_linear(s.rgb) * s.a, s.a); }
  var y = s.r;
  var c = chroma - vec2<f32>(128.0 / 255.0);
  if (u.color.x < 1.5) {
    y = (y - 16.0 / 255.0) * (255.0 / 219.0);
    c = c * (255.0 / 224.0);
  }
  let kr = select(0.299, 0.2126, u.color.y > 0.5);
  let kb = select(0.114, 0.0722, u.color.y > 0.5);
  let r = y + 2.0 * (1.0 - kr) * c.y;
  let b = y + 2.0 * (1.0 - kb) * c.x;
  let g = (y - kr * r - kb * b) / (1.0 - kr - kb);
  return vec4<f32>(to_linear(vec3<f32>(r, g, b)), 1.0);
}

fn sample_at(uv: vec2<f32>) -> vec4<f32> {
  return convert(textureSampleLevel(plane0, filtering, uv, 0.0), textureSampleLevel(plane1, filtering, uv, 0.0).rg);
}

@fragment
fn fs(@builtin(position) frag: vec4<f32>) -> @location(0) vec4<f32> {
  let p = frag.xy + u.viewport.zw;
  var local = p - u.image.xy;
  let rel = local / u.image.zw;
  if (rel.x < 0.0 || rel.y < 0.0 || rel.x >= 1.0 || rel.y >= 1.0) { discard; }
  if (u.sampling.w > 0.5) { local.x = u.image.z - local.x; }
  let o = u.orient;
  let size = vec2<f32>(abs(o.x) * u.image.z + abs(o.y) * u.image.w, abs(o.z) * u.image.z + abs(o.w) * u.image.w);
  let centred = local - u.image.zw * 0.5;
  let buffer = vec2<f32>(o.x * centred.x + o.y * centred.y, o.z * centred.x + o.w * centred.y) + size * 0.5;
  var colour = vec4<f32>(0.0);
  if (u.sampling.x > 0.5) {
    let texel = vec2<i32>(floor(buffer));
    colour = convert(textureLoad(plane0, texel, 0), textureLoad(plane1, texel / 2, 0).rg);
  } else {
    let uv = buffer / size;
    let taps = clamp(vec2<i32>(ceil(u.sampling.yz / size)), vec2<i32>(1), vec2<i32>(8));
    let n = vec2<f32>(taps);
    for (var y = 0; y < taps.y; y++) {
      for (var x = 0; x < taps.x; x++) {
        colour += sample_at(uv + ((vec2<f32>(f32(x), f32(y)) + vec2<f32>(0.5)) / n - vec2<f32>(0.5)) / size);
      }
    }
    colour = colour / (n.x * n.y);
  }
  let half = u.node.zw * 0.5;
  let coverage = clamp(0.5 - sd_rounded(p - u.node.xy - half, half, u.radii), 0.0, 1.0);
  return colour * (coverage * clip_alpha(p, u.clip, u.fade) * u.color.w);
}
)";

}  // namespace

std::string video_shader_source(std::string_view clip_wgsl) {
  std::string source(clip_wgsl);
  // WGSL needs module-scope names to be unique, so the clip maths must not declare names used
  // here, such as Uniforms, u, vs or fs.
  source += VIDEO_WGSL;
  return source;
}

}  // namespace vorn::native_surface::pipeline
