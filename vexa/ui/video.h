#pragma once

// Video: a player that shows a sequence of frames, each for its own duration, in an image
// element. While it plays, a decode task of its own converts frames into reusable RGBA buffers
// (at most two wait in a queue); each build pass that shows the player advances its position
// by the frame clock, takes the frames that are due, copies the current one into the element's
// bitmap and asks for a frame when the next one is due. Time counts only across consecutive
// frames of a visible window: pausing, occlusion or a hidden window stop the clock. The only
// decoder of the program is the GIF decoder; any VideoDecoder can be played.
//
// The player is used on the UI thread; SetLoop and Loop are safe from any thread. The decode
// task reaches the window weakly, so it never keeps a closed window alive.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/chan.h"
#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "vexa/internal/scene/image.h"
#include "vexa/ui/api.h"
#include "vexa/ui/bitmap.h"

namespace vexa::ui {

class context;
class engine;

// The error a decoder reports after its last frame.
const base::Error& EndOfStream();

struct VideoFrame {
  scene::PixelView Image;  // valid until the decoder's next call
  base::Duration Duration{};  // 0 or less: 100 ms
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // The next frame; EndOfStream after the last.
  virtual base::Result<VideoFrame> Next() = 0;
  // Start again at the first frame.
  virtual base::Status Rewind() = 0;
  // Called once by the player's Close, after its decode task has ended.
  virtual void Close() {}
};

// Frames of a GIF drawn over one canvas with their disposal methods and delays.
base::Result<std::unique_ptr<VideoDecoder>> NewGIFDecoder(std::span<const uint8_t> data);

// An RGBA frame buffer, premultiplied, at origin (0, 0).
struct videoBuf {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
};
using videoImage = std::shared_ptr<videoBuf>;

// What the decode task hands the player: a frame, or the end (no image) with what ended it.
struct videoFrame {
  videoImage img;
  base::Duration dur{};
  std::optional<base::Error> err;
};

struct videoDecode;

class VideoPlayer {
 public:
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  VideoPlayer& SetLoop(bool loop);
  bool Loop() const;
  void Play();
  void Pause();
  bool Playing() const { return !paused_ && !ended_; }
  std::pair<int, int> Size() const { return bitmap.Size(); }
  // What ended playback; none after a normal end.
  std::optional<base::Error> Err() const { return err_; }
  // Final: stops decoding, then closes the decoder. Twice is harmless.
  void Close();

  // Package side: the element's image, and the step of every build pass that shows it.
  Bitmap bitmap;
  void advance(context& c);
  // Frames (or the end) waiting in the queue of the running decode task.
  size_t queued() const { return frames_ ? frames_->Size() : 0; }

 private:
  friend base::Result<std::unique_ptr<VideoPlayer>> NewVideoPlayer(std::unique_ptr<VideoDecoder> d);
  VideoPlayer() = default;
  void start();
  void show(const videoImage& img);
  void giveBack(const videoImage& img);

  std::shared_ptr<videoDecode> dec_;
  videoImage first_, cur_, shows_;
  base::Duration firstDur_{}, pos_{}, end_{};
  base::MonoTime at_{};
  engine* rt_ = nullptr;
  uint64_t frame_ = 0;
  bool moved_ = false;
  // Frames of the running decode task (none when no task runs), and the signal that the last
  // task started has ended (closed then).
  std::shared_ptr<base::Chan<videoFrame>> frames_;
  std::shared_ptr<base::Chan<bool>> done_;
  bool paused_ = false, ended_ = false, closed_ = false;
  std::optional<base::Error> err_;
};

base::Result<std::unique_ptr<VideoPlayer>> NewVideoPlayer(std::unique_ptr<VideoDecoder> d);

// A frame into a buffer (reused when it has the frame's size), converted to premultiplied RGBA.
videoImage videoRGBA(videoImage dst, const scene::PixelView& img);

// An image element showing the player (advanced first); one without a source for none.
node* coreVideo(context& c, VideoPlayer* p);
Element Video(Context& ctx, VideoPlayer* p);

}  // namespace vexa::ui
