#pragma once
// Place requests are plain values the platform layer places by; they live there.
#include "vorn/src/services/platform/place_request.h"
