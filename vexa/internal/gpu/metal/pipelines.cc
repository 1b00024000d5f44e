/*
 * Chooses the pipeline each batch draws with and builds the specialized ones without holding up
 * the frame. pipeFor answers from the ready map or the process-wide cache; otherwise it queues the
 * key and hands back the general pipeline until the worker's build has stored a result. mu_ guards
 * the queue and the maps shared with the worker, while the cache has its own mutex, and the two
 * are not held together. makePipelines must succeed for a format before pipeFor is asked about it.
 */
#include "vexa/internal/gpu/metal/pipelines.h"

#include <cstdio>

#include "base/format.h"

namespace vexa::gpu::metal {
namespace {

// Process-wide: built-in pipelines by (device, key), never released.
struct pipeCache {
  std::mutex mu;
  std::map<std::pair<uint64_t, PipeKey>, Handle> pipes;
};
// Allocated once and not destroyed, so it stays usable while the process shuts down.
pipeCache& cache() {
  static pipeCache* c = new pipeCache;
  return *c;
}

Handle cached(uint64_t device, const PipeKey& k) {
  std::lock_guard lock(cache().mu);
  auto it = cache().pipes.find({device, k});
  return it == cache().pipes.end() ? 0 : it->second;
}

}  // namespace

// A class other than the general one turns on a single index: class 1 turns on 2, class 6 turns on
// 7.
bool classConstant(int cls, int index) {
  if (cls == ClassGeneral) return true;
  static constexpr int own[NumClasses] = {-1, 2, 3, 4, 5, 6, 7};
  return cls > 0 && cls < NumClasses && own[cls] == index;
}

bool specializable(const PipeKey& k) {
  // Bit 0 asks for the general shader, so classes 3 is refused while 10 is accepted.
  if ((k.classes & 1u) || k.classes >= 128) return false;
  return !(k.format == formatRGBA16F && ((k.classes & (1u << ClassShadow)) || k.mode == blendNone));
}

std::vector<PipeKey> warmSet(unsigned format) {
  std::vector<PipeKey> keys;
  const uint32_t sets[] = {2, 16, 64, 4, 8, 32, 10, 18};
  for (uint32_t set : sets) {
    for (bool cont : {false, true}) {
      PipeKey k{format, set, cont, blendOver};
      if (specializable(k)) keys.push_back(k);
      if ((set == 2 || set == 4) && format == formatBGRA8) keys.push_back({format, set, cont, blendNone});
    }
  }
  return keys;
}

std::string pipeState::makePipelines(formatPipes& f) {
  std::string err;
  auto general = [&](blendMode mode) { return dev_.NewPipeline({f.format, 1, true, mode}, err); };
  auto fail = [&](std::string e) {
    // Zeroes every handle, so callers see pipeline == 0 and can try again.
    releasePipelines(f);
    return e;
  };
  if (!(f.pipeline = general(blendOver))) return fail(err);
  if (!(f.hole = general(blendHole))) return fail(err);
  // Wide targets never draw without blending: their opaque pipeline is the general one.
  f.opaque = f.format == formatRGBA16F ? f.pipeline : general(blendNone);
  if (!f.opaque) return fail(err);
  if (!(f.down = dev_.NewPassPipeline("down", f.format, err))) return fail(err);
  if (!(f.blur = dev_.NewPassPipeline("blur", f.format, err))) return fail(err);
  start(f.format);
  return {};
}

void pipeState::releasePipelines(formatPipes& f) {
  for (Handle* h : {&f.pipeline, &f.hole, &f.down, &f.blur}) {
    if (*h) dev_.Release(*h);
    *h = 0;
  }
  // For wide targets this is the same handle as f.pipeline, released above.
  if (f.opaque && f.format != formatRGBA16F) dev_.Release(f.opaque);
  f.opaque = 0;
  for (auto& [e, p] : f.effects) {
    if (p.pipe) dev_.Release(p.pipe);
  }
  f.effects.clear();
}

bool pipeState::offer(const PipeKey& k) {
  // A key turned away by a full queue is not marked as queued, so a later frame offers it again.
  if (work_.size() >= workQueue) return false;
  work_.push_back(k);
  queued_[k] = true;
  cv_.notify_one();
  return true;
}

void pipeState::start(unsigned format) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] { worker(); });
  }
  int i = format == formatRGBA16F ? 1 : 0;
  if (warmed_[i] || sync) return;
  warmed_[i] = true;
  for (const PipeKey& k : warmSet(format)) {
    if (!queued_.count(k) && !ready_.count(k)) offer(k);
  }
}

