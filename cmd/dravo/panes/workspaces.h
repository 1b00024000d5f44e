#pragma once

// The records of workspace switches: the hold that keeps the old view on screen until the
// new one's terminals are attached, the copies of workspaces a session left (which let a
// switch back slide at once), and their time limits.

#include <string>

#include "base/clock.h"
#include "base/duration.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::app {

// The old view of a session kept on screen after its workspace changed.
struct wsHold {
  proto::Session s;  // the session as it was shown before the switch
  base::MonoTime since{};
};

// A workspace a session left, as it was shown then.
struct leftWS {
  proto::Session s;
  base::MonoTime at{};
};

// The longest a switch keeps showing the old view.
inline constexpr base::Duration holdMax = std::chrono::milliseconds(800);
// A left copy that is not its session's newest expires this long after it was left.
inline constexpr base::Duration leftKeep = std::chrono::seconds(60);
// A slide started before the daemon answered already moves on its first frame.
inline constexpr base::Duration slideLead = std::chrono::milliseconds(8);
// A slide whose target the state never shows is dropped this long after it began.
inline constexpr base::Duration slideStale = std::chrono::milliseconds(1800);
// The slide's own duration.
inline constexpr base::Duration slideDur = std::chrono::milliseconds(200);

// The key of a left copy: the session id, a NUL byte and the workspace number.
std::string leftKey(const std::string& session, int n);

// A copy of the session with its own pane list and layout tree.
proto::Session deepCopy(const proto::Session& s);

// The workspace number s lists d places after (+1) or before (-1) its current one, wrapping;
// 0 when it lists fewer than two or not the current one.
int stepTarget(const proto::Session& s, int d);

// The lowest workspace number that is neither current nor listed with panes; 0 for none.
int freeWorkspace(const proto::Session& s);

}  // namespace dravo::app
