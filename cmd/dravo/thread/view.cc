// The thread tab: the agent's conversation drawn from its cached transcript, with its
// loading, empty, unsupported and failed states, and the view of every item.

#include <algorithm>
#include <map>
#include <utility>

#include "base/format.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

const ui::Cursor handCursor{1};

// Strips line ends only: "ok \r\n\n" becomes "ok ", with the trailing space kept.
void trimEnd(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

// Cuts blanks from both ends: in "  ab \n" a is 2 and b is 3, so two characters are taken from
// position 2. Text of blanks alone returns empty after the first search, so b always finds a
// character.
std::string blankTrim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// Puts four spaces for each tab wherever it stands, without counting columns: "a\tb" becomes a,
// four spaces, b.
std::string detabText(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\t') out += "    ";
    else out += ch;
  }
  return out;
}

// An empty status draws nothing. Only "error" and "running" have marks of their own; any other
// word gets the tick, which is how the "ok" from toolsItem comes out.
void ckStatusMark(ui::Context& c, const palette& pal, std::string_view st) {
  if (st.empty()) return;
  if (st == "error") ui::Text(c, "✕").FontSize(12).TextColor(pal.danger).Shrink(0);
  else if (st == "running") ui::Text(c, "●").FontSize(11).TextColor(pal.accent).Shrink(0);
  else ui::Text(c, "✓").FontSize(12).TextColor(pal.done).Shrink(0);
}

}  // namespace

// Joins the selected parts with one newline between them. Start and End are applied as code point
// positions, so each text is decoded first: "✓ ok" from 2 to 4 yields "ok", where byte offset 2
// would fall inside the tick.
vexa::transfer::Data copyThread(const std::vector<ui::SelectedText>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) out += '\n';
    const ui::SelectedText& p = parts[i];
    const std::u32string runes = base::utf8::ToRunes(p.Text);
    const int n = static_cast<int>(runes.size());
    // Positions outside the text are pulled into 0 to n, so the loop cannot index past the runes.
    // A start at or after the end copies nothing, though the newline between parts stays.
    const int from = std::clamp(p.Start, 0, n), to = std::clamp(p.End, 0, n);
    for (int k = from; k < to; k++) {
      const char32_t r = runes[static_cast<size_t>(k)];
      // The zero width space and the word joiner cannot be seen on screen, so they are kept out of
      // the copied text, where they would upset a search or a comparison.
      if (r != U'\u200B' && r != U'\u2060') base::utf8::Append(out, r);
    }
  }
  return vexa::transfer::TextData(out);
}

// True also when no thread is cached yet. An unsupported or failed thread does not count as empty,
// as it has a message of its own to show.
bool App::threadEmpty(const client::Agent& ag) {
  const ckThread* t = threadOf(ag);
  return t == nullptr || (t->items.empty() && !t->unsupported && !t->failed);
}

// A tab name other than these four draws nothing.
void App::ckTabView(ui::Context& c, const palette& pal, const std::string& tab, const client::Agent& ag) {
  if (tab == "thread") threadView(c, pal, ag);
  else if (tab == "mail") mailView(c, pal, ag);
  else if (tab == "changes") changesView(c, pal, ag);
  else if (tab == "checkpoints") checkpointsView(c, pal, ag);
}

// The key is the same one threadView gives its unsupported and failed blocks. The tests look for
// it to tell these states from the spinner and from the gap under a card.
void App::ckEmptyThread(ui::Context& c, const palette& pal, const std::string& title, const std::string& detail) {
  c.Key("thread-empty");
  ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).Children([&] {
    emptyBlock(c, pal, &threadIcon(), title, detail, false, nullptr);
  });
}

