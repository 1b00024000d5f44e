// The agents' ended conversations in the left sidebar: the lists read from every connected
// machine, the "Ended" and "Archived" sections with their rows and menus, archiving and
// forgetting, and the hint shown when no agent lists its conversations.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/motion.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The ended list shows this many rows until the person asks for all.
constexpr size_t endedShown = 5;
// The integration check runs an outside command: at most this often.
constexpr base::Duration skillEvery = 30s;

// The agent is compared along with the ID, so two agents that happen to use the same ID keep
// separate conversations.
bool sameConversation(const proto::Conversation& a, const proto::Conversation& b) {
  return a.Agent == b.Agent && a.ID == b.ID;
}

}  // namespace

// Called on each drawing of the sections, so it must be cheap to repeat: convAsked allows one read
// in flight per machine, and convKnown stops further reads once an answer is in. A machine without
// a client is skipped and gets its turn on a later call, once it has one.
void App::askConversations() {
  std::weak_ptr<App> weak = weak_from_this();
  for (const hostPtr& h : hosts) {
    if (!h->cl || h->convKnown || h->convAsked) continue;
    h->convAsked = true;
    // The generation at the time of asking travels with the read. If convGen is 3 here and 4 when
    // the answer arrives, the list is still stored and shown, but convKnown stays false and the
    // next call reads again.
    const uint64_t gen = h->convGen;
    go([weak, h, cl = h->cl, fn = method_, gen] {
      // The job works on its own copies of the client and the method, and the App is locked only
      // after the call returns, so a slow machine does not keep the App alive.
      auto got = callFor<std::vector<proto::Conversation>>(fn, *cl, "conversations", base::json::Value(nullptr));
      auto self = weak.lock();
      if (!self) return;
      self->update([h, gen, got = std::move(got)]() mutable {
        h->convAsked = false;
        if (!got) {
          // Asked again only once the daemon's conversations change.
          h->convs.clear();
          h->convKnown = true;
          return;
        }
        h->convs = std::move(*got);
        h->convKnown = gen == h->convGen;
      });
    });
  }
}

// Both lists are built afresh on each call from the machines' convs, with the conversations
// copied, so a caller may change convs while it walks a result.
std::pair<std::vector<hostEnded>, std::vector<hostEnded>> App::endedLists() const {
  // The pair holds the agent and the ID but no machine, so a conversation running in a pane of any
  // session is left out for every machine that lists it.
  std::set<std::pair<std::string, std::string>> live;
  for (const proto::Session& s : st.Sessions) {
    for (const auto* list : {&s.Panes, &s.Others, &s.Scratch}) {
      for (const proto::Pane& p : *list) {
        if (p.AgentSession) live.insert({p.AgentSession->Agent, p.AgentSession->ID});
      }
    }
  }
  std::vector<hostEnded> ended, archived;
  for (const hostPtr& h : hosts) {
    for (const proto::Conversation& cv : h->convs) {
      if (live.contains({cv.Agent, cv.ID})) continue;
      (cv.Archived ? archived : ended).push_back({h, cv});
    }
  }
  // Newest first. The sort is stable, so equal times keep the order of hosts and, within one
  // machine, the order of its answer: 100, 500 (first), 500 (second), 800 becomes 800, 500
  // (first), 500 (second), 100.
  const auto newest = [](const hostEnded& a, const hostEnded& b) { return a.c.Updated > b.c.Updated; };
  std::stable_sort(ended.begin(), ended.end(), newest);
  std::stable_sort(archived.begin(), archived.end(), newest);
  return {std::move(ended), std::move(archived)};
}

void App::endedSections(ui::Context& c, const palette& pal) {
  // The test hook replaces the whole drawing, including the read of the lists.
  if (endedForTests) {
    endedForTests(c, pal);
    return;
  }
  askConversations();
  auto [ended, archived] = endedLists();
  // The lists can also be empty because no read has returned yet, so the skill check may start
  // before the first answer.
  if (ended.empty() && archived.empty()) {
    skillHint(c, pal);
    return;
  }
  endedSection(c, pal, "ended", loc::EndedTitle(), ended, &pr.EndedOpen);
  endedSection(c, pal, "archived", loc::EndedArchived(), archived, &pr.ArchivedOpen);
}

