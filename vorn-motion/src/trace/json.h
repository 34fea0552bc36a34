#pragma once
// The exact JSON writing the motion trace uses: quoted strings and numbers in their shortest
// plain decimal form.
#include <string>
#include <string_view>

namespace vorn_motion::trace {

// `text` as a JSON string literal. Bytes that are not well-formed UTF-8 are written as U+FFFD,
// so any text gives valid JSON.
std::string json_str(std::string_view text);
void append_json_str(std::string& out, std::string_view text);

// The shortest plain decimal that reads back as the same double (or float): no exponent, and no
// fractional part for whole values (16, not 16.0). JSON has no infinities or NaN; they are
// written as null.
void append_number(std::string& out, double value);
void append_number(std::string& out, float value);

// Multiplied by 10^k, rounded half away from zero, divided by 10^k.
double round_to(double value, int k);
float round_to_f32(float value, int k);

}  // namespace vorn_motion::trace
