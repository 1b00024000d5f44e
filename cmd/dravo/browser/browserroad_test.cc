// Browser panes on an X server of the test's own with WebKitGTK, driven by keys and clicks: an
// address typed into a fresh pane loads from a loopback server without its ads, the daemon is
// told the page, a download lands in Downloads, a page asking for a sign-in loads its refusal
// until the address carries the user and password; a link and a frame of another site load,
// the app's shortcuts work while the page has the keys, and the palette opens typed text as
// an address. A page that calls alert() in a loop holds up only itself: the app works beside
// its dialog, and the person stops its further dialogs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The pane of the first entry with a web view; empty while there is none.
std::string webPane(App& a) {
  return ask<std::string>([&] {
    for (const auto& [id, e] : a.webs) {
      if (e->view) return id;
    }
    return std::string();
  });
}

// Whether the pane's address field has the keyboard.
bool editing(App& a, const std::string& pane) {
  return ask<bool>([&] {
    auto it = a.webs.find(pane);
    return it != a.webs.end() && it->second->editing;
  });
}

// The text of the pane's address field.
std::string address(App& a, const std::string& pane) {
  return ask<std::string>([&] {
    auto it = a.webs.find(pane);
    return it != a.webs.end() ? it->second->address : std::string();
  });
}

// Whether a menu of the app shows: menus are pop-up windows of their own.
bool aMenuShows() {
  return vexa::onMainValue<bool>([] {
    bool shows = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (gtk_widget_get_mapped(w) && gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP &&
          GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(w)))) {
        shows = true;
      }
    }
    g_list_free(tops);
    return shows;
  });
}

// Whether a page has the keyboard: the focus of one of the app's windows lies in a web view.
bool pageHasKeys() {
  return vexa::onMainValue<bool>([] {
    bool in = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(l->data)); w != nullptr && !in; w = gtk_widget_get_parent(w)) {
        in = std::string_view(G_OBJECT_TYPE_NAME(w)) == "WebKitWebView";
      }
    }
    g_list_free(tops);
    return in;
  });
}

// The text of the page dialog that shows; empty when none does.
std::string dialogText() {
  return vexa::onMainValue<std::string>([] {
    GtkWidget* d = vexa::gtkb::testing::shownPageDialog();
    return d != nullptr ? vexa::gtkb::testing::messageOf(d) : std::string();
  });
}

// Where a part of the shown dialog is on the screen: its OK button, or its check button (the
// choice to stop the page's dialogs); zero width when there is none.
RectF dialogPart(bool check) {
  return vexa::onMainValue<RectF>([check] {
    GtkWidget* d = vexa::gtkb::testing::shownPageDialog();
    if (d == nullptr) return RectF{};
    GtkWidget* part = nullptr;
    if (!check) {
      part = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), 0);
    } else {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))));
      for (GList* l = kids; l != nullptr; l = l->next) {
        if (GTK_IS_CHECK_BUTTON(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) part = GTK_WIDGET(l->data);
      }
      g_list_free(kids);
    }
    if (part == nullptr || !gtk_widget_get_mapped(part)) return RectF{};
    int ox = 0, oy = 0, x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(d), &ox, &oy);
    if (!gtk_widget_translate_coordinates(part, d, 0, 0, &x, &y)) return RectF{};
    return RectF{static_cast<float>(ox + x), static_cast<float>(oy + y), static_cast<float>(gtk_widget_get_allocated_width(part)),
                 static_cast<float>(gtk_widget_get_allocated_height(part))};
  });
}

// A click at the middle of a place on the screen.
bool clickOnScreen(RectF at) {
  return at.W > 0 && run({"xdotool", "mousemove", "--sync", std::to_string(int(at.X + at.W / 2)),
                          std::to_string(int(at.Y + at.H / 2)), "click", "1"})
                         .ok;
}

// Text as a query value: every byte but letters and digits escaped.
std::string queryValue(std::string_view text) {
  std::string out;
  for (unsigned char ch : text) {
    if (std::isalnum(ch)) {
      out += static_cast<char>(ch);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      out += hex;
    }
  }
  return out;
}

// What the app sent and the daemon heard, for a failure message.
std::string sentAndHeard(roadRun& r) {
  std::string out;
  for (const auto& l : r.sent.sent()) out += l + "\n";
  for (const auto& v : verbs(r.log)) out += v + " ";
  return out;
}

