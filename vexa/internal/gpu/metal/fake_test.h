/*
 * Stands in for the GPU and the window layer, so renderer code can run its whole frame path
 * without Metal. The device hands out handles and keeps counters, sizes and a text log, and the
 * encoders it begins write their passes and draws into that same log. Device state is shared under
 * one mutex, which the encoders lock too. The layer has a mutex of its own and a permit count that
 * decides when a blocked drawable request goes on.
 */
#pragma once

// A fake device and layer for the renderer's tests: handles are counters, every call is
// recorded, and the layer's next drawable can be made to block until the test lets it go.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vexa/internal/gpu/metal/device.h"

namespace vexa::gpu::metal::testing {

class FakeEncoder;

class FakeDevice : public Device {
 public:
  std::mutex mu;
  Handle next = 100;
  std::set<Handle> live;
  std::map<Handle, std::pair<int, int>> textureSizes;
  std::map<Handle, std::vector<uint8_t>> buffers;
  std::map<Handle, size_t> bufferSizes;
  int replaces = 0, commits = 0, completedWaits = 0, presents = 0;
  std::vector<Handle> waited;  // command buffers waited for, in order
  std::set<Handle> failing;    // command buffers that end with an error
  std::vector<std::string> log;  // passes and draw calls
  std::set<uint32_t> failingClasses;
  std::vector<PipeKey> pipelinesMade;

  // Takes no lock itself: callers already hold mu, which is not recursive. The counter is raised
  // first, so the first handle is 101 and 0 stays free to mean failure.
  Handle make() {
    Handle h = ++next;
    live.insert(h);
    return h;
  }
  Handle NewTexture(int w, int h, int, int) override {
    std::lock_guard l(mu);
    Handle t = make();
    textureSizes[t] = {w, h};
    return t;
  }
  void Replace(Handle, const scene::IntRect&, const uint8_t*, size_t) override {
    std::lock_guard l(mu);
    replaces++;
  }
  Handle NewBuffer(size_t bytes) override {
    std::lock_guard l(mu);
    Handle b = make();
    buffers[b].resize(bytes);
    bufferSizes[b] = bytes;
    return b;
  }
  uint8_t* Contents(Handle b) override {
    std::lock_guard l(mu);
    // The pointer outlives the lock because map nodes stay in place and the vector is sized once,
    // in NewBuffer. Release leaves the entry here, so a test can still read a released buffer.
    return buffers[b].data();
  }
  Handle NewPipeline(const PipeKey& key, std::string& err) override {
    std::lock_guard l(mu);
    // Matches on the class bits alone, whatever the format or blend mode. A refused key is not
    // added to pipelinesMade.
    if (failingClasses.count(key.classes)) {
      err = "metal: cannot create the ps pipeline: no";
      return 0;
    }
    pipelinesMade.push_back(key);
    return make();
  }
  Handle NewPassPipeline(const char*, unsigned, std::string&) override {
    std::lock_guard l(mu);
    return make();
  }
  Handle NewEffectPipeline(const scene::Effect&, unsigned, std::string&) override {
    std::lock_guard l(mu);
    return make();
  }
  std::vector<Handle> commandBuffers;
  Handle NewCommandBuffer() override {
    std::lock_guard l(mu);
    commandBuffers.push_back(make());
    return commandBuffers.back();
  }
  void Commit(Handle) override {
    std::lock_guard l(mu);
    commits++;
  }
  void WaitUntilScheduled(Handle) override {}
  void WaitUntilCompleted(Handle cb) override {
    std::lock_guard l(mu);
    completedWaits++;
    waited.push_back(cb);
  }
  bool Failed(Handle cb, std::string& why) override {
    std::lock_guard l(mu);
    if (!failing.count(cb)) return false;
    why = "boom";
    return true;
  }
  void PresentDrawable(Handle, Handle) override {
    std::lock_guard l(mu);
    presents++;
  }
  std::unique_ptr<Encoder> Begin(Handle cb, Handle target, int load, const Vec4&) override;
  void Release(Handle h) override {
    std::lock_guard l(mu);
    // Handle 0 is ignored. A handle that is no longer live leaves a line in the log instead of
    // stopping the test.
    if (h != 0 && !live.erase(h)) log.push_back("double release " + std::to_string(h));
  }
  // The draw log since the last call.
  std::vector<std::string> takeLog() {
    std::lock_guard l(mu);
    return std::exchange(log, {});
  }
  // Returns the newest handle of any kind, so it names a command buffer only if nothing else was
  // made after it.
  Handle lastCommandBuffer() {
    std::lock_guard l(mu);
    return next;
  }
};

class FakeEncoder : public Encoder {
 public:
  FakeEncoder(FakeDevice& d) : d_(d) {}
  void SetPipeline(Handle p) override { put("pipeline " + std::to_string(p)); }
  void SetFragmentTexture(int, Handle) override {}
  void SetFragmentBytes(int slot, std::span<const uint8_t> b) override {
    // Slot 2 carries an effect's packed uniforms, as bytes or as a buffer. The other slots are
    // left out to keep the log short.
    if (slot == 2) put("bytes " + std::to_string(b.size()));
  }
  void SetFragmentBuffer(int slot, Handle) override {
    if (slot == 2) put("buffer");
  }
  void SetInstances(Handle) override {}
  void SetScissor(const Scissor& s) override {
    put("scissor " + std::to_string(s.Left) + "," + std::to_string(s.Top) + "," + std::to_string(s.Right) + "," +
        std::to_string(s.Bottom));
  }
  void Draw(int count, int base) override { put("draw " + std::to_string(count) + "@" + std::to_string(base)); }
  void End() override { put("end"); }

