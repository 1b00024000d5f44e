/*
 * Drives trays, notifications and global shortcuts through their public calls against the headless
 * backend, and checks both the results and what the backend was told. The long bodies are named
 * DISABLED_, which gtest skips in a plain run; the test of the same name without the prefix hands
 * suite and name to expectChild. Inside runApp a test scripts the backend by copying its answers,
 * changing a field and setting them back, then reads the tray objects, the log or a snapshot.
 */
#include "vexa/tray.h"

#include <gtest/gtest.h>

#include <thread>

#include "vexa/app.h"
#include "vexa/test_app_test.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

TEST(VexaTrayChild, DISABLED_TrayLifecycle) {
  runApp([](headless::Backend& hb) {
    MenuItem open;
    open.Label = "Open";
    auto menu = NewMenu({NewItem(std::move(open))});
    auto t = NewTray({.ID = "main", .Icon = "png", .IconIsTemplate = true, .Title = "T", .ToolTip = "tip", .Menu = menu});
    ASSERT_TRUE(t) << t.error().Message();
    auto ht = hb.Trays().back();
    EXPECT_EQ(ht->id, "main");
    EXPECT_EQ(ht->image, "png");
    EXPECT_EQ(ht->tooltip, "tip");
    ASSERT_TRUE(ht->menu);
    EXPECT_EQ(ht->menu->Items.size(), 1u);
    // Clickable exactly while somebody listens for clicks.
    EXPECT_FALSE(ht->activatable);
    int clicks = 0;
    // The function OnClick returns takes this listener away again; with the last one gone the tray
    // stops being activatable.
    auto remove = (*t)->OnClick([&] { clicks++; });
    EXPECT_TRUE(ht->activatable);
    ht->handler()->Clicked();
    EXPECT_EQ(clicks, 1);
    remove();
    EXPECT_FALSE(ht->activatable);
    EXPECT_EQ((*t)->Bounds(), (Rectangle{100, 0, 22, 22}));
    // Destroyed: the backend is told once, later operations do nothing.
    (*t)->Destroy();
    (*t)->Destroy();
    EXPECT_EQ(hb.Log().Count("tray1 Destroy"), 1u);
    // With the tray destroyed, Bounds answers the default rectangle instead of 100, 0, 22, 22.
    EXPECT_EQ((*t)->Bounds(), Rectangle{});
    EXPECT_FALSE((*t)->Dark());
    (*t)->SetTitle("later");
    // SetTitle came after Destroy, so the backend's object still has the title given at creation.
    EXPECT_EQ(ht->title, "T");

    // A failing image: an error and no tray.
    auto a = hb.GetAnswers();
    a.tray_image_error = base::Error("bad png");
    hb.SetAnswers(a);
    auto bad = NewTray({.Icon = "x"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message(), "bad png");
    // The last backend tray belongs to the failed call. It existed before its image was refused,
    // so NewTray has to destroy it or an item nobody holds would stay in the status bar.
    EXPECT_TRUE(hb.Trays().back()->destroyed);
  });
}
TEST(VexaTray, TrayLifecycle) { expectChild("VexaTray", "TrayLifecycle"); }

TEST(VexaTrayChild, DISABLED_TrayFromATaskWaitsForReady) {
  auto& hb = testing::testBackend();
  // Starts as an error, so success at the end can only come from the task's own assignment.
  base::Result<std::shared_ptr<Tray>> made = base::Err("not yet");
  std::atomic<bool> done{false};
  std::thread task([&] {
    made = NewTray({.Title = "late"});
    done = true;
  });
  App().WhenReady([&] {
    // Readiness lets the task go on, but its backend work needs the main thread, which this
    // callback occupies. Pumping here lets that work run; a plain wait would block both threads.
    EXPECT_TRUE(testing::pumpUntil(hb, [&] { return done.load(); }));
    App().Quit();
  });
  ASSERT_TRUE(App().Run());
  // Joining first orders the task's write of the result before the read below; the result itself
  // has no lock.
  task.join();
  EXPECT_TRUE(made);
}
TEST(VexaTray, TrayFromATaskWaitsForReady) { expectChild("VexaTray", "TrayFromATaskWaitsForReady"); }

TEST(VexaTrayDeathTest, BeforeReady) {
  testing::testBackend();
  EXPECT_DEATH((void)NewTray({}), "vexa: NewTray called before the application is ready; create trays in App.WhenReady");
}

TEST(VexaNotificationChild, DISABLED_ShowCancelAndReplace) {
  runApp([](headless::Backend& hb) {
    auto n = NewNotification({.Title = "Build done", .Sender = NotificationSender{.ID = "agent"}});
    // 31 is the five characters of "vexa-" plus 26 of random text.
    EXPECT_EQ(n->ID().size(), 31u);
    EXPECT_TRUE(n->ID().starts_with("vexa-"));
    EXPECT_EQ(n->Options().Sender->Name, "Build done") << "a sender without a name takes the title";
    ASSERT_TRUE(n->Show());
    EXPECT_EQ(registeredNotification(n->ID()), n);

    // Shown again under the same id and refused: the first is registered again.
    auto a = hb.GetAnswers();
    // Held requests stay unanswered until DeliverNotifications, which gives the test a point
    // between asking and answering.
    a.hold_notifications = true;
    a.notification_error = platform::ErrNotificationsDenied();
    hb.SetAnswers(a);
    auto second = NewNotification({.ID = n->ID(), .Title = "again"});
    // Show blocks this thread until the answer comes, so another thread has to deliver it, once
    // the request is seen to be held.
    std::thread([&] {
      while (hb.HeldNotifications() == 0) std::this_thread::yield();
      hb.DeliverNotifications();
    }).detach();
    auto st = second->Show();
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Is(platform::ErrNotificationsDenied()));
    EXPECT_EQ(registeredNotification(n->ID()), n);

    // The caller gives up before the system answers: the context's error; once the system
    // reports it delivered, it is taken away again.
    a.notification_error.reset();
    // The hold is still set in this copy, so the following requests wait too, now without a
    // refusal.
    hb.SetAnswers(a);
    auto late = NewNotification({.ID = "late", .Title = "late"});
    std::stop_source stop;
    std::thread([&] {
      while (hb.HeldNotifications() == 0) std::this_thread::yield();
      stop.request_stop();
    }).detach();
    auto canceled = late->ShowContext(stop.get_token());
    ASSERT_FALSE(canceled);
    EXPECT_TRUE(canceled.error().HasCode("canceled"));
    EXPECT_EQ(registeredNotification("late"), nullptr);
    hb.DeliverNotifications();
    hb.Settle();
    EXPECT_EQ(hb.Log().Count("RemoveNotification late"), 1u);

    // The same race, but a newer notification took the id meanwhile: it is left alone.
    auto first = NewNotification({.ID = "race", .Title = "1"});
    std::stop_source stop2;
    std::thread([&] {
      while (hb.HeldNotifications() == 0) std::this_thread::yield();
      stop2.request_stop();
    }).detach();
    // This request stays held after the caller gave up, so it is one of the two the next helper
    // thread waits for.
    EXPECT_FALSE(first->ShowContext(stop2.get_token()));
    auto newer = NewNotification({.ID = "race", .Title = "2"});
    std::thread([&] {
      while (hb.HeldNotifications() < 2) std::this_thread::yield();
      hb.DeliverNotifications();
    }).detach();
    EXPECT_TRUE(newer->Show());
    hb.Settle();
    EXPECT_EQ(hb.Log().Count("RemoveNotification race"), 0u);
    EXPECT_EQ(registeredNotification("race"), newer);

    // Clicks: the notification's listeners, then the application's, also for one no longer
    // registered.
    std::vector<std::string> clicks;
    newer->OnClick([&] { clicks.push_back("notification"); });
    App().OnNotificationClick([&](const std::string& id) { clicks.push_back("app " + id); });
    hb.Handler()->NotificationClicked("race");
    ClearNotifications();
    hb.Handler()->NotificationClicked("race");
    // The first click gives two entries, listener before application. After ClearNotifications the
    // id finds no notification, so only the application hears the second.
    EXPECT_EQ(clicks, (std::vector<std::string>{"notification", "app race", "app race"}));
    EXPECT_EQ(hb.Log().Count("RemoveAllNotifications"), 1u);
    EXPECT_TRUE(NotificationsSupported());
  });
}
TEST(VexaNotification, ShowCancelAndReplace) { expectChild("VexaNotification", "ShowCancelAndReplace"); }

