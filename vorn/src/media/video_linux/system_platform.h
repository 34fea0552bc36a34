#pragma once
// The media elements' platform on this system, over ffmpeg's libraries (sys/media): opening a
// source learns its metadata, and the picture at a media time is decoded for virtual-time runs
// and for windows. Installed once by a program that plays media.
#include <memory>

#include "sys/media/media.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video::system_media {

std::shared_ptr<Platform> make_platform();

// The element's source as the media readers open it.
media::Source source_of(const Shared& element);

// Installs the platform for the process (video::install_platform).
void install();

}  // namespace vorn::video::system_media
