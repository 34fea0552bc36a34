#pragma once
// The continuity services apply calls: content slides of growth-stack rows, row reorder
// measurements and element launch records.
#include "vorn/src/engine/runtime/motion/content_slides.h"
#include "vorn/src/engine/runtime/motion/flights.h"
#include "vorn/src/engine/runtime/virtual/row_reorder.h"
