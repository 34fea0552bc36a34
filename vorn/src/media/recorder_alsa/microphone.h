#pragma once
// The native recorder session on this system: a thread ("vorn-recorder") captures 48 kHz mono
// from the ALSA device named by VORN_MICROPHONE (else "default"), meters it into the recorder's
// levels, and writes everything captured as a WAV file when the session stops.
#include <memory>
#include <string>

#include "vorn/src/media/recorder/recorder.h"

namespace vorn::recorder::alsa {

// Starts recording into `path`. Without a microphone the recorder fails with "no microphone".
void start(const std::shared_ptr<Shared>& recorder, std::string path);

// Stops the recorder's native session: its file is written and the recorder stopped. Answers
// the recorded seconds or the session's error.
std::expected<double, std::string> stop(const std::shared_ptr<Shared>& recorder);

}  // namespace vorn::recorder::alsa
