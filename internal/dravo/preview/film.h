#pragma once

// The film and sound screens' arithmetic: positions, the seek track, the filmstrip, the
// one-read-at-a-time frame reader, and the facts line and rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/dravo/preview/media.h"

namespace dravo::preview {

inline constexpr int64_t filmFramePx = 1600;
inline constexpr int64_t filmStripPx = 320;
inline constexpr int64_t coverPx = 800;
inline constexpr int filmStripPics = 7;

// A position within the film: 0 … length − 1.
int64_t filmClamp(int64_t lengthMs, int64_t ms);
// 5 % of the length, the length taken as at least 1 ms.
int64_t filmStep(int64_t lengthMs);
// The position under a pointer at x on a track w wide; none before the track has a width.
std::optional<int64_t> filmTrackMs(int64_t lengthMs, double x, double w);
// A scroll over the frame: a wheel notch is 1 % of the length, a precise point 0.1 %.
int64_t filmScrollMs(int64_t wantMs, int64_t lengthMs, double dy, bool precise);
// Picture i of the strip sits in the middle of its seventh.
int64_t stripAt(int64_t lengthMs, int i);
// Whether the frame at atMs lies in picture i's seventh.
bool stripMarked(int64_t lengthMs, int64_t atMs, int i);

// At most one frame read at a time, always ending on the latest wish.
class filmReader {
 public:
  // The first wish once the facts are known: 5 % in.
  void start(int64_t lengthMs);
  // The wish and the place for a preview opened again: nothing read or running yet.
  filmReader carried() const {
    filmReader r;
    r.want_ = want_;
    r.at_ = at_;
    return r;
  }
  // Moves the wish; true when a read should start now (at want()).
  bool seek(int64_t ms);
  // A read ended; true when another should start because the wish moved meanwhile.
  bool done(int64_t readMs, bool ok);
  // True when a read should start (and marks it running).
  bool next();

  int64_t want() const { return want_; }
  int64_t at() const { return at_; }
  bool reading() const { return reading_; }
  bool shown() const { return shown_; }
  int64_t length() const { return length_; }

 private:
  int64_t length_ = 0;
  int64_t want_ = -1, at_ = -1;
  bool reading_ = false, shown_ = false;
};

// Catalog texts the screens pass in; English by default.
struct mediaWords {
  std::string sound = "sound {codec}";
  std::string noSound = "no sound";
  std::string length = "Length", codec = "Codec", sampleRate = "Sample rate", channels = "Channels",
              bitRate = "Bit rate", date = "Date", track = "Track", genre = "Genre", albumArtist = "Album artist";
  std::string mono = "Mono", stereo = "Stereo";
};

// "1920 × 1080 · H.264 · 29.97 fps · sound AAC".
std::string filmFactsLine(const Facts& f, const mediaWords& w = {});
// The sound screen's table rows, label and value.
std::vector<std::pair<std::string, std::string>> audioRows(const Facts& f, const mediaWords& w = {});
// The title (the trimmed title tag, else the file's name) and the line under it.
std::pair<std::string, std::string> audioTitle(const Facts& f, std::string_view fileName);

}  // namespace dravo::preview
