// The pieces the sidebar and its rows share: the session row's context menu, the footer with
// its buttons, chips and connection note, the relative time of rows and the status icon.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/i18n/catalog.h"
#include "vexa/ui/components.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/path.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/transform.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

std::string withKeys(const std::string& label, const std::string& keys) {
  return keys.empty() ? label : label + " (" + keys + ")";
}

bool textsMade::stale(const std::map<std::string, std::string>& now) {
  std::string shown = vexa::i18n::CurrentLocale();
  if (made && locale == shown && shortcuts == now) return false;
  made = true;
  locale = std::move(shown);
  shortcuts = now;
  return true;
}

// --- Relative time ---------------------------------------------------------------------------

std::string ago(int64_t ms, base::WallTime now) {
  if (ms == 0) return {};
  const base::WallTime t{std::chrono::duration_cast<base::WallTime::duration>(std::chrono::milliseconds(ms))};
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(now - t);
  using days = std::chrono::days;
  using weeks = std::chrono::weeks;
  std::chrono::milliseconds unit = days(1);
  if (d < 10min) unit = 1min;
  else if (d < 1h) unit = 5min;
  else if (d < 24h) unit = 1h;
  else if (d >= weeks(1)) unit = weeks(1);
  const auto steps = std::max(d, std::chrono::milliseconds(0)) / unit;
  const base::WallTime next = t + std::chrono::duration_cast<base::WallTime::duration>(unit * (steps + 1));
  if (agoDue == base::WallTime{} || next < agoDue) agoDue = next;
  if (d < 1min) return loc::AgoNow();
  if (d < 1h) return loc::AgoMinutes(std::chrono::duration_cast<std::chrono::minutes>(unit * (d / unit)).count());
  if (d < 24h) return loc::AgoHours(d / 1h);
  if (d >= weeks(1)) return loc::AgoWeeks(d / weeks(1));
  return loc::AgoDays(d / days(1));
}

// --- Status icon -----------------------------------------------------------------------------

statusMark statusMarkOf(std::string_view st, bool unread, int progress) {
  statusMark m;
  if (st == proto::kWorking) {
    m.shape = markRing;
    m.arc = progress >= 0 ? std::clamp(static_cast<float>(progress) / 100, 0.02f, 1.0f) : 0.35f;
  } else if (st == proto::kWaiting) {
    m.shape = markWaiting;
  } else if (st == proto::kError) {
    m.shape = markError;
    m.fade = unread ? 1 : 0.75f;
  } else if (st == proto::kExited) {
    m.shape = markExited;
    m.loud = unread;
  } else if (unread || st == "done") {
    m.shape = markCheck;
  }
  return m;
}

std::string statusLabel(std::string_view st, bool unread) {
  int which = -1;
  if (st == proto::kWorking) which = 0;
  else if (st == proto::kWaiting) which = 1;
  else if (st == proto::kExited) which = 2;
  else if (st == proto::kError) which = 3;
  else if (unread || st == "done") which = 4;
  if (which < 0) return {};
  // Every mark names itself each frame: the words are kept while the language stands.
  struct said {
    std::string locale;
    std::optional<std::string> words[5];
  };
  thread_local said kept;
  if (std::string locale = vexa::i18n::CurrentLocale(); locale != kept.locale) {
    kept = said{};
    kept.locale = std::move(locale);
  }
  std::optional<std::string>& w = kept.words[which];
  if (!w) {
    switch (which) {
      case 0: w = loc::StatusWorking(); break;
      case 1: w = loc::StatusNeedsYou(); break;
      case 2: w = loc::StatusExited(); break;
      case 3: w = loc::StatusFailed(); break;
      default: w = loc::StatusDone(); break;
    }
  }
  return *w;
}

namespace {

// The working ring's circle and its arc from the top as last drawn, with the centre, radius
// and share they were made for: a ring that stays where it is strokes them again, and its
// points are not turned again every frame.
struct ringPaths {
  bool made = false;
  float cx = 0, cy = 0, rad = 0, arc = 0;
  ui::Path round, turned;
};

}  // namespace

