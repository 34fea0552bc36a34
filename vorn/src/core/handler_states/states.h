#pragma once
// The access a handler gets instead of the application model: up to two type-erased mutable
// references (the primary state, and while the playground is open its controls). A handler asks
// for the type it was registered for; asking for a type the window does not offer is a
// programming error.
#include <string_view>

namespace vorn::states {

// A unique identity per type: the address of a per-type tag.
class TypeId {
 public:
  template <class T>
  static TypeId of() {
    static const char tag = 0;
    return TypeId(&tag);
  }
  friend bool operator==(TypeId, TypeId) = default;

 private:
  explicit TypeId(const void* tag) : tag_(tag) {}
  const void* tag_;
};

struct AnyRef {
  void* ptr = nullptr;
  TypeId type = TypeId::of<void>();
};

inline constexpr std::string_view kWrongStateType =
    "handler registered for a different state type than the app's";

[[noreturn]] void wrong_state_type();

class States {
 public:
  template <class P>
  explicit States(P& primary) : primary_{&primary, TypeId::of<P>()} {}
  // From references whose types were erased elsewhere (a story's own state).
  States(AnyRef primary, AnyRef secondary) : primary_(primary), secondary_(secondary), has_secondary_(true) {}
  template <class P, class S>
  States(P& primary, S& secondary)
      : primary_{&primary, TypeId::of<P>()}, secondary_{&secondary, TypeId::of<S>()}, has_secondary_(true) {}

  bool has_secondary() const { return has_secondary_; }

  // The primary state when it is an S, else the secondary one when that is an S.
  template <class S>
  S& get() const {
    const TypeId want = TypeId::of<S>();
    if (primary_.type == want) return *static_cast<S*>(primary_.ptr);
    if (has_secondary_ && secondary_.type == want) return *static_cast<S*>(secondary_.ptr);
    wrong_state_type();
  }

 private:
  AnyRef primary_;
  AnyRef secondary_;
  bool has_secondary_ = false;
};

// Read-only access, for callbacks that only look (the drag-out item).
class StatesRef {
 public:
  explicit StatesRef(const States& states) : states_(states) {}
  template <class S>
  const S& get() const { return states_.get<S>(); }

 private:
  const States& states_;
};

}  // namespace vorn::states
