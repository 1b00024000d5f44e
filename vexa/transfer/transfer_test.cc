/*
 * Exercises the transfer data model through its public functions: joining across items, file URL
 * parsing, lazy providers and the choice of operation. Provider tests count calls with an atomic,
 * which shows when content is shared and when it is made anew. Misuse ends the process, so those
 * cases run as death tests, while bad content is expected back as an error.
 */
#include "vexa/transfer/transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace vexa::transfer {
namespace {

TEST(VexaTransfer, EmptyTextReadsBackEmpty) {
  Data d = TextData("");
  EXPECT_EQ(d.Formats(), std::vector<Format>{"text/plain"});
  auto b = d.Read("text/plain");
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, "");
}

TEST(VexaTransfer, JoinsTextItemsButNotOthers) {
  Data d = New({NewItem({Bytes("text/plain", "a"), Bytes("image/png", "P1")}),
                NewItem({Bytes("text/plain", "b"), Bytes("image/png", "P2")})});
  // Text joins both items, while the image read stops at the first, P1.
  EXPECT_EQ(*d.Read("text/plain"), "a\nb");
  EXPECT_EQ(*d.Read("image/png"), "P1");
  auto missing = d.Read("text/html");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrFormat()));
  EXPECT_EQ(missing.error().Message(), "transfer: representation unavailable");
}

TEST(VexaTransfer, FileDataRoundTrip) {
  auto d = FileData({"/a", "/b c"});
  ASSERT_TRUE(d);
  auto items = d->Items();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& it : items) {
    EXPECT_EQ(it.Formats(), (std::vector<Format>{"application/x-vexa-file-list", "text/uri-list"}));
  }
  EXPECT_EQ(*d->Read("application/x-vexa-file-list"), "file:///a\r\nfile:///b%20c");
  auto files = d->Files();
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::vector<std::string>{"/a", "/b c"}));
}

TEST(VexaTransfer, FileDataRejectsRelative) {
  // The length 4 keeps the NUL and the b in the string, which a plain literal would cut to "/a".
  // The valid first path does not save the call.
  for (std::string p : {std::string("relative/x"), std::string(""), std::string("/a\0b", 4)}) {
    auto d = FileData({"/ok", p});
    ASSERT_FALSE(d) << p;
    EXPECT_EQ(d.error().Message().rfind("transfer: file path must be absolute: \"", 0), 0u);
  }
  EXPECT_EQ(FileData({"relative/x"}).error().Message(),
            "transfer: file path must be absolute: \"relative/x\"");
}

// localhost counts as this machine. Files leaves out the https line and the foreign host, but URLs
// keeps them and drops just the comment and the empty tail, hence 3.
TEST(VexaTransfer, FilesFromURIList) {
  Data d = New({NewItem({Bytes("text/uri-list",
                               "# comment\r\nfile://localhost/etc/hosts\r\nhttps://example.com/x\r\n"
                               "file://other/etc/passwd\r\n")})});
  auto files = d.Files();
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, std::vector<std::string>{"/etc/hosts"});
  auto urls = d.URLs();
  ASSERT_TRUE(urls);
  EXPECT_EQ(urls->size(), 3u);
}

// One line survives: FILE in capitals passes and %2F decodes to a slash. The others fail, in
// order, on the drive letter, a decoded NUL, a bad escape, a missing scheme and a path without a
// leading slash.
TEST(VexaTransfer, FilesSkipsBadLines) {
  Data d = New({NewItem({Bytes("application/x-vexa-file-list",
                               "file:///C:/x\nFILE:///ok%2Fz\nfile:///nul%00x\nfile:///bad%zz\nrelative\nfile:rel")})});
  auto files = d.Files();
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::vector<std::string>{"/ok/z"}));
}

