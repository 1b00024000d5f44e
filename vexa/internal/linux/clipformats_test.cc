#include "vexa/internal/linux/clipformats.h"

#include <gtest/gtest.h>

#include "vexa/internal/linux/clipsource.h"

namespace vexa::gtkb {
namespace {

using strings = std::vector<std::string>;

TEST(ClipFormats, WrittenTargets) {
  auto files = transfer::FileData({"/a b/c", "/d"});
  ASSERT_TRUE(files);
  struct Case {
    const char* name;
    transfer::Data data;
    bool session;
    strings want;
  } cases[] = {
      {"text", transfer::TextData("hi"), false, {"text/plain", "UTF8_STRING", "text/plain;charset=utf-8"}},
      // The file items also offer a URI list: its target comes once.
      {"files", *files, true,
       {"application/x-vexa-file-list", "x-special/gnome-copied-files", "text/uri-list", std::string(kSessionFormat)}},
      {"html and text",
       transfer::New({transfer::NewItem({transfer::Bytes("text/html", "<b>"), transfer::Bytes("text/plain", "<b>")})}),
       false,
       {"text/html", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8"}},
      {"any MIME type is its own target",
       transfer::New({transfer::NewItem({transfer::Bytes("application/x-thing", "1")})}), false, {"application/x-thing"}},
  };
  for (const auto& c : cases) EXPECT_EQ(targetsOfData(c.data, c.session), c.want) << c.name;
}

TEST(ClipFormats, OfferedFormats) {
  struct Case {
    const char* name;
    strings targets;
    strings want;
    bool files;
  } cases[] = {
      {"text under its many names, bookkeeping targets dropped",
       {"TIMESTAMP", "TARGETS", "MULTIPLE", "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain;charset=UTF-8"},
       {"text/plain"},
       false},
      {"a file manager's copy", {"x-special/gnome-copied-files", "UTF8_STRING"},
       {"application/x-vexa-file-list", "text/uri-list", "text/plain"}, true},
      {"a file manager's drag: a URI list alone", {"text/uri-list"}, {"application/x-vexa-file-list", "text/uri-list"}, true},
      {"a browser's link drag is no file", {"text/x-moz-url", "_NETSCAPE_URL", "text/uri-list"},
       {"text/x-moz-url", "_NETSCAPE_URL", "text/uri-list"}, false},
      {"another image format counts as PNG", {"image/bmp"}, {"image/bmp", "image/png"}, false},
      {"the session target is no format", {std::string(kSessionFormat), "text/html"}, {"text/html"}, false},
      {"a name with a line feed is ignored", {"a\nb", "text/html"}, {"text/html"}, false},
  };
  for (const auto& c : cases) {
    auto o = formatsOfTargets(c.targets);
    EXPECT_EQ(o.formats, c.want) << c.name;
    EXPECT_EQ(o.hasFiles, c.files) << c.name;
  }
}

TEST(ClipFormats, ReadOrder) {
  strings all = {"STRING", "text/plain", "UTF8_STRING", "text/uri-list", "x-special/gnome-copied-files",
                 "image/jpeg", "image/png"};
  EXPECT_EQ(readOrder("text/plain", all), (strings{"UTF8_STRING", "text/plain", "STRING"}));
  EXPECT_EQ(readOrder("application/x-vexa-file-list", all), (strings{"x-special/gnome-copied-files", "text/uri-list"}));
  EXPECT_EQ(readOrder("text/uri-list", all), (strings{"text/uri-list", "x-special/gnome-copied-files"}));
  EXPECT_EQ(readOrder("image/png", all), (strings{"image/png", "image/jpeg"}));
  EXPECT_EQ(readOrder("text/html", all), strings{});
  EXPECT_TRUE(needsImageConversion("image/png", "image/jpeg"));
  EXPECT_FALSE(needsImageConversion("image/png", "image/png"));
}

TEST(ClipFormats, BytesRead) {
  struct Case {
    const char* name;
    const char* format;
    const char* target;
    std::string in;
    std::string want;  // empty: an error
  } cases[] = {
      {"Latin-1 text becomes UTF-8", "text/plain", "STRING", "caf\xe9", "caf\xc3\xa9"},
      {"UTF-8 text as it is", "text/plain", "UTF8_STRING", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"the file managers' verb goes", "application/x-vexa-file-list", "x-special/gnome-copied-files",
       "copy\nfile:///a\nfile:///b\n", "file:///a\r\nfile:///b"},
      {"a URI list as files keeps file URLs", "application/x-vexa-file-list", "text/uri-list",
       "# comment\r\nhttps://x.org/\r\nfile:///a\r\n", "file:///a"},
      {"a URI list without files gives no file list", "application/x-vexa-file-list", "text/uri-list",
       "https://x.org/\r\n", ""},
  };
  for (const auto& c : cases) {
    auto got = bytesFromTarget(c.format, c.target, c.in);
    if (c.want.empty()) {
      EXPECT_FALSE(got) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.want) << c.name;
    }
  }
}

TEST(ClipFormats, SixtyFourMiBIsTheLimit) {
  std::string exact(kMaxClipRepresentation, 'x');
  EXPECT_TRUE(bytesFromTarget("text/plain", "UTF8_STRING", exact));
  auto over = bytesFromTarget("text/plain", "UTF8_STRING", exact + "x");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "vexa: clipboard representation exceeds 64 MiB");
}

TEST(ClipFormats, ServedBytes) {
  auto files = transfer::FileData({"/a", "/b c"});
  ASSERT_TRUE(files);
  EXPECT_EQ(bytesForTarget(*files, "x-special/gnome-copied-files").value(), "copy\nfile:///a\nfile:///b%20c");
  EXPECT_EQ(bytesForTarget(*files, "text/uri-list").value(), "file:///a\r\nfile:///b%20c");
  EXPECT_EQ(bytesForTarget(*files, std::string(kSessionFormat), "s-1").value(), "s-1");
  auto text = transfer::TextData("hello");
  EXPECT_EQ(bytesForTarget(text, "UTF8_STRING").value(), "hello");
  EXPECT_EQ(bytesForTarget(text, "text/plain;charset=utf-8").value(), "hello");
  EXPECT_FALSE(bytesForTarget(text, "text/html"));
}

TEST(ClipSource, ReleasedOnceWhateverEndsIt) {
  clipOwner owner;
  int released = 0;
  int produced = 0;
  auto lazy = transfer::New({transfer::NewItem({transfer::FromProvider("text/plain", [&]() -> base::Result<std::string> {
    produced++;
    return std::string("lazy");
  })})});
  auto s = owner.take(lazy, [&] { released++; });
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(s->serve("UTF8_STRING").value(), "lazy");
  EXPECT_EQ(s->serve("text/plain").value(), "lazy");
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(owner.current(true), s);
  // Another program took the clipboard: the next look releases; the toolkit's own notice,
  // later, changes nothing.
  EXPECT_EQ(owner.current(false), nullptr);
  owner.lost(s.get());
  owner.release();
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(s->serve("text/plain"));
}

TEST(ClipSource, ReplacingReleasesThePrevious) {
  clipOwner owner;
  std::vector<int> order;
  auto a = owner.take(transfer::TextData("a"), [&] { order.push_back(1); });
  auto b = owner.take(transfer::TextData("b"), [&] { order.push_back(2); });
  EXPECT_EQ(order, std::vector<int>{1});
  owner.lost(a.get());  // the toolkit reports the old data gone while setting the new
  EXPECT_EQ(owner.current(true), b);
  owner.lost(b.get());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(owner.current(true), nullptr);
}

TEST(ClipSource, FailedWriteNeverCallsBack) {
  clipOwner owner;
  bool called = false;
  auto s = owner.take(transfer::TextData("a"), [&] { called = true; });
  s->abandon();
  owner.release();
  EXPECT_FALSE(called);
  EXPECT_EQ(owner.current(true), nullptr);
}

TEST(ClipSource, CallbackMayWriteAgain) {
  clipOwner owner;
  std::shared_ptr<clipSource> again;
  owner.take(transfer::TextData("a"), [&] { again = owner.take(transfer::TextData("b"), nullptr); });
  owner.release();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(owner.current(true), again);
}

TEST(ClipSource, ChangeDuringRead) {
  EXPECT_FALSE(changedDuringRead({7, 3}, {7, 3}));
  EXPECT_TRUE(changedDuringRead({7, 3}, {7, 4}));  // ownership moved and came back
  EXPECT_TRUE(changedDuringRead({7, 3}, {9, 3}));  // the notice has not come yet
}

}  // namespace
}  // namespace vexa::gtkb
