/*
 * Turns TIFF bytes into a PNG image and PNG bytes into a TIFF, with libtiff working on memory
 * through client callbacks. Incoming TIFF first passes a hand-written check of its first
 * directory; libtiff then decodes it and `encode_png` packs the pixels. The other way,
 * `decode_png` supplies the pixels and scanlines go one by one into a growing string. Both
 * directions share one stream type, whose `writing` flag picks the buffer.
 */
#include "vorn/src/text/clipboard/tiff.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "vorn/src/text/clipboard/png_codec.h"

namespace vorn::clipboard {

namespace {

// Reads integers in the file's own byte order: bytes 2A 00 give 42 when little-endian and 10752
// otherwise. Bounds are not checked here, so a caller must first know that the bytes exist.
struct Header {
  bool little = true;
  std::string_view bytes;
  uint32_t u16(size_t at) const {
    const auto b0 = uint8_t(bytes[at]), b1 = uint8_t(bytes[at + 1]);
    return little ? uint32_t(b0 | b1 << 8) : uint32_t(b1 | b0 << 8);
  }
  uint32_t u32(size_t at) const {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  }
};

// The size the first directory names, read without the decoder.
bool header_size_fits(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > kMaxTiffBytes) return false;
  Header h{bytes.substr(0, 2) == "II", bytes};
  if (bytes.substr(0, 2) != "II" && bytes.substr(0, 2) != "MM") return false;
  if (h.u16(2) != 42) return false;
  const uint64_t offset = h.u32(4);
  if (bytes.size() < offset + 2) return false;
  const uint64_t count = std::min<uint64_t>(h.u16(offset), 4096);
  // Entries take 12 bytes each, so the claimed count is cut to what the data holds: 50 bytes with
  // the directory at 8 leave (50 - 8 - 2) / 12 = 3 whole entries.
  const uint64_t fit = (bytes.size() - offset - 2) / 12;
  uint64_t width = 0, height = 0;
  for (uint64_t i = 0; i < std::min(count, fit); ++i) {
    const size_t e = offset + 2 + i * 12;
    const uint32_t tag = h.u16(e), type = h.u16(e + 2), n = h.u32(e + 4);
    if ((tag != 256 && tag != 257) || n != 1) continue;
    std::optional<uint64_t> value;
    // BYTE, SHORT and LONG values sit at the start of the value field in either byte order.
    // Another type counts as 0, and a repeated tag takes its last value.
    if (type == 1) value = uint8_t(bytes[e + 8]);
    else if (type == 3) value = h.u16(e + 8);
    else if (type == 4) value = h.u32(e + 8);
    (tag == 256 ? width : height) = value.value_or(0);
  }
  return width != 0 && height != 0 && width * height <= content::MAX_IMAGE_PIXELS;
}

// A TIFF in memory: read from the caller's bytes, or written into a string of its own.
struct TiffStream {
  std::string_view input;
  std::string output;
  bool writing = false;
  uint64_t at = 0;
  std::string_view bytes() const { return writing ? std::string_view(output) : input; }
};
tmsize_t read_proc(thandle_t h, void* out, tmsize_t size) {
  auto* m = static_cast<TiffStream*>(h);
  const std::string_view bytes = m->bytes();
  // Cuts the request to what is left: at 90 of 100 bytes, asking for 20 gives 10, and a position
  // past the end gives 0.
  const uint64_t n = std::min<uint64_t>(uint64_t(size), bytes.size() - std::min<uint64_t>(m->at, bytes.size()));
  std::memcpy(out, bytes.data() + m->at, n);
  m->at += n;
  return tmsize_t(n);
}
tmsize_t write_proc(thandle_t h, void* data, tmsize_t size) {
  auto* m = static_cast<TiffStream*>(h);
  if (!m->writing) return 0;
  // Grows the string only when the write passes its end, so going back to patch earlier bytes
  // keeps the rest. A gap left by a seek is filled with zeros.
  if (m->output.size() < m->at + uint64_t(size)) m->output.resize(m->at + uint64_t(size));
  std::memcpy(m->output.data() + m->at, data, size_t(size));
  m->at += uint64_t(size);
  return size;
}
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffStream*>(h);
  // The offset is unsigned, so a backward seek arrives wrapped and the addition wraps it back: -4
  // from 100 gives 96.
  const uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes().size() : 0;
  m->at = base + off;
  return m->at;
}
// Nothing to release: the stream belongs to the function that opened the handle.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<TiffStream*>(h)->bytes().size(); }
// Returning 0 declines memory mapping, so libtiff goes through `read_proc`.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// The library reports to standard error by default; a bad image here is an expected answer.
void silence_decoder() {
  static std::once_flag quiet;
  // The handlers are global to libtiff, so setting them once serves the whole process.
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

}  // namespace

std::optional<content::ClipboardImage> tiff_to_png(std::string_view bytes) {
  if (!header_size_fits(bytes)) return std::nullopt;
  silence_decoder();
  TiffStream memory{bytes, {}, false, 0};
  TIFF* tif = TIFFClientOpen("clipboard", "rm", &memory, read_proc, write_proc, seek_proc, close_proc, size_proc,
                             map_proc, unmap_proc);
  if (!tif) return std::nullopt;
  uint32_t width = 0, height = 0;
  std::optional<content::ClipboardImage> image;
  // Checked again with the decoder's own values, because these size the raster.
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) && width > 0 &&
      height > 0 && uint64_t(width) * height <= content::MAX_IMAGE_PIXELS) {
    std::vector<uint32_t> raster(size_t(width) * height);
    // Top-left orientation gives rows from the top down, as `encode_png` takes them. The final 0
    // lets libtiff carry on after a read error where it can.
    if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      std::string rgba(raster.size() * 4, '\0');
      for (size_t i = 0; i < raster.size(); ++i) {
        // The macros unpack by value, so the bytes come out in R, G, B, A order on any machine.
        rgba[i * 4] = char(TIFFGetR(raster[i]));
        rgba[i * 4 + 1] = char(TIFFGetG(raster[i]));
        rgba[i * 4 + 2] = char(TIFFGetB(raster[i]));
        rgba[i * 4 + 3] = char(TIFFGetA(raster[i]));
      }
      if (std::optional<std::string> png = encode_png(width, height, rgba); png && png->size() <= content::MAX_IMAGE_BYTES) {
        image = content::ClipboardImage::from_png(*png);
      }
    }
  }
  TIFFClose(tif);
  return image;
}

std::optional<std::string> png_to_tiff(std::string_view png) {
  // The limit is in bytes, hence four per pixel.
  const std::optional<RgbaPixels> pixels = decode_png(png, size_t(content::MAX_IMAGE_PIXELS) * 4);
  if (!pixels) return std::nullopt;
  silence_decoder();
  TiffStream out{{}, {}, true, 0};
  TIFF* tif = TIFFClientOpen("clipboard", "w", &out, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                             unmap_proc);
  if (!tif) return std::nullopt;
  // Declares the fourth sample as straight alpha, which is what `decode_png` delivers.
  const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pixels->width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, pixels->height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, pixels->height);
  bool ok = true;
  for (uint32_t y = 0; y < pixels->height && ok; ++y) {
    ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(pixels->rgba.data()) + size_t(y) * pixels->width * 4, y, 0) == 1;
  }
  // Closing writes out what libtiff still holds, including the directory, so it must happen before
  // `output` is moved away.
  TIFFClose(tif);
  if (!ok) return std::nullopt;
  return std::move(out.output);
}

}  // namespace vorn::clipboard