TEST(VexaTransfer, Preferred) {
  Data text = TextData("x");
  EXPECT_EQ(text.Preferred({"image/png", "text/plain"}), std::optional<Format>("text/plain"));
  EXPECT_FALSE(New({}).Preferred({"image/png", "text/plain"}));
  Offer o{{"a", "b"}, 1, 1};
  EXPECT_EQ(o.Preferred({"c", "b", "a"}), std::optional<Format>("b"));
}

TEST(VexaTransfer, MaterializeAndSnapshot) {
  std::atomic<int> calls{0};
  Data d = New({NewItem({FromProvider("text/plain", [&]() -> base::Result<std::string> {
                   calls++;
                   return std::string("lazy");
                 })}),
                NewItem({Bytes("image/png", "png")})});
  auto m = d.Materialize({"text/plain"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Items().size(), 1u);
  EXPECT_EQ(*m->Read("text/plain"), "lazy");
  EXPECT_EQ(*d.Read("text/plain"), "lazy");
  // Materialize ran the provider and d shares that value, so the second read adds no call; the
  // snapshot's own value raises the count to 2.
  EXPECT_EQ(calls, 1);
  Data s = d.Snapshot();
  EXPECT_EQ(*s.Read("text/plain"), "lazy");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(*s.Read("image/png"), "png");

  auto none = New({NewItem({Bytes("image/png", "x")})}).Materialize({"text/plain"});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(ErrFormat()));
}

// The caught exception is kept as the value's error, so the second read returns the same message
// without another call.
TEST(VexaTransfer, ProviderThatThrowsIsCaughtOnce) {
  std::atomic<int> calls{0};
  Data d = New({NewItem({FromProvider("text/plain", [&]() -> base::Result<std::string> {
    calls++;
    throw std::runtime_error("boom");
  })})});
  auto a = d.Read("text/plain");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), "transfer: provider panicked: boom");
  EXPECT_TRUE(a.error().Is(ErrProviderPanic()));
  auto b = d.Read("text/plain");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), a.error().Message());
  EXPECT_EQ(calls, 1);
}

TEST(VexaTransfer, ConcurrentFirstReadsRunProviderOnce) {
  std::atomic<int> calls{0};
  Data d = New({NewItem({FromProvider("x/y", [&]() -> base::Result<std::string> {
    calls++;
    return std::string("v");
  })})});
  std::vector<std::thread> ts;
  // Eight threads may reach the first read together; each must still see the bytes of the single
  // run.
  for (int i = 0; i < 8; i++) ts.emplace_back([&] { EXPECT_EQ(*d.Read("x/y"), "v"); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(calls, 1);
}

TEST(VexaTransfer, Operations) {
  EXPECT_EQ(Allowed(0), kOperationCopy);
  EXPECT_EQ(Allowed(6), kOperationMove);
  struct Case {
    Operation src, dst, sug, want;
  };
  // The fields are source, destination, suggestion and result. In {2, 3, 1, 2} the source does not
  // offer the suggested copy, so move wins; {2, 1, 2, 0} shares no operation and gives none.
  for (auto c : {Case{3, 0, 2, 1}, Case{2, 3, 1, 2}, Case{3, 3, 2, 2}, Case{3, 3, 0, 1}, Case{0, 3, 1, 0},
                 Case{2, 1, 2, 0}}) {
    EXPECT_EQ(Negotiate(c.src, c.dst, c.sug), c.want) << int(c.src) << int(c.dst) << int(c.sug);
  }
}

// EXPECT_DEATH runs each statement in a child process and matches its standard error, so the abort
// does not end the test run.
TEST(VexaTransferDeath, Misuse) {
  EXPECT_DEATH(Bytes("", "x"), "transfer: invalid format");
  EXPECT_DEATH(Bytes("a\nb", "x"), "transfer: invalid format");
  EXPECT_DEATH(NewItem({Bytes("a", "1"), Bytes("a", "2")}), "transfer: invalid or duplicate representation");
  EXPECT_DEATH(NewItem({Representation()}), "transfer: invalid or duplicate representation");
}

}  // namespace
}  // namespace vexa::transfer
