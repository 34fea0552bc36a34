#pragma once
// The application's declared items in the native menu bar and the Dock menu of the native window
// server. One `Native` lives at a time; its owner rebuilds it from scratch whenever the
// declarations change, and a chosen item calls the owner's pick callback with its identifier.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sys/native_ui/menu.h"
#include "vorn/src/engine/native_menu/description.h"

namespace vorn::native_menu::native {

using PickCallback = std::shared_ptr<const std::function<void(const std::string&)>>;

inline constexpr const char* kDockSelector = "applicationDockMenu:";

class Native {
 public:
  // Fails off the owning thread's first `Native` (another lives: `Owned`).
  static std::expected<Native, MenuError> make();
  Native(Native&& other) noexcept;
  Native& operator=(Native&&) = delete;
  ~Native();

  // Replaces the previous build; a failure leaves it in place.
  std::expected<void, MenuError> set(const std::vector<Description>& items, const PickCallback& pick);
  // Removes what the last `set` built.
  void clear();

 private:
  Native() = default;
  bool live_ = false;
  std::vector<std::pair<std::shared_ptr<sys::native_ui::Menu>, std::shared_ptr<sys::native_ui::MenuItem>>> inserted_;
  std::vector<std::pair<std::shared_ptr<sys::native_ui::Menu>, std::shared_ptr<sys::native_ui::MenuItem>>> tops_;
  std::vector<std::shared_ptr<sys::native_ui::MenuTarget>> targets_;
};

// The Dock menu of the current build (what the delegate answers the platform), or null.
std::shared_ptr<sys::native_ui::Menu> dock_menu();
void reset_for_tests();

}  // namespace vorn::native_menu::native