// A new browser pane by Shift+Super+B: its id once its address field has the keyboard.
std::string newBrowserPane(App& a, roadRun& r, const std::string& window) {
  EXPECT_TRUE(press(window, "super+shift+b"));
  std::string pane;
  EXPECT_TRUE(waitFor([&] { return !(pane = webPane(a)).empty() && editing(a, pane); })) << sentAndHeard(r) << [&] {
    const bool keys = pageHasKeys();
    return ask<std::string>([&] {
      std::string out = "\nfocus " + a.focusNow + (keys ? " page has keys" : " page has no keys") + "\n";
      for (const auto& [id, e] : a.webs) {
        out += id + (e->view ? " view" : " no view") + (e->editing ? " editing" : "") + (e->focused ? " focused" : "") +
               (e->focusAddress ? " focusAddress" : "") + " url=" + e->url + " err=" + e->err + "\n";
      }
      return out;
    });
  }();
  return pane;
}

// Where the roads start: the window, a session by Super+T with its terminal, and a fresh
// browser pane split off it; the pane empty when it did not come.
struct started {
  std::string window, session, terminal, pane;
};
started startBrowser(App& a, roadRun& r) {
  started s;
  s.window = r.sized(a);
  s.session = newSession(a, r, s.window);
  if (s.session.empty()) return s;
  s.terminal = panesShown(a).at(0);
  s.pane = newBrowserPane(a, r, s.window);
  return s;
}

// Super+L, the address typed over the selected one, and Return.
bool typeAddress(App& a, const std::string& window, const std::string& pane, const std::string& url) {
  if (!press(window, "super+l")) return false;
  EXPECT_TRUE(waitFor([&] { return editing(a, pane); })) << "Super+L puts the keys in the address field";
  return typeLine(window, url);
}

// A point inside the pane's page, below its bar.
RectF pageOf(App& a, const std::string& pane) {
  vexa::ui::Rect c = cardOf(a, pane);
  return {c.X, c.Y + 44, c.W, c.H - 44};
}

// A click into the pane's page, which then has the keys.
bool clickPage(App& a, const std::string& window, const std::string& pane) {
  RectF body = pageOf(a, pane);
  return body.W > 0 && clickAt(window, body.X + body.W / 2, body.Y + 40) && waitFor(pageHasKeys);
}

bool logged(const vexa::gtkb::testing::httpServer& s, const std::string& prefix, const std::string& what) {
  auto got = s.logged(prefix);
  return std::find(got.begin(), got.end(), what) != got.end();
}

TEST(BrowserRoad, AnAddressLoadsWithoutItsAdsAndDownloads) {
  vexa::gtkb::testing::runOnDisplay("BrowserRoadWalk", true);
}
TEST(DesktopScenario, DISABLED_BrowserRoadWalk) {
  roadRun r;
  vexa::gtkb::testing::httpServer web;
  ASSERT_TRUE(web.start(r.f.tmp.path()));
  base::http::testing::Server lists(false);
  lists.routes().Get("/ads.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[Adblock Plus 2.0]\n/adbanner.\n", "text/plain");
  });
  lists.start();
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/config",
                              "confirm-close = true\ncursor-style-blink = false\nbrowser-block-ads = true\n"
                              "browser-filter-list =\nbrowser-filter-list = " +
                                  lists.url("/ads.txt") + "\n"));

  int rc = r.go([&](App& a) {
    const started b = startBrowser(a, r);
    ASSERT_FALSE(b.pane.empty());
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ads.rules.empty(); }); })) << "the list compiles";

    // Typed into the fresh pane's field, which has the keys already.
    const std::string page = web.url("/text?t=%3Cimg%20src=/adbanner.png%3E%3Cimg%20src=/plain.png%3E");
    ASSERT_TRUE(typeLine(b.window, page));
    ASSERT_TRUE(waitFor([&] { return logged(web, "GET ", "/plain.png"); })) << "the page's own picture is fetched";
    auto got = web.logged("GET ");
    EXPECT_EQ(std::count(got.begin(), got.end(), "/adbanner.png"), 0) << "the ad is never requested";
    EXPECT_TRUE(waitFor([&] { return r.sent.count("pane.page ") >= 1; }));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("set-window-page") >= 1; }));
    EXPECT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("url", "") == page; }))
        << paneRow(r.f.socket(), b.pane).dump();

    // A download goes to the Downloads folder.
    const std::string downloads = std::string(std::getenv("HOME")) + "/Downloads/a.html";
    ASSERT_TRUE(typeAddress(a, b.window, b.pane, web.url("/attach")));
    EXPECT_TRUE(waitFor([&] { return base::FileExists(downloads); })) << downloads;

    // Sign-in: nothing in a pane answers a page's challenge and the engine has no sheet of its
    // own, so the server's refusal page loads; an address carrying the user and password signs
    // in. The daemon hears each page's title.
    auto title = [&] { return paneRow(r.f.socket(), b.pane).value("title", ""); };
    const size_t asked = web.logged("GET /auth").size();
    ASSERT_TRUE(typeAddress(a, b.window, b.pane, web.url("/auth")));
    EXPECT_TRUE(waitFor([&] { return title() == "denied"; })) << paneRow(r.f.socket(), b.pane).dump();
    EXPECT_EQ(web.logged("GET /auth").size(), asked + 1) << "the challenge is not retried";
    const std::string signIn = "http://u:p@127.0.0.1:" + std::to_string(web.port()) + "/auth";
    ASSERT_TRUE(typeAddress(a, b.window, b.pane, signIn));
    EXPECT_TRUE(waitFor([&] { return title() == "secret"; })) << paneRow(r.f.socket(), b.pane).dump();
    EXPECT_EQ(paneRow(r.f.socket(), b.pane).value("url", "").find("u:p@"), std::string::npos)
        << "the password stays in the view";
  });
  EXPECT_EQ(rc, 0);
}

