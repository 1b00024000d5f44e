// Small callbacks of the element API: element-local keys and opening a URL with a completion.

#include <memory>

#include "vexa/ui/engine.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {

bool sameKey(const ElementKey& a, const ElementKey& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == ElementKey::kText) return a.text() == b.text();
  return a.hash() == b.hash();
}

void engine::openURLThen(std::string_view url, std::function<void(std::optional<base::Error>)> done) {
  if (closed || !host) return;
  if (!done) {
    host->openURL(url, nullptr);
    return;
  }
  std::weak_ptr<engineRef> owner = self;
  host->openURL(url, [owner, done = std::move(done)](std::optional<base::Error> err) {
    done(std::move(err));
    auto ref = owner.lock();
    if (ref && ref->rt && !ref->rt->closed) ref->rt->requestFrame();
  });
}

// Also between frames, on the UI thread: a completion runs there and may open the next URL.
// The host hands every outcome over through the main queue, outside frames, so the frame it
// asks for is always wanted.
void Context::OpenURLThen(std::string_view url, std::function<void(std::optional<base::Error>)> done) const {
  if (engine* rt = rtOpen()) rt->openURLThen(url, std::move(done));
}

}  // namespace vexa::ui
