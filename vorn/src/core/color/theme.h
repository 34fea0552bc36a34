#pragma once
// Whether colour mixing blends in sRGB on this thread. The runtime sets it around its measure,
// commit and paint passes; view building reads it into memo keys.
namespace vorn::theme {

bool blends_srgb();

class Scope {
 public:
  explicit Scope(bool previous) : previous_(previous) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope();

 private:
  bool previous_;
};

// Sets the flag to `on`; the returned guard restores the previous value, so scopes nest.
[[nodiscard]] Scope scope(bool on);

}  // namespace vorn::theme
