#pragma once

// The terminals of the panes the window shows: one entry per pane, the gate between a
// pane's terminal and its stream, and the keys that Command turns into line-editing bytes.

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "internal/dravo/client/stream.h"
#include "vexa/plugins/terminal/options.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/values.h"

namespace dravo::app {

class App;

// At most this many terminals stay alive besides the panes on screen.
inline constexpr size_t maxTerms = 12;
// The terminal's padding, in points.
inline constexpr float termPadX = 10, termPadY = 6;

// The gate between a pane's terminal and its stream. Reads wait until the attach has wired
// the stream; a typed key may go to a prompt slot of the app instead of the stream, while
// input the app replays into the terminal goes to the stream in its order.
class gated final : public vexa::terminal::Conn,
                    public vexa::terminal::PixelResizer,
                    public vexa::terminal::ThemeUser,
                    public std::enable_shared_from_this<gated> {
 public:
  gated(std::weak_ptr<App> app, std::string pane) : app_(std::move(app)), pane_(std::move(pane)) {}

  base::Result<size_t> Read(char* dst, size_t n) override;
  base::Status Write(std::string_view p) override;
  // Wakes a waiting read and closes the stream when there is one.
  base::Status Close() override;
  base::Status ResizePixels(int cols, int rows, int cellW, int cellH) override;
  base::Status UseTheme(vexa::terminal::ThemeRef theme) override;

  // The stream the attach opened; before the gate opens.
  void use(std::shared_ptr<client::Stream> s);
  // Lets reads through; once.
  void open();
  // Whether the gate was closed.
  bool stopped() const;
  std::shared_ptr<client::Stream> stream() const;
  const std::string& pane() const { return pane_; }

  // Puts replayed input into the terminal's input queue, to be written unchecked.
  void sendPast(vexa::terminal::Terminal& t, std::string_view p);
  // Whether p is the oldest replayed input not yet written; forgets it when so.
  bool passed(std::string_view p);

 private:
  const std::weak_ptr<App> app_;
  const std::string pane_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<client::Stream> stream_;  // under mu_
  bool ready_ = false;                      // under mu_
  bool stopped_ = false;                    // under mu_
  std::deque<std::string> past_;            // under mu_
};

// One pane that is attached or attaching. The attach task owns nothing of it until it hands
// its result back; the entry's identity tells whether that result is still wanted.
struct termEntry {
  std::shared_ptr<vexa::terminal::Terminal> term;  // unset while attaching and after a failure
  std::shared_ptr<client::Stream> stream;          // unset while attaching
  std::shared_ptr<gated> gate;
  std::string err;  // why the attach failed
  base::MonoTime started{};
};

// Drops the pane's terminal to be made again (another cursor, a failed attach tried again):
// what was typed ahead for the pane waits for the new one.
void remakeTerm(App& a, const std::string& id);

// The link without a trailing line, or line and column.
std::string_view withoutLine(std::string_view link);

}  // namespace dravo::app