TEST(VexaShortcutChild, DISABLED_RegisterAndPress) {
  runApp([](headless::Backend& hb) {
    int pressed = 0;
    ASSERT_TRUE(GlobalShortcut().Register("CmdOrCtrl+Shift+K", [&] { pressed++; }));
    // The same shortcut written differently is already registered.
    auto dup = GlobalShortcut().Register("Shift+Super+K", [] {});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().Message(), "vexa: shortcut Super+Shift+K is already registered");
    EXPECT_FALSE(GlobalShortcut().Register("Ctrl+Nope", [] {}));
    // This is a copy, so the id is still at hand for a press after the shortcut has been
    // unregistered.
    auto ids = hb.Snapshot().hotkeys;
    ASSERT_EQ(ids.size(), 1u);
    hb.Handler()->HotkeyPressed(ids.begin()->first);
    EXPECT_EQ(pressed, 1);
    GlobalShortcut().Unregister("not an accelerator");
    GlobalShortcut().Unregister("Super+Shift+K");
    EXPECT_TRUE(hb.Snapshot().hotkeys.empty());
    hb.Handler()->HotkeyPressed(ids.begin()->first);
    EXPECT_EQ(pressed, 1);

    // A backend refusal rolls the registration back, so it can be tried again.
    auto a = hb.GetAnswers();
    a.hotkey_error = base::Error("grab failed");
    hb.SetAnswers(a);
    EXPECT_EQ(GlobalShortcut().Register("Alt+F1", [] {}).error().Message(), "grab failed");
    a.hotkey_error.reset();
    hb.SetAnswers(a);
    // Succeeds only because the refused attempt left no entry; otherwise the shortcut would count
    // as already registered.
    EXPECT_TRUE(GlobalShortcut().Register("Alt+F1", [] {}));
  });
}
TEST(VexaShortcut, RegisterAndPress) { expectChild("VexaShortcut", "RegisterAndPress"); }

}  // namespace
}  // namespace vexa
