/*
 * Uploads pixels to the X server and has the Render extension turn them into a cursor.
 * `make_image_cursor` checks the size and finds a 32-bit ARGB format first, so every refusal
 * happens before any server object exists. It then reorders the bytes, fills a pixmap in bands,
 * wraps it in a picture and creates the cursor from that.
 */
#include "sys/window_shell/x11/image_cursor.h"

#include <xcb/render.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace sys::window_shell::x11 {

namespace {

// The 32-bit picture format with alpha in the top byte and red, green, blue below it, as a
// little-endian ARGB word.
std::optional<xcb_render_pictformat_t> image_cursor_argb32(xcb_connection_t* c) {
  xcb_render_query_pict_formats_reply_t* reply =
      xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
  if (!reply) return std::nullopt;
  std::optional<xcb_render_pictformat_t> found;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(reply); it.rem && !found; xcb_render_pictforminfo_next(&it)) {
    const xcb_render_pictforminfo_t& f = *it.data;
    const xcb_render_directformat_t& d = f.direct;
    if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xff &&
        d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0 &&
        d.blue_mask == 0xff) {
      found = f.id;
    }
  }
  // The reply is malloc'd by xcb and `found` holds a copied id, so it can go before the return.
  std::free(reply);
  return found;
}

}  // namespace

xcb_cursor_t make_image_cursor(xcb_connection_t* c, xcb_window_t root, uint32_t width, uint32_t height, uint32_t hot_x,
                               uint32_t hot_y, std::span<const uint8_t> rgba) {
  // The zero tests come first because the size test divides by `width`, which also avoids an
  // overflowing product. For 2 by 2 pixels, 16 bytes give 16 / 4 / 2 = 2 rows and pass, while 15
  // give 1 and are refused.
  if (width == 0 || height == 0 || width > 0xffff || height > 0xffff || rgba.size() / 4 / width < height) {
    return XCB_CURSOR_NONE;
  }
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
  if (!render || !render->present) return XCB_CURSOR_NONE;
  const std::optional<xcb_render_pictformat_t> format = image_cursor_argb32(c);
  if (!format) return XCB_CURSOR_NONE;

  // Premultiplied RGBA bytes become the server's ARGB words, stored little-endian (B, G, R, A).
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i];
    bgra[i + 3] = rgba[i + 3];
  }
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 32, pixmap, root, uint16_t(width), uint16_t(height));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // A request holds at most the server's maximum length: large images go up in bands of rows.
  const size_t max_bytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
  const size_t row = size_t(width) * 4;
  // At least one row per band, or the loop would never advance. With a maximum of 65535 units,
  // `max_bytes` is 262076; a 256-pixel row takes 1024 bytes, so a band holds 255 rows and a
  // 300-row image goes up as 255 and 45.
  const uint32_t band = uint32_t(std::max<size_t>(1, max_bytes / row));
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = std::min(band, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0, int16_t(y), 0, 32,
                  uint32_t(row * rows), bgra.data() + row * y);
  }
  const xcb_render_picture_t picture = xcb_generate_id(c);
  xcb_render_create_picture(c, picture, pixmap, *format, 0, nullptr);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  xcb_render_create_cursor(c, cursor, picture, uint16_t(std::min(hot_x, width - 1)), uint16_t(std::min(hot_y, height - 1)));
  // The cursor outlives its sources, so only the cursor is left for the caller to free.
  xcb_render_free_picture(c, picture);
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, pixmap);
  return cursor;
}

}  // namespace sys::window_shell::x11