ui::Element statusIconP(ui::Context& c, const palette& in, std::string_view st, bool unread, int progress,
                        float size) {
  const statusMark m = statusMarkOf(st, unread, progress);
  ui::Element box = ui::Box(c).Size(size, size).Shrink(0);
  // Kept with the icon; a window that builds nothing has none and makes them every time.
  std::shared_ptr<ringPaths> ring;
  if (m.shape == markRing) {
    if (auto* kept = ui::Local<std::shared_ptr<ringPaths>>(box, ui::ElementKey("ring"),
                                                           [] { return std::make_shared<ringPaths>(); })) {
      ring = *kept;
    }
  }
  if (const std::string label = statusLabel(st, unread); !label.empty()) box.Label(label);
  // The drawing keeps the colours it uses, not the whole palette: it is made for every icon of
  // every frame.
  struct inks {
    ui::Color work, attention, danger, onDone, textFaint, done;
  };
  const inks pal{.work = in.work,
                 .attention = in.attention,
                 .danger = in.danger,
                 .onDone = in.onDone,
                 .textFaint = in.textFaint,
                 .done = in.done};
  box.Draw([m, pal, ring](ui::Painter& p, ui::Rect r) {
    const float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
    const float rad = std::min(r.W, r.H) / 2 - 1;
    auto circle = [&](float radius) {
      ui::Path path;
      path.Circle(cx, cy, radius);
      return path;
    };
    switch (m.shape) {
      case markRing: {
        const bool kept =
            ring && ring->made && ring->cx == cx && ring->cy == cy && ring->rad == rad && ring->arc == m.arc;
        if (kept && !p.transform.Set) {
          p.StrokePath(ring->round, 1.7f, pal.work.Alpha(0.25f));
          p.StrokePath(ring->turned, 1.7f, pal.work);
          break;
        }
        // The track and the arc are the same circle, made once.
        const ui::Path round = circle(rad);
        p.StrokePath(round, 1.7f, pal.work.Alpha(0.25f));
        // The arc starts at the top: the circle turned a quarter back about its centre.
        const ui::Transform turn = ui::Rotation(-90);
        if (p.transform.Set) {
          p.Transform(turn, cx, cy, [&] {
            ui::Path arc = round;
            arc.Trim(0, m.arc);
            p.StrokePath(arc, 1.7f, pal.work);
          });
          break;
        }
        // Drawn untransformed, with the points the turn gives, in the turn's own arithmetic:
        // the same mask, and no resampled glyph.
        const ui::Affine at = ui::flat(ui::Then(ui::Then(ui::Translation(-cx, -cy), turn), ui::Translation(cx, cy)));
        ui::Path arc;
        for (const ui::pathCmd& k : round.cmds()) {
          const ui::Point a = at.Map(k.pts[0].X, k.pts[0].Y), b = at.Map(k.pts[1].X, k.pts[1].Y),
                          e = at.Map(k.pts[2].X, k.pts[2].Y);
          switch (k.op) {
            case ui::pathMove: arc.MoveTo(a.X, a.Y); break;
            case ui::pathLine: arc.LineTo(a.X, a.Y); break;
            case ui::pathQuad: arc.QuadTo(a.X, a.Y, b.X, b.Y); break;
            case ui::pathCubic: arc.CubeTo(a.X, a.Y, b.X, b.Y, e.X, e.Y); break;
            default: arc.Close(); break;
          }
        }
        arc.Trim(0, m.arc);
        p.StrokePath(arc, 1.7f, pal.work);
        if (ring) *ring = ringPaths{true, cx, cy, rad, m.arc, round, std::move(arc)};
        break;
      }
      case markWaiting:
        p.StrokePath(circle(rad), 1.7f, pal.attention);
        p.FillPath(circle(0.42f * rad), pal.attention);
        break;
      case markError:
        p.FillPath(circle(rad + 0.5f), pal.danger.Alpha(m.fade));
        p.Line(cx, cy - 0.45f * rad, cx, cy + 0.08f * rad, 1.7f, pal.onDone);
        p.FillPath(ui::Path().Circle(cx, cy + 0.42f * rad, 1), pal.onDone);
        break;
      case markExited: {
        const ui::Color col = m.loud ? pal.danger : pal.textFaint;
        const float k = 0.38f * rad;
        p.StrokePath(circle(rad), 1.5f, col);
        p.Line(cx - k, cy - k, cx + k, cy + k, 1.5f, col);
        p.Line(cx + k, cy - k, cx - k, cy + k, 1.5f, col);
        break;
      }
      case markCheck: {
        ui::Path check;
        check.MoveTo(cx - 0.62f * rad, cy + 0.3f).LineTo(cx - 0.14f * rad, cy + 0.52f * rad).LineTo(cx + 0.66f * rad,
                                                                                                    cy - 0.48f * rad);
        p.StrokePath(check, 1.6f, pal.done);
        break;
      }
      case markIdle:
        p.StrokePath(circle(std::max(0.5f * rad, 3.0f)), 1.5f, pal.textFaint);
        break;
    }
  });
  return box;
}

// --- Session menu ----------------------------------------------------------------------------