// Picks one state and returns from it, so the list is reached only with items. The order of the
// tests matters: the gap under a card comes first, then the time limits of a running load, then
// unsupported, then failed. Once there are items, the loading and failed flags are not looked at
// here.
void App::threadView(ui::Context& c, const palette& pal, const client::Agent& ag) {
  ckThread* t = threadOf(ag);
  // Drawing an agent that has no cached thread starts the fetch. The cache is then looked up
  // again, since the fetch may have put a thread there; if it has not, the spinner below stands
  // in.
  if (t == nullptr) {
    fetchThread(ag, true);
    t = threadOf(ag);
  }
  const base::MonoTime now = c.Now();
  // The same condition as threadEmpty. Unsupported and failed threads go on to the states below,
  // so their message and button can show under a card too.
  if (ck.cardShown && (t == nullptr || (t->items.empty() && !t->unsupported && !t->failed))) {
    c.Key("thread-card-gap");
    ui::Box(c).Height(16).Shrink(0);
    if (t != nullptr && t->loading) c.After(1s);
    return;
  }
  auto spinner = [&] {
    ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
  };
  if (t == nullptr) {
    spinner();
    return;
  }
  if (t->items.empty()) {
    // The age of the load picks the state. At 500 ms the spinner shows and another pass is asked
    // for in the 500 ms left; at 2 s the empty text shows, with 3 s left; at 6 s both tests fail
    // and the load reaches the failure block. Without c.After, nothing here would bring on the
    // next state in time.
    const base::Duration since = now - t->loadedAt;
    if (t->loading && since < 1s) {
      c.After(1s - since);
      spinner();
      return;
    }
    if (t->loading && since < 5s) {
      c.After(5s - since);
      ckEmptyThread(c, pal, loc::CockpitThreadEmpty(), "");
      return;
    }
    // Tested before failed, so a thread with both flags set offers the pane and no retry.
    if (t->unsupported) {
      c.Key("thread-empty");
      ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).Children([&] {
        emptyBlock(c, pal, &threadIcon(), loc::CockpitThreadUnsupported(ckHarnessName(ag.Harness)),
                   loc::CockpitThreadUnsupportedDetail(), false, [&] {
                     if (sizedButtonAt(c, "open-pane", loc::CockpitOpenPane(), "↵", true, 28, 8, pal, false)) {
                       goToAgent(ag);
                     }
                   });
      });
      return;
    }
    // A load that is still running here is at least five seconds old, since younger ones have
    // returned above. The detail is whatever err holds at that moment.
    if (t->failed || t->loading) {
      c.Key("thread-empty");
      ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).Children([&] {
        emptyBlock(c, pal, nullptr, loc::CockpitThreadFailed(), t->err, false, [&] {
          if (sizedButtonAt(c, "retry", loc::CommonTryAgain(), "", true, 28, 8, pal, false)) fetchThread(ag, true);
        });
      });
      return;
    }
    // err holds localized text, so it is compared with the same message function. A missing
    // transcript reads as an empty thread while the integration is in place; with the integration
    // missing, the error itself becomes the title.
    if (t->err == loc::CockpitNoTranscript() && !integrationMissing(&c, ag.Harness)) {
      ckEmptyThread(c, pal, loc::CockpitThreadEmpty(), "");
    } else if (!t->err.empty()) {
      ckEmptyThread(c, pal, t->err, loc::CockpitNoTranscriptDetail());
    } else {
      ckEmptyThread(c, pal, loc::CockpitThreadEmpty(), "");
    }
    return;
  }
  const std::string mono = monoFamily();
  // Centres a column 760 wide: a focus width of 1000 leaves 120 on each side. Below 816 the margin
  // would drop under 28, and at 700 it would be negative, so 28 is the floor.
  const float side = std::max(28.0f, (ck.focusW - 760) / 2);
  // t is a raw pointer, and a weak reference can only be made from an owner, so the shared pointer
  // is taken from the cache itself.
  std::shared_ptr<ckThread> keep = ck.threads[threadKey(ag.Session, ag.Window)];
  c.Key("thread-" + threadKey(ag.Session, ag.Window));
  // The list keeps its row function in the thread's own list state: a weak reference, or the
  // thread would hold itself.
  std::weak_ptr<ckThread> weakT = keep;
  // One selection over the whole thread, agent replies included.
  ui::Element list = ui::List(c, &keep->list, static_cast<int>(keep->items.size()), [c, this, pal, weakT, mono](int i) mutable {
    // The row function can run after this call has returned. The lock fails once the thread is
    // gone, and the index is checked again because the items may have shrunk since the list got
    // its count. th then keeps the thread alive while the row is built.
    std::shared_ptr<ckThread> th = weakT.lock();
    if (!th || i < 0 || static_cast<size_t>(i) >= th->items.size()) return;
    itemView(c, pal, *th, th->items[static_cast<size_t>(i)], mono);
  });
  keep->scroll.track(c, list).Grow(1).MinHeight(0).Padding(18, side, 22, side).Gap(14).Selectable().CopyData(
      [](const std::vector<ui::SelectedText>& parts) { return copyThread(parts); });
}