 private:
  // Locks the device's mutex, so encoder calls must not be made while holding it.
  void put(std::string s) {
    std::lock_guard l(d_.mu);
    d_.log.push_back(std::move(s));
  }
  FakeDevice& d_;
};

inline std::unique_ptr<Encoder> FakeDevice::Begin(Handle, Handle target, int load, const Vec4&) {
  std::lock_guard l(mu);
  log.push_back("begin " + std::to_string(target) + " load " + std::to_string(load));
  return std::make_unique<FakeEncoder>(*this);
}

class FakeLayer : public Layer {
 public:
  std::mutex mu;
  std::condition_variable cv;
  bool block = false;  // NextDrawable waits until release() when set
  int permits = 0;
  int w = 0, h = 0;
  Handle next = 9000;
  int nextCalls = 0, presented = 0, fits = 0;
  bool withTransaction = false, extended = true, wide = false;
  scene::Rect bounds{0, 0, 400, 300};

  // Handles run 9001, 9002, 9003 and then 9001 again, so a renderer meets the same textures again
  // and can redraw them in part.
  Handle NextDrawable() override {
    std::unique_lock l(mu);
    nextCalls++;
    if (block) {
      // The call was counted before this wait, so a test can see that it has begun. Permits add
      // up: a release() made earlier lets a later call straight through, and each blocked call
      // uses one.
      cv.wait(l, [&] { return permits > 0; });
      permits--;
    }
    // Three drawables, cycled like a display's.
    next = next >= 9003 ? 9001 : next + 1;
    return next;
  }
  void release() {
    std::lock_guard l(mu);
    permits++;
    cv.notify_all();
  }
  // Drawables 9001 to 9003 have textures 9101 to 9103, which the fake device never made and does
  // not list as live.
  Handle TextureOf(Handle d) override { return d + 100; }
  // Every texture reports the size last given to Fit, or 0 by 0 before the first one.
  std::pair<int, int> SizeOf(Handle) override {
    std::lock_guard l(mu);
    return {w, h};
  }
  void Present(Handle) override {
    std::lock_guard l(mu);
    presented++;
  }
  void ReleaseDrawable(Handle) override {}
  scene::Rect Bounds() override { return bounds; }
  void Fit(const scene::Rect&, double, int fw, int fh) override {
    std::lock_guard l(mu);
    w = fw, h = fh, fits++;
  }
  void SetPresentsWithTransaction(bool on) override { withTransaction = on; }
  bool SetWide(bool on) override {
    wide = on;
    return extended;
  }
  bool HasExtendedColorSpace() override { return extended; }
};

}  // namespace vexa::gpu::metal::testing
