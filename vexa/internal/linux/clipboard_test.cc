// The clipboard against another X client (xclip) on a private Xvfb.

#include "vexa/internal/linux/clipboard.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/testutil/testutil.h"
#include "vexa/internal/linux/clipformats.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xmanager_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::runOnDisplay;
using testing::xclipIn;
using testing::xclipOut;
using namespace std::chrono_literals;

struct clipScene {
  desk d;
  base::testutil::TempDir scratch{"clip"};
  std::unique_ptr<clipboard> cb;
  clipScene() {
    if (d.b) cb = std::make_unique<clipboard>(d.b->display());
  }
  testing::ran out(const std::string& target) { return xclipOut(d, scratch.path(), target); }
  // xclip owns the clipboard only a moment after it returns: wait until the owner changed.
  testing::ran in(const std::string& target, const std::string& bytes) {
    auto x = selectionReader::open(gdk_display_get_name(d.b->display()));
    uintptr_t before = x ? x->stamp().owner : 0;
    auto r = xclipIn(d, scratch.path(), target, bytes);
    auto until = std::chrono::steady_clock::now() + 5s;
    while (x && std::chrono::steady_clock::now() < until) {
      auto now = x->stamp().owner;
      if (now != 0 && now != before) break;
      std::this_thread::sleep_for(10ms);
    }
    return r;
  }
};

TEST(Desktop, ClipboardLazyWritesAndReleases) { runOnDisplay("ClipboardLazy"); }
TEST(DesktopScenario, DISABLED_ClipboardLazy) {
  clipScene s;
  ASSERT_TRUE(s.cb);
  int produced = 0, released = 0;
  auto lazy = transfer::New({transfer::NewItem({transfer::FromProvider("text/plain", [&]() -> base::Result<std::string> {
    produced++;
    return std::string("lazy text");
  })})});
  ASSERT_TRUE(s.cb->WriteData(lazy, [&] { released++; }));
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(s.cb->Formats(), std::vector<transfer::Format>{"text/plain"});

  // Another client pastes: produced on its first request, once.
  auto a = s.out("UTF8_STRING");
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, "lazy text");
  EXPECT_EQ(s.out("text/plain").out, "lazy text");
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(s.cb->ReadText(), "lazy text");  // our own data, from memory
  EXPECT_EQ(released, 0);

  // Another client copies: the source is released, once.
  ASSERT_EQ(s.in("text/html", "<b>x</b>").code, 0);
  EXPECT_TRUE(s.d.settle([&] { return released == 1; }));
  s.d.idle(100ms);
  EXPECT_EQ(s.cb->Formats(), std::vector<transfer::Format>{"text/html"});
  EXPECT_EQ(released, 1);
  auto html = s.cb->ReadData({"text/html", "text/plain"});
  ASSERT_TRUE(html) << html.error().Message();
  EXPECT_EQ(html->Read("text/html").value(), "<b>x</b>");
  EXPECT_FALSE(html->Read("text/plain"));
  EXPECT_EQ(s.cb->ReadText(), "");

  // Closing leaves another client's content alone.
  s.cb->Close();
  EXPECT_EQ(s.out("text/html").out, "<b>x</b>");

  // Our own data, replaced by our own next write and closed unflushed: each released once,
  // and the clipboard is empty after the close.
  int first = 0, second = 0;
  ASSERT_TRUE(s.cb->WriteText("one"));
  ASSERT_TRUE(s.cb->WriteData(transfer::TextData("two"), [&] { first++; }));
  ASSERT_TRUE(s.cb->WriteData(transfer::TextData("three"), [&] { second++; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(s.out("UTF8_STRING").out, "three");
  s.cb->Close();
  EXPECT_EQ(second, 1);
  EXPECT_NE(s.out("UTF8_STRING").code, 0);

  // No clipboard manager runs here: persistence fails and the data stays.
  int third = 0;
  ASSERT_TRUE(s.cb->WriteData(transfer::TextData("kept"), [&] { third++; }));
  auto f = s.cb->Flush();
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().Is(platform::ErrClipboardPersistence()));
  EXPECT_EQ(s.out("UTF8_STRING").out, "kept");
  EXPECT_EQ(third, 0);

  // Data without formats empties the clipboard and releases at once; bad image bytes change
  // nothing.
  int empty = 0;
  ASSERT_TRUE(s.cb->WriteData(transfer::Data{}, [&] { empty++; }));
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(third, 1);
  ASSERT_TRUE(s.cb->WriteText("before"));
  auto bad = s.cb->WriteImage("not a picture");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: invalid image data");
  EXPECT_EQ(s.out("UTF8_STRING").out, "before");
}

TEST(Desktop, ClipboardFileListsAndChanges) { runOnDisplay("ClipboardFiles"); }
TEST(DesktopScenario, DISABLED_ClipboardFiles) {
  clipScene s;
  ASSERT_TRUE(s.cb);
  // A file manager's copy of two files.
  ASSERT_EQ(s.in("x-special/gnome-copied-files", "copy\nfile:///tmp/a\nfile:///tmp/b%20c").code, 0);
  EXPECT_EQ(s.cb->Formats(), (std::vector<transfer::Format>{"application/x-vexa-file-list", "text/uri-list"}));
  auto files = s.cb->ReadData({"application/x-vexa-file-list", "text/uri-list"});
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(files->Files().value(), (std::vector<std::string>{"/tmp/a", "/tmp/b c"}));
  EXPECT_EQ(files->Read("text/uri-list").value(), "file:///tmp/a\r\nfile:///tmp/b%20c");

  // Our file list, as other programs ask for it.
  auto ours = transfer::FileData({"/srv/x", "/srv/y z"});
  ASSERT_TRUE(ours);
  ASSERT_TRUE(s.cb->WriteData(*ours, nullptr));
  EXPECT_EQ(s.out("text/uri-list").out, "file:///srv/x\r\nfile:///srv/y%20z");
  EXPECT_EQ(s.out("x-special/gnome-copied-files").out, "copy\nfile:///srv/x\nfile:///srv/y%20z");

  // The clipboard changes hands between the two formats of one read.
  ASSERT_EQ(s.in("text/html", "<i>first</i>").code, 0);
  s.cb->betweenReads = [&] {
    s.cb->betweenReads = nullptr;
    ASSERT_EQ(s.in("text/plain", "second").code, 0);
  };
  auto changed = s.cb->ReadData({"text/html", "text/plain"});
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().Is(platform::ErrClipboardChanged())) << changed.error().Message();
  EXPECT_EQ(s.cb->ReadText(), "second");

  // Clearing removes another client's content too.
  s.cb->Clear();
  EXPECT_TRUE(s.cb->Formats().empty());
  EXPECT_NE(s.out("text/plain").code, 0);
}

