/*
 * Paces text that arrives in a stream and works out how opaque each part of it is. Once a frame,
 * step compares the new text with the previous one, turns elapsed time into a byte budget and
 * moves shown forward to a boundary picked by snap and unitEnd. Each such move leaves a mark;
 * fadeAt drops the expired marks and hands the rest to a fadeFunc, which maps a source offset to
 * an opacity.
 */
#include "vexa/ui/markdown/reveal.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "vexa/internal/text/engine.h"

namespace vexa::ui::markdown {

Reveal DefaultReveal;

namespace {

using namespace std::chrono_literals;

const Reveal& orDefault(const Reveal* r) { return r != nullptr ? *r : DefaultReveal; }

bool continuation(std::string_view s, int i) {
  return i > 0 && i < static_cast<int>(s.size()) && (static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0xC0) == 0x80;
}

base::utf8::Decoded runeAt(std::string_view s, int i) { return base::utf8::Decode(s.substr(static_cast<size_t>(i))); }

double seconds(base::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::pair<int, bool> revealState::step(base::MonoTime now, std::string_view text, bool streaming, const Reveal* r) {
  const Reveal& rv = orDefault(r);
  int len = static_cast<int>(text.size());
  // Only the part already shown has to match the previous text; the hidden tail may change freely.
  // This must run before src is overwritten below.
  bool edited = len < shown || text.substr(0, static_cast<size_t>(shown)) != std::string_view(src).substr(0, static_cast<size_t>(shown));
  bool pending = revealing && shown < static_cast<int>(src.size()) && !edited;
  src.assign(text);
  if ((!streaming && !pending) || rv.Unit == RevealInstant || edited) {
    shown = len;
    last = now;
    revealing = streaming;
    return {len, false};
  }
  revealing = true;
  int target = len;
  // While text still arrives, units longer than a word stop at the last complete one. Once
  // streaming ends the target is len, so an unfinished tail is shown too.
  if (streaming && rv.Unit != RevealWord && rv.Unit != RevealRune) {
    target = shown;
    for (int e; (e = unitEnd(text, target, len, rv.Unit)) >= 0;) target = e;
  }
  if (shown >= target) {
    last = now;
    return {shown, false};
  }
  base::Duration dt = now - last;
  if (last == base::MonoTime{} || dt > 100ms) dt = 16ms;
  last = now;
  base::Duration catchUp = rv.CatchUp > base::Duration::zero() ? rv.CatchUp : base::Duration(250ms);
  // The floor of 240 bytes a second takes over when, at the default 250 ms, fewer than 60 bytes
  // are owed, so the tail does not slow to a crawl.
  double rate = std::max(static_cast<double>(target - shown) / seconds(catchUp), 240.0);
  carry += seconds(dt) * rate;
  auto n = static_cast<int64_t>(std::floor(carry));
  if (n == 0) return {shown, true};
  carry -= static_cast<double>(n);
  int next = snap(text, static_cast<int>(std::min<int64_t>(shown + n, target)), target, rv.Unit);
  if (next > shown) {
    marks.push_back({shown, now});
    shown = next;
  }
  return {shown, shown < len};
}

fadeFunc revealState::fadeAt(base::MonoTime now, bool reduceMotion, const Reveal* r) {
  base::Duration fade = orDefault(r).Fade;
  if (fade == base::Duration::zero()) fade = 300ms;
  bool off = fade < base::Duration::zero();
  // step appends marks in time order, so the expired ones form a prefix. With fading off no mark
  // qualifies and all are erased.
  auto keep = std::find_if(marks.begin(), marks.end(), [&](const revealMark& m) { return !off && now - m.t < fade; });
  marks.erase(marks.begin(), keep);
  if (marks.empty() || off || reduceMotion) {
    marks.clear();
    return {};
  }
  return fadeFunc(marks, now, fade);
}

float fadeFunc::operator()(int offset) const {
  if (marks_.empty() || offset < marks_.front().at) return 1;
  auto it = std::upper_bound(marks_.begin(), marks_.end(), offset, [](int o, const revealMark& m) { return o < m.at; });
  const revealMark& m = *(it - 1);
  double x = std::clamp(seconds(now_ - m.t) / seconds(fade_), 0.0, 1.0);
  // Ease-out, then rounded down to sixteenths: x = 0.25 gives 1 - 0.75^3 = 0.578, times 16 is
  // 9.25, so the result is 9/16 = 0.5625.
  double e = 1 - std::pow(1 - x, 3);
  return static_cast<float>(std::floor(e * 16) / 16);
}

int snap(std::string_view src, int i, int target, RevealUnit unit) {
  int end = target;
  if (unit == RevealWord) {
    int want = i;
    while (continuation(src, i)) i--;
    int j = i;
    while (j < target) {
      auto d = runeAt(src, j);
      if (d.rune == ' ' || d.rune == '\n') break;
      if (text::StandsAlone(d.rune)) {
        // A lone character is taken only if it begins at or before the wanted byte; otherwise the
        // word before it ends here.
        if (j <= want) j += static_cast<int>(d.size);
        break;
      }
      j += static_cast<int>(d.size);
    }
    j = std::min(j, target);
    while (j < target && (src[static_cast<size_t>(j)] == ' ' || src[static_cast<size_t>(j)] == '\n')) j++;
    end = j;
  } else if (unit == RevealSentence || unit == RevealLine || unit == RevealParagraph) {
    int e = unitEnd(src, i, target, unit);
    end = e < 0 ? target : e;
  } else {
    end = i;
  }
  while (end < target && continuation(src, end)) end++;
  return std::min(end, target);
}

int unitEnd(std::string_view src, int i, int limit, RevealUnit unit) {
  limit = std::min(limit, static_cast<int>(src.size()));
  switch (unit) {
    case RevealSentence: {
      int j = i;
      while (j < limit) {
        auto d = runeAt(src.substr(0, static_cast<size_t>(limit)), j);
        j += static_cast<int>(d.size);
        char32_t r = d.rune;
        if (r == '\n' || r == U'\u3002' || r == U'\uFF01' || r == U'\uFF1F') return j;
        if (r == '.' || r == '!' || r == '?' || r == U'\u2026') {
          while (j < limit && std::string_view("\"')]*_").find(src[static_cast<size_t>(j)]) != std::string_view::npos) j++;
          // Needing white space after the mark keeps "3.5 left. Go" whole up to byte 10, because
          // the first dot is followed by a digit. A dot at the very end gives no unit, since what
          // follows it is not known yet.
          if (j < limit && (src[static_cast<size_t>(j)] == ' ' || src[static_cast<size_t>(j)] == '\n')) return j + 1;
        }
      }
      return -1;
    }
    case RevealLine: {
      auto p = src.substr(0, static_cast<size_t>(limit)).find('\n', static_cast<size_t>(i));
      return p == std::string_view::npos ? -1 : static_cast<int>(p) + 1;
    }
    case RevealParagraph: {
      auto p = src.substr(0, static_cast<size_t>(limit)).find("\n\n", static_cast<size_t>(i));
      return p == std::string_view::npos ? -1 : static_cast<int>(p) + 2;
    }
    default:
      return -1;
  }
}

}  // namespace vexa::ui::markdown
