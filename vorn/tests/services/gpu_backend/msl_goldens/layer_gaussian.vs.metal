// vorn: function vs digest 61ac8bcc722c9467132f1d959c06cc3529ebc81c05217c6cd2977139f039482b entry vs plan 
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

struct vsOutput {
    metal::float4 member [[position]];
};
vertex vsOutput vs(
    uint v [[vertex_id]]
) {
    return vsOutput {metal::float4(((static_cast<float>(((v << 1u) & 2u)) * 2.0) - 1.0), ((static_cast<float>((v & 2u)) * 2.0) - 1.0), 0.0, 1.0)};
}