TEST(Desktop, ClipboardPersistsThroughAManager) { runOnDisplay("ClipboardManager"); }
TEST(DesktopScenario, DISABLED_ClipboardManager) {
  clipScene s;
  ASSERT_TRUE(s.cb);
  testing::clipManager manager;
  ASSERT_TRUE(manager.start(gdk_display_get_name(s.d.b->display())));
  // A producer that fails: the error, and the data stays promised.
  ASSERT_TRUE(s.cb->WriteData(transfer::New({transfer::NewItem({transfer::FromProvider(
                                  "text/plain", []() -> base::Result<std::string> { return base::Err(base::Error("gone")); })})}),
                              nullptr));
  auto failed = s.cb->Flush();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "gone");
  EXPECT_EQ(manager.saves(), 0);

  int released = 0, produced = 0;
  ASSERT_TRUE(s.cb->WriteData(transfer::New({transfer::NewItem({transfer::FromProvider("text/plain", [&]() -> base::Result<std::string> {
                                  produced++;
                                  return std::string("kept for later");
                                })})}),
                              [&] { released++; }));
  ASSERT_TRUE(s.cb->Flush());
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(manager.saves(), 1);
  EXPECT_EQ(manager.saved(), "kept for later");
  // Flushed data is no promise any more: closing leaves it on the clipboard.
  s.cb->Close();
  EXPECT_EQ(s.out("UTF8_STRING").out, "kept for later");
  EXPECT_EQ(released, 1);
}

TEST(Desktop, ClipboardSixtyFourMiB) { runOnDisplay("ClipboardLarge"); }
TEST(DesktopScenario, DISABLED_ClipboardLarge) {
  clipScene s;
  ASSERT_TRUE(s.cb);
  std::string big(kMaxClipRepresentation, 'a');
  big.back() = 'z';
  ASSERT_EQ(s.in("text/plain", big).code, 0);
  auto got = s.cb->ReadData({"text/plain"});
  ASSERT_TRUE(got) << got.error().Message();
  auto text = got->Read("text/plain");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), kMaxClipRepresentation);
  EXPECT_EQ(text->back(), 'z');

  ASSERT_EQ(s.in("text/plain", big + "!").code, 0);
  auto over = s.cb->ReadData({"text/plain"});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "vexa: clipboard representation exceeds 64 MiB");
  // The abandoned transfer does not spoil the next read.
  ASSERT_EQ(s.in("text/html", "<p>small</p>").code, 0);
  EXPECT_EQ(s.cb->ReadHTML(), "<p>small</p>");
}

}  // namespace
}  // namespace vexa::gtkb
