#pragma once
// Opening a source for the readers of this folder: the protocols a path or a URL may use, the
// header fields, the time-out. Private to sys/media.
#include <expected>
#include <string>

#include "sys/media/media.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;

namespace media {

// An opened input with its streams read; the caller closes it (avformat_close_input).
std::expected<AVFormatContext*, std::string> open_input(const Source& source);

// Reads the input's next packet and hands it to the decoder when it belongs to `stream`; at the
// end of the input sends the decoder's flush instead and sets `drained`. Damaged packets are
// skipped. `what` ("video", "audio") names the media in errors.
std::expected<void, std::string> feed_decoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet,
                                              int stream, bool& drained, const char* what);

// The library's text for an error code.
std::string av_text(int code);

}  // namespace media
