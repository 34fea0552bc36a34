// vorn: function main_ digest 0e8a32e3d109d56da5520ae2ad02d9177ae17e2cd18a1cd11fdd19d2a69d38ea entry main plan (0,0)b0w sizes b1 for (0,0)
#include <metal_stdlib>
#include <simd/simd.h>

using metal::uint;

struct _mslBufferSizes {
    uint size0;
};
struct array_vec4_u32_rt {
    metal::uint4 inner[1];
};

kernel void main_(
    metal::uint3 id [[thread_position_in_grid]]
  , metal::uint3 groups [[threadgroups_per_grid]]
  , device array_vec4_u32_rt& ids [[buffer(0)]]
  , constant _mslBufferSizes& _buffer_sizes [[buffer(1)]]
) {
    const uint width = (groups.x * 4u);
    const uint index = ((id.y * width) + id.x);
    if ((index < ((_buffer_sizes.size0 - 0u) / 16u))) {
        ids.inner[metal::min(unsigned(index), (((_buffer_sizes.size0 - 0u) / 16u) - 1u))] = metal::uint4(id, 1u);
    }
}
