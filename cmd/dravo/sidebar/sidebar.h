#pragma once

// The left sidebar's shared pieces: the short relative time of rows and its next change, the
// round status icon of sessions, panes and agents, the order that nests linked worktrees under
// their main checkout, and the records of a session's agents and the lines under its row.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "cmd/dravo/look/looks.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// "now", or minutes, hours, days or weeks with their one-letter unit, of the moment ms
// milliseconds after the epoch as seen at now; empty for 0. Moves agoDue to the moment the
// text next changes when that is earlier.
std::string ago(int64_t ms, base::WallTime now);

// What the status icon draws, by the first case that matches.
enum markShape : int {
  markRing = 0,     // working: the faint track and an arc from the top
  markWaiting = 1,  // a ring with a dot
  markError = 2,    // a filled circle with an exclamation mark
  markExited = 3,   // a ring with a cross
  markCheck = 4,    // unread or done
  markIdle = 5,     // a small ring
};
struct statusMark {
  markShape shape = markIdle;
  float arc = 0;    // markRing: the trimmed share of the circle
  float fade = 1;   // markError: the circle's alpha factor
  bool loud = false;  // markExited: drawn in danger rather than textFaint
};
statusMark statusMarkOf(std::string_view st, bool unread, int progress);
// The icon's accessible label; empty for none.
std::string statusLabel(std::string_view st, bool unread);
// A size by size box drawing the status; the caller may add to it.
vexa::ui::Element statusIconP(vexa::ui::Context& c, const palette& pal, std::string_view st, bool unread,
                              int progress, float size);

// The sessions of one group with each linked worktree right after the first main checkout of
// its repository, sorted by attempt letter; nested holds the ids so placed.
struct worktreeRows {
  std::vector<proto::Session> order;
  std::set<std::string> nested;
};
worktreeRows worktreeOrder(const std::vector<proto::Session>& in,
                           const std::function<std::string(const proto::Session&)>& letter);

// The lines under a detailed session row.
struct sessionText {
  std::string verb;   // an approval's "Allow {tool}", else empty
  std::string line2;  // what the session says or runs
  bool msg = false;   // line2 is the session's own message
  std::string line3;  // git, else the working folder
};

// The shell panes under a session row as the rail shows them (each one's place in the
// session's panes, name, detail and folder for its tooltip) with the windows of the session's
// agents they leave out, and the words of the row for the panes past the ninth.
struct keptRail {
  bool made = false;
  std::vector<std::string> agents;
  struct pane {
    size_t at = 0;
    std::string name, detail, tip;
  };
  std::vector<pane> panes;
  int64_t moreLeft = -1;
  std::string more;
};

// A session row's texts that come from its session, its machine and the language, with
// the lines flattened as the row shows them: the list keeps them with its copy of the
// session and clears made whenever one of those may have moved.
struct keptRowTexts {
  bool made = false;
  bool detailed = false, nested = false;
  std::optional<proto::GitInfo> git;
  sessionText lines;
  std::string line2, line3;
  std::string tip;
  // The name as the row shows it, cut to the room and weight it was cut for: made again with
  // the texts or when either moves.
  bool cut = false;
  float cutRoom = 0;
  int cutWeight = 0;
  std::string title, shown;
  // The rail under the row, made again with the texts or when the session's agents move.
  keptRail rail;
};

// The agent and pane rows under a session's row; kept: the row's texts, which keep its panes.
void sessionRails(App& a, vexa::ui::Context& c, const palette& pal, const proto::Session& s, keptRowTexts* kept);

// One agent of a session: its index into the cockpit's agents and its need, if any.
struct sbAgent {
  int i = -1;
  int need = -1;  // index into sbNeeds, -1 for none
};

// The name an agent row shows: a terminal title ("user@host:path") gives way to the harness.
std::string sbAgentName(std::string_view name, std::string_view harness);
// "claude" for "claude-code", "gemini" for "gemini-cli", the agent word for none.
std::string harnessName(std::string_view harness);

// A label with its shortcut in brackets, when the action has one.
std::string withKeys(const std::string& label, const std::string& keys);

// What texts of the shown language and the shortcuts were made with, so that a view keeps
// them from frame to frame: formatting them costs more than drawing them.
struct textsMade {
  bool made = false;
  std::string locale;
  std::map<std::string, std::string> shortcuts;
  // True when texts made with these shortcuts, in the language shown now, are to be made
  // (again): the first time, or when either changed since.
  bool stale(const std::map<std::string, std::string>& now);
};

}  // namespace dravo::app
