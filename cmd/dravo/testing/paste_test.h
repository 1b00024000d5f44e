#pragma once

// Huge pastes into the app's text fields, as a person makes them: ten megabytes that another
// X client serves as the clipboard, what a one-line field shows of them once cut, and what the
// process keeps resident meanwhile.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "base/file.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"

namespace dravo::app::road {

// The file on the clipboard, served by xclip, which stays behind with its output going
// elsewhere than the pipe run reads; whether another client then reads it whole.
inline bool serveClipboard(const std::string& file, size_t size) {
  return run({"sh", "-c", "xclip -selection clipboard -i \"$0\" >/dev/null 2>&1", file}).ok &&
         waitFor([&] { return clipboard("UTF8_STRING").size() == size; });
}

// 100,000 numbered lines of 100 characters, the last of each a line feed: 10,000,000 bytes;
// or as many bytes of numbered words on one line.
struct hugePaste {
  explicit hugePaste(const std::string& dir, bool oneLine = false) : file(dir + "/paste.txt") {
    text.reserve(10'000'000);
    for (int i = 0; i < 100'000; i++) {
      std::string line = std::to_string(i) + " ";
      line.resize(99, static_cast<char>('a' + i % 26));
      text += line + "\n";
    }
    if (oneLine) {
      text.clear();
      for (int i = 0; text.size() < 10'000'000; i++) text += "word" + std::to_string(i) + " ";
      text.resize(10'000'000);
    }
    EXPECT_TRUE(base::WriteFile(file, text));
  }
  bool served() const { return serveClipboard(file, text.size()); }
  // What a one-line field holds of it cut at kb kilobytes: its line feeds as spaces.
  std::string lineCut(size_t kb) const {
    std::string cut = text.substr(0, kb << 10);
    std::replace(cut.begin(), cut.end(), '\n', ' ');
    return cut;
  }
  int64_t size() const { return static_cast<int64_t>(text.size()); }
  std::string file, text;
};

// What the process keeps resident from now on: its peak starts again from what is resident.
struct residentFrom {
  residentFrom() {
    base::testutil::ResetPeakResident();
    before = base::testutil::StatusBytes("VmRSS");
  }
  int64_t peak() const { return base::testutil::StatusBytes("VmHWM") - before; }
  int64_t now() const { return base::testutil::StatusBytes("VmRSS") - before; }
  // A few times n bytes; the sanitizer's allocator keeps what was freed for a while.
  static int64_t times(int k, int64_t n) {
    return k * n + (base::testutil::AddressSanitized() ? int64_t{384} << 20 : 0);
  }
  int64_t before = 0;
};

// The app in its window on a new session, the paste on the clipboard; body goes on from there.
inline void onASession(const std::function<void(App&, const std::string& window, const hugePaste&)>& body,
                       bool oneLine = false) {
  NEED_PACKAGES(base::testutil::Missing("xclip", "xclip"));
  roadRun r;
  const hugePaste paste(r.f.tmp.path(), oneLine);
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(paste.served());
    body(a, window, paste);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace dravo::app::road
