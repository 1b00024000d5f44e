#include <gtest/gtest.h>

#include <thread>

#include "vexa/app.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// Content that records what the window asks of it.
struct recorder : surface::Content {
  std::shared_ptr<surface::Conn> conn;
  int changed = 0, detached = 0, themes = 0, locales = 0, titleBars = 0, chosen = 0;
  std::vector<platform::SurfaceEventKind> events;
  bool takes = false;  // answer of Event
  surface::Capture picture;
  bool capture = true;
  void AttachContent(std::shared_ptr<surface::Conn> c) override {
    conn = c;
    c->Changed = [this] { changed++; };
    c->Detach = [this] { detached++; };
    c->ThemeChanged = [this] { themes++; };
    c->LocaleChanged = [this] { locales++; };
    c->TitleBarChanged = [this] { titleBars++; };
    c->MenuChosen = [this] { chosen++; };
    c->Event = [this](platform::SurfaceEvent& ev) {
      events.push_back(ev.Kind);
      return takes;
    };
    if (capture) c->Capture = [this] { return picture; };
  }
};

platform::SurfaceEvent dragEvent(platform::SurfaceEventKind kind, transfer::Operation ops) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = 10.7;
  ev.Y = 20.2;
  ev.Drag = std::make_shared<platform::DataDragEvent>();
  ev.Drag->Offer.Formats = {std::string(transfer::kFileList), "text/uri-list"};
  ev.Drag->Offer.Operations = ops;
  return ev;
}

TEST(VexaContentChild, DISABLED_ConnectionAndFrames) {
  runApp([](headless::Backend& hb) {
    auto content = std::make_shared<recorder>();
    auto w = NewWindow({.TitleBarStyle = "hidden", .Content = content});
    auto hw = hb.LastWindow();
    ASSERT_TRUE(content->conn);
    EXPECT_TRUE(hw->options().Surface);
    auto& c = *content->conn;
    EXPECT_EQ(c.Surface, hw->Surface());
    EXPECT_EQ(std::any_cast<Window*>(c.Window), w.get());
    EXPECT_EQ(c.TitleBar().Height, 28);
    EXPECT_TRUE(c.DevTools);

    // A thousand invalidations from a task before the main thread runs: one frame request.
    std::thread([&] {
      for (int i = 0; i < 1000; i++) w->Invalidate();
    }).join();
    hb.Settle();
    EXPECT_EQ(content->changed, 1);
    w->Invalidate();  // after the queued one ran, a new one goes
    hb.Settle();
    EXPECT_EQ(content->changed, 2);
    int ran = 0;
    w->Update([&] { ran++; });
    hb.Settle();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(content->changed, 3);

    // A page window: Invalidate does nothing, Update still runs its closure.
    auto page = NewWindow({});
    page->Invalidate();
    page->Update([&] { ran++; });
    hb.Settle();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(content->changed, 3);

    // Theme, locale and title-bar changes reach the content.
    hb.Handler()->ThemeChanged();
    contentLocaleChanged();
    hw->handler().TitleBarChanged();
    EXPECT_EQ(content->themes, 1);
    EXPECT_EQ(content->locales, 1);
    EXPECT_EQ(content->titleBars, 1);

    // Capture.
    content->picture = {0, 5, {}};
    EXPECT_EQ(w->CapturePage().error().Message(), "vexa: the window's content has no size");
    content->picture = {2, 1, {255, 0, 0, 255, 0, 0, 128, 128}};
    auto png = w->CapturePage();
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");

    // A content menu at (10.5, 20.4) pops up at (11, 20); choosing an item reports the
    // content's own identifier and tells the content that a menu item was chosen.
    platform::Menu menu;
    platform::MenuItem item;
    item.ID = 42;
    item.Label = "Copy";
    menu.Items.push_back(item);
    int64_t picked = 0;
    c.PopupMenu(menu, 10.5, 20.4, [&](int64_t id) { picked = id; });
    hb.Settle();
    auto popups = hb.Snapshot().popups;
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].second, (platform::Point{11, 20}));
    hw->handler().MenuItemClicked(popups[0].first.Items[0].ID);
    EXPECT_EQ(picked, 42);
    EXPECT_EQ(content->chosen, 1);

    // When the system asks the person first, the completion carries their choice: declined
    // is no success.
    auto ans = hb.GetAnswers();
    ans.open_external_asked = base::Err(platform::ErrOpenCancelled());
    hb.SetAnswers(ans);
    std::optional<std::optional<base::Error>> outcome;
    c.OpenURL("https://example.org/asked", [&](std::optional<base::Error> err) { outcome = err; });
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value()) << "a cancel reads as success";
    EXPECT_TRUE((*outcome)->Is(platform::ErrOpenCancelled())) << (*outcome)->Message();
    ans.open_external_asked = base::Ok();
    hb.SetAnswers(ans);
    outcome.reset();
    c.OpenURL("https://example.org/asked", [&](std::optional<base::Error> err) { outcome = err; });
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value()) << (*outcome)->Message();
    ans.open_external_asked.reset();
    hb.SetAnswers(ans);

    // Closing: Detach once; posted work and late frame requests for the window do nothing.
    int posted = 0;
    c.Post([&] { posted++; });
    bool opened = false;
    c.OpenURL("https://example.com/", [&](std::optional<base::Error>) { opened = true; });
    w->Invalidate();
    w->Destroy();
    EXPECT_TRUE(testing::pumpUntil(hb, [&] { return hb.Log().Count("OpenExternal https://example.com/") == 1; }));
    hb.Settle();
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(opened) << "the window closed before the browser call finished";
    EXPECT_EQ(content->detached, 1);
    EXPECT_EQ(content->changed, 3);
    EXPECT_EQ(w->CapturePage().error().Message(), "vexa: window has been destroyed");
  });
}
TEST(VexaContent, ConnectionAndFrames) { expectChild("VexaContent", "ConnectionAndFrames"); }