void App::sessionMenu(ui::Menu& m, const proto::Session& s) {
  const std::string id = s.ID;
  ui::MenuItem rename = m.Item(loc::SessionRename());
  if (menuShortcut(rename, "session.rename").Chosen() && sessionByID(id) != nullptr) {
    renaming = id;
    renamingProject.clear();
    renameBuf.clear();
    renameFrames = 0;
  }
  if (s.Status == proto::kExited && m.Item(loc::CommonRestart()).Chosen()) {
    client::IDParams p;
    p.ID = id;
    call(id, "restart", paramsOf(p));
  }
  if (s.Unread && m.Item(loc::SessionMarkRead()).Chosen()) {
    client::ViewParams p;
    p.ID = id;
    call(id, "view", paramsOf(p), [this, id](base::Status) {
      hostOf(id)->viewSent.reset();
      reportView();
    });
  }
  const hostPtr h = hostOf(id);
  if (!h->remote() && hosts.size() > 1) {
    for (const hostPtr& other : hosts) {
      if (other == h) continue;
      if (m.Item(loc::NewPaneOn(other->name)).Disabled(other->conn != connReady).Chosen()) {
        const std::string name = other->name;
        defer_([this, id, name] {
          if (sessionByID(id) != nullptr) newPaneOn(id, name);
        });
      }
    }
  }
  m.Submenu(loc::SessionMoveToProject(), [&](ui::Menu& sub) {
    for (const proto::Project& pr : st.Projects) {
      if (hostOf(pr.ID) != h) continue;
      const bool here = pr.ID == s.Project;
      if (sub.Item(pr.Name).Checked(here).Disabled(here).Chosen()) {
        const std::string project = pr.ID;
        defer_([this, id, project] { moveSession(id, project); });
      }
    }
  });
  m.Separator();
  if (m.Item(loc::SessionCopyId()).Chosen()) copyText = id;
  const std::string dir = s.WorkDir();
  if (m.Item(loc::SessionCopyDirectory()).Disabled(dir.empty()).Chosen()) copyText = dir;
  if (m.Item(loc::SessionRevealIn(fileManager())).Disabled(dir.empty() || h->remote()).Chosen()) {
    openLink(id, dir);
  }
  m.Separator();
  ui::MenuItem close = m.Item(loc::ActionCloseSession());
  if (menuShortcut(close, "session.close").Chosen()) {
    defer_([this, id] { closeSession(id, true); });
  }
}

// --- Footer ----------------------------------------------------------------------------------

namespace {

// The chips' counts, kept with the footer along with the sessions' count of writes they were
// made at: while nothing wrote the sessions and every machine is up, they stand, and a
// thousand sessions are not counted again every frame.
struct keptChips {
  bool held = false;
  uint64_t changes = 0;
  App::chipCounts n;
  // The footer's texts, with the language and shortcuts they were made in: formatting them
  // costs more than the rest of the footer.
  textsMade texts;
  std::string openTip, paletteTip, settingsTip, usageShow, usageHide, hint, attentionHint;
  // A chip's words, by the count they say.
  std::pair<int64_t, std::string> said[3] = {{-1, {}}, {-1, {}}, {-1, {}}};
};

}  // namespace

