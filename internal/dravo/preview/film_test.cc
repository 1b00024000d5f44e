/*
 * Checks the film arithmetic, the frame reader's order of calls and the texts made from the facts.
 * The reader test plays the screen's part by hand: it counts a read each time next, seek or done
 * returns true, and ends reads by calling done. The rest compares plain inputs with exact results,
 * using the default English words.
 */
#include "internal/dravo/preview/film.h"

#include <gtest/gtest.h>

namespace dravo::preview {
namespace {

TEST(Film, OpensAtFivePercentAndEndsOnTheLatestWish) {
  filmReader r;
  r.start(100000);
  EXPECT_EQ(r.want(), 5000);
  EXPECT_TRUE(r.next());
  int reads = 1;
  // Eleven quick presses of "on" while the first frame is being read.
  for (int i = 0; i < 11; ++i) {
    // Each press adds 5000 ms to the wish, not to the shown place, so eleven take it from 5000 to
    // 60000. seek() returns false throughout because the first read is still running.
    if (r.seek(r.want() + filmStep(r.length()))) ++reads;
  }
  EXPECT_EQ(r.want(), 60000);
  EXPECT_EQ(reads, 1);
  // The wish is at 60000 by now, so done() asks for a second read and has already marked it
  // running.
  if (r.done(5000, true)) ++reads;
  EXPECT_EQ(r.at(), 5000);
  EXPECT_TRUE(r.reading());
  EXPECT_FALSE(r.done(60000, true));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(r.at(), 60000);
  // The frame on screen is the wish: nothing more to read.
  EXPECT_FALSE(r.seek(60000));
  // A failed read keeps the old frame and is not retried in place.
  EXPECT_TRUE(r.seek(70000));
  // The failed place equals the wish, so no new read is asked for, although at() still differs
  // from want().
  EXPECT_FALSE(r.done(70000, false));
  EXPECT_EQ(r.at(), 60000);
  EXPECT_TRUE(r.shown());
  // Before the facts there is no wish to read.
  filmReader fresh;
  EXPECT_FALSE(fresh.next());
}

TEST(Film, Positions) {
  EXPECT_EQ(filmClamp(100000, 200000), 99999);
  EXPECT_EQ(filmClamp(100000, -5), 0);
  EXPECT_EQ(filmClamp(0, 5000), 0);
  EXPECT_EQ(filmStep(0), 0);
  EXPECT_EQ(filmStep(100000), 5000);
  EXPECT_EQ(filmTrackMs(100000, 50, 200), 25000);
  // Past the right edge gives the full length, not 99999: the track function does not apply
  // filmClamp.
  EXPECT_EQ(filmTrackMs(100000, 500, 200), 100000);
  EXPECT_EQ(filmTrackMs(100000, -3, 200), 0);
  EXPECT_EQ(filmTrackMs(100000, 50, 0), std::nullopt);
  EXPECT_EQ(filmScrollMs(5000, 100000, 1, false), 6000);
  // One precise point back is 0.1 % of 100000, so 100 ms.
  EXPECT_EQ(filmScrollMs(5000, 100000, -1, true), 4900);
  EXPECT_EQ(filmScrollMs(5000, 100000, 0.5, true), 5050);
  std::vector<int64_t> at;
  for (int i = 0; i < filmStripPics; ++i) at.push_back(stripAt(70000, i));
  EXPECT_EQ(at, (std::vector<int64_t>{5000, 15000, 25000, 35000, 45000, 55000, 65000}));
  for (int i = 0; i < filmStripPics; ++i) {
    EXPECT_EQ(stripMarked(70000, 15000, i), i == 1) << i;
    // 10000 is the border between pictures 0 and 1 and 20000 the one between 1 and 2; both go to
    // the later picture.
    EXPECT_EQ(stripMarked(70000, 10000, i), i == 1) << i;
    EXPECT_EQ(stripMarked(70000, 20000, i), i == 2) << i;
    EXPECT_EQ(stripAt(0, i), 0);
  }
}

TEST(Film, FactsLineAndRows) {
  Facts film;
  film.W = 1920;
  film.H = 1080;
  film.VideoCodec = "h264";
  film.FPS = 29.97;
  EXPECT_EQ(filmFactsLine(film), "1920 × 1080 · H.264 · 29.97 fps · no sound");
  film.AudioCodec = "aac";
  EXPECT_EQ(filmFactsLine(film), "1920 × 1080 · H.264 · 29.97 fps · sound AAC");
  EXPECT_EQ(filmFactsLine(Facts{}), "no sound");

  Facts song;
  // The half second is dropped, not rounded up: 62500 shows as 1:02.
  song.DurationMs = 62500;
  song.AudioCodec = "mp3";
  song.SampleRate = 44100;
  song.Channels = 2;
  song.BitRate = 128000;
  // The blank genre must give no row, and album belongs to the title's second line, not the table.
  song.Tags = {{"date", " 2020 "}, {"track", "3/12"}, {"genre", ""}, {"album_artist", "Various"}, {"album", "LP"}};
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(audioRows(song), (Rows{{"Length", "1:02"},
                                   {"Codec", "MP3"},
                                   {"Sample rate", "44.1 kHz"},
                                   {"Channels", "Stereo"},
                                   {"Bit rate", "128 kb/s"},
                                   {"Date", "2020"},
                                   {"Track", "3/12"},
                                   {"Album artist", "Various"}}));
  struct Case {
    int channels;
    std::string shown;
  } cases[] = {{1, "Mono"}, {2, "Stereo"}, {6, "6"}};
  // With every other fact unset, the channel row must stand alone.
  for (const Case& c : cases) {
    Facts f;
    f.Channels = c.channels;
    EXPECT_EQ(audioRows(f), (Rows{{"Channels", c.shown}}));
  }
  // No title tag, so the file's name steps in; with no artist either, the album stands without a
  // separator.
  EXPECT_EQ(audioTitle(song, "a.mp3"), std::make_pair(std::string("a.mp3"), std::string("LP")));
  song.Tags["title"] = "  Tune ";
  song.Tags["artist"] = "Band";
  EXPECT_EQ(audioTitle(song, "a.mp3"), std::make_pair(std::string("Tune"), std::string("Band · LP")));
}

}  // namespace
}  // namespace dravo::preview
