// The desktop compositor's WGSL module: the backdrop, each window cut to its curved corners, and
// a soft drop shadow made from a quarter-resolution coverage mask blurred in two passes. The CPU
// back end runs it as the kernel its digest names (sys/gpu/cpu/kernels/desktop_composite.cpp).
#include "vorn/src/app/desktop/composite.h"

namespace vorn::desktop::composite {

// Draws a window's shadow in four steps and the window itself in one, every entry point sharing
// one bind group whose texture changes with the pass. fs_mask averages the corner-cut alpha of 4 x
// 4 window pixels into a texel: with a pad of 40, texel 0 covers pixels -40 to -37 and is empty.
// fs_blur_x and fs_blur_y each read the mask before them; texels outside it add weight but no
// coverage, so edges fade. fs_shadow stretches the result under the window as black, and fs_window
// scales all four premultiplied channels by corner coverage. Win must match WindowRecord field for
// field, and DOWN its C++ namesake.
const std::string_view COMPOSITE_WGSL = R"(struct Win {
  origin: vec2<f32>,
  size: vec2<f32>,
  out_size: vec2<f32>,
  shadow_offset: vec2<f32>,
  mask_size: vec2<f32>,
  radius: f32,
  pad: f32,
  sigma: f32,
  opacity: f32,
  unused: vec2<f32>,
};

@group(0) @binding(0) var<uniform> win: Win;
@group(0) @binding(1) var tex: texture_2d<f32>;
@group(0) @binding(2) var samp: sampler;

const DOWN: f32 = 4.0;

fn quad_corner(i: u32) -> vec2<f32> {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0),
                                    vec2<f32>(0.0, 1.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0));
  return corners[i];
}

fn to_clip(p: vec2<f32>) -> vec4<f32> {
  return vec4<f32>(p.x / win.out_size.x * 2.0 - 1.0, 1.0 - p.y / win.out_size.y * 2.0, 0.0, 1.0);
}

// Signed distance from q (window pixels) to the window's rectangle with curved corners.
fn corner_distance(q: vec2<f32>) -> f32 {
  let half = win.size * 0.5;
  let r = min(win.radius, min(half.x, half.y));
  let d = abs(q - half) - half + vec2<f32>(r, r);
  return length(max(d, vec2<f32>(0.0, 0.0))) + min(max(d.x, d.y), 0.0) - r;
}

@vertex
fn vs_full(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  var points = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  return vec4<f32>(points[i], 0.0, 1.0);
}

@vertex
fn vs_window(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  return to_clip(win.origin + quad_corner(i) * win.size);
}

@vertex
fn vs_shadow(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  let pad = vec2<f32>(win.pad, win.pad);
  return to_clip(win.origin + win.shadow_offset - pad + quad_corner(i) * (win.size + 2.0 * pad));
}

@fragment
fn fs_backdrop(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  return textureLoad(tex, vec2<i32>(p.xy), 0);
}

@fragment
fn fs_window(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  let local = p.xy - win.origin;
  let texel = textureLoad(tex, vec2<i32>(floor(local)), 0);
  return texel * clamp(0.5 - corner_distance(local), 0.0, 1.0);
}

@fragment
fn fs_mask(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  let base = floor(p.xy) * DOWN - vec2<f32>(win.pad, win.pad);
  var sum = 0.0;
  for (var y = 0; y < 4; y = y + 1) {
    for (var x = 0; x < 4; x = x + 1) {
      let q = base + vec2<f32>(f32(x), f32(y));
      if (q.x >= 0.0 && q.y >= 0.0 && q.x < win.size.x && q.y < win.size.y) {
        let alpha = textureLoad(tex, vec2<i32>(q), 0).a;
        sum = sum + alpha * clamp(0.5 - corner_distance(q + vec2<f32>(0.5, 0.5)), 0.0, 1.0);
      }
    }
  }
  return vec4<f32>(sum / 16.0, 0.0, 0.0, 1.0);
}

fn blur(p: vec2<f32>, step: vec2<i32>) -> vec4<f32> {
  let s = max(win.sigma, 0.5);
  let reach = i32(ceil(3.0 * s));
  let dims = vec2<i32>(textureDimensions(tex));
  let centre = vec2<i32>(floor(p));
  var sum = 0.0;
  var total = 0.0;
  for (var k = -reach; k <= reach; k = k + 1) {
    let w = exp(-f32(k * k) / (2.0 * s * s));
    total = total + w;
    let at = centre + step * k;
    if (at.x >= 0 && at.y >= 0 && at.x < dims.x && at.y < dims.y) {
      sum = sum + w * textureLoad(tex, at, 0).r;
    }
  }
  return vec4<f32>(sum / total, 0.0, 0.0, 1.0);
}

@fragment
fn fs_blur_x(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  return blur(p.xy, vec2<i32>(1, 0));
}

@fragment
fn fs_blur_y(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  return blur(p.xy, vec2<i32>(0, 1));
}

@fragment
fn fs_shadow(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  let m = (p.xy - win.origin - win.shadow_offset + vec2<f32>(win.pad, win.pad)) / DOWN;
  let coverage = textureSample(tex, samp, m / win.mask_size).r;
  return vec4<f32>(0.0, 0.0, 0.0, coverage * win.opacity);
}
)";

}  // namespace vorn::desktop::composite