TEST(VexaContentChild, DISABLED_SurfaceEventsAndFileDrops) {
  runApp([](headless::Backend& hb) {
    auto content = std::make_shared<recorder>();
    auto w = NewWindow({.Content = content});
    auto& h = hb.LastWindow()->handler();
    std::vector<std::string> drops;
    auto over = dragEvent(23, transfer::kOperationCopy | transfer::kOperationMove);
    // Without file-drop listeners a file drag over is not accepted.
    EXPECT_FALSE(h.SurfaceEvent(over));
    EXPECT_EQ(over.Drag->Operation, transfer::kOperationNone);
    w->OnFileDrop([&](FileDropEvent& e) {
      drops.push_back(e.Paths[0] + " " + std::to_string(e.X) + "," + std::to_string(e.Y));
    });
    // The content leaves a data drag alone: it sees it again as a file drag, and the window's
    // listeners accept it with copy.
    content->events.clear();
    EXPECT_TRUE(h.SurfaceEvent(over));
    EXPECT_EQ(content->events, (std::vector<platform::SurfaceEventKind>{23, 17}));
    EXPECT_EQ(over.Drag->Operation, transfer::kOperationCopy);
    EXPECT_EQ(over.Drag->Formats, (std::vector<transfer::Format>{std::string(transfer::kFileList)}));
    auto drop = dragEvent(25, transfer::kOperationCopy);
    drop.Drag->Data = *transfer::FileData({"/home/u/a.png"});
    EXPECT_TRUE(h.SurfaceEvent(drop));
    EXPECT_EQ(drops, (std::vector<std::string>{"/home/u/a.png 10,20"}));
    // A drag that offers only move is refused by the fallback.
    auto moveOnly = dragEvent(23, transfer::kOperationMove);
    EXPECT_FALSE(h.SurfaceEvent(moveOnly));
    EXPECT_EQ(moveOnly.Drag->Operation, transfer::kOperationNone);
    // Without files on offer nothing is accepted.
    auto text = dragEvent(23, transfer::kOperationCopy);
    text.Drag->Offer.Formats = {"text/plain"};
    EXPECT_FALSE(h.SurfaceEvent(text));
    // Leaving: the content sees a plain file drag exit.
    content->events.clear();
    auto exit = dragEvent(24, transfer::kOperationCopy);
    EXPECT_FALSE(h.SurfaceEvent(exit));
    EXPECT_EQ(content->events, (std::vector<platform::SurfaceEventKind>{24, 18}));
    // Content that takes the event decides alone.
    content->takes = true;
    auto taken = dragEvent(25, transfer::kOperationCopy);
    EXPECT_TRUE(h.SurfaceEvent(taken));
    EXPECT_EQ(drops.size(), 1u);
  });
}
TEST(VexaContent, SurfaceEventsAndFileDrops) { expectChild("VexaContent", "SurfaceEventsAndFileDrops"); }

transfer::Data text(std::string s) { return transfer::TextData(s); }

transfer::DragOptions dragOpts(transfer::Operation ops, std::function<void(const transfer::Result&)> done = nullptr,
                               transfer::Image preview = {}) {
  transfer::DragOptions o;
  o.Operations = ops;
  o.Done = std::move(done);
  o.Preview = std::move(preview);
  return o;
}

