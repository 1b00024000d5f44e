/*
 * Plays a decoder's frames in a bitmap. On the UI thread, advance moves the position in each build
 * pass, pulls the frames that are due from a bounded queue and shows the current one. A detached
 * task fills that queue and reuses spent buffers that come back through a second one. Both sides
 * hold the shared state by shared_ptr, so the task may outlive the player. When a task ends it
 * closes its done signal, and the decoder is not rewound for a new task or closed before that.
 */
#include "vexa/ui/video.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

#include "vexa/ui/context.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

constexpr size_t videoAhead = 2;
constexpr size_t videoFree = 4;
constexpr base::Duration defaultFrame = std::chrono::milliseconds(100);

// The result is above zero, so every frame taken in advance moves end_ forward.
base::Duration frameDuration(base::Duration d) { return d <= base::Duration::zero() ? defaultFrame : d; }

}  // namespace

// The side of a player shared with its decode task.
struct videoDecode {
  std::shared_ptr<VideoDecoder> d;
  std::atomic<bool> loop{false};
  base::Chan<videoImage> free{videoFree};
  std::atomic<bool> waiting{false};
  std::mutex mu;
  Services wake;  // the window to wake, under mu
  std::stop_source quit;

  void halt() { quit.request_stop(); }
};

const base::Error& EndOfStream() {
  // Never destroyed, so a detached decode task can still compare against it while the program
  // exits.
  static const base::Error* e = new base::Error("EOF", "eof");
  return *e;
}

videoImage videoRGBA(videoImage dst, const scene::PixelView& img) {
  const int w = std::max(img.W, 0), h = std::max(img.H, 0);
  if (!dst || dst->w != w || dst->h != h) {
    dst = std::make_shared<videoBuf>();
    dst->w = w, dst->h = h;
    dst->pix.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  }
  if (!img.Data || w == 0 || h == 0) return dst;
  const size_t row = static_cast<size_t>(w) * 4;
  if (img.Format == scene::PixelFormat::RGBA) {
    // Copied row by row, since the source's stride may be longer than the w * 4 bytes of a row
    // here.
    for (int y = 0; y < h; y++) {
      std::memcpy(dst->pix.data() + static_cast<size_t>(y) * row, img.Data + static_cast<size_t>(y) * static_cast<size_t>(img.Stride), row);
    }
  } else {
    auto conv = scene::NewImage(img);
    std::copy_n(conv->Pix.begin(), std::min(conv->Pix.size(), dst->pix.size()), dst->pix.begin());
  }
  return dst;
}

namespace {

// Waits until the frame is taken or the player quits (false). A player that found the queue
// empty is woken once the frame is there.
bool sendFrame(videoDecode& dec, base::Chan<videoFrame>& frames, videoFrame f) {
  if (!frames.Send(std::move(f), dec.quit.get_token())) return false;
  // Checked after the send, so the frame is already queued when the woken window looks for it.
  if (dec.waiting.exchange(false)) {
    Services wake;
    {
      std::lock_guard lock(dec.mu);
      wake = dec.wake;
    }
    wake.Invalidate();
  }
  return true;
}

void runDecode(std::shared_ptr<videoDecode> dec, std::shared_ptr<base::Chan<videoFrame>> frames,
               std::shared_ptr<base::Chan<bool>> done, bool rewind) {
  // Closes the signal on every return path; otherwise the next start would block in Recv for good.
  struct closer {
    base::Chan<bool>* done;
    ~closer() { done->Close(); }
  } closeDone{done.get()};
  VideoDecoder& d = *dec->d;
  auto end = [&](std::optional<base::Error> err) { sendFrame(*dec, *frames, videoFrame{nullptr, {}, std::move(err)}); };
  if (rewind) {
    if (auto r = d.Rewind(); !r) return end(r.error());
    // The player kept the first frame, so it is decoded here only to be dropped and the queue
    // begins with the second.
    if (auto f = d.Next(); !f) return end(f.error());
  }
  for (;;) {
    if (dec->quit.stop_requested()) return;
    auto f = d.Next();
    if (!f && f.error().Is(EndOfStream()) && dec->loop.load()) {
      if (auto r = d.Rewind(); !r) return end(r.error());
      // A second end of stream right after the rewind falls through to the check below and ends
      // playback instead of rewinding forever.
      f = d.Next();
    }
    if (!f) return end(f.error().Is(EndOfStream()) ? std::nullopt : std::optional<base::Error>(f.error()));
    videoImage buffer;
    if (auto b = dec->free.TryRecv()) buffer = std::move(*b);
    videoImage img = videoRGBA(std::move(buffer), f->Image);
    if (!sendFrame(*dec, *frames, videoFrame{std::move(img), frameDuration(f->Duration), std::nullopt})) return;
  }
}

}  // namespace

base::Result<std::unique_ptr<VideoPlayer>> NewVideoPlayer(std::unique_ptr<VideoDecoder> d) {
  if (!d) return base::Err("ui: a video of no frames");
  auto f = d->Next();
  if (!f) {
    if (f.error().Is(EndOfStream())) return base::Err("ui: a video of no frames");
    return base::Err(f.error());
  }
  std::unique_ptr<VideoPlayer> p(new VideoPlayer());
  p->first_ = videoRGBA(nullptr, f->Image);
  p->firstDur_ = frameDuration(f->Duration);
  p->dec_ = std::make_shared<videoDecode>();
  p->dec_->d = std::move(d);
  // The bitmap gets its own copy: first_ must stay unchanged for restarts and reduced motion.
  std::vector<uint8_t> pix = p->first_->pix;
  p->bitmap = Bitmap(std::shared_ptr<scene::Image>(scene::NewImage(std::move(pix), p->first_->w, p->first_->h)));
  p->cur_ = p->shows_ = p->first_;
  p->end_ = p->firstDur_;
  return p;
}

