// vorn: function fs digest 54aa115b46bd8597e66d21a56e4a13a842c08618a27e559f4177ed613201120a entry fs plan (0,0)t0
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct fsOutput {
    metal::float4 member [[color(0)]];
};
fragment fsOutput fs(
    metal::float4 position [[position]]
  , metal::texture2d<float, metal::access::sample> source [[texture(0)]]
) {
    const metal::float4 t = source.read(metal::min(metal::uint2(metal::int2(position.xy)), metal::uint2(source.get_width(metal::min(uint(0), source.get_num_mip_levels() - 1u)), source.get_height(metal::min(uint(0), source.get_num_mip_levels() - 1u))) - 1), metal::min(uint(0), source.get_num_mip_levels() - 1u));
    if ((t.a > 0.0)) {
        return fsOutput {metal::float4((t.rgb / t.a), t.a)};
    }
    return fsOutput {metal::float4(0.0)};
}