// Draws a clickable head and, when unfolded, the body under it. The state lives in t.open and
// t.shut under the item's key and not in the item, so it outlasts a rebuild of the items as long
// as the key stays the same. head and body run within this call, so callers can capture their
// locals by reference.
void App::foldItem(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::function<void()>& head,
                   const std::function<void()>& body) {
  // Reading with [] stores false for a new key, so finding a key in open says nothing about a
  // choice. Code that asks whether the person has clicked looks in shut.
  const bool open = t.open[it.key];
  ui::Column(c).Gap(6).AlignItems(ui::Stretch).Children([&] {
    c.Key("h");
    ui::Element h = ui::Row(c).Gap(7).AlignItems(ui::Center).Cursor(handCursor).Unselectable();
    h.Children([&] {
      ui::Icon(c, open ? chevronDownIcon() : chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
      head();
    });
    // The click sets the maps for the next pass, while this one goes on with the old value.
    // Folding stores open false and shut true, unfolding the reverse. Either way the key is now in
    // shut, which stops runItem and toolItem from opening the item by themselves.
    if (h.Clicked()) {
      c.Invalidate();
      t.open[it.key] = !open;
      t.shut[it.key] = open;
    }
    // A folded body is not run at all, so the work on a long output waits until the item is
    // opened.
    if (open) ui::Column(c).Padding(0, 0, 0, 17).AlignItems(ui::Stretch).Children(body);
  });
}

// Draws one item by its kind. runItem comes back here for each member of a run, so items nest, and
// all of them use the fold maps of the same thread.
void App::itemView(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono) {
  c.Key(it.key);
  switch (it.kind) {
    case ckItemUser:
      ui::Column(c).AlignItems(ui::End).Gap(4).Children([&] {
        ui::Row(c).Gap(6).Children([&] {
          ui::Text(c, loc::CockpitYou()).FontSize(12).FontWeight(600).TextColor(pal.textMuted);
          ui::Text(c, app::clock(it.e.At)).FontSize(12).TextColor(pal.textFaint);
        });
        ui::Text(c, it.e.Text).FontSize(14).LineHeight(1.55f).TextColor(pal.text).MaxWidthPercent(82)
            .Padding(10, 14, 10, 14).Radius(14, 14, 4, 14).Background(pal.accent.Alpha(0.16f));
      });
      return;
    case ckItemText:
      ui::Column(c).Gap(8).AlignItems(ui::Stretch).Children([&] {
        if (it.label) {
          ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
            ui::Icon(c, harnessIcon(t.agent.Harness)).Size(14, 14).TextColor(pal.textMuted).Shrink(0);
            ui::Text(c, ckHarnessName(t.agent.Harness)).FontSize(12).FontWeight(600).TextColor(pal.textMuted);
            ui::Text(c, app::clock(it.e.At)).FontSize(12).TextColor(pal.textFaint);
          });
        }
        if (it.md) markdownView(c, pal, *it.md, mono);
      });
      return;
    case ckItemThinking:
      foldItem(
          c, pal, t, it, [&] { ui::Text(c, loc::CockpitThought()).FontSize(12).Italic().TextColor(pal.textMuted); },
          [&] { ui::Text(c, it.e.Text).FontSize(12).Italic().LineHeight(1.5f).TextColor(pal.textMuted); });
      return;
    // One letter separates the two methods: toolsItem draws many calls from it.calls under one
    // head, toolItem a single call with its result.
    case ckItemReads:
      toolsItem(c, pal, t, it, mono);
      return;
    case ckItemTool:
      toolItem(c, pal, t, it, mono);
      return;
    case ckItemEdit:
      editItem(c, pal, t, it, mono);
      return;
    case ckItemTodos:
      todosItem(c, pal, it);
      return;
    case ckItemPlan:
      ui::Column(c).Gap(8).Padding(12, 14, 12, 14).Radius(14).Background(ckGround(pal)).AlignItems(ui::Stretch)
          .Children([&] {
            ui::Text(c, loc::CockpitPlan()).FontSize(12).FontWeight(600).TextColor(pal.textMuted);
            if (it.md) markdownView(c, pal, *it.md, mono);
          });
      return;
    case ckItemError:
      ui::Row(c).Gap(8).Padding(8, 12, 8, 12).Radius(8).Background(pal.danger.Alpha(0.12f)).Children([&] {
        ui::Text(c, "✕").FontSize(12).TextColor(pal.danger).Shrink(0);
        ui::Text(c, it.e.Text).FontSize(13).TextColor(pal.text).Grow(1).Shrink(1).MinWidth(0);
      });
      return;
    case ckItemOlder:
      ui::Row(c).Justify(ui::Center).Children([&] {
        if (sizedButtonAt(c, "older", loc::CockpitOlder(), "", false, 28, 8, pal, false)) fetchOlder(t);
      });
      return;
    case ckItemImage:
      imageItem(*this, c, pal, t, it);
      return;
    case ckItemRun:
      runItem(c, pal, t, it, mono);
      return;
    // The tnum feature asks the font for digits of equal width, so the line does not shift when
    // the numbers change.
    case ckItemWorked:
      ui::Text(c, loc::CockpitWorkedFor(workedFor(it.e.At))).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum");
      return;
  }
}

