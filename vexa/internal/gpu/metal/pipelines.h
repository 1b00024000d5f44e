#pragma once

// Render pipelines: the five every drawable format needs at once (general, hole, opaque and
// the two backdrop passes), fragment functions specialised to the classes a batch holds,
// built on a background worker while such batches draw with the general pipeline, and a
// process-wide cache of built-in pipelines shared by every renderer of one device.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexa/internal/gpu/metal/device.h"

namespace vexa::gpu::metal {

inline constexpr Handle failedPipe = ~Handle(0);
inline constexpr size_t workQueue = 128;

// The function constants (indices 0..7) each class turns on.
bool classConstant(int cls, int index);
// Whether a key may have a pipeline of its own (else the general one serves).
bool specializable(const PipeKey& k);
// The keys built ahead for a format: 20 for format 80, 12 for format 115.
std::vector<PipeKey> warmSet(unsigned format);

struct effectPipe {
  Handle pipe = 0;
  std::string err;
};

// The pipelines of one drawable format.
struct formatPipes {
  unsigned format = formatBGRA8;
  Handle pipeline = 0, hole = 0, opaque = 0, down = 0, blur = 0;
  std::map<const scene::Effect*, effectPipe> effects;
};

class pipeState {
 public:
  // deviceID keys the process-wide cache of built-in pipelines.
  pipeState(Device& d, uint64_t deviceID) : dev_(d), deviceID_(deviceID) {}
  ~pipeState() { stop(); }

  // Makes the five pipelines of f and starts the worker and the format's warm set.
  std::string makePipelines(formatPipes& f);
  void releasePipelines(formatPipes& f);
  // The pipeline a batch draws with; never 0 once makePipelines succeeded.
  Handle pipeFor(formatPipes& f, uint32_t classes, bool continuous, blendMode mode);
  // The pipeline of an effect with code, or 0 (failures are recorded, printed once).
  Handle effectPipeline(formatPipes& f, const scene::Effect& e, bool quiet);
  void stop();

  bool sync = false;                           // build on the caller's thread
  std::function<void(const PipeKey&)> beforeBuild;  // called before each build
  int fallbacks = 0;  // batches of this frame drawn with the general pipeline meanwhile
  int built() const;
  int failed() const;
  bool queued(const PipeKey& k) const;

 private:
  void start(unsigned format);
  void build(const PipeKey& k);
  void worker();
  bool offer(const PipeKey& k);  // under mu_

  Device& dev_;
  uint64_t deviceID_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<PipeKey, Handle> ready_;
  std::map<PipeKey, bool> queued_;
  std::deque<PipeKey> work_;
  std::thread thread_;
  bool started_ = false, closed_ = false;
  bool warmed_[2] = {false, false};
  int nbuilt_ = 0, nfailed_ = 0;
};

}  // namespace vexa::gpu::metal
