#pragma once

// Number and text formats shared by the preview screens.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace dravo::preview {

// 1023 B, 1 KB, 1.5 KB, 1 MB, 1 GB. A size that would read 1024 of a unit takes the next one.
std::string sizeText(int64_t n);
// At most one decimal, none when it is zero; whole numbers from 100 on.
std::string oneDecimal(double f);
// 1234 -> "1,234".
std::string groupDigits(int64_t n);
// 3723000 -> "1:02:03", 65000 -> "1:05"; negatives count as 0.
std::string filmClock(int64_t ms);
// Rounded to hundredths, without trailing zeros: 48, 44.1, 22.05.
std::string trimFloat(double f);
// The nine permission bits as "-rw-r--r--".
std::string permText(mode_t mode);
// "7 Mar 2025, 09:05" in the local zone.
std::string modifiedText(std::time_t t);
// A number read from a file as a whole number: cut toward zero and held within lo..hi; 0 when
// it is not a number. Casting one past the integer's range would be undefined.
int64_t wholeWithin(double v, int64_t lo, int64_t hi);

}  // namespace dravo::preview
