#pragma once
// The framework's own faces, Inter Regular, Medium and SemiBold, built into the program so that a
// copy of it draws the same text wherever it runs.
#include <span>

namespace vorn::text::inter_faces {

// The WOFF2 files as the set-up script fetched them, in weight order.
std::span<const std::span<const unsigned char>> files();

}  // namespace vorn::text::inter_faces