void App::runItem(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono) {
  const std::pair<std::string, bool> sum = ckRunSummary(it.run);
  const std::string& summary = sum.first;
  const bool failed = sum.second;
  // Opens a failed run before foldItem reads the flag, so it is unfolded in this same pass. This
  // holds only while the key is absent from shut: after one click, the person's choice stands.
  if (failed && !t.shut.contains(it.key) && !t.open[it.key]) t.open[it.key] = true;
  foldItem(
      c, pal, t, it,
      [&] {
        oneLine(c, summary, 12, 600).TextColor(pal.textMuted).Shrink(1).MinWidth(0);
        if (failed) ckStatusMark(c, pal, "error");
      },
      [&] {
        ui::Column(c).Gap(6).AlignItems(ui::Stretch).Children([&] {
          for (const ckItem& m : it.run) {
            // This key goes to the Box around the member; itemView sets the key again for the
            // element inside.
            c.Key(m.key);
            ui::Box(c).AlignItems(ui::Stretch).Children([&] { itemView(c, pal, t, m, mono); });
          }
        });
      });
}

void App::toolsItem(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono) {
  std::vector<std::pair<std::string, int>> names;
  std::string targets;
  for (const transcript::Entry& e : it.calls) {
    auto f = std::ranges::find_if(names, [&](const auto& n) { return n.first == e.Tool; });
    if (f == names.end()) names.emplace_back(e.Tool, 1);
    else f->second++;
    if (!targets.empty()) targets += ", ";
    targets += e.Target;
  }
  std::string title;
  for (const auto& [n, k] : names) {
    if (!title.empty()) title += " · ";
    title += k > 1 ? base::Sprintf("%s %d", n, k) : n;
  }
  foldItem(
      c, pal, t, it,
      [&] {
        ui::Text(c, title).FontSize(12).FontWeight(600).TextColor(pal.textMuted).Shrink(0);
        oneLine(c, targets, 12, 400).Font(mono).TextColor(pal.textFaint).Grow(1).Shrink(1).MinWidth(0);
        ckStatusMark(c, pal, "ok");
      },
      [&] {
        for (const transcript::Entry& e : it.calls) {
          ui::Row(c).Gap(8).Children([&] {
            ui::Text(c, e.Tool).FontSize(12).FontWeight(600).TextColor(pal.textMuted).Shrink(0);
            ui::Text(c, e.Target).Font(mono).FontSize(12).TextColor(pal.text).Shrink(1).MinWidth(0);
          });
        }
      });
}

