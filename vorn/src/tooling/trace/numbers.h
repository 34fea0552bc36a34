#pragma once
// The two ways trace files write numbers. Values inside JSON lines are JSON numbers: the shortest
// text that reads back to the same 64-bit value, always with a fraction or exponent so a reader
// keeps them apart from integers, and null for what is not finite. Values appended to a line as
// text (channel values, target and present times) are plain decimals: no exponent, and whole
// numbers without a fraction.
#include <string>

namespace vorn::tooling::trace {

// A 32-bit value is widened first and written as that 64-bit value.
void json_number(std::string& out, double value);
void plain_decimal(std::string& out, double value);

// `value` × 10^decimals rounded half away from zero and divided back.
double rounded(double value, int decimals);
// The rounded product kept for change detection: beyond the range it saturates, NaN gives 0.
long long scaled(double value, int decimals);

}  // namespace vorn::tooling::trace