VideoPlayer::~VideoPlayer() {
  // Does not wait: the task holds its own reference to the shared state, which keeps the decoder
  // alive until it returns.
  if (dec_) dec_->halt();
}

VideoPlayer& VideoPlayer::SetLoop(bool loop) {
  dec_->loop.store(loop);
  return *this;
}

bool VideoPlayer::Loop() const { return dec_->loop.load(); }

// Offers a buffer for reuse only when the player no longer refers to it, because the decode task
// overwrites what it receives. If the free queue is full, the buffer is simply dropped.
void VideoPlayer::giveBack(const videoImage& img) {
  if (img && img != first_ && img != shows_ && img != cur_) dec_->free.TrySend(img);
}

void VideoPlayer::show(const videoImage& img) {
  if (img == shows_) return;
  videoImage old = shows_;
  // shows_ must change before giveBack, which refuses a buffer still on show.
  shows_ = img;
  bitmap.Update(scene::PixelView{img->pix.data(), img->w, img->h, img->w * 4, scene::PixelFormat::RGBA});
  giveBack(old);
}

// Called when there is no queue: on the first play and after an end. Successive tasks use the same
// decoder, so the wait keeps two of them from calling it at once.
void VideoPlayer::start() {
  bool rewind = done_ != nullptr;
  if (done_) done_->Recv();  // the previous task has ended when its signal closes
  frames_ = std::make_shared<base::Chan<videoFrame>>(videoAhead);
  done_ = std::make_shared<base::Chan<bool>>();
  std::thread(runDecode, dec_, frames_, done_, rewind).detach();
}

void VideoPlayer::advance(context& c) {
  engine* rt = c.rt;
  if (!rt || closed_) return;
  // A player shown by several elements moves only once per frame.
  if (rt == rt_ && rt->frame == frame_) return;
  base::MonoTime now = c.now;
  base::MonoTime since = std::max(at_, rt->shown);
  // Time counts only if the previous pass left the player moving and was the frame just before
  // this one in the same window.
  if (moved_ && rt == rt_ && rt->frame == frame_ + 1 && now > since) pos_ += now - since;
  rt_ = rt;
  frame_ = rt->frame;
  at_ = now;
  if (rt->reduceMotion()) {
    moved_ = false;
    show(first_);
    return;
  }
  paintLinks& links = paintOf(*rt).links;
  moved_ = !paused_ && !ended_ && !(links.occluded && links.occluded());
  if (!moved_) {
    // Occluded but not paused: a later pass is still requested, so it can notice that the window
    // is visible again.
    if (!paused_ && !ended_) askFrameAt(*rt, now + std::max(end_ - pos_, base::Duration::zero()));
    show(cur_);
    return;
  }
  if (!frames_) start();
  {
    std::lock_guard lock(dec_->mu);
    dec_->wake = rt->publicCtx.Services();
  }
  while (pos_ >= end_) {
    auto f = frames_->TryRecv();
    if (!f) {
      dec_->waiting.store(true);
      // The task may have sent a frame between the first look and the flag, and then it saw no one
      // waiting. Looking again catches that frame, which would otherwise come without a wake-up.
      f = frames_->TryRecv();
      if (f) dec_->waiting.store(false);
    }
    if (!f) break;  // late: the task wakes the window when the frame is there
    if (!f->img) {
      ended_ = true;
      moved_ = false;
      err_ = std::move(f->err);
      frames_ = nullptr;
      break;
    }
    videoImage old = cur_;
    cur_ = std::move(f->img);
    giveBack(old);
    // Added to the old end, not to now, so lateness does not build up. With frames of 100 and 50
    // ms and a position of 130, the end becomes 150 and the next pass is due in 20 ms.
    end_ += f->dur;
  }
  show(cur_);
  if (moved_ && pos_ < end_) askFrameAt(*rt, now + (end_ - pos_));
}

void VideoPlayer::Play() {
  paused_ = false;
  // After an end frames_ is null, so the next advance starts a new task, which rewinds.
  if (ended_ && !closed_) {
    ended_ = false;
    err_.reset();
    videoImage old = cur_;
    cur_ = first_;
    giveBack(old);
    pos_ = base::Duration::zero();
    end_ = firstDur_;
  }
}

void VideoPlayer::Pause() { paused_ = true; }

void VideoPlayer::Close() {
  if (closed_) return;
  closed_ = ended_ = true;
  dec_->halt();
  // The task to wait for is the one running now: its signal is taken before it is forgotten.
  std::shared_ptr<base::Chan<bool>> done = std::move(done_);
  frames_ = nullptr;
  done_ = nullptr;
  std::shared_ptr<VideoDecoder> d = dec_->d;
  // Waiting happens on a separate thread, so the UI thread is not held up by a decode in progress.
  // Without a task there is no signal, and the decoder is closed at once.
  std::thread([done, d] {
    if (done) done->Recv();
    d->Close();
  }).detach();
}

node* coreVideo(context& c, VideoPlayer* p) {
  if (!p) return coreImage(c, nullptr);
  p->advance(c);
  return coreImage(c, &p->bitmap);
}

Element Video(Context& ctx, VideoPlayer* p) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  return Element::of(coreVideo(rt->c, p));
}

}  // namespace vexa::ui
