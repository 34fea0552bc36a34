#pragma once
// Vorbis or Opus audio in Ogg, Matroska or WebM, decoded once into a temporary WAV file (signed
// 16-bit PCM behind a 44-byte header) that the audio player then opens like any other file. The
// files live in a private folder of this user under the temporary directory and each is removed
// when its `Wav` goes.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vorn::video::foreign {

class Wav {
 public:
  // Demultiplexes `bytes` (a whole file, recognised by its content), decodes its first Vorbis or
  // Opus track and writes the WAV file. Blocks until the file is written; a failure leaves no
  // file behind and comes back as a one-line text.
  static std::expected<Wav, std::string> decode(std::vector<uint8_t> bytes);

  Wav(Wav&& other) noexcept;
  Wav& operator=(Wav&& other) noexcept;
  Wav(const Wav&) = delete;
  Wav& operator=(const Wav&) = delete;
  ~Wav();

  std::string path;  // the WAV file; removed with this value

 private:
  explicit Wav(std::string file) : path(std::move(file)) {}
};

// One decoded float sample as a 16-bit sample. Vorbis: clamped to [-1, 1], scaled by 32768,
// clamped to the 16-bit range and truncated, so +1.0 gives 32767 and -1.0 gives -32768. Opus:
// scaled by the stream's linear gain first, then clamped and scaled by 32767 (-1.0 gives -32767).
int16_t vorbis_sample(float v);
int16_t opus_sample(float v, float gain);

}  // namespace vorn::video::foreign
