#pragma once

// When a surface draws. Frames follow the display's refresh (the frame clock's updates, the
// "link") while requests keep coming; what a frame asks for (an animation's next step) waits
// for the link. A request from outside the frames (input, a program's output) while the link
// is paused draws at the next turn of the main loop instead of waiting for a refresh, unless
// a frame was presented less than a refresh ago: the display would not show both. An idle
// surface gets no ticks. Without a link (a surface not yet realised) a one-shot timer paces
// the frames. The toolkit adapter implements pacerHost; tests drive the machine with a fake
// clock.

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/duration.h"

namespace vexa::gtkb {

// One second divided by the rate taken as a whole number; a rate of 0 or less counts as 60,
// a rate below 30 as 30.
base::Duration refreshInterval(double rate);

class pacerHost {
 public:
  virtual ~pacerHost() = default;
  virtual bool hasLink() = 0;
  virtual void startLink() = 0;
  virtual void pauseLink() = 0;
  virtual bool visible() = 0;
  virtual double refreshRate() = 0;
  virtual bool closed() = 0;
  // Runs fn on the main thread's queue later.
  virtual void post(std::function<void()> fn) = 0;
  // A one-shot timer that calls pacer::timer after d.
  virtual void startTimer(base::Duration d) = 0;
  // Sends the frame event; true when the content put a paced frame off.
  virtual bool frame(bool paced) = 0;
};

class pacer {
 public:
  pacer(pacerHost& h, const base::Clock& clock);
  ~pacer();
  pacer(const pacer&) = delete;
  pacer& operator=(const pacer&) = delete;

  // RequestFrame of the surface.
  void request();
  // An update of the frame clock while the link runs.
  void tick();
  // The one-shot timer fired.
  void timer();
  // The surface's size or scale changed: the paint that follows draws the frame.
  void resized() { resized_ = true; }
  // The widget paints: a frame for a new size is drawn first, synchronously.
  void paint();
  // Draws now; `paced` tells the content whether the frame follows the display.
  void frameNow(bool paced);
  void firstFrame() { drawn_ = true; }
  // The frame changed pixels on the screen.
  void presented() { last_present_ = clock_.Now(); }

  bool linkRunning() const { return link_running_; }
  bool due() const { return due_; }
  bool deferred() const { return deferred_; }
  bool soon() const { return soon_; }
  bool timing() const { return timing_; }
  bool drawn() const { return drawn_; }
  bool sizeChanged() const { return resized_; }

 private:
  void startLink();
  void drawSoon();

  pacerHost& h_;
  const base::Clock& clock_;
  bool link_running_ = false, due_ = false, deferred_ = false, timing_ = false, soon_ = false,
       drawn_ = false, resized_ = false, framing_ = false;
  base::MonoTime last_frame_{};
  std::optional<base::MonoTime> last_present_;
  // Posted draws hold a weak reference: a draw that outlives the surface does nothing.
  std::shared_ptr<pacer*> alive_;
};

}  // namespace vexa::gtkb