void App::toolItem(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono) {
  const std::string& st = ckItemStatus(it);
  const bool failed = st == "error";
  // The rule of runItem for a single call: a failure shows its output until the person folds it.
  if (failed && !t.shut.contains(it.key) && !t.open[it.key]) t.open[it.key] = true;
  // A result whose call is not in the thread has no tool name and takes the general title.
  const std::string title = it.e.Tool.empty() ? loc::CockpitResult() : it.e.Tool;
  foldItem(
      c, pal, t, it,
      [&] {
        ui::Text(c, title).FontSize(13).FontWeight(600).TextColor(pal.text).Shrink(0);
        oneLine(c, it.e.Target, 12, 400).Font(mono).TextColor(pal.textMuted).Grow(1).Shrink(1).MinWidth(0);
        if (failed) {
          ui::Text(c, loc::CockpitFailedPill()).FontSize(11).FontWeight(600).TextColor(pal.danger).Padding(1, 7, 1, 7)
              .Radius(4).Background(pal.danger.Alpha(0.14f)).Shrink(0);
        } else {
          ckStatusMark(c, pal, st);
        }
      },
      [&] {
        // A call shows the text of its result. Without one the entry's own text is used, which is
        // how a result without a call shows its output. It is a copy, because trimEnd changes it.
        std::string out = it.res ? it.res->Text : it.e.Text;
        // Only a trimmed copy is tested, so "  \n " counts as no output while real output keeps
        // the indentation of its first line.
        if (blankTrim(out).empty()) {
          ui::Text(c, loc::CockpitNoOutput()).FontSize(12).TextColor(pal.textFaint);
          return;
        }
        trimEnd(out);
        // Lines are not wrapped, which keeps columns of output aligned; long ones scroll sideways.
        ui::ScrollHorizontal(c).Radius(8).Background(ckCodeBg(pal)).Children([&] {
          ui::Text(c, detabText(out)).Font(mono).FontSize(12).LineHeight(1.5f).NoWrap().TextColor(pal.text)
              .Padding(10, 12, 10, 12);
        });
      });
}

