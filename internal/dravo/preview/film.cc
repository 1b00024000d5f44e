/*
 * Does the arithmetic behind the film and sound screens. Free functions turn pointer, wheel and
 * strip positions into milliseconds. The reader keeps one wish and one running read: a caller
 * starts a read when seek, next or done returns true, and reports its end through done, which may
 * ask for the next one. The text functions leave out facts that are zero or blank.
 */
#include "internal/dravo/preview/film.h"

#include <algorithm>
#include <cmath>

#include "base/textutil.h"
#include "internal/dravo/preview/format.h"

namespace dravo::preview {

// The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow; a
// film of length 0 has the one position 0.
int64_t filmClamp(int64_t lengthMs, int64_t ms) { return std::clamp<int64_t>(ms, 0, std::max<int64_t>(lengthMs - 1, 0)); }

int64_t filmStep(int64_t lengthMs) { return std::max<int64_t>(lengthMs, 1) / 20; }

std::optional<int64_t> filmTrackMs(int64_t lengthMs, double x, double w) {
  if (w <= 0) return std::nullopt;
  double f = std::clamp(x / w, 0.0, 1.0);
  // At the right end f is 1 and the result is the length itself, one past the last position;
  // seek() clamps it back.
  return static_cast<int64_t>(static_cast<double>(lengthMs) * f);
}

int64_t filmScrollMs(int64_t wantMs, int64_t lengthMs, double dy, bool precise) {
  // One notch counts as ten precise points: with 100000 ms, dy 1 moves 1000 ms by wheel and 100 ms
  // by precise scroll. The result is not clamped here.
  double d = precise ? dy : 10 * dy;
  return static_cast<int64_t>(static_cast<double>(wantMs) + static_cast<double>(lengthMs) * d / 10 / 100);
}

// Sevenths have their middles at odd fourteenths: for 70000 ms, picture 1 sits at 70000 * 3 / 14 =
// 15000.
int64_t stripAt(int64_t lengthMs, int i) { return lengthMs * (2 * i + 1) / 14; }

bool stripMarked(int64_t lengthMs, int64_t atMs, int i) {
  int64_t pos = stripAt(lengthMs, i), half = lengthMs / 14;
  // Half-open, so a time on a border belongs to the later picture: of 70000 ms, 10000 marks
  // picture 1 and not picture 0.
  return atMs >= pos - half && atMs < pos + half;
}

void filmReader::start(int64_t lengthMs) {
  length_ = lengthMs;
  // A negative want_ means no wish yet; one kept by carried() wins over the 5 % default.
  if (want_ < 0) want_ = lengthMs / 20;
}

bool filmReader::next() {
  // Refuses while a read runs, before there is a wish, and when the frame on screen is already the
  // wished one. shown_ is needed because carried() copies at_ without any frame.
  if (reading_ || want_ < 0 || (shown_ && at_ == want_)) return false;
  reading_ = true;
  return true;
}

bool filmReader::seek(int64_t ms) {
  want_ = filmClamp(length_, ms);
  return next();
}

bool filmReader::done(int64_t readMs, bool ok) {
  // Cleared before next() is asked, which would otherwise refuse. A failed read leaves at_ and
  // shown_ on the old frame.
  reading_ = false;
  if (ok) {
    shown_ = true;
    at_ = readMs;
  }
  // A failed read is not retried at the same place until the wish moves.
  if (readMs == want_) return false;
  // Wishes made during the read were merged into want_, so one more read catches up with all of
  // them.
  return next();
}

std::string filmFactsLine(const Facts& f, const mediaWords& w) {
  std::vector<std::string> parts;
  if (f.W > 0) parts.push_back(std::to_string(f.W) + " × " + std::to_string(f.H));
  if (!f.VideoCodec.empty()) parts.push_back(codecName(f.VideoCodec));
  if (f.FPS > 0) parts.push_back(trimFloat(f.FPS) + " fps");
  if (!f.AudioCodec.empty()) {
    std::string s = w.sound;
    // 7 is the length of "{codec}"; a text without the placeholder is used as it stands.
    if (size_t at = s.find("{codec}"); at != std::string::npos) s.replace(at, 7, codecName(f.AudioCodec));
    parts.push_back(s);
  } else {
    parts.push_back(w.noSound);
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> audioRows(const Facts& f, const mediaWords& w) {
  std::vector<std::pair<std::string, std::string>> rows;
  auto tag = [&](const char* name) {
    auto it = f.Tags.find(name);
    return it == f.Tags.end() ? std::string() : std::string(base::text::TrimSpace(it->second));
  };
  if (f.DurationMs > 0) rows.emplace_back(w.length, filmClock(f.DurationMs));
  if (std::string c = codecName(f.AudioCodec); !c.empty()) rows.emplace_back(w.codec, c);
  if (f.SampleRate > 0) rows.emplace_back(w.sampleRate, trimFloat(f.SampleRate / 1000.0) + " kHz");
  if (f.Channels != 0) {
    rows.emplace_back(w.channels, f.Channels == 1 ? w.mono : f.Channels == 2 ? w.stereo : std::to_string(f.Channels));
  }
  if (f.BitRate > 0) rows.emplace_back(w.bitRate, std::to_string(f.BitRate / 1000) + " kb/s");
  for (auto [label, name] : {std::pair{&w.date, "date"}, std::pair{&w.track, "track"}, std::pair{&w.genre, "genre"},
                             std::pair{&w.albumArtist, "album_artist"}}) {
    // Tags are trimmed first, so one holding just spaces gives no row.
    if (std::string v = tag(name); !v.empty()) rows.emplace_back(*label, v);
  }
  return rows;
}

std::pair<std::string, std::string> audioTitle(const Facts& f, std::string_view fileName) {
  auto tag = [&](const char* name) {
    auto it = f.Tags.find(name);
    return it == f.Tags.end() ? std::string() : std::string(base::text::TrimSpace(it->second));
  };
  std::string title = tag("title");
  if (title.empty()) title = std::string(fileName);
  std::string under;
  for (const char* name : {"artist", "album"}) {
    if (std::string v = tag(name); !v.empty()) under += (under.empty() ? "" : " · ") + v;
  }
  return {title, under};
}

}  // namespace dravo::preview
