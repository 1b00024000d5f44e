// The folder picker: which texts are paths on which machines, its rows for a listing and a
// filter, listings asked of the daemon with late answers dropped, and its keys.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "vexa/ui/canvas_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(FolderPicker, PathsPerSystem) {
  struct row {
    std::string q;
    bool posix, windows;
  } rows[] = {
      {"/", true, true},        {"/usr", true, true},   {"~", true, true},      {"~/code", true, true},
      {"~x", false, false},     {"code", false, false}, {"C:\\w", false, true}, {"d:/w", false, true},
      {"C:w", false, false},    {"\\\\srv\\s", false, true}, {"~\\w", false, true}, {"1:/w", false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(isPathQuery(r.q, false), r.posix) << r.q;
    EXPECT_EQ(isPathQuery(r.q, true), r.windows) << r.q;
  }
}

client::FSList listing(const std::string& parent) {
  client::FSList l;
  l.Dir = "/w";
  l.Parent = parent;
  l.Home = "/w";
  auto entry = [](std::string name, bool dir, bool repo) {
    client::FSEntry e;
    e.Name = std::move(name);
    e.Dir = dir;
    e.Repo = repo;
    return e;
  };
  l.Entries = {entry("notes.txt", false, false), entry("beta", true, false), entry("alpha", true, true),
               entry("alphabet", true, false)};
  return l;
}

TEST(FolderPicker, RowsForAListingAndAFilter) {
  testing::scene s;
  App& a = *s.a;
  a.picker.host = a.local();
  EXPECT_TRUE(a.pickerItems().empty()) << "no rows before a listing";
  a.picker.list = listing("/");
  auto rows = a.pickerItems();
  ASSERT_EQ(rows.size(), 4u) << "files are not listed";
  EXPECT_TRUE(rows[0].up);
  EXPECT_EQ(rows[0].name, "..");
  EXPECT_EQ(rows[0].path, "/");
  EXPECT_EQ(rows[1].path, "/w/beta");
  EXPECT_TRUE(rows[2].repo);
  // A filter hides "..", keeps matches only, best first.
  a.picker.query = " alph ";
  rows = a.pickerItems();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].up);
  EXPECT_EQ(rows[0].name, "alpha");
  EXPECT_EQ(rows[1].name, "alphabet");
  // The root has no parent row.
  a.picker.query.clear();
  a.picker.list = listing("");
  EXPECT_EQ(a.pickerItems().size(), 3u);
}

APP_TEST(FolderPicker, ListingsAndTheirAnswers) {
  testing::quietDaemon daemon;
  std::mutex mu;
  std::vector<std::string> dirs;
  testing::methodLog log([&](const std::string& method, const base::json::Value& params) -> base::Result<base::json::Raw> {
    if (method != "fs.list") return base::json::Raw{"{}"};
    const json p = json::parse(*base::json::Marshal(params));
    {
      std::lock_guard lock(mu);
      dirs.push_back(p.value("dir", ""));
    }
    if (p.value("dir", "") == "/bad") return base::Err(base::Error("no such folder"));
    client::FSList l = listing("/");
    l.Dir = p.value("dir", "") == "~" ? "/w" : p.value("dir", "");
    return base::json::Raw{*base::json::Marshal(l)};
  });
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  App& a = *s.a;
  auto far = testing::addRemote(a, "far", connFailed);
  a.openProjectOn(far);
  EXPECT_FALSE(a.picker.open);
  EXPECT_EQ(a.pendingToast.last(), loc::HostNotConnected("far"));

  a.local()->cl = daemon.client();
  a.openProjectOn(a.local());
  EXPECT_TRUE(a.picker.open);
  ASSERT_TRUE(s.until([&] { return a.picker.list.has_value(); }));
  EXPECT_EQ(a.picker.list->Dir, "/w");
  EXPECT_EQ(log.sent().back(), R"(fs.list {"dir":"~"})");

  // A failure keeps the listing and shows the error.
  a.pickerGo("/bad");
  ASSERT_TRUE(s.until([&] { return !a.picker.err.empty(); }));
  EXPECT_EQ(a.picker.err, "no such folder");
  EXPECT_EQ(a.picker.list->Dir, "/w");

  // Two requests: only the newer answer is shown, whatever order they come in.
  a.picker.hidden = true;
  a.pickerGo("/one");
  a.pickerGo("/two");
  ASSERT_TRUE(s.until([&] { return a.picker.list->Dir == "/two" && log.count("fs.list") == 4; }));
  std::atomic<bool> ran{false};
  a.update([&] { ran = true; });
  ASSERT_TRUE(s.until([&] { return ran.load(); }));
  EXPECT_EQ(a.picker.list->Dir, "/two");
  int hidden = 0;
  for (const auto& line : log.sent()) hidden += line.find("\"hidden\":true") != std::string::npos ? 1 : 0;
  EXPECT_EQ(hidden, 2);
}