void pipeState::worker() {
  for (;;) {
    PipeKey k;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return closed_ || !work_.empty(); });
      // Tested before the queue, so stopping discards the work still waiting.
      if (closed_) return;
      k = work_.front();
      work_.pop_front();
    }
    // Runs without mu_, because build locks it and a slow compile must not block pipeFor.
    build(k);
  }
}

void pipeState::build(const PipeKey& k) {
  if (beforeBuild) beforeBuild(k);
  Handle p = cached(deviceID_, k);
  std::string err;
  if (p == 0) {
    p = dev_.NewPipeline(k, err);
    if (p == 0) {
      std::fprintf(stderr, "%s: drawing with the general shader\n", err.c_str());
    } else {
      std::lock_guard lock(cache().mu);
      auto [it, fresh] = cache().pipes.emplace(std::pair{deviceID_, k}, p);
      // Another renderer stored the same key first. Its pipeline is used and this one released.
      if (!fresh) {
        dev_.Release(p);
        p = it->second;
      }
    }
  }
  std::lock_guard lock(mu_);
  // Leaving the queue and entering ready_ happen under one lock, so pipeFor cannot miss the key
  // and queue it twice. A failure is stored as well and not retried.
  queued_.erase(k);
  if (p == 0) {
    nfailed_++;
    ready_[k] = failedPipe;
  } else {
    nbuilt_++;
    ready_[k] = p;
  }
}

Handle pipeState::pipeFor(formatPipes& f, uint32_t classes, bool continuous, blendMode mode) {
  if (mode == blendNone && f.format == formatRGBA16F) mode = blendOver;
  Handle general = mode == blendHole ? f.hole : mode == blendNone ? f.opaque : f.pipeline;
  PipeKey k{f.format, classes, continuous, mode};
  if ((classes & 1u) || classes >= 128 || !specializable(k)) return general;
  {
    std::lock_guard lock(mu_);
    auto it = ready_.find(k);
    if (it != ready_.end()) return it->second == failedPipe ? general : it->second;
    if (closed_) return general;
  }
  // Counted in advance and taken back below if a pipeline turns up after all.
  fallbacks++;
  if (sync) {
    build(k);
    std::lock_guard lock(mu_);
    Handle p = ready_[k];
    if (p != failedPipe) {
      fallbacks--;
      return p;
    }
    return general;
  }
  if (Handle p = cached(deviceID_, k)) {
    std::lock_guard lock(mu_);
    ready_[k] = p;
    fallbacks--;
    return p;
  }
  std::lock_guard lock(mu_);
  // Checked again, since the worker may have finished the key after the first lookup.
  if (!queued_.count(k) && !ready_.count(k)) offer(k);
  return general;
}

// Records are keyed by the effect's address, so an effect must stay in place while its record
// exists. With pipe 0, drawBuilt skips the batch.
Handle pipeState::effectPipeline(formatPipes& f, const scene::Effect& e, bool quiet) {
  auto it = f.effects.find(&e);
  if (it != f.effects.end()) return it->second.pipe;
  effectPipe& rec = f.effects[&e];  // entered first: a failure is not retried
  rec.pipe = dev_.NewEffectPipeline(e, f.format, rec.err);
  if (rec.pipe == 0 && !quiet) std::fprintf(stderr, "%s\n", rec.err.c_str());
  return rec.pipe;
}

void pipeState::stop() {
  {
    std::lock_guard lock(mu_);
    if (closed_ && !thread_.joinable()) return;
    closed_ = true;
    cv_.notify_all();
  }
  // Joined outside the lock, because the worker needs mu_ to finish the build it is in.
  if (thread_.joinable()) thread_.join();
}

// Includes keys that build found in the cache, but not those pipeFor took from it directly.
int pipeState::built() const {
  std::lock_guard lock(mu_);
  return nbuilt_;
}
int pipeState::failed() const {
  std::lock_guard lock(mu_);
  return nfailed_;
}
bool pipeState::queued(const PipeKey& k) const {
  std::lock_guard lock(mu_);
  return queued_.count(k) > 0;
}

}  // namespace vexa::gpu::metal
