/*
 * Drives the headless backend through its public calls and checks what the application handler,
 * the call log and the clipboard then show. Three contracts are covered: signals merge into one
 * dispatch while a wake-up only ends a step, injected events run in order between ready and quit,
 * and clipboard data from a provider is made on demand. Each case builds its own Backend, so no
 * state carries over.
 */
#include "vexa/internal/headless/headless.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexa::headless {
namespace {

// Keeps the calls the tests compare as short strings in arrival order and drops the other events.
// Activated writes a different string for each flag value, so a lost flag fails the comparison.
class recorder final : public platform::AppHandler {
 public:
  void Activated(bool visible) override { events.push_back(visible ? "activated visible" : "activated"); }
  void DidBecomeActive() override {}
  void DidResignActive() override {}
  void Dispatch() override { events.push_back("dispatch"); }
  void DisplaysChanged() override {}
  void HotkeyPressed(const std::string&) override {}
  void LocaleChanged() override {}
  void MediaCommand(platform::MediaCommand, std::chrono::nanoseconds) override {}
  void MenuItemClicked(int64_t id) override { events.push_back("menu " + std::to_string(id)); }
  void NetworkChanged(platform::NetworkStatus) override {}
  void NotificationClicked(const std::string&) override {}
  void OpenFiles(const std::vector<std::string>&) override {}
  void OpenURLs(const std::vector<std::string>&) override {}
  void PowerEvent(const std::string&) override {}
  bool QuitRequested() override { return true; }
  void Ready() override { events.push_back("ready"); }
  void Terminating() override {}
  void ThemeChanged() override {}
  std::vector<std::string> events;
};

TEST(VexaHeadless, SignalsCoalesceAndWakeIsConsumed) {
  Backend b;
  recorder h;
  b.Signal();  // before Init: nothing
  EXPECT_EQ(b.SignalCount(), 0u);
  ASSERT_TRUE(b.Init(&h, {"t", "accessory"}));
  EXPECT_FALSE(b.Init(&h, {"t", "accessory"}));
  b.Signal();
  b.Signal();
  EXPECT_EQ(b.SignalCount(), 2u);
  // Two signals are counted, yet one step yields one dispatch. The exact comparison also shows
  // that neither Init nor Step reports ready.
  b.Step();
  EXPECT_EQ(h.events, std::vector<std::string>{"dispatch"});
  std::thread([&] { b.Wake(); }).join();
  b.Step();  // returns for the wake-up without dispatching
  EXPECT_EQ(h.events.size(), 1u);
  EXPECT_EQ(b.Snapshot().policy, "accessory");
}

TEST(VexaHeadless, RunDeliversInjectedEventsUntilQuit) {
  Backend b;
  recorder h;
  ASSERT_TRUE(b.Init(&h, {"t", "regular"}));
  b.Inject([](platform::AppHandler& a) { a.MenuItemClicked(4); });
  b.Inject([](platform::AppHandler& a) { a.Activated(true); });
  std::thread quitter([&] {
    b.Inject([&](platform::AppHandler&) { b.Quit(); });
  });
  // Joining here queues the quit event behind the other two before the loop starts, so the
  // expected order does not depend on thread timing.
  quitter.join();
  ASSERT_TRUE(b.Run());
  EXPECT_EQ(h.events, (std::vector<std::string>{"ready", "menu 4", "activated visible"}));
  auto calls = b.Log().Calls();
  EXPECT_EQ(calls.back(), "Run ended");
}

TEST(VexaHeadless, ClipboardKeepsLazyDataUntilFlush) {
  Backend b;
  platform::Clipboard& c = b.Clipboard();
  int made = 0;
  bool released = false;
  auto d = transfer::New({transfer::NewItem({transfer::FromProvider("text/plain", [&]() -> base::Result<std::string> {
    made++;
    return std::string("lazy");
  })})});
  ASSERT_TRUE(c.WriteData(d, [&] { released = true; }));
  EXPECT_EQ(made, 0);
  ASSERT_TRUE(c.Flush());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(c.ReadText(), "lazy");
  // By the time WriteText has replaced the lazy data, its release callback must have run.
  ASSERT_TRUE(c.WriteText("next"));
  EXPECT_TRUE(released);
  EXPECT_EQ(c.Formats(), std::vector<transfer::Format>{"text/plain"});
}

}  // namespace
}  // namespace vexa::headless
