// Opening the emulation library and resolving its functions, once per process.

#include "vexa/plugins/terminal/internal/vt/lib.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

#include "base/format.h"
#include "vexa/plugins/terminal/internal/vt/images.h"

namespace vexa::terminal::vt {

// Opens the emulation library, resolves its functions by name and checks its types, then publishes
// the function table and the cell layout together. Load makes the single attempt under a lock and
// keeps its outcome, which later calls return. The remaining functions turn the library's result
// codes into texts and errors.
Funcs lib;
// All widths are 0 until a load succeeds, and field() reads 0 for a width of 0.
CellBits cellBits;

namespace {

// After a failed attempt tried is true, loaded is false and err holds the error for later callers.
// mu guards the other members.
struct LoadState {
  std::mutex mu;
  bool tried = false;
  bool loaded = false;
  std::optional<base::Error> err;
};

// A local static is built on first use, so Load does not depend on the initialization order of
// globals.
LoadState& state() {
  static LoadState s;
  return s;
}

// dlerror clears its text when read, so this must directly follow the failed call, and only once.
base::Error dlError() {
  const char* e = dlerror();
  return base::Error(e != nullptr ? e : "unknown error");
}

base::Error notOurs(const std::string& path, const base::Error& cause) {
  return base::Errorf("%s is not a libghostty-vt this package binds: %w", path, cause);
}

base::Status open(const std::string& path) {
  // RTLD_NOW makes unresolved symbols fail here instead of at some later call; RTLD_LOCAL keeps
  // the library's names out of other libraries' lookups.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return base::Err(base::Errorf("loading %s: %w", path, dlError()));

  // Resolved into a table of our own: the shared one is filled only once every check passed.
  Funcs found;
  // Once set, the remaining lookups are skipped, so cause names the first missing function in list
  // order.
  bool missing = false;
  base::Error cause("");
#define VEXA_VT_RESOLVE(n)                                                 \
  if (!missing) {                                                          \
    dlerror();                                                             \
    void* p = dlsym(h, "ghostty_" #n);                                     \
    if (p == nullptr) {                                                    \
      missing = true;                                                      \
      cause = dlError();                                                   \
    } else {                                                               \
      found.n = reinterpret_cast<decltype(found.n)>(p);                    \
    }                                                                      \
  }
  // For terminal_new this looks up ghostty_terminal_new and stores it in found.terminal_new with
  // that field's type.
  VEXA_VT_FUNCS(VEXA_VT_RESOLVE)
#undef VEXA_VT_RESOLVE
  if (missing) {
    dlclose(h);
    return base::Err(notOurs(path, cause));
  }

  CellBits bits;
  const char* description = found.type_json();
  base::Status st = description == nullptr ? base::Status(base::Err(base::Error("no type manifest")))
                                           : checkTypes(description, bits);
  if (!st) {
    dlclose(h);
    return base::Err(notOurs(path, st.error()));
  }
  // The handle stays open from here on, because the pointers in lib lead into the mapped library.
  lib = found;
  cellBits = bits;
  return base::Ok();
}

// The result codes' texts.
class ResultError final : public base::ErrorDetail {
 public:
  explicit ResultError(int32_t code) : code_(code) {}
  std::string Message() const override { return resultText(code_); }
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

}  // namespace

base::Status Load(const std::string& path) {
  LoadState& s = state();
  std::lock_guard lock(s.mu);
  if (!s.tried) {
    // Set before the attempt, so a failure is as final as a success.
    s.tried = true;
    base::Status st = open(path);
    if (st) {
      s.loaded = true;
      registerPNGDecoder();
    } else {
      s.err = st.error();
    }
  }
  if (s.err) return base::Err(*s.err);
  return base::Ok();
}

bool Loaded() {
  LoadState& s = state();
  std::lock_guard lock(s.mu);
  return s.loaded;
}

std::string resultText(int32_t code) {
  switch (code) {
    case -1: return "libghostty-vt: out of memory";
    case -2: return "libghostty-vt: invalid value";
    case -3: return "libghostty-vt: out of space";
    case -4: return "libghostty-vt: no value";
    case -5: return "libghostty-vt: I/O error";
    case -6: return "libghostty-vt: limit exceeded";
    case -7: return "libghostty-vt: rejected";
    // Codes without a text of their own keep their number, as in "error -42".
    default: return base::Sprintf("libghostty-vt: error %d", code);
  }
}

base::Error resultError(int32_t code) { return base::Error::Make<ResultError>(code); }

base::Status check(int32_t code) {
  if (code == 0) return base::Ok();
  return base::Err(resultError(code));
}

}  // namespace vexa::terminal::vt
