#pragma once
// The drive of audio-only elements in windows: they are never drawn, so while any of them is
// busy (loading, playing, seeking) a thread ("vorn-audio-tick") queues a step of each to the
// main thread every 50 ms. A step learns the metadata the poster worker probed, starts the
// element's sound once it plays, and drops it on an error; the sound thread does the rest.
#include <memory>

#include "vorn/src/video/video.h"

namespace vorn::video::system_media {

// Lists an audio element for the drive (the list holds it weakly).
void remember_audio(const std::shared_ptr<Shared>& element);

// One turn of an audio element on the main thread (false elsewhere): whether it stays busy.
// Never waits for the element's native lock: when it is held the answer is busy, and the next
// tick tries again.
bool step_audio(Shared& element);

// One step now, and the tick while the element is busy; then the element settles.
void drive_audio(Shared& element);

// Steps every listed audio element; the tick thread queues it to the main thread.
void tick_audio();

// Starts the probe of an audio element that has no metadata yet.
void load_audio(Shared& element);

// Playback starts in this process: every listed element loads and is driven.
void enable_audio();

}  // namespace vorn::video::system_media
