// The texts of a folder's git state: the one-line summary, the short form, the word of an
// operation in progress, the git state that stands for a session, and the pane header's chip.

#include <algorithm>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/preview/preview.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Turns a GitInfo into short texts and draws the header chip from the same pieces. The long
// summary, the short form and the chip share the branch name, but each has its own rule for which
// counts appear. The chip lays out its parts itself and takes the long summary as its label and
// tooltip, so a new summary format shows there too. With no Branch, the first seven characters of
// Head stand in; a shorter Head is used whole.
std::string branchName(const proto::GitInfo& g) { return !g.Branch.empty() ? g.Branch : g.Head.substr(0, 7); }

// A state outside these four, such as "bisect", gives an empty string, which callers take as
// nothing to add.
std::string gitStateWord(std::string_view state) {
  if (state == "merge") return loc::GitMerging();
  if (state == "rebase") return loc::GitRebasing();
  if (state == "cherry-pick") return loc::GitCherryPicking();
  if (state == "revert") return loc::GitReverting();
  return {};
}

std::string gitSummaryOf(const proto::GitInfo& g) {
  std::string s = branchName(g);
  if (g.Ahead > 0) s += " \u2191" + std::to_string(g.Ahead);
  if (g.Behind > 0) s += " \u2193" + std::to_string(g.Behind);
  if (const std::string w = gitStateWord(g.State); !w.empty()) s += " \u00b7 " + w;
  // Line counts depend on Files here: 5 added with Files at 0 adds nothing, while gitShortOf would
  // still write "+5 −0".
  if (g.Files > 0) {
    s += " \u00b7 " + loc::ChangesFiles(g.Files);
    if (g.Added > 0) s += " +" + std::to_string(g.Added);
    if (g.Removed > 0) s += " \u2212" + std::to_string(g.Removed);
  }
  return s;
}

std::string gitShortOf(const proto::GitInfo& g) {
  std::string s = branchName(g);
  if (g.Ahead > 0) s += " \u2191" + std::to_string(g.Ahead);
  if (g.Behind > 0) s += " \u2193" + std::to_string(g.Behind);
  if (g.Added > 0 || g.Removed > 0) s += "  +" + std::to_string(g.Added) + " \u2212" + std::to_string(g.Removed);
  return s;
}

// The session's own state wins, then the focused pane's, then the first in pane order; a Focus
// that names no pane falls through to that last step.
std::optional<proto::GitInfo> sessionGitOf(const proto::Session& s) {
  if (s.Git) return s.Git;
  if (const proto::Pane* p = s.FocusPane(); p != nullptr && p->Git) return p->Git;
  for (const auto& p : s.Panes) {
    if (p.Git) return p.Git;
  }
  return std::nullopt;
}

void App::gitChip(ui::Context& c, const palette& pal, const proto::Session&, const proto::Pane& p,
                  const headerPlan& plan) {
  if (!p.Git) return;
  const proto::GitInfo& g = *p.Git;
  const std::string summary = gitSummaryOf(g);
  std::string tip = summary + "\n" + loc::GitShowChanges();
  // With no key bound, the brackets are left out as well.
  if (const std::string k = keys("changes.toggle"); !k.empty()) tip += " (" + k + ")";
  c.Key("git");
  ui::Element b = ui::ButtonBase(c).Height(24).Padding(0, 8).Gap(5).Radius(6).AlignItems(ui::Center).Shrink(0).Label(summary);
  ui::Tooltip(b, tip);
  if (plan.sized) b.MaxWidth(plan.gitW);
  if (b.Hovered() || pr.Side == "changes") b.Background(pal.rowHover);
  b.Children([&] {
    ui::Icon(c, branchIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    // Compact drops the branch and state word only when there are changed files, so a chip without
    // changes still says something beside its icon.
    if (!(plan.gitCompact && g.Files > 0)) {
      oneLine(c, branchName(g), 12, 400).TextColor(pal.textMuted).MinWidth(0).MaxWidth(180);
      if (const std::string w = gitStateWord(g.State); !w.empty()) oneLine(c, w, 12, 400).TextColor(pal.attnText).Shrink(0);
    }
    lineCounts(*this, c, pal, g.Added, g.Removed, 12);
  });
  // The panel is toggled later, not while the chip is being built; the lambda captures only this,
  // so it holds no reference to the pane or plan.
  if (b.Clicked()) defer_([this] { toggleSide("changes"); });
}

}  // namespace dravo::app