// The picker open on this machine over the listing, drawn.
void showPicker(testing::keyScene& f, const palette& pal, client::FSList l) {
  App& a = f.a;
  f.body = [&a, &pal](ui::Context& c) { a.pickerView(c, pal); };
  a.picker.open = true;
  a.picker.host = a.local();
  a.picker.list = std::move(l);
  for (int i = 0; i < 3; ++i) f.frame();
}

TEST(FolderPicker, KeysMoveEnterAndOpen) {
  testing::keyScene f;
  App& a = f.a;
  const palette pal = ownLook(false)->pal;
  showPicker(f, pal, listing("/"));
  // Four rows; Down stops on the last, Up on the first.
  for (int i = 0; i < 6; ++i) {
    f.win.key(ui::KeyDown);
    f.frame();
  }
  EXPECT_EQ(a.picker.index, 3);
  for (int i = 0; i < 6; ++i) {
    f.win.key(ui::KeyUp);
    f.frame();
  }
  EXPECT_EQ(a.picker.index, 0);
  // Enter on a row goes into it; the local machine has no client, so the picker says so.
  f.win.key(ui::KeyDown);
  f.frame();
  f.win.key(ui::KeyEnter);
  f.frame();
  EXPECT_TRUE(a.picker.open);
  EXPECT_EQ(a.picker.err, loc::HostNotConnected(""));
  EXPECT_EQ(a.picker.index, 0);
  // Escape closes and resets it.
  f.win.key(ui::KeyEscape);
  for (int i = 0; i < 2; ++i) f.frame();
  EXPECT_FALSE(a.picker.open);
  EXPECT_FALSE(a.picker.host);
}

// A wheel step over the list glides to its place in 150 ms, as the app's other long lists do,
// where the toolkit's own scrolling would jump there at once.
TEST(FolderPicker, TheListGlidesOnAWheelStep) {
  testing::keyScene f;
  App& a = f.a;
  const palette pal = ownLook(false)->pal;
  client::FSList l = listing("/");
  for (int i = 0; i < 40; i++) {
    client::FSEntry e;
    e.Name = "folder" + std::to_string(i);
    e.Dir = true;
    l.Entries.push_back(e);
  }
  showPicker(f, pal, l);
  const ui::node* list = ui::testing::findNode(f.win.rt.c.root, [](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "folders";
  });
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->st, nullptr);
  EXPECT_EQ(a.picker.scroll.Y, 0);
  f.win.wheel(list->st->x + list->st->w / 2, list->st->y + list->st->h / 2, 0, 90, false);
  f.frame(25ms);
  EXPECT_GT(a.picker.scroll.Y, 0) << "under way";
  EXPECT_LT(a.picker.scroll.Y, 85) << "not there at once";
  EXPECT_TRUE(a.picker.scroll.gliding);
  for (int i = 0; i < 10; ++i) f.frame(20ms);
  EXPECT_NEAR(a.picker.scroll.Y, 90, 1e-3) << "at rest on the step's target";
  EXPECT_FALSE(a.picker.scroll.gliding);
}

}  // namespace
}  // namespace dravo::app