// Draws one section, or nothing at all for an empty list. The open flag belongs to the caller's
// preferences and is changed through the pointer.
void App::endedSection(ui::Context& c, const palette& pal, const std::string& key, const std::string& title,
                       const std::vector<hostEnded>& list, bool* open) {
  if (list.empty()) return;
  c.Key("section-" + key);
  ui::Element hdr = ui::Row(c)
                        .Height(28)
                        .Margin(18, 0, 3, 0)
                        .Padding(0, 6, 0, pal.dark ? 13 : 12)
                        .Gap(6)
                        .AlignItems(ui::Center)
                        .Radius(6);
  // The menu takes a copy of the list, since the caller's vector is gone once the drawing ends.
  ui::ContextMenu(hdr, [this, key, list](ui::Menu& m) { endedSectionMenu(m, key, list); });
  hdr.Children([&] {
    oneLine(c, title, 12, 600).TextColor(pal.textMuted);
    ui::Textf(c, "%d", list.size()).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    chev.Rotate(chev.AnimateTo("turn", *open ? 90 : 0, ui::Snappy));
  });
  // Handled before the fold check below, so the rows follow the new state in this same pass. The
  // chevron above was built with the old state, hence the request for another frame.
  if (hdr.Clicked()) {
    *open = !*open;
    savePrefs();
    c.AnimationFrame();
  }
  if (!*open) return;
  const base::WallTime now = clock().WallNow();
  // Only the "ended" section is cut: with 6 conversations it draws 5 rows and the link, with 5 it
  // draws them all and no link. The archived section has no limit.
  const bool cut = key == "ended" && list.size() > endedShown && !endedAll;
  const size_t n = cut ? endedShown : list.size();
  for (size_t i = 0; i < n; ++i) endedRow(c, pal, list[i].h, now, list[i].c);
  if (!cut) return;
  c.Key("show-all");
  ui::Element more = ui::Row(c).Height(26).Padding(0, 6, 0, pal.dark ? 13 : 12).AlignItems(ui::Center).Radius(6);
  if (more.Hovered()) more.Background(pal.rowHover);
  more.Children([&] {
    // The number is the full length of the list, not how many rows are hidden: 6 conversations
    // with 5 shown pass 6.
    oneLine(c, loc::EndedShowAll(static_cast<int64_t>(list.size())), 12, 400).TextColor(pal.textFaint);
  });
  if (more.Clicked()) endedAll = true;
}

void App::endedRow(ui::Context& c, const palette& pal, const hostPtr& h, base::WallTime now,
                   const proto::Conversation& cv) {
  // The machine's name is part of the key, so the same agent and ID listed by two machines still
  // give two distinct rows.
  const std::string key = "e-" + h->name + "-" + cv.Agent + "-" + cv.ID;
  c.Key(key);
  ui::Element row = ui::Row(c).Height(44).Padding(0, 6, 0, 12).Gap(10).AlignItems(ui::Center).Radius(8);
  const bool hovered = row.Hovered();
  if (hovered) row.Background(pal.rowHover);
  rowTooltip(c, row, h->shortDir(cv.Dir));
  ui::ContextMenu(row, [this, h, cv](ui::Menu& m) { endedMenu(m, h, cv); });
  // The button only sets this flag, and the work is done after the children are built. The early
  // return there keeps a press on the button from also resuming the conversation through the row's
  // own click.
  bool archived = false;
  row.Children([&] {
    const auto& icons = programIcons();
    const auto icon = icons.find(cv.Agent);
    ui::Icon(c, icon != icons.end() ? icon->second : terminalIcon()).Size(16, 16).TextColor(pal.textMuted).Shrink(0);
    ui::Column(c).Grow(1).MinWidth(0).Gap(2).Children([&] {
      ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
        ui::Text(c, cv.Label()).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…").MinWidth(0).Shrink(1);
        if (h->remote()) hostTag(c, pal, h);
      });
      ui::Text(c, proto::DirName(cv.Dir)).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…");
    });
    // The button takes the place of the age while the pointer is over the row. Archived rows keep
    // showing their age and are restored from the menu.
    if (hovered && !cv.Archived) {
      iconButton(c, "archive", archiveIcon(), loc::EndedArchive(), pal, [&archived] { archived = true; });
      return;
    }
    ui::Text(c, ago(cv.Updated, now)).FontSize(12).TextColor(pal.textFaint).SingleLine().Shrink(0);
  });
  if (archived) {
    archiveConversation(h, true, cv);
    return;
  }
  if (row.Clicked()) {
    // The machine and the conversation are captured by value, because cv points into a list that
    // ends with this drawing.
    defer_([this, h, cv] { resumeConversation(h, cv); });
  }
}