// Two loopback origins, each a server of its own in a folder of the run's.
struct twoSites {
  vexa::gtkb::testing::httpServer one, two;
  bool started = false;
  explicit twoSites(const std::string& dir) {
    std::filesystem::create_directories(dir + "/one");
    std::filesystem::create_directories(dir + "/two");
    started = one.start(dir + "/one") && two.start(dir + "/two");
  }
  std::string other() const { return "http://127.0.0.1:" + std::to_string(two.port()); }
};

TEST(BrowserRoad, LinksAndFramesOfOtherSitesLoad) { vexa::gtkb::testing::runOnDisplay("BrowserRoadSites", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadSites) {
  roadRun r;
  twoSites sites(r.f.tmp.path());
  ASSERT_TRUE(sites.started);
  auto &one = sites.one, &two = sites.two;
  const std::string other = sites.other();

  int rc = r.go([&](App& a) {
    const started b = startBrowser(a, r);
    ASSERT_FALSE(b.pane.empty());
    ASSERT_TRUE(typeLine(b.window, one.url("/")));
    ASSERT_TRUE(waitFor([&] { return logged(one, "GET ", "/"); })) << "the typed address is asked for";

    // Super+L and a page of the first site whose link and frame are of the second.
    ASSERT_TRUE(typeAddress(a, b.window, b.pane, one.url("/cross?to=" + other)));
    EXPECT_TRUE(waitFor([&] { return logged(two, "GET ", "/frame"); })) << "the other site's frame is asked for";
    ASSERT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "cross"; }))
        << paneRow(r.f.socket(), b.pane).dump();
    ASSERT_TRUE(clickPage(a, b.window, b.pane));
    ASSERT_TRUE(waitFor([&] { return logged(two, "GET ", "/form"); })) << "the link to the other site is followed";
    EXPECT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("url", "") == other + "/form"; }))
        << paneRow(r.f.socket(), b.pane).dump();

    // The page has the keys: what is typed goes into its field, Return sends its form.
    ASSERT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "form"; }));
    ASSERT_TRUE(typeLine(b.window, "abc"));
    EXPECT_TRUE(waitFor([&] { return logged(two, "TYPED ", "abc"); })) << ::testing::PrintToString(two.logged(""));

    // Super+Alt+Left leaves the page for the terminal to its left, which takes the keys.
    ASSERT_TRUE(press(b.window, "super+alt+Left"));
    ASSERT_TRUE(waitFor([] { return !pageHasKeys(); }));
    ASSERT_TRUE(typeLine(b.window, "echo left-of-the-''page"));
    EXPECT_TRUE(waitFor([&] { return !rowStarting(a, b.terminal, "left-of-the-page").empty(); }))
        << screenOf(a, b.terminal);
  });
  EXPECT_EQ(rc, 0);
}

