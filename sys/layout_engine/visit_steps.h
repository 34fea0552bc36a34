#pragma once
// The driver of a container's visit: its algorithm as a table of named steps over one record of
// what the visit has found so far, run in order until a step answers the request.
#include <cstddef>
#include <utility>

#include "sys/layout_engine/request.h"

namespace layout_engine::detail {

// What a visit answers, once a step has found it; the steps after that one do not run.
struct VisitAnswer {
  LayoutOutput out;
  bool answered = false;

  void answer(LayoutOutput o) {
    out = std::move(o);
    answered = true;
  }
};

// Runs `steps` over `visit` (a record derived from `VisitAnswer`) and answers its output.
template <class Visit, size_t N>
LayoutOutput run_steps(Visit& visit, void (*const (&steps)[N])(Visit&)) {
  for (auto step : steps) {
    step(visit);
    if (visit.answered) break;
  }
  return std::move(visit.out);
}

}  // namespace layout_engine::detail
