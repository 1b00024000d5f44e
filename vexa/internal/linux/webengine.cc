// Loading the web engine on first use, and its functions by name.

#include "vexa/internal/linux/webengine.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "base/format.h"

namespace vexa::gtkb {

namespace {

// By its name only, as linking would have found it: no folder that outside input sets.
constexpr const char* kEngine = "libwebkit2gtk-4.1.so.0";

struct engine {
  std::once_flag once;
  void* handle = nullptr;
  std::optional<base::Error> err;
};

engine& state() {
  static engine e;
  return e;
}

}  // namespace

base::Status loadWebEngine() {
  engine& e = state();
  std::call_once(e.once, [&e] {
    // Global, as a linked library would be: the engine's own modules find its symbols.
    e.handle = dlopen(kEngine, RTLD_NOW | RTLD_GLOBAL);
    if (e.handle == nullptr) {
      const char* why = dlerror();
      e.err = base::Errorf("the web engine cannot be loaded: %s", why != nullptr ? why : kEngine);
    }
  });
  if (e.err) return base::Err(*e.err);
  return base::Ok();
}

bool webEngineLoaded() {
  void* h = dlopen(kEngine, RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

void* webSymbol(const char* name) {
  if (auto st = loadWebEngine(); !st) {
    std::fprintf(stderr, "vexa: %s (wanted %s)\n", st.error().Message().c_str(), name);
    std::abort();
  }
  void* p = dlsym(state().handle, name);
  if (p == nullptr) {
    std::fprintf(stderr, "vexa: the web engine has no %s\n", name);
    std::abort();
  }
  return p;
}

}  // namespace vexa::gtkb

#if defined(__SANITIZE_ADDRESS__)
// This compiler's sanitizer runtime misreads the thread-local blocks of a library loaded after
// start (the engine's): its leak check then reads a wild range and stops. Without following
// those blocks the check is whole otherwise.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
