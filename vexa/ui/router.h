#pragma once

// In-app navigation: a history of locations (path and query), the moves through it, and the
// view that builds the page of the current location, matched against route patterns
// ("{name}" one segment, "{name...}" the rest), keeping recently visited pages alive,
// animating from page to page, moving focus into the new page and announcing its title.
// Routers nest: a page holds a nested view for the segments its pattern left over.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/http/url.h"
#include "vexa/ui/api.h"
#include "vexa/ui/motion.h"

namespace vexa::ui {

class engine;
class context;
class Route;

// One history entry, shared by the history and the views that show it.
struct routeEntry {
  std::string loc;               // escaped path, then "?" and the raw query when there is one
  std::vector<uint64_t> pages;   // page id per nesting level
  std::vector<int64_t> layouts;  // segments consumed before a level's nested view; -1 unknown
  std::string title;
  uint64_t focus = 0;  // the element focused in the page when it was left
};

// The transition state of one router view.
struct routeView {
  std::shared_ptr<routeEntry> shown, leaving;
  int dir = 0;  // +1 deeper, -1 shallower, 0 fade
  bool focusing = false, announcing = false;
  channel progress;
};

// Transition modes.
inline constexpr uint8_t TransitionAuto = 0, TransitionFade = 1, TransitionNone = 2;

class Router : public Handle {
 public:
  uint8_t Transition = TransitionAuto;
  // When set, every page transition uses it.
  std::optional<ui::Animation> Animation;

  void Push(std::string_view target);
  void Replace(std::string_view target);
  void Back() { Go(-1); }
  void Forward() { Go(1); }
  void Go(int n);
  bool CanGoBack() const;
  bool CanGoForward() const;
  std::string Path();
  std::string Location();
  std::string Query(std::string_view name);
  std::string Title();

  // Builds the router's box and the page(s) of this pass; fn runs once per page built.
  Element View(const Context& ctx, const std::function<void(Route&)>& fn);

  // Package side.
  node* coreView(context& c, const std::function<void(Route&)>& fn);
  const std::vector<std::shared_ptr<routeEntry>>& history() const { return entries_; }
  int at() const { return at_; }
  int64_t base() const { return base_; }
  // The engine the router was last built in, while that window is open.
  engine* runtime() const;
  routeView& topView() { return view_; }
  uint64_t pageAt(routeEntry& e, int level);
  std::shared_ptr<routeEntry> current();

 private:
  friend class Route;
  void ensure();
  void changedHistory();
  std::shared_ptr<routeEntry> make(const std::string& loc, const std::string& path);
  void build(context& c, routeView& v, node* box, Route* parent, const std::function<void(Route&)>& fn);
  void show(context& c, routeView& v, node* box, Route* parent, std::shared_ptr<routeEntry> n);
  void page(context& c, const std::shared_ptr<routeEntry>& e, Route* parent, bool leaving,
            const std::function<void(Route&)>& fn, node** made);
  void keep(context& c, node* box, int level, const std::shared_ptr<routeEntry>& leavingSlide);

  std::vector<std::shared_ptr<routeEntry>> entries_;
  int at_ = 0;
  int64_t base_ = 0;
  uint64_t pages_ = 0;
  std::weak_ptr<engineRef> win_;
  routeView view_;
};

class Route {
 public:
  bool Match(std::string_view pattern);
  std::string Param(std::string_view name) const;
  std::string Query(std::string_view name) const;
  void Title(std::string_view title);
  std::string Path() const;
  Element Page() const;
  // A nested router view for the segments the last match's "{name...}" consumed.
  Element View(const Context& ctx, const std::function<void(Route&)>& fn);

  // Package side.
  node* coreView(context& c, const std::function<void(Route&)>& fn);
  int level() const { return level_; }
  int rest() const { return rest_; }
  const std::vector<std::string>& segments() const { return segments_; }

 private:
  friend class Router;
  Router* router_ = nullptr;
  std::shared_ptr<routeEntry> entry_;
  node* page_ = nullptr;
  uint64_t pageEpoch_ = 0;
  int level_ = 0;
  std::vector<std::string> segments_;
  int offset_ = 0;
  std::vector<std::pair<std::string, std::string>> params_, base_;
  int rest_ = -1;
};

// The router whose current (not leaving) page is being built; null outside any routed page.
Router* CurrentRouter(const Context& ctx);

// A target that parses as a reference with no scheme, host or opaque part.
bool isPath(std::string_view target);
// Trims "/" from both ends and splits at "/".
std::vector<std::string> pathParts(std::string_view p);
// The location's escaped path split into parts, each unescaped as a path segment.
std::vector<std::string> segmentsOf(std::string_view loc);
// The first value of a query parameter of the location; "" when absent or unparsable.
std::string queryOf(std::string_view loc, std::string_view name);
// The target resolved against a location by reference resolution, before cleaning.
base::Result<base::http::URL> resolveReference(std::string_view location, std::string_view target);
// The location a target leads to from loc (empty loc: from "/"), and its cleaned path.
base::Result<std::pair<std::string, std::string>> resolveLocation(std::string_view loc, std::string_view target);

}  // namespace vexa::ui
