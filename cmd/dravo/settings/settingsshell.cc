// The shell, notifications and agents pages, with the link button and the code block.

#include <algorithm>
#include <cstdlib>

#include "base/textutil.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/dravo/proto/proto.h"
#include "internal/dravo/shell/shell.h"
#include "vexa/tray.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// The login shell as the shell row names it: $SHELL, else the account's.
const std::string& loginShell() {
  // The string is made on the first call and kept until exit, so a later change of $SHELL is not
  // seen here. It is never deleted, which keeps the returned reference valid even while other
  // statics are torn down. An empty $SHELL counts as unset.
  static const std::string* s = [] {
    const char* env = std::getenv("SHELL");
    return new std::string(env != nullptr && *env != 0 ? std::string(env) : shell::Login());
  }();
  return *s;
}

void codeBlock(ui::Context& c, const palette& pal, std::string_view code) {
  ui::Text(c, code)
      .Font("monospace")
      .FontSize(12)
      .LineHeight(1.55f)
      .TextColor(pal.text)
      .Padding(12, 16)
      .Radius(8)
      .Background(pal.chip)
      .Selectable();
}

}  // namespace

// --- Shell -----------------------------------------------------------------------------------

std::vector<int64_t> scrollbackChoices(int64_t current) {
  // The stored value has to be among the choices even when it is not a preset. It goes at the end,
  // unsorted: 32 gives 0, 1, 4, 16, 64, 32.
  std::vector<int64_t> out{0, 1, 4, 16, 64};
  if (std::find(out.begin(), out.end(), current) == out.end()) out.push_back(current);
  return out;
}

// Splits at the first '=' only, so the value may hold more of them: "OPTS=a=b" gives "OPTS" and
// "a=b". An entry without '=' becomes a name with an empty value.
std::pair<std::string, std::string> envParts(std::string_view entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return {std::string(entry), {}};
  return {std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1))};
}

// Accepts NAME=value where the name is ASCII letters, digits and underscores and does not start
// with a digit. "A1=x" and "A=" pass; "1A=x", "=x" and "A B=x" do not. The value may be empty but
// not hold a line break. A break in the name already fails the loop, so the last search can start
// at '='.
bool validEnvEntry(std::string_view draft) {
  const size_t eq = draft.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; i++) {
    const char ch = draft[i];
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    if (!letter && !(i > 0 && ch >= '0' && ch <= '9')) return false;
  }
  return draft.find_first_of("\n\r", eq) == std::string_view::npos;
}

