#pragma once
// The drive of audio-only elements in windows: they are never drawn, so while any of them is
// busy (loading, playing, seeking) a thread ("vorn-audio-tick") queues a step of each to the
// main thread every 50 ms. A step learns the metadata the poster worker probed and takes the
// element's player (an audio-only one) through the same turn a video's pull does: made once
// the element plays, watched while it loads, told of the controls, followed for the time and
// the end or the loop, parked once paused.
#include <memory>

#include "vorn/src/media/video/video.h"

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