TEST(BrowserRoad, ShortcutsWorkWhileThePageHasTheKeys) { vexa::gtkb::testing::runOnDisplay("BrowserRoadKeys", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadKeys) {
  roadRun r;
  twoSites sites(r.f.tmp.path());
  ASSERT_TRUE(sites.started);
  auto &one = sites.one, &two = sites.two;

  int rc = r.go([&](App& a) {
    const started b = startBrowser(a, r);
    ASSERT_FALSE(b.pane.empty());
    // Return in the address field hands the keys to the page, whose field takes them.
    ASSERT_TRUE(typeLine(b.window, two.url("/form")));
    ASSERT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "form"; }))
        << paneRow(r.f.socket(), b.pane).dump();
    ASSERT_TRUE(waitFor(pageHasKeys));
    ASSERT_TRUE(typeLine(b.window, "abc"));
    ASSERT_TRUE(waitFor([&] { return logged(two, "TYPED ", "abc"); })) << "the page has the keys";

    // F10 from the page opens the application menu, as from anywhere in the window.
    ASSERT_TRUE(press(b.window, "F10"));
    ASSERT_TRUE(waitFor(aMenuShows)) << "no menu";
    ASSERT_TRUE(press(b.window, "Escape"));
    ASSERT_TRUE(waitFor([] { return !aMenuShows(); }));

    // Super+L from the page puts the keys in the address field, its text selected: what is
    // typed replaces the address and none of it reaches the page; Escape puts the address back.
    // So again once a click gave the page the keys.
    for (int round = 0; round < 2; round++) {
      if (round == 1) {
        ASSERT_TRUE(clickPage(a, b.window, b.pane));
      }
      ASSERT_TRUE(press(b.window, "super+l"));
      ASSERT_TRUE(waitFor([&] { return editing(a, b.pane) && !pageHasKeys(); })) << "Super+L from the page, " << round;
      ASSERT_TRUE(xdo(b.window, {"type", "--delay", "20", "typed-over"}));
      EXPECT_TRUE(waitFor([&] { return address(a, b.pane) == "typed-over"; })) << address(a, b.pane) << ", " << round;
      if (round == 0) {
        ASSERT_TRUE(press(b.window, "Escape"));
        const std::string shown = two.url("/typed?q=abc");
        EXPECT_TRUE(waitFor([&] { return address(a, b.pane) == shown; })) << address(a, b.pane);
      }
    }
    // Control-A there selects the whole address, as Super+A does: the address typed next
    // loads as it is.
    ASSERT_TRUE(xdo(b.window, {"key", "ctrl+a"}));
    ASSERT_TRUE(typeLine(b.window, two.url("/typed?q=all")));
    EXPECT_TRUE(waitFor([&] { return logged(two, "TYPED ", "all"); })) << ::testing::PrintToString(two.logged(""));
    ASSERT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "typed"; }));
    ASSERT_TRUE(waitFor(pageHasKeys));

    // Super+T from the page makes a session, whose shell takes the keys.
    const int created = r.sent.count("create ");
    const int sessions = r.verbCount("new-session");
    ASSERT_TRUE(press(b.window, "super+t"));
    EXPECT_TRUE(waitFor([&] { return r.sent.count("create ") == created + 1; })) << sentAndHeard(r);
    EXPECT_TRUE(waitFor([&] { return r.verbCount("new-session") == sessions + 1; })) << sentAndHeard(r);
    ASSERT_TRUE(waitFor([&] {
      auto ps = panesShown(a);
      auto t = ask<std::string>([&] { return a.selected; }) != b.session && ps.size() == 1 ? termOf(a, ps[0]) : nullptr;
      return t && prompts(t->Text()) && !pageHasKeys();
    }));
    const std::string fresh = panesShown(a).at(0);
    ASSERT_TRUE(typeLine(b.window, "echo in-the-new-''session"));
    EXPECT_TRUE(waitFor([&] { return !rowStarting(a, fresh, "in-the-new-session").empty(); })) << screenOf(a, fresh);

    // Back in the first session, a click gives the page the keys, and Super+W closes the pane.
    ASSERT_TRUE(press(b.window, "super+shift+bracketleft"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.selected; }) == b.session; }));
    ASSERT_TRUE(clickPage(a, b.window, b.pane));
    ASSERT_TRUE(typeLine(b.window, "xyz"));
    ASSERT_TRUE(waitFor([&] { return logged(two, "TYPED ", "xyz"); })) << "the page has the keys";
    const int closes = r.verbCount("close-window");
    ASSERT_TRUE(press(b.window, "super+w"));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("close-window") == closes + 1; })) << sentAndHeard(r);
    EXPECT_TRUE(waitFor([&] { return !paneRow(r.f.socket(), b.pane).contains("window_id"); }))
        << paneRow(r.f.socket(), b.pane).dump();
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.webs.contains(b.pane); }); }));
    EXPECT_EQ(panesShown(a), std::vector<std::string>{b.terminal});

    // The palette opens typed text with a port as a local address.
    ASSERT_TRUE(press(b.window, "super+p"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.pal.open; }); }));
    const std::string typed = "localhost:" + std::to_string(one.port()) + "/from-the-palette";
    ASSERT_TRUE(typeLine(b.window, typed));
    EXPECT_TRUE(waitFor([&] {
      json split = lastSent(r, "split");
      return split.is_object() && split.value("url", "") == "http://" + typed;
    })) << sentAndHeard(r);
    EXPECT_TRUE(waitFor([&] { return logged(one, "GET ", "/from-the-palette"); })) << sentAndHeard(r);
  });
  EXPECT_EQ(rc, 0);
}