void App::endedMenu(ui::Menu& m, const hostPtr& h, const proto::Conversation& cv) {
  if (m.Item(loc::EndedResume()).Chosen()) defer_([this, h, cv] { resumeConversation(h, cv); });
  // One item serves both directions: its label and the value sent both come from the current
  // Archived flag.
  if (m.Item(cv.Archived ? loc::EndedRestore() : loc::EndedArchive()).Chosen()) {
    defer_([this, h, cv] { archiveConversation(h, !cv.Archived, cv); });
  }
  m.Separator();
  if (m.Item(loc::SessionCopyId()).Chosen()) copyText = cv.ID;
  if (m.Item(loc::SessionCopyDirectory()).Disabled(cv.Dir.empty()).Chosen()) copyText = cv.Dir;
  // Revealing opens a path on this computer, so it needs a folder and a conversation of the local
  // machine.
  if (m.Item(loc::SessionRevealIn(fileManager())).Disabled(cv.Dir.empty() || h->remote()).Chosen()) {
    defer_([this, dir = cv.Dir] { openPath(*this, dir); });
  }
  m.Separator();
  if (m.Item(loc::EndedDelete()).Chosen()) defer_([this, h, cv] { forgetConversation(h, cv); });
}

void App::endedSectionMenu(ui::Menu& m, const std::string& key, const std::vector<hostEnded>& list) {
  if (key == "ended") {
    if (m.Item(loc::EndedArchiveAll()).Chosen()) {
      defer_([this, list] {
        // Walks the captured copy, which holds what was listed when the menu was attached.
        // Conversations that ended since are left alone.
        for (const hostEnded& e : list) archiveConversation(e.h, true, e.c);
      });
    }
    return;
  }
  if (!m.Item(loc::EndedDeleteAll()).Chosen()) return;
  // Cleared first, so that no field of an earlier question carries over into this one.
  confirm = {};
  confirm.open = true;
  confirm.title = loc::EndedDeleteAllTitle(static_cast<int64_t>(list.size()));
  confirm.detail = loc::EndedDeleteAllDetail();
  confirm.action = loc::EndedDelete();
  confirm.destroy = true;
  // Nothing is forgotten until the dialog calls this. Looping over the copy matters, since
  // forgetConversation erases from the convs of the machine it is given.
  confirm.run = [this, list] {
    for (const hostEnded& e : list) forgetConversation(e.h, e.c);
  };
}

void App::archiveConversation(const hostPtr& h, bool archived, const proto::Conversation& cv) {
  // The local list first, so that the row moves in the next frame whatever the daemon says.
  for (proto::Conversation& e : h->convs) {
    if (!sameConversation(e, cv)) continue;
    e.Archived = archived;
    break;
  }
  proto::ConversationParams p;
  p.Agent = cv.Agent;
  p.ID = cv.ID;
  p.Archived = archived;
  callOn(h, "conversation.archive", paramsOf(p));
}

// The conversation passed in must not be an element of h->convs: it is read again after the erase
// to fill the parameters. The callers here pass copies.
void App::forgetConversation(const hostPtr& h, const proto::Conversation& cv) {
  std::erase_if(h->convs, [&](const proto::Conversation& e) { return sameConversation(e, cv); });
  proto::ConversationParams p;
  p.Agent = cv.Agent;
  p.ID = cv.ID;
  callOn(h, "conversation.forget", paramsOf(p));
}

// Reached only while both lists are empty. The check runs in the background, one at a time, and
// the last answer decides what is drawn until the next one arrives.
void App::skillHint(ui::Context& c, const palette& pal) {
  const base::MonoTime now = clock().Now();
  // The wait counts from the start of the last check, not its end: one started at 0s and done at
  // 2s may be followed by another just after 30s.
  if (!skillsAsked && (skillsAt == base::MonoTime{} || now - skillsAt > skillEvery)) {
    skillsAt = now;
    skillsAsked = true;
    std::weak_ptr<App> weak = weak_from_this();
    go([weak] {
      const std::vector<cli::SkillState> got = cli::SkillStates();
      // A single agent in another state is enough to hide the hint. An empty result counts as
      // missing, as all_of holds for an empty range.
      const bool missing = std::all_of(got.begin(), got.end(), [](const cli::SkillState& s) { return s.State == "missing"; });
      auto self = weak.lock();
      if (!self) return;
      self->update([self, missing] {
        self->skillsAsked = false;
        self->skillMissing = missing;
      });
    });
  }
  if (!skillMissing) return;
  c.Key("ended-hint");
  ui::Element row = ui::Row(c).Margin(18, 0, 3, 0).Padding(6, 6, 6, 12).Radius(6);
  if (row.Hovered()) row.Background(pal.rowHover);
  row.Children([&] {
    ui::Text(c, loc::EndedSetUpSkill()).FontSize(12).TextColor(pal.textFaint).Grow(1).MinWidth(0);
  });
  if (row.Clicked()) defer_([this] { openSettings("agents"); });
}

}  // namespace dravo::app