// Runs on each redraw: it builds the rows and applies whatever was clicked or submitted since.
// Text being typed lives in settingsState, since locals do not last from one run to the next.
void shellPage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  settingsState& st = a.ss();
  std::string note = loc::SetShellGroupDetail();
  if (a.hosts.size() >= 2) note += " " + loc::SetShellThisComputer();
  const std::string login = proto::ShortDir(loginShell());

  settingsGroup(c, pal, loc::SetShellGroup(), note, [&] {
    settingRow(c, pal, loc::SetShell(), loc::SetShellDetail(login), [&] {
      // While the field is not being edited, the draft follows the setting, so a change made
      // elsewhere shows up. During editing it must not be reloaded, or each redraw would wipe out
      // the typing.
      if (!st.shellEditing) st.shellDraft = s.Shell;
      ui::Element in = textField(c, "shell", &st.shellDraft, login, pal, 220);
      capPaste(in, lineKind::setting, a.settingsToaster());
      const bool focused = in.Focused();
      auto commit = [&] {
        std::string v(base::text::TrimSpace(st.shellDraft));
        if (v != s.Shell) s.Shell = v;
      };
      // shellEditing still holds the focus of the previous run here. Enter commits, and so does
      // the run in which focus has just gone: editing true, focused false. The assignment below
      // therefore has to come after this test, and the next run reloads the draft from the trimmed
      // setting.
      if (in.Submitted() || (st.shellEditing && !focused)) commit();
      st.shellEditing = focused;
    });
    settingRow(c, pal, loc::SetScrollback(), loc::SetScrollbackDetail(), [&] {
      popup<int64_t>(c, "sb", &s.Scrollback, [&s] { return scrollbackChoices(s.Scrollback); },
                     [](const int64_t& v) { return v > 0 ? std::to_string(v) + " MB" : loc::CommonNone(); }, pal,
                     130);
    }, true);
  });

  settingsGroup(c, pal, loc::SetEnvironment(), loc::SetEnvironmentDetail(), [&] {
    // Removal is only noted in the loop and done after it. Erasing at once would shift the later
    // entries under an index that is still counting.
    int remove = -1;
    for (size_t i = 0; i < s.Env.size(); i++) {
      const auto parts = envParts(s.Env[i]);
      const std::string& name = parts.first;
      const std::string& value = parts.second;
      // Rows are keyed by position, because two entries may have the same text and the button key
      // "rm" is the same in each row.
      c.Key("env" + std::to_string(i));
      ui::Row(c).Padding(8, 0).Gap(10).AlignItems(ui::Center).Children([&] {
        ui::Text(c, name).Font("monospace").FontSize(13).FontWeight(600).TextColor(pal.text).SingleLine();
        ui::Text(c, value)
            .Font("monospace")
            .FontSize(12)
            .TextColor(pal.textMuted)
            .Grow(1)
            .SingleLine()
            .Ellipsis("…")
            .MinWidth(0);
        iconButton(c, "rm", closeIcon(), loc::CommonRemove(), pal, [&remove, i] { remove = static_cast<int>(i); });
      });
    }
    if (remove >= 0) {
      // The change is made on a copy and assigned as a whole, as it is for adding below.
      std::vector<std::string> env = s.Env;
      env.erase(env.begin() + remove);
      s.Env = std::move(env);
    }
    ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(8, 0).Children([&] {
      ui::Element in = textField(c, "env-new", &st.envDraft, "NAME=value", pal, 0).Font("monospace");
      capPaste(in, lineKind::setting, a.settingsToaster());
      // The button is built before the test, so it is drawn whether or not Enter was pressed.
      const bool add = sizedButtonAt(c, "env-add", loc::CommonAdd(), "", false, 26, 8, pal, false);
      if (add || in.Submitted()) {
        // Only the ends are trimmed: " FOO=a b " is stored as "FOO=a b". A draft that fails the
        // check stays in the field for correction, and only a stored one is cleared. Names are not
        // compared with those already listed, so a second FOO is appended after the first.
        std::string v(base::text::TrimSpace(st.envDraft));
        if (validEnvEntry(v)) {
          std::vector<std::string> env = s.Env;
          env.push_back(std::move(v));
          s.Env = std::move(env);
          st.envDraft.clear();
        }
      }
    });
  });
}

// --- Notifications ---------------------------------------------------------------------------