// A road on a fresh browser pane beside the session's terminal, with a loopback web server.
void onFreshPane(const std::function<void(App&, roadRun&, vexa::gtkb::testing::httpServer&, const started&)>& body) {
  roadRun r;
  vexa::gtkb::testing::httpServer web;
  ASSERT_TRUE(web.start(r.f.tmp.path()));
  int rc = r.go([&](App& a) {
    const started b = startBrowser(a, r);
    ASSERT_FALSE(b.pane.empty());
    body(a, r, web, b);
  });
  EXPECT_EQ(rc, 0);
}

TEST(BrowserRoad, APageAskingInALoopHoldsUpOnlyItself) { vexa::gtkb::testing::runOnDisplay("BrowserRoadDialogs", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadDialogs) {
  onFreshPane([](App& a, roadRun& r, vexa::gtkb::testing::httpServer& web, const started& b) {
    const std::string script = "<script>for (i = 1; i <= 1000; i++) alert('note ' + i); document.title = 'done'</script>";
    ASSERT_TRUE(typeLine(b.window, web.url("/text?t=" + queryValue(script))));
    ASSERT_TRUE(waitFor([] { return dialogText() == "note 1"; })) << "the page's first alert";
    EXPECT_EQ(dialogPart(true).W, 0) << "the first dialog offers no stop";

    // Beside the dialog the app works: Super+T makes a session whose shell takes the keys, and
    // the dialog goes with its page out of sight.
    const int sessions = r.verbCount("new-session");
    ASSERT_TRUE(press(b.window, "super+t"));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("new-session") == sessions + 1; })) << sentAndHeard(r);
    std::string fresh;
    ASSERT_TRUE(waitFor([&] {
      auto ps = panesShown(a);
      if (ask<std::string>([&] { return a.selected; }) == b.session || ps.size() != 1) return false;
      auto t = termOf(a, ps[0]);
      fresh = ps[0];
      return t && prompts(t->Text());
    }));
    EXPECT_TRUE(waitFor([] { return dialogText().empty(); })) << "the dialog stays over another session";
    ASSERT_TRUE(typeLine(b.window, "echo beside-the-''dialog"));
    EXPECT_TRUE(waitFor([&] { return !rowStarting(a, fresh, "beside-the-dialog").empty(); })) << screenOf(a, fresh);

    // Back at the page its dialog shows again; answered, the next offers to stop the others.
    ASSERT_TRUE(press(b.window, "super+shift+bracketleft"));
    ASSERT_TRUE(waitFor([] { return dialogText() == "note 1"; })) << "the dialog comes back with its page";
    ASSERT_TRUE(clickOnScreen(dialogPart(false)));
    ASSERT_TRUE(waitFor([] { return dialogText() == "note 2" && dialogPart(true).W > 0; }))
        << "the second alert with the stop choice: " << dialogText();
    ASSERT_TRUE(clickOnScreen(dialogPart(true)));
    ASSERT_TRUE(clickOnScreen(dialogPart(false)));
    // The other 998 are answered at once: the page goes on to its end.
    EXPECT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "done"; }))
        << paneRow(r.f.socket(), b.pane).dump() << " " << dialogText();
    EXPECT_EQ(dialogText(), "");
  });
}

