/*
 * Pins the view lists, the position arithmetic and the catalog keys for names and errors. The
 * error test wraps errors once or twice to show that the key comes from the cause and not from the
 * outermost message.
 */
#include "internal/dravo/preview/look.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {
namespace {

TEST(Look, ViewsByKindAndSize) {
  using enum LookView;
  // 20 MiB, above the 16 MiB of editorMax.
  const int64_t big = 20 << 20;
  EXPECT_EQ(views(Kind::Markdown, 100), (std::vector<LookView>{Preview, Source, Details}));
  EXPECT_EQ(views(Kind::Markdown, big), (std::vector<LookView>{Preview, Details}));
  // The limit itself still belongs to the sizes with a source view.
  EXPECT_EQ(views(Kind::JSON, editorMax), (std::vector<LookView>{Preview, Source, Details}));
  EXPECT_EQ(views(Kind::Text, big), (std::vector<LookView>{Source, Details}));
  EXPECT_EQ(views(Kind::Font, 1), (std::vector<LookView>{Preview, Hex, Details}));
  EXPECT_EQ(views(Kind::Binary, 1), (std::vector<LookView>{Hex, Details}));
  // A value with no enumerator takes the default branch.
  EXPECT_EQ(views(static_cast<Kind>(99), 1), (std::vector<LookView>{Hex, Details}));
  // A position past the list's end shows its last view.
  EXPECT_EQ(currentView(Kind::Markdown, big, 2), Details);
  // Position 2 lands on Details here because the small file has three views; the big one above has
  // two and gets there by clamping.
  EXPECT_EQ(currentView(Kind::Markdown, 10, 2), Details);
  EXPECT_EQ(currentView(Kind::Markdown, 10, 1), Source);
  EXPECT_EQ(wrapView(-1, 3), 2);
  EXPECT_EQ(wrapView(3, 3), 0);
  // More than one full turn below zero still lands inside the list: -4 is two places after -6, a
  // multiple of 3.
  EXPECT_EQ(wrapView(-4, 3), 2);
  EXPECT_EQ(viewNameKey(Kind::Text, Source), "lookViewText");
  EXPECT_EQ(viewNameKey(Kind::JSON, Source), "lookViewSource");
  EXPECT_EQ(viewNameKey(Kind::JSON, Preview), "lookViewTree");
  EXPECT_EQ(viewNameKey(Kind::Image, Preview), "lookViewPreview");
  EXPECT_EQ(viewNameKey(Kind::Archive, Preview), "lookViewContents");
  EXPECT_EQ(kindNameKey(Kind::Video), "lookKindVideo");
  EXPECT_EQ(kindNameKey(Kind::File), "lookKindFile");
}

TEST(Look, ErrorKeysThroughWrapping) {
  // The third argument makes e the cause, which is what lookErrKey follows. The new message only
  // contains the old text and would not match by itself.
  auto wrap = [](const base::Error& e) { return base::Error("reading: " + e.Message(), "", e); };
  struct Case {
    base::Error err;
    std::string_view key;
  };
  // A LookError with an unlisted text and ErrNotFound both end at the general key; the latter is
  // not the same as a file missing on disk, tested below.
  const Case cases[] = {
      {ErrNoTool("ffprobe"), "lookNoTool"},
      {wrap(ErrNoTool("bsdtar")), "lookNoTool"},
      {ErrTooLarge(), "lookTooLarge"},
      {wrap(lookError(std::string(lookTooLargeText))), "lookTooLarge"},
      {lookError("preview: something else"), "lookUnreadable"},
      {wrap(wrap(ErrNoDecoder())), "lookNoDecoder"},
      {ErrLocked(), "lookPDFLocked"},
      {ErrNoPages(), "lookPDFNoPages"},
      {ErrPageFailed(), "lookPageFailed"},
      {ErrNoFrame(), "lookNoFrame"},
      {ErrEmpty(), "lookEmpty"},
      {wrap(ErrNotJSON()), "lookNotJSON"},
      {ErrCounting(), "lookCounting"},
      {ErrUnreadable(), "lookUnreadable"},
      {ErrNotFound(), "lookUnreadable"},
      {base::Error("preview: too large to show"), "lookUnreadable"},  // same text, another error
  };
  for (const Case& c : cases) EXPECT_EQ(lookErrKey(c.err), c.key) << c.err.Message();
  auto missing = base::ReadFile("/nonexistent/for/sure");
  // Stops the test here if the read succeeds, since error() is used next.
  ASSERT_FALSE(missing);
  EXPECT_EQ(lookErrKey(missing.error()), "filesGone");
  EXPECT_EQ(lookErrKey(wrap(missing.error())), "filesGone");
}

}  // namespace
}  // namespace dravo::preview
