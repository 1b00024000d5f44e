/*
 * Every way a write stops being offered ends in the source's release, where the live flag turns a
 * second call into a no-op. A source kept by a caller after that answers serve with a format
 * error.
 */
#include "vexa/internal/linux/clipsource.h"

#include "vexa/internal/linux/clipformats.h"

namespace vexa::gtkb {

base::Result<std::string> clipSource::serve(std::string_view target) const {
  if (!live_) return base::Err(transfer::ErrFormat());
  return bytesForTarget(data_, target);
}

void clipSource::release() {
  if (!live_) return;
  live_ = false;
  data_ = {};
  // Moved to a local and run last, so a release made from inside the callback finds live_ false
  // and returns.
  auto fn = std::move(released_);
  released_ = nullptr;
  if (fn) fn();
}

void clipSource::abandon() {
  released_ = nullptr;
  release();
}

std::shared_ptr<clipSource> clipOwner::take(transfer::Data data, std::function<void()> released) {
  release();
  cur_ = std::make_shared<clipSource>(std::move(data), std::move(released));
  return cur_;
}

std::shared_ptr<clipSource> clipOwner::current(bool stillOwner) {
  if (cur_ && (!stillOwner || !cur_->live())) release();
  return cur_;
}

void clipOwner::lost(clipSource* s) {
  if (cur_.get() == s) {
    release();
  } else if (s != nullptr) {
    s->release();
  }
}

void clipOwner::release() {
  auto s = std::move(cur_);
  cur_.reset();
  // The callback may write again: cur_ is cleared before it runs.
  if (s) s->release();
}

}  // namespace vexa::gtkb