// Folds by itself with the default of foldItem reversed: an edit is open until shut holds true for
// its key, and t.open serves only the "+all" flag. The item must carry a diff.
void App::editItem(ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono) {
  const bool open = !t.shut[it.key];
  const transcript::Diff& d = *it.e.Diff;
  const diffTrio dc = diffColors(*this, pal);
  ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Clip().AlignItems(ui::Stretch).Children([&] {
    c.Key("h");
    ui::Element h = ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(8, 12, 8, 12).Cursor(handCursor).Unselectable();
    h.Children([&] {
      ui::Icon(c, open ? chevronDownIcon() : chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
      ui::Text(c, it.e.Tool).FontSize(13).FontWeight(600).TextColor(pal.text).Shrink(0);
      oneLine(c, d.File, 12, 400).Font(mono).TextColor(pal.textMuted).Grow(1).Shrink(1).MinWidth(0);
      // The counts are the diff's own fields, and a zero is left out: 2 added and 0 removed shows
      // only "+2".
      if (d.Added > 0) ui::Text(c, "+" + std::to_string(d.Added)).Font(mono).FontSize(12).TextColor(dc.added).Shrink(0);
      if (d.Removed > 0) {
        ui::Text(c, "−" + std::to_string(d.Removed)).Font(mono).FontSize(12).TextColor(dc.removed).Shrink(0);
      }
      ckStatusMark(c, pal, ckItemStatus(it));
    });
    if (h.Clicked()) {
      c.Invalidate();
      t.shut[it.key] = open;
    }
    if (!open) return;
    // The suffix keeps this flag apart from the item's own key. Folding does not touch it, so an
    // edit shown in full is still in full when it is unfolded again.
    const bool all = t.open[it.key + "+all"];
    diffView(c, pal, d, all, mono);
    size_t lines = 0;
    // Counts the lines of every hunk, context included: two hunks of 8 give 16, which is above 12,
    // so the button names 16. The limit has to agree with the cut diffView makes when all is
    // false, or the button and the cut would not appear together.
    for (const transcript::Hunk& hk : d.Hunks) lines += hk.Lines.size();
    if (lines > 12 && !all) {
      c.Key("all");
      ui::Element more = ui::Row(c).Padding(5, 12, 5, 12).Cursor(handCursor).Unselectable();
      more.Children([&] {
        ui::Text(c, loc::CockpitShowAllLines(static_cast<int64_t>(lines))).FontSize(12).TextColor(pal.accent);
      });
      if (more.Clicked()) {
        c.Invalidate();
        t.open[it.key + "+all"] = true;
      }
    }
  });
}

// Takes no thread, so it has no fold state and shows the whole list.
void App::todosItem(ui::Context& c, const palette& pal, const ckItem& it) {
  const auto& todos = it.e.Todos;
  const int64_t total = static_cast<int64_t>(todos.size());
  const int64_t done = std::ranges::count_if(todos, [](const transcript::Todo& td) { return td.Status == "completed"; });
  ui::Column(c).Gap(6).Padding(12, 14, 12, 14).Radius(14).Background(ckGround(pal)).AlignItems(ui::Stretch).Children([&] {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Text(c, loc::CockpitTodos()).FontSize(13).FontWeight(600).TextColor(pal.text);
      ui::Text(c, loc::CockpitTodosDone(done, total)).FontSize(12).TextColor(pal.textMuted);
      ui::Spacer(c);
      // An empty list gives 0 and avoids a division by zero. With 3 of 4 done the fraction is 0.75
      // and the fill is 60 of the bar's 80.
      const float frac = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0;
      c.Key("bar");
      ui::Box(c).Width(80).Height(4).Radius(4).Background(pal.divider).Shrink(0).Children([&] {
        c.Key("fill");
        ui::Box(c).Width(80 * frac).Height(4).Radius(2).Background(pal.accent);
      });
    });
    for (const transcript::Todo& td : todos) {
      ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
        // The marks differ in size, so a box of fixed width keeps the texts starting at the same
        // place.
        ui::Box(c).Width(14).Shrink(0).Children([&] {
          // A status other than these two, an unknown word included, is drawn as not started. The
          // text styles below split into the same three cases and have to change together with the
          // marks.
          if (td.Status == "completed") ui::Text(c, "✓").FontSize(12).TextColor(pal.done);
          else if (td.Status == "in_progress") ui::Text(c, "●").FontSize(11).TextColor(pal.accent);
          else ui::Text(c, "○").FontSize(12).TextColor(pal.textFaint);
        });
        if (td.Status == "completed") ui::Text(c, td.Text).FontSize(13).TextColor(pal.textFaint).Strikethrough();
        else if (td.Status == "in_progress") ui::Text(c, td.Text).FontSize(13).FontWeight(600).TextColor(pal.text);
        else ui::Text(c, td.Text).FontSize(13).TextColor(pal.text);
      });
    }
  });
}

}  // namespace dravo::app
