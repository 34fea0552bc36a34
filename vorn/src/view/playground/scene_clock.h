#pragma once
// The clock a scene's builder reads: the scene time and the frame step. The playground sets its
// own around each call of a scene's builder and restores the previous value afterwards.
namespace vorn {

struct SceneClock {
  double time = 0;
  double step = 0;
};

// One per thread: the runtime is single-threaded, and so is every builder that reads it.
inline thread_local SceneClock SCENE_CLOCK{};

}  // namespace vorn
