// Agents' conversations of every connected machine in the palette, newest first, and
// resuming one in a new session on its machine.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Gathers the conversations of the connected machines into the palette and turns them into entries
// that resume them. loadConversations asks each machine in a task of its own, and the answers are
// merged into pal.convs through update. conversationItems builds the entries from that list at
// each call, and running an entry leads to resumeConversation. pal.gen ties an answer to the
// opening that asked for it, and pal.only narrows the entries to conversations.
void App::openConversations() {
  openPalette();
  pal.only = true;
}

void App::loadConversations() {
  const int64_t gen = pal.gen;
  std::weak_ptr<App> weak = weak_from_this();
  for (const hostPtr& h : hosts) {
    if (!h->cl) continue;
    // The task holds its own references to the client and the method, so it needs nothing from the
    // app until the answer is in.
    go([weak, h, cl = h->cl, fn = method_, gen] {
      auto got = callFor<std::vector<proto::Conversation>>(fn, *cl, "conversations", base::json::Value(nullptr));
      // A machine that fails adds nothing and shows no message; the lists of the others still
      // appear.
      if (!got) return;
      auto self = weak.lock();
      if (!self) return;
      self->update([self, h, gen, got = std::move(*got)] {
        // An answer to an earlier opening, or one after the palette closed, is not wanted.
        if (gen != self->pal.gen || !self->pal.open) return;
        for (const auto& cv : got) self->pal.convs.push_back({h, cv});
        // Answers come in any order, so the whole list is sorted again after each: 9, 5, 3 joined
        // by 7, 5 gives 9, 7, 5, 5, 3, with the earlier 5 still first.
        std::stable_sort(self->pal.convs.begin(), self->pal.convs.end(),
                         [](const hostConversation& a, const hostConversation& b) {
                           return a.conv.Updated > b.conv.Updated;
                         });
      });
    });
  }
}

std::vector<paletteItem> App::conversationItems() {
  std::map<std::string, std::string> projects;
  for (const auto& p : st.Projects) projects[p.ID] = p.Name;
  const base::WallTime now = clock().WallNow();
  std::vector<paletteItem> out;
  for (const hostConversation& hc : pal.convs) {
    const proto::Conversation& cv = hc.conv;
    if (!cv.Session.empty() && !pal.only) continue;
    const auto& names = proto::AgentNames();
    auto name = names.find(cv.Agent);
    std::string detail = name != names.end() ? name->second : cv.Agent;
    // The title goes here only when there is a name too; without one the label already shows the
    // title.
    if (!cv.Name.empty() && !cv.Title.empty()) detail = cv.Title + " · " + detail;
    if (auto p = projects.find(cv.Project); p != projects.end() && !p->second.empty()) detail += " · " + p->second;
    if (hc.host && !hc.host->name.empty()) detail = hc.host->name + " · " + detail;
    detail += " · " + (!cv.Session.empty() ? loc::PaletteConversationRunning() : ago(cv.Updated, now));
    paletteItem it;
    // Points into pal.convs, so an entry holds only until that list changes; run keeps copies
    // instead.
    it.conv = &hc;
    it.title = cv.Label();
    it.detail = std::move(detail);
    it.words = cv.Title + " " + cv.Name + " " + cv.Dir + " " + cv.Agent + " " + cv.ID;
    std::weak_ptr<App> weak = weak_from_this();
    it.run = [weak, h = hc.host, cv] {
      if (auto a = weak.lock()) a->resumeConversation(h, cv);
    };
    out.push_back(std::move(it));
  }
  return out;
}

void App::resumeConversation(const hostPtr& h, const proto::Conversation& cv) {
  if (!h) return;
  if (!h->cl) {
    toast(loc::HostNotConnected(h->name));
    return;
  }
  proto::ConversationParams p;
  p.Agent = cv.Agent;
  p.ID = cv.ID;
  // A grid or a neighbour from another machine would mean nothing there, so both are sent only
  // when the selected session is on h.
  if (const proto::Session* sel = sessionByID(selected); sel != nullptr && hostOf(sel->ID) == h) {
    p.Cols = sel->LeadPane().Cols;
    p.Rows = sel->LeadPane().Rows;
    if (sel->Project == cv.Project) p.After = sel->ID;
  }
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, cl = h->cl, fn = method_, params = paramsOf(p)] {
    auto got = callFor<proto::Session>(fn, *cl, "conversation.resume", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, got = std::move(got)] {
      if (!got) {
        self->toast(got.error().Message());
        return;
      }
      self->pr.Collapsed.erase(got->Project);
      // Added before it is selected, so that the selected ID belongs to a session the app already
      // has.
      self->addPending(h, *got);
      self->selectSession(got->ID);
    });
  });
}

}  // namespace dravo::app