void notificationsPage(App& a, ui::Context& c, const palette& pal) {
  // The toggles are given pointers into the settings, so they need no step here to store a change.
  settings::Settings& s = a.set;
  settingsGroup(c, pal, loc::SetNotifyWhen(), vexa::NotificationsSupported() ? "" : loc::SetNotifyUnpackaged(), [&] {
    toggleRow(c, pal, loc::SetNotifyWaiting(), loc::SetNotifyWaitingDetail(), "nw", &s.NotifyWaiting);
    toggleRow(c, pal, loc::SetNotifyDone(), loc::SetNotifyDoneDetail(), "nd", &s.NotifyDone);
    toggleRow(c, pal, loc::SetNotifyFailed(), loc::SetNotifyFailedDetail(), "nf", &s.NotifyFailed);
  });
  settingsGroup(c, pal, loc::SetHow(), "", [&] {
    toggleRow(c, pal, loc::SetPlaySound(), "", "ns", &s.NotifySound);
    toggleRow(c, pal, loc::SetDockBadge(), loc::SetDockBadgeDetail(), "nb", &s.DockBadge);
    toggleRow(c, pal, loc::SetDockBounce(), loc::SetDockBounceDetail(), "nbo", &s.BounceDock);
  });
  ui::Row(c).Children([&] {
    if (!sizedButtonAt(c, "test-notif", loc::SetTestNotification(), "", false, 28, 8, pal, false)) return;
    // The test follows the sound setting as it stands at the click, so it sounds or stays silent
    // as the toggle above says.
    auto n = vexa::NewNotification(
        {.ID = "test", .Title = "dravo", .Body = loc::SetTestNotificationBody(), .Silent = !s.NotifySound});
    // The task holds the app weakly and so does not prolong its life. If the app is gone when Show
    // returns, the error is dropped.
    std::weak_ptr<App> weak = a.weak_from_this();
    a.go([weak, n] {
      auto st = n->Show();
      // Success needs no message, as the notification itself is the sign. Only a failure goes back
      // through update to become a toast.
      if (st) return;
      if (auto self = weak.lock()) {
        self->update([self, why = st.error().Message()] {
          self->ss().toast.add(loc::SetNotifyError(why));
          self->redrawSettings();
        });
      }
    });
  });
}

// --- Agents ----------------------------------------------------------------------------------

bool claudeMissing(const std::vector<cli::SkillState>& skills) {
  // False for an empty list, so nothing is reported missing before the first list has arrived.
  return std::any_of(skills.begin(), skills.end(),
                     [](const cli::SkillState& s) { return s.Agent == "claude-code" && s.State == "missing"; });
}

// Fetches the skill states in a task and puts them in place through update. Each call takes a new
// generation number, and only the newest may store its result.
void refreshSkills(App& a) {
  skillsState& sk = a.ss().skills;
  sk.busy = true;
  const int64_t gen = ++sk.gen;
  std::weak_ptr<App> weak = a.weak_from_this();
  a.go([weak, gen] {
    auto list = cli::SkillStates();
    auto self = weak.lock();
    if (!self) return;
    self->update([self, gen, list = std::move(list)]() mutable {
      skillsState& s = self->ss().skills;
      // With generation 5 under way, skillCommand raises the number to 6, and the refresh after
      // the command takes 7. When list 5 arrives it is dropped, since it may predate the command.
      // busy is left alone as well, because it now belongs to the later work.
      if (gen != s.gen) return;
      s.list = std::move(list);
      // Set even when the list is empty; otherwise agentsPage would start another fetch on each
      // redraw.
      s.loaded = true;
      s.busy = false;
      self->redrawSettings();
    });
  });
}

// Runs a command line and then reloads the states, whether or not it succeeded. busy stays set
// from here until the list fetched by refreshSkills is stored, so the buttons stay hidden across
// both steps.
void skillCommand(App& a, std::vector<std::string> args) {
  skillsState& sk = a.ss().skills;
  sk.busy = true;
  // Makes any fetch already running stale, so it can neither store an old list nor clear busy
  // during the command.
  ++sk.gen;
  std::weak_ptr<App> weak = a.weak_from_this();
  a.go([weak, args = std::move(args)] {
    cli::OutputResult r = cli::Output(args);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, r = std::move(r)] {
      // Only a failure is shown: the command's own output if it printed something, otherwise the
      // error's message.
      if (!r.err) {
        std::string out(base::text::TrimSpace(r.out));
        self->ss().toast.add(out.empty() ? r.err.error().Message() : out);
      }
      refreshSkills(*self);
    });
  });
}

void docLink(ui::Context& c, const palette& pal, App& a, const std::string& key, std::string_view label,
             const std::string& url) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c).Row().AlignSelf(ui::Start).Padding(2, 4).Gap(3).Radius(4).AlignItems(ui::Center);
  b.Label(label);
  ui::Tooltip(b, url);
  b.TextColor(b.Hovered() ? pal.accent.Mix(pal.text, 0.25f) : pal.accent);
  b.Children([&] {
    ui::Text(c, label).FontSize(13).FontWeight(500).SingleLine();
    ui::Icon(c, linkIcon()).Size(12, 12);
  });
  if (b.Clicked()) openExternal(a, url);
}