// A click into the terminal and then into the page: the page's pane is the focused pane,
// Super+L takes the keys into its address field and the address typed there loads in the
// page; none of it reaches the shell.
TEST(BrowserRoad, AClickInThePageFocusesItsPane) { vexa::gtkb::testing::runOnDisplay("BrowserRoadClickFocus", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadClickFocus) {
  onFreshPane([](App& a, roadRun& r, vexa::gtkb::testing::httpServer& web, const started& b) {
    ASSERT_TRUE(typeLine(b.window, web.url("/")));
    ASSERT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("title", "") == "root"; }))
        << paneRow(r.f.socket(), b.pane).dump();
    auto focused = [&] {
      return ask<std::string>([&] {
        const proto::Session* s = a.sessionByID(a.selected);
        return s != nullptr ? a.focusOf(*s) : std::string();
      });
    };

    ASSERT_TRUE(focusByClick(a, b.window, b.terminal));
    ASSERT_EQ(focused(), b.terminal);
    ASSERT_TRUE(clickPage(a, b.window, b.pane));
    EXPECT_TRUE(waitFor([&] { return focused() == b.pane; })) << "the clicked page's pane is focused";

    ASSERT_TRUE(press(b.window, "super+l"));
    EXPECT_TRUE(waitFor([&] { return editing(a, b.pane); })) << "Super+L puts the keys in the page's address field";
    const std::string typed = web.url("/x");
    ASSERT_TRUE(typeLine(b.window, typed));
    EXPECT_TRUE(waitFor([&] { return logged(web, "GET ", "/x"); })) << screenOf(a, b.terminal);
    EXPECT_TRUE(waitFor([&] { return paneRow(r.f.socket(), b.pane).value("url", "") == typed; }))
        << paneRow(r.f.socket(), b.pane).dump();
    EXPECT_EQ(screenOf(a, b.terminal).find("127.0.0.1"), std::string::npos) << screenOf(a, b.terminal);
    EXPECT_EQ(focused(), b.pane);
  });
}

// Whether a node of the main window's automation tree is labelled exactly so.
bool labelled(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label) return true;
    }
    return false;
  });
}

