#pragma once
// Float tiles written out in their target's format: 8-bit (sRGB through an exact table, the
// same bytes whichever lanes do it), half and full floats; and rounded in place to what that
// format keeps, between draws.
#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {

// Writes the tile's float pixels over `box` (from `in`, `stride` floats a row) as `format`: the
// target's own, or the twin its view writes as.
void store_tile(TextureState& t, TextureFormat format, const PixelBox& box, const float* in, int stride);
// Rounds the float pixels over `box` (from `rgba`, `stride` floats a row) to what `format` keeps
// of them, as they read back: a GPU blends each draw over the value the draw before stored in
// the target (8-bit sRGB decoded again, 8-bit, half float), so the next draw must find that value,
// not the float it came from. Storing a rounded pixel gives the bytes storing it unrounded gives.
void round_to_stored(TextureFormat format, const PixelBox& box, float* rgba, int stride);
// round_to_stored's form for one row of n pixels of `format` where this processor runs it, for
// callers that round many short stretches: the form is chosen once, not a stretch.
using RoundRow = void (*)(float* row, int n);
RoundRow round_row_of(TextureFormat format);
// What an sRGB target keeps of a float, for kernels that round what they blend over as they
// read it: entry round(clamp(c, 0, 1) x 65535) for a colour channel c, entry SRGB_KEPT_ALPHA +
// round(clamp(a, 0, 1) x 255) for alpha, the entries round_to_stored takes.
const float* srgb_kept_values();
constexpr int SRGB_KEPT_ALPHA = 65536;
// Whether passes over `format` blend in place: a tile kept as the target stores its pixels
// (StoredPixels), each draw's pixels read from it (load_span), blended in float and written
// back (store_span), so the next draw blends over what the target would hold. 8-bit targets,
// sRGB or not, and half floats, where the processor has the lanes for it.
bool blends_in_place(TextureFormat format);
// n pixels of row y from x0 as floats (4 a pixel), as load_texel_as reads them.
void load_span(const StoredPixels& px, int x0, int y, int n, float* out);
// n float pixels written over row y from x0 as the format stores them, with store_tile's bytes.
// `below_last`: the last store_span on this thread wrote row y - 1 over the same columns, from
// floats left unchanged since, so groups whose floats equal the row above's take its bytes.
void store_span(const StoredPixels& px, int x0, int y, int n, const float* in, bool below_last = false);
// A stretch [x0, x1) of row y.
struct RowPiece {
  int y = 0, x0 = 0, x1 = 0;
};
// load_span and store_span over each of `count` pieces, in rows from the top, into and from the
// tile's floats where the tile has them (tile.at): a draw's area in a tile kept as the target
// stores it is hundreds of short stretches, so the format's row form is chosen once, not a
// stretch. A row stored as one piece over the columns of the row before's one piece takes that
// row's bytes where its floats are the same (a shadow's or a card's straight sides).
void load_spans(const StoredPixels& px, const RowPiece* pieces, int count, const Tile& tile);
void store_spans(const StoredPixels& px, const RowPiece* pieces, int count, const Tile& tile);
// n pixels of row y from x0 set to one colour, the bytes store_span gives it.
void fill_span(const StoredPixels& px, int x0, int y, int n, const float colour[4]);
// Formats store_tile writes; a pass over any other leaves the target's bytes alone.
bool stored_format(TextureFormat f);

}  // namespace gpu::cpu