TEST(VexaContentChild, DISABLED_DataDrags) {
  runApp([](headless::Backend& hb) {
    auto content = std::make_shared<recorder>();
    auto w = NewWindow({.Content = content});
    auto hw = hb.LastWindow();
    auto other = NewWindow({.Content = std::make_shared<recorder>()});
    auto page = NewWindow({});
    std::vector<transfer::Result> results;
    auto done = [&](const transfer::Result& r) { results.push_back(r); };

    EXPECT_EQ(page->StartDataDrag(text("x"), {}).error().Message(), "vexa: a data drag requires native UI");
    EXPECT_EQ(w->StartDataDrag(transfer::Data(), {}).error().Message(),
              "vexa: a data drag needs non-reserved representations");
    auto reserved = transfer::New({transfer::NewItem({transfer::Bytes("application/x-vexa-drag-session", "t")})});
    EXPECT_FALSE(w->StartDataDrag(reserved, {}));
    EXPECT_EQ(w->StartDataDrag(text("x"), dragOpts(4)).error().Message(), "vexa: no supported drag operation");

    // No operations given: copy. One drag at a time, also from another window.
    ASSERT_TRUE(w->StartDataDrag(text("x"), dragOpts(0, done)));
    EXPECT_EQ(other->StartDataDrag(text("y"), {}).error().Message(), "vexa: a native data drag is already active");
    hb.Settle();
    ASSERT_TRUE(hw->state().drag);
    auto req = *hw->state().drag;
    EXPECT_EQ(req.Operations, transfer::kOperationCopy);
    EXPECT_EQ(req.Session.size(), 26u);
    // A drag event of this process gets the source data itself; a later unrelated one has
    // it cleared again.
    platform::SurfaceEvent ev;
    ev.Kind = 23;
    ev.Drag = std::make_shared<platform::DataDragEvent>();
    ev.Drag->Session = req.Session;
    content->conn->Event = [](platform::SurfaceEvent&) { return true; };
    hw->handler().SurfaceEvent(ev);
    EXPECT_TRUE(ev.Drag->Resolved);
    EXPECT_EQ(*ev.Drag->Data.Read("text/plain"), "x");
    EXPECT_EQ(ev.Drag->Offer.Formats, (std::vector<transfer::Format>{"text/plain"}));
    ev.Drag->Session = "someone else";
    hw->handler().SurfaceEvent(ev);
    EXPECT_FALSE(ev.Drag->Resolved);
    EXPECT_TRUE(ev.Drag->Data.Empty());

    // A destination that reports move for a copy-only drag: an error, not a cancel.
    transfer::Result moved;
    moved.Operation = transfer::kOperationMove;
    req.Done(moved);
    req.Done(moved);  // only the first report counts
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Err->Message(), "vexa: destination returned a disallowed drag operation");
    EXPECT_FALSE(results[0].Canceled);
    EXPECT_EQ(results[0].Operation, transfer::kOperationNone);

    // Move only stays move; an end with no operation is a cancel; the window cancelling makes
    // it escaped too.
    ASSERT_TRUE(w->StartDataDrag(text("x"), dragOpts(transfer::kOperationMove, done)));
    hb.Settle();
    EXPECT_EQ(hw->state().drag->Operations, transfer::kOperationMove);
    hw->state().drag->Done(transfer::Result{});
    EXPECT_TRUE(results[1].Canceled);
    EXPECT_FALSE(results[1].Escaped);
    ASSERT_TRUE(w->StartDataDrag(text("x"), dragOpts(0, done)));
    hb.Settle();
    w->CancelDataDrag();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[2].Canceled && results[2].Escaped);

    // Closing the window during its drag cancels it once, escaped.
    ASSERT_TRUE(w->StartDataDrag(text("x"), dragOpts(0, done)));
    hb.Settle();
    w->Destroy();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[3].Canceled && results[3].Escaped);
    ASSERT_TRUE(other->StartDataDrag(text("y"), {})) << "a new drag may start";

    // Previews: 4096 by 1 is accepted.
    transfer::Image wide{4096, 1, std::vector<uint8_t>(4096 * 4, 7)};
    other->CancelDataDrag();
    EXPECT_TRUE(other->StartDataDrag(text("y"), dragOpts(0, nullptr, wide)));
  });
}
TEST(VexaContent, DataDrags) { expectChild("VexaContent", "DataDrags"); }

TEST(VexaContentChild, DISABLED_PreviewTooLarge) {
  // A fresh process, so the death test's fork starts the application anew.
  EXPECT_DEATH(runApp([](headless::Backend&) {
                 auto w = NewWindow({.Content = std::make_shared<recorder>()});
                 transfer::Image big{4097, 1, std::vector<uint8_t>(4097 * 4, 7)};
                 (void)w->StartDataDrag(transfer::TextData("x"), dragOpts(0, nullptr, big));
               }),
               "vexa: drag preview size must be 1..4096 pixels");
}
TEST(VexaContent, PreviewTooLarge) { expectChild("VexaContent", "PreviewTooLarge"); }

}  // namespace
}  // namespace vexa
