#pragma once

// Browser panes: the state of each shown pane's web view, and the ad-blocking rules every
// web view gets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "vexa/ui/bitmap.h"
#include "vexa/webview.h"
#include "vexa/window.h"

namespace dravo::app {

// The page an empty address stands for.
inline constexpr std::string_view blankPage = "about:blank";

// A page whose web process ends again within this time of the last end is not reloaded on
// its own: it stays stopped until the person reloads it.
inline constexpr std::chrono::seconds pageGoneAgain{30};
// One shown browser pane. UI thread only.
struct webEntry {
  std::shared_ptr<vexa::WebView> view;  // none when it could not be made
  std::string err;                      // shown over the page; empty: none
  std::string url, title;
  std::pair<std::string, std::string> told;  // URL and title last reported to the daemon
  bool loading = false, back = false, fwd = false;
  std::string address;        // the address field's text
  bool editing = false;       // the address field has the keyboard
  bool focusAddress = false;  // focus and select the field when the bar is next built
  bool focused = false;       // the web view was given the keyboard
  bool focusPage = false;     // give the page the pane's handle once it is shown
  vexa::FindResult found;
  int64_t findSeq = 0;
  std::string findText;
  std::string iconURL;
  bool stopped = false;                 // the web process ended and the page was not reloaded
  std::optional<base::MonoTime> goneAt;  // when the page's web process last ended
  // Removes the page listeners.
  std::vector<std::function<void()>> unlisten;

  // Typed text to an address, loaded.
  void load(const std::string& text);
  // Back, forward and loading as the page has them.
  void syncNav();
  // The page again, also a stopped one.
  void reload();
  // The page's web process ended at now: the page is reloaded, unless it ended before less
  // than pageGoneAgain ago; then it stops.
  void processGone(base::MonoTime now);
  bool live() const { return view && !view->IsDestroyed(); }
};

// The ad-blocking compilation's state. UI thread only.
struct adBlock {
  bool started = false;
  std::vector<std::string> lists;  // the ids of the last compilation started
  int64_t gen = 0;
  std::vector<vexa::ContentRules> rules;  // of the last current compilation that finished
};

// A site icon as the address field draws it.
struct favicon {
  std::shared_ptr<vexa::ui::ImageSource> img;
  std::string data;                             // the bytes as fetched
  std::chrono::system_clock::time_point at{};  // when they were fetched
};

// Site icons. UI thread only.
struct favicons {
  std::map<std::string, favicon> icons;       // by icon address
  std::map<std::string, std::string> sites;   // site origin to its icon's address; "" for none on disk
  std::map<std::string, bool> reading;        // site origins being read from disk
  std::map<std::string, bool> fetching;       // candidate lists being fetched or found empty
};

// What a compilation made: the lists that compiled, in order, and the error of the last
// one that failed (or of reading the filter lists, when none could be read).
struct compiledAds {
  std::vector<vexa::ContentRules> rules;
  std::optional<base::Error> err;
};

// What a browser pane's bar shows in a card w wide (0 before its first layout: all of it):
// with the back button and the address at its least always there, the forward and reload
// buttons, the pane controls and the right panel's button are admitted in that order while
// they fit, and what is left lets the address keep its 120 points.
struct browserBarPlan {
  bool forward = true, reload = true, controls = true, showRight = true;
  float addressMin = 120;
};
// edges: both paddings; room: what the window's own controls keep at the end; controls: the
// pane controls' width; showRight: the right panel's button is offered.
browserBarPlan planBrowserBar(float w, float edges, float room, float controls, bool showRight);

// Compiles the filter lists with these ids, cached in folder, into the engine's rule lists
// "nuvi-ads-0", "nuvi-ads-1"...; unknown ids are left out. One compilation at a time in the
// process.
compiledAds compileAdBlock(const std::vector<std::string>& ids, const std::string& folder);

}  // namespace dravo::app
