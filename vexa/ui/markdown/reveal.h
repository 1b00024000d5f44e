#pragma once

// Streaming reveal: text that is still arriving is shown at a steady pace, unit by unit, fast
// enough to catch up with the backlog, and every revealed step fades in.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"

namespace vexa::ui::markdown {

enum RevealUnit : uint8_t {
  RevealWord = 0,
  RevealRune = 1,
  RevealSentence = 2,
  RevealLine = 3,
  RevealParagraph = 4,
  RevealInstant = 5,
};

struct Reveal {
  RevealUnit Unit = RevealWord;
  base::Duration CatchUp{};  // 0 or less: 250 ms
  base::Duration Fade{};     // 0: 300 ms; negative: no fading
};

// Used when the options carry no Reveal; all zero at first.
extern Reveal DefaultReveal;

struct revealMark {
  int at = 0;  // where the step's new text begins
  base::MonoTime t{};
};

// The opacity of a source offset, in 17 steps from 0 to 1; empty when nothing fades.
class fadeFunc {
 public:
  fadeFunc() = default;
  fadeFunc(std::vector<revealMark> marks, base::MonoTime now, base::Duration fade)
      : marks_(std::move(marks)), now_(now), fade_(fade) {}
  explicit operator bool() const { return !marks_.empty(); }
  float operator()(int offset) const;

 private:
  std::vector<revealMark> marks_;
  base::MonoTime now_{};
  base::Duration fade_{};
};

struct revealState {
  bool revealing = false;
  std::string src;
  int shown = 0;
  double carry = 0;
  base::MonoTime last{};
  std::vector<revealMark> marks;

  // The number of bytes to show this frame, and whether more is to come.
  std::pair<int, bool> step(base::MonoTime now, std::string_view src, bool streaming, const Reveal* r);
  fadeFunc fadeAt(base::MonoTime now, bool reduceMotion, const Reveal* r);
  bool fading() const { return !marks.empty(); }
};

// Where a reveal that wants to reach i (below target) stops on a unit boundary.
int snap(std::string_view src, int i, int target, RevealUnit unit);
// The end of the next complete unit that begins at i, below limit; -1 for none.
int unitEnd(std::string_view src, int i, int limit, RevealUnit unit);

}  // namespace vexa::ui::markdown