// A page without a title is named by its address in the pane's row of the sidebar, whether it
// follows the blank page or a page with a title; the daemon hears no title for it. Back on a
// page with a title, the title names it again.
TEST(BrowserRoad, AnUntitledPageIsNamedByItsAddress) { vexa::gtkb::testing::runOnDisplay("BrowserRoadUntitled", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadUntitled) {
  onFreshPane([](App& a, roadRun& r, vexa::gtkb::testing::httpServer& web, const started& b) {
    auto named = [&](const std::string& name, const std::string& not1, const std::string& not2) {
      return waitFor([&] { return labelled(name) && !labelled(not1) && !labelled(not2); });
    };
    // The title the daemon was last told for the address.
    auto toldTitle = [&](const std::string& url) {
      json page = lastSent(r, "pane.page");
      return page.is_object() && page.value("url", "") == url ? page.value("title", "") : std::string("not told");
    };

    const std::string first = web.url("/text?t=first");
    ASSERT_TRUE(typeLine(b.window, first));
    ASSERT_TRUE(waitFor([&] { return logged(web, "GET ", "/text"); }));
    EXPECT_TRUE(named(first, "about:blank", "browser")) << "after the blank page: " << sentAndHeard(r);
    EXPECT_EQ(toldTitle(first), "");

    ASSERT_TRUE(typeAddress(a, b.window, b.pane, web.url("/auth")));
    EXPECT_TRUE(named("denied", first, "about:blank")) << sentAndHeard(r);

    const std::string second = web.url("/text?t=second");
    ASSERT_TRUE(typeAddress(a, b.window, b.pane, second));
    EXPECT_TRUE(named(second, "denied", first)) << "after a page with a title: " << sentAndHeard(r);
    EXPECT_EQ(toldTitle(second), "");

    // Back, the page before has its title again.
    const std::string back = ask<std::string>([] { return loc::BrowserBack(); });
    ASSERT_TRUE(clickOn(b.window, boundsOf(back)));
    EXPECT_TRUE(named("denied", second, first)) << sentAndHeard(r);
  });
}

// A page that clears its own title, or takes its title element away, is named by its address
// again, as after a navigation, and the daemon is told it has none.
TEST(BrowserRoad, APageThatClearsItsTitleIsNamedByItsAddress) {
  vexa::gtkb::testing::runOnDisplay("BrowserRoadClearedTitle", true);
}
TEST(DesktopScenario, DISABLED_BrowserRoadClearedTitle) {
  onFreshPane([](App& a, roadRun& r, vexa::gtkb::testing::httpServer& web, const started& b) {
    struct kase {
      std::string title, clear;
    };
    const kase cases[] = {{"Named page", "document.title = ''"},
                          {"Other page", "document.querySelector('title').remove()"}};
    bool first = true;
    for (const kase& k : cases) {
      SCOPED_TRACE(k.clear);
      // A click anywhere in the page clears its title.
      const std::string page = "<title>" + k.title + "</title><script>document.onclick = () => { " + k.clear + " }</script>";
      const std::string url = web.url("/text?t=" + queryValue(page));
      if (first) {
        ASSERT_TRUE(typeLine(b.window, url));
      } else {
        ASSERT_TRUE(typeAddress(a, b.window, b.pane, url));
      }
      first = false;
      // The title the daemon was last told for the page.
      auto told = [&] {
        json page = lastSent(r, "pane.page");
        return page.is_object() && page.value("url", "") == url ? page.value("title", "") : std::string("not told");
      };
      ASSERT_TRUE(waitFor([&] { return labelled(k.title) && told() == k.title; })) << "named by its title: " << sentAndHeard(r);
      ASSERT_TRUE(clickPage(a, b.window, b.pane));
      // The pane is named by its address again.
      auto byAddress = [&] {
        return ask<bool>([&] {
          const proto::Session* s = a.sessionByID(b.session);
          const proto::Pane* p = s != nullptr ? s->PaneByID(b.pane) : nullptr;
          const std::string n = p != nullptr ? p->PaneName() : std::string();
          return p != nullptr && n != k.title && n.find(proto::URLHost(p->URL)) != std::string::npos;
        });
      };
      EXPECT_TRUE(waitFor(byAddress)) << "named by its address";
      EXPECT_TRUE(waitFor([&] { return told().empty(); })) << sentAndHeard(r);
    }
  });
}

// The web processes WebKit runs for the app's pages: this process's children of that name
// that have not ended.
std::vector<pid_t> webProcesses() {
  std::vector<pid_t> out;
  const std::string self = std::to_string(::getpid());
  for (const auto& d : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = d.path().filename().string();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    auto stat = base::ReadFile(d.path().string() + "/stat");
    // "pid (name) state ppid ...", the name in parentheses cut to 15 bytes.
    if (!stat) continue;
    const size_t open = stat->find('('), close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat->substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (stat->substr(open + 1, close - open - 1).starts_with("WebKitWebProces") && state != "Z" && ppid == self) {
      out.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
  }
  return out;
}

// A page whose web process ends is reloaded once; ended again at once, it stops and says so,
// with a Reload button that brings it back.
TEST(BrowserRoad, APageWhoseProcessEndsTwiceStops) { vexa::gtkb::testing::runOnDisplay("BrowserRoadProcessGone", true); }
TEST(DesktopScenario, DISABLED_BrowserRoadProcessGone) {
  onFreshPane([](App&, roadRun&, vexa::gtkb::testing::httpServer& web, const started& b) {
    // Each time the page runs it asks the server for a new address, which no cache answers.
    const std::string script = "<script>fetch('/ran?' + Date.now() + Math.random())</script>";
    ASSERT_TRUE(typeLine(b.window, web.url("/text?t=" + queryValue(script))));
    auto served = [&] { return web.logged("GET /ran").size(); };
    ASSERT_TRUE(waitFor([&] { return served() == 1; })) << "the page runs";
    const auto texts = ask<std::pair<std::string, std::string>>([] {
      return std::pair(loc::BrowserStopped(), loc::BrowserReload());
    });
    const std::string stoppedText = texts.first, reload = texts.second;
    // Ends the page's web process as the system's memory killer would; the one it ended.
    auto kill = [&](pid_t before) {
      std::vector<pid_t> ps;
      EXPECT_TRUE(waitFor([&] {
        ps = webProcesses();
        return ps.size() == 1 && ps[0] != before;
      })) << ::testing::PrintToString(ps);
      if (ps.size() != 1) return pid_t(0);
      EXPECT_EQ(::kill(ps[0], SIGKILL), 0);
      return ps[0];
    };

    size_t asked = served();
    const pid_t first = kill(0);
    ASSERT_NE(first, 0);
    EXPECT_TRUE(waitFor([&] { return served() == asked + 1; })) << "reloaded once";
    EXPECT_FALSE(shows(stoppedText));

    asked = served();
    ASSERT_NE(kill(first), 0);
    EXPECT_TRUE(waitFor([&] { return shows(stoppedText); })) << "ended again at once, the page stops";
    EXPECT_EQ(served(), asked) << "and is not reloaded again";

    // The stopped page's own Reload button, under the bar's. A click read off the notice while
    // it still slides in can land beside the button: as a person would, the road looks where
    // the button is now and clicks again, while the page still stands stopped.
    for (int i = 0; i < 3 && served() == asked && shows(stoppedText); i++) {
      RectF button;
      for (const RectF& at : allBounds(reload)) {
        if (at.Y > button.Y) button = at;
      }
      ASSERT_TRUE(clickOn(b.window, button));
      base::testutil::Eventually([&] { return served() > asked; }, 20s);
    }
    EXPECT_TRUE(waitFor([&] { return served() == asked + 1; })) << "the button reloads the page";
    EXPECT_TRUE(waitFor([&] { return !shows(stoppedText) && webProcesses().size() == 1; }));
  });
}

// A browser pane beside the terminal, half the window, with the pointer on its bar: its
// buttons, the address and the pane's controls stand in the pane, apart, and left of the
// app's menu and window buttons, at the window's usual widths; the narrowest gives up the
// pane controls rather than run under them.
TEST(BrowserRoad, TheBarOfAHalfWindowPaneKeepsClearOfTheWindowButtons) {
  vexa::gtkb::testing::runOnDisplay("BrowserRoadBar", true);
}
TEST(DesktopScenario, DISABLED_BrowserRoadBar) {
  roadRun r;
  int rc = r.go([&](App& a) {
    started st = startBrowser(a, r);
    ASSERT_FALSE(st.pane.empty());
    const auto t = ask<App::headerTexts>([&] { return a.paneTexts; });
    const std::string menu = ask<std::string>([] { return loc::WindowMenu(); });
    const std::vector<std::string> nav = ask<std::vector<std::string>>([&] {
      return std::vector<std::string>{loc::BrowserBack(), loc::BrowserForward(), loc::BrowserReload(),
                                      loc::BrowserAddress()};
    });
    const std::vector<std::string> controls = {t.splitRight, t.splitDown, t.close};
    for (int width : {1280, 1180, 1024}) {
      SCOPED_TRACE("a window " + std::to_string(width) + " wide");
      r.sized(a, width, 800);
      // The card slides to its place after a resize: wait until two reads agree.
      vexa::ui::Rect card;
      ASSERT_TRUE(waitFor([&] {
        const vexa::ui::Rect now = cardOf(a, st.pane);
        const bool settled = now.W > 0 && now.X + now.W <= width && now.X == card.X && now.W == card.W;
        card = now;
        return settled;
      }));
      EXPECT_LT(card.W, width * 0.6f) << "half the window";
      // The pointer rests on the bar, in the middle of the pane.
      ASSERT_TRUE(xdo(st.window, {"mousemove", "--window", st.window, "--sync", std::to_string(int(card.X + card.W / 2)),
                                  std::to_string(int(card.Y + 22))}));
      std::vector<std::string> items = nav;
      if (width >= 1180) items.insert(items.end(), controls.begin(), controls.end());
      std::vector<RectF> at;
      ASSERT_TRUE(waitFor([&] {
        card = cardOf(a, st.pane);
        at.clear();
        for (const std::string& l : items) at.push_back(boundsOf(l));
        return std::all_of(at.begin(), at.end(), [&](const RectF& b) { return b.W > 0 && b.X >= card.X; });
      })) << "the bar, and the pane's controls where they fit, are shown" << [&] {
        std::string o = "; the card at x " + std::to_string(card.X) + ":";
        for (size_t i = 0; i < items.size(); ++i) {
          o += " " + items[i] + " at x " + std::to_string(at[i].X) + " w " + std::to_string(at[i].W) + ";";
        }
        return o;
      }();
      // What else shows is held to the same rules, once the bar has finished making room for
      // the controls the pointer brought (the address narrows over a few frames).
      const std::vector<std::string> wanted = items;
      RectF menuButton;
      auto measure = [&] {
        card = cardOf(a, st.pane);
        menuButton = boundsOf(menu);
        items = wanted;
        at.clear();
        for (const std::string& l : items) at.push_back(boundsOf(l));
        for (const std::string& l : {t.splitRight, t.splitDown, t.close, t.showRight}) {
          if (std::find(items.begin(), items.end(), l) != items.end()) continue;
          if (const RectF b = boundsOf(l); b.W > 0) {
            items.push_back(l);
            at.push_back(b);
          }
        }
        if (menuButton.W <= 0) return false;
        for (size_t i = 0; i < items.size(); ++i) {
          const RectF& b = at[i];
          if (b.W <= 0 || b.X < card.X || b.X + b.W > menuButton.X) return false;
          for (size_t j = 0; j < i; ++j) {
            if (!(b.X >= at[j].X + at[j].W || at[j].X >= b.X + b.W)) return false;
          }
        }
        return true;
      };
      (void)waitFor(measure);  // the checks below say what never settled
      ASSERT_GT(menuButton.W, 0);
      for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]);
        const RectF& b = at[i];
        EXPECT_GE(b.X, card.X) << "inside the pane";
        EXPECT_LE(b.X + b.W, menuButton.X) << "left of the menu button";
        for (size_t j = 0; j < i; ++j) {
          const RectF& o = at[j];
          EXPECT_TRUE(b.X >= o.X + o.W || o.X >= b.X + b.W) << "over " << items[j];
        }
      }
    }
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
