#pragma once
// The bitmap strike a size is drawn from, for faces the font reader cannot scale.
#include <ft2build.h>
#include FT_FREETYPE_H

namespace sys::font_collection {

// The smallest strike at least `px` pixels per em, else the largest; -1 when there is none.
inline int nearest_strike(FT_Face face, double px) {
  int best = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    double ppem = double(face->available_sizes[i].y_ppem) / 64;
    double best_ppem = best < 0 ? 0 : double(face->available_sizes[best].y_ppem) / 64;
    if (best < 0 || (ppem >= px && (best_ppem < px || ppem < best_ppem)) || (best_ppem < px && ppem > best_ppem))
      best = i;
  }
  return best;
}

}  // namespace sys::font_collection
