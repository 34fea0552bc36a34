#pragma once
// The answer of the playground's key map: a request to queue, a move of the keyboard between
// the list, the stage and the side column, or nothing for the playground.
#include <variant>

#include "vorn/src/view/el/tx_requests.h"

namespace vorn::playground {

struct Nav {
  struct Request { playground::Request request; friend bool operator==(const Request&, const Request&) = default; };
  struct Pass { friend bool operator==(Pass, Pass) = default; };        // routing continues
  struct Swallow { friend bool operator==(Swallow, Swallow) = default; };  // consumed, no effect
  struct ToSide { friend bool operator==(ToSide, ToSide) = default; };
  struct ToStage { friend bool operator==(ToStage, ToStage) = default; };
  struct ToFilter { friend bool operator==(ToFilter, ToFilter) = default; };
  struct ToList { friend bool operator==(ToList, ToList) = default; };
  struct SideStep { int step = 1; friend bool operator==(SideStep, SideStep) = default; };  // ±1 through the side column

  std::variant<Pass, Request, Swallow, ToSide, ToStage, ToFilter, ToList, SideStep> kind;
  friend bool operator==(const Nav&, const Nav&) = default;
};

}  // namespace vorn::playground
