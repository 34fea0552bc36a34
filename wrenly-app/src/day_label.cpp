// Day headings and clock times of the timeline and the check screen.
#include <ctime>

#include <array>
#include <string>

#include <fmt/format.h>

#include "wrenly-app/src/store.h"

namespace wrenly_app::store {
namespace {

// C++ division rounds toward zero, but days must round down: one second before 1970 is -1 / 86400
// = 0, corrected here to day -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Proleptic Gregorian date of a day number counted from 1970-01-01.
Civil civil_from_days(int64_t z) {
  // Counts from 1 March of year 0 instead, which puts a leap day at the end of its year. Day 0
  // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1 January 1970.
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they take the next year's number.
  return {yoe + era * 400 + (month <= 2), month, day};
}

}  // namespace

std::string day_label(int64_t at, int64_t now, int32_t offset_at, int32_t offset_now, bool zh) {
  // Each moment uses its own offset, since summer time may have changed between them. A day after
  // today gets a written date.
  const int64_t day_at = floor_div(at + int64_t{offset_at} * 60, 86400);
  const int64_t day_now = floor_div(now + int64_t{offset_now} * 60, 86400);
  if (day_now - day_at == 0) return zh ? "今日" : "Today";
  if (day_now - day_at == 1) return zh ? "昨日" : "Yesterday";
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Civil date = civil_from_days(day_at);
  const bool other_year = date.year != civil_from_days(day_now).year;
  if (zh) {
    std::string s = other_year ? std::to_string(date.year) + "年" : "";
    return s + std::to_string(date.month) + "月" + std::to_string(date.day) + "日";
  }
  std::string s = std::to_string(date.day) + " " + kMonths[date.month - 1];
  if (other_year) s += " " + std::to_string(date.year);
  return s;
}

int32_t local_offset(int64_t at) {
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

std::string Zone::clock(int64_t at) const {
  // The remainder keeps the sign: -60 at offset 0 becomes 86340, shown as 23:59.
  int64_t local = (at + int64_t{offset_at(at)} * 60) % 86400;
  if (local < 0) local += 86400;
  return fmt::format("{}:{:02}", local / 3600, local % 3600 / 60);
}

}  // namespace wrenly_app::store