void App::sidebarFooter(ui::Context& c, const palette& pal) {
  ui::Element foot = ui::Row(c)
                         .Key("sidebar-foot")
                         .Height(36)
                         .Shrink(0)
                         .Padding(0, 12, 4, 12)
                         .Gap(2)
                         .AlignItems(ui::Center)
                         .DragWindow();
  keptChips* kept = ui::Local<keptChips>(foot, ui::ElementKey("chips"), [] { return keptChips{}; });
  std::optional<keptChips> unkept;  // a window that builds nothing; made only then
  keptChips& k = kept != nullptr ? *kept : unkept.emplace();
  if (k.texts.stale(set.Shortcuts)) {
    k.openTip = withKeys(loc::ActionOpenProject(), keys("project.open"));
    k.paletteTip = withKeys(loc::ActionGoToSession(), keys("palette.open"));
    k.settingsTip = withKeys(loc::SettingsTitle(), keys("settings.open"));
    k.usageShow = loc::UsageShow();
    k.usageHide = loc::UsageHide();
    k.hint = loc::FooterGoToIt();
    k.attentionHint = withKeys(k.hint, keys("session.attention"));
    for (auto& said : k.said) said.first = -1;
  }
  // A chip's words for a count, made again when the count moves.
  auto words = [](std::pair<int64_t, std::string>* said, std::string (*say)(int64_t)) {
    return [said, say](int64_t n) {
      if (said->first != n) *said = {n, say(n)};
      return said->second;
    };
  };
  auto counts = [&] {
    // A machine that is down leaves its sessions out, which the count of writes does not cover.
    const bool up =
        std::ranges::none_of(hosts, [](const hostPtr& h) { return h->remote() && h->conn != connReady; });
    if (kept == nullptr || !up) return countChips();
    if (!kept->held || kept->changes != st.Sessions.changes()) {
      kept->held = true;
      kept->changes = st.Sessions.changes();
      kept->n = countChips();
    }
    return kept->n;
  };
  foot.Children([&] {
    iconButton(c, "open-project", folderIcon(), k.openTip, pal, [this] { openProject(); });
    iconButton(c, "palette", searchIcon(), k.paletteTip, pal, [this] { openPalette(); });
    iconButton(c, "settings", gearIcon(), k.settingsTip, pal, [this] { openSettings(""); });
    // The last button's free margin puts the rest at the end, rather than a spacer.
    iconButton(c, "usage", usageIcon(), usageOpen ? k.usageHide : k.usageShow, pal, [this] {
      usageOpen = !usageOpen;
      syncUsage();
    }).Margin(0, ui::Auto, 0, 0);
    const hostPtr& home = local();
    if (home->conn == connConnecting) {
      footerNote(c, pal, pal.textFaint, loc::StatusConnecting());
    } else if (home->conn == connReady) {
      const std::string& hint = k.hint;
      const chipCounts n = counts();
      if (sbNeeds.empty()) {
        // With the cockpit's list loaded its needs are the count, and the needs section shows them.
        footerChip(
            c, pal, std::string(proto::kWaiting), false, ck.loaded ? static_cast<int64_t>(sbNeeds.size()) : n.waiting,
            [](const proto::Session& s) { return s.Status == proto::kWaiting; }, pal.attnText,
            words(&k.said[0], loc::FooterNeedsYou), k.attentionHint, [this] { jumpToAttention(); });
      }
      footerChip(
          c, pal, std::string(proto::kWorking), false, n.working,
          [](const proto::Session& s) { return s.Status == proto::kWorking; }, pal.textMuted,
          words(&k.said[1], loc::FooterWorking), hint, nullptr);
      footerChip(
          c, pal, std::string(proto::kIdle), true, n.done,
          [](const proto::Session& s) { return s.Status == proto::kIdle && s.Unread; }, pal.textMuted,
          words(&k.said[2], loc::FooterDone), hint, nullptr);
    } else {
      footerNote(c, pal, pal.danger, loc::StatusDisconnected());
    }
  });
}

App::chipCounts App::countChips() const {
  // Only sessions on a machine that is not up are left out; with none such, no session's
  // machine is looked up.
  const bool anyDown =
      std::ranges::any_of(hosts, [](const hostPtr& h) { return h->remote() && h->conn != connReady; });
  chipCounts n;
  for (const proto::Session& s : st.Sessions) {
    int64_t* k = nullptr;
    if (s.Status == proto::kWaiting) {
      k = &n.waiting;
    } else if (s.Status == proto::kWorking) {
      k = &n.working;
    } else if (s.Status == proto::kIdle && s.Unread) {
      k = &n.done;
    }
    if (k == nullptr) continue;
    if (anyDown) {
      const hostPtr h = hostOf(s.ID);
      if (h->remote() && h->conn != connReady) continue;
    }
    (*k)++;
  }
  return n;
}

void App::footerChip(ui::Context& c, const palette& pal, const std::string& status, bool unread, int64_t n,
                     const std::function<bool(const proto::Session&)>& is, ui::Color fg,
                     const std::function<std::string(int64_t)>& say, const std::string& hint,
                     const std::function<void()>& jump) {
  if (n == 0) return;
  const std::string words = say(n);
  c.Key("chip-" + status);
  ui::Element b = ui::ButtonBase(c)
                      .Height(24)
                      .Padding(0, 8, 0, 6)
                      .Gap(5)
                      .Radius(6)
                      .AlignItems(ui::Center)
                      .Label(words);
  ui::Tooltip(b, words + " · " + hint);
  if (b.Hovered()) b.Background(pal.rowHover);
  b.Children([&] {
    statusIconP(c, pal, status, unread, -1, 12);
    ui::Textf(c, "%d", n).FontSize(12).FontWeight(500).TextColor(fg).FontFeatures("tnum");
  });
  if (b.Clicked()) {
    if (jump) {
      jump();
    } else {
      jumpTo(is);
    }
  }
}

void App::footerNote(ui::Context& c, const palette& pal, ui::Color dot, const std::string& label) {
  ui::Row(c).Gap(7).Padding(0, 6).AlignItems(ui::Center).Children([&] {
    ui::Box(c).Size(6, 6).Radius(3).Background(dot).Shrink(0);
    ui::Element t = ui::Text(c, label).FontSize(12).TextColor(pal.textFaint).SingleLine();
    ui::Tooltip(t, loc::FooterServiceTip());
  });
}

}  // namespace dravo::app