void agentsPage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  settingsState& st = a.ss();
  skillsState& sk = st.skills;
  // refreshSkills sets busy before it returns, so redraws during the first fetch do not start a
  // second one.
  if (!sk.loaded && !sk.busy) refreshSkills(a);
  const bool missing = claudeMissing(sk.list);

  settingsGroup(c, pal, loc::SetApprovals(), "", [&] {
    settingRow(c, pal, loc::SetApprovalsRow(),
               missing ? loc::SetApprovalsNeedsIntegration() : loc::SetApprovalsDetail(), [&] {
                 // The busy test comes before the button is built, so no further install can be
                 // clicked while one is running.
                 if (missing && !sk.busy &&
                     sizedButtonAt(c, "approvals-install", loc::CommonInstall(), "", true, 28, 8, pal, false)) {
                   skillCommand(a, {"integration", "install", "claude-code"});
                 }
                 c.Key("approvals");
                 toggle(c, &s.Approvals, pal);
               });
  });

  settingsGroup(c, pal, loc::SetCli(), loc::SetCliDetail(), [&] {
    settingRow(c, pal, loc::SetCliRow(), st.cliPath.empty() ? loc::SetCliNotInstalled() : st.cliPath, [&] {
      // Approvals has its own primary install button when the integration is missing. This one
      // then gives way, so the two are not both emphasised.
      const bool primary = st.cliPath.empty() && !missing;
      const std::string label = st.cliPath.empty() ? loc::CommonInstall() : loc::CommonReinstall();
      if (sizedButtonAt(c, "cli", label, "", primary, 28, 8, pal, false)) {
        a.installCLI();
        // The path is read again 1.5 seconds after the install is started; until then the row
        // shows the earlier state.
        a.after(1500ms, [&a] { a.ss().cliPath = cliInstalled(); });
      }
    });
  });
  codeBlock(c, pal, "kelvo new-window\nkelvo list-agents\nkelvo --help        # every command");

  settingsGroup(c, pal, loc::SetSkills(), loc::SetSkillsDetail(), [&] {
    for (const auto& k : sk.list) {
      // Any state other than "current" and "outdated" is worded as missing.
      std::string state = k.State == "current"    ? loc::SetSkillInstalled()
                          : k.State == "outdated" ? loc::SetSkillOutdated()
                                                  : loc::SetSkillMissing();
      settingRow(c, pal, k.Name, state + " · " + proto::ShortDir(k.Dir), [&] {
        // While a command or fetch runs, the rows keep their text but have no buttons.
        if (sk.busy) return;
        // The two tests together give "missing" only Install, "current" only Remove, and
        // "outdated" both Remove and Update.
        if (k.State != "missing" &&
            sizedButtonAt(c, "rm-" + k.Agent, loc::CommonRemove(), "", false, 28, 8, pal, false)) {
          skillCommand(a, {"integration", "uninstall", k.Agent});
        }
        if (k.State != "current" &&
            sizedButtonAt(c, "in-" + k.Agent, k.State == "outdated" ? loc::CommonUpdate() : loc::CommonInstall(), "",
                          false, 28, 8, pal, false)) {
          // Updating runs the same install command; only the button's label differs.
          skillCommand(a, {"integration", "install", k.Agent});
        }
      });
    }
  });

  settingsGroup(c, pal, loc::SetProgramStatus(), loc::SetProgramStatusDetail(), nullptr);
  codeBlock(c, pal,
            "kelvo status working --msg \"Deploying\" --progress 40\n"
            "kelvo status blocked --kind permission --msg \"Approve the migration?\"\n"
            "kelvo status done --msg \"Deployed\"");
}

}  // namespace dravo::app
