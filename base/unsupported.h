#pragma once

#include "base/error.h"

namespace base {

// The standard "operation not supported" error. Errors meaning the same carry its code
// "unsupported", so Is(ErrUnsupported()) recognises them whatever their text.
inline const Error& ErrUnsupported() {
  static const Error e("unsupported operation", "unsupported");
  return e;
}

}  // namespace base
