// The hosts page: the other machines with their fixes, the address editor and the add form.
// Every change goes through kelvo's "hosts" command lines (hostacts.cc).

#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Where setting up hosts is explained.

void errorLine(ui::Context& c, const palette& pal, const std::string& err, float bottom) {
  // With no error nothing is drawn, not even the padding, so callers pass their draft's err
  // without checking it first.
  if (err.empty()) return;
  ui::Text(c, err).FontSize(12).TextColor(pal.dangerText).Padding(0, 0, bottom, 0).Selectable();
}

}  // namespace

// Draws a host either as a row or as the address editor, depending on whether the draft in
// a.hostEdit names it. There is one such draft, so opening the editor on another host replaces the
// first. The test for an empty name keeps an idle draft from matching anything.
void hostRow(App& a, ui::Context& c, const palette& pal, const hostPtr& h, bool first) {
  if (!first) ui::Box(c).Height(1).Shrink(0).Background(pal.text.Alpha(0.07f));
  if (!a.hostEdit.editing.empty() && a.hostEdit.editing == h->name) {
    hostEditor(a, c, pal, h);
    return;
  }
  // The buttons inside use the same ids in each row, such as "edit" and "remove", so the host's
  // name in the key is what tells one row's controls from another's.
  c.Key("host-" + h->name);
  ui::Column(c).Padding(11, 0).Gap(8).Children([&] {
    ui::Row(c).Gap(10).AlignItems(ui::Center).Children([&] {
      ui::Box(c).Size(8, 8).Radius(4).Background(a.hostDotColor(pal, *h)).Shrink(0);
      ui::Column(c).Grow(1).MinWidth(0).Gap(3).Children([&] {
        ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
          ui::Text(c, h->name).FontSize(13.5f).FontWeight(600).TextColor(pal.text).SingleLine();
          ui::Text(c, h->addr())
              .Font("monospace")
              .FontSize(12)
              .TextColor(pal.textMuted)
              .SingleLine()
              .Ellipsis("…")
              .MinWidth(0)
              .Selectable();
        });
        ui::Text(c, a.hostStatus(*h))
            .FontSize(12)
            .TextColor(h->conn == connFailed ? pal.danger : pal.textMuted)
            .LineHeight(1.35f)
            .Selectable();
      });
      iconButton(c, "edit", editIcon(), loc::HostEdit(), pal, [&] {
        // The draft is emptied before it is filled, so an error or busy mark from an earlier edit
        // does not show up in this one.
        a.hostEdit = {};
        a.hostEdit.name = h->name;
        a.hostEdit.editing = h->name;
        a.hostEdit.addr = h->addr();
      });
      iconButton(c, "reconnect", reloadIcon(), loc::HostReconnect(), pal, [&] { a.reconnectHost(h); });
      // Nothing is removed at the click: the confirmation is handed to the window's state, and the
      // removal waits for its answer.
      iconButton(c, "remove", closeIcon(), loc::HostRemove(), pal,
                 [&] { a.ss().confirm = a.removeHostConfirmation(h); });
    });
    ui::Row(c).Padding(0, 0, 0, 18).Gap(8).Children([&] {
      // A spinner takes the place of the buttons while something runs for this host, so no second
      // action can be started from the row.
      if (!h->busy.empty()) {
        spinner(c, pal);
        return;
      }
      // Each case tests for a different status, so at most one button shows, and "up" alone gives
      // none: the dial must also have ended in dialStopped. The button call both draws and reports
      // the click, so it has to stay last in its condition; placed earlier, it would draw for
      // hosts it does not fit.
      const std::string& status = h->rep.Status;
      if (status == "up" && h->dialFail == dialStopped &&
          sizedButtonAt(c, "start-stopped", loc::HostStartDaemon(), "", true, 28, 8, pal, false)) {
        a.startHostDaemon(h);
      }
      if (status == "no_daemon" && sizedButtonAt(c, "start", loc::HostStartDaemon(), "", true, 28, 8, pal, false)) {
        a.startHostDaemon(h);
      }
      if (status == "incompatible" &&
          sizedButtonAt(c, "update", loc::HostUpdateAction(h->name), "", true, 28, 8, pal, false)) {
        a.offerHostUpdate(h);
      }
      if (status == "no_kelvo" && sizedButtonAt(c, "install", loc::HostInstallKelvo(), "", true, 28, 8, pal, false)) {
        a.offerInstall(h);
      }
    });
  });
}

// The field writes into a.hostEdit as the user types, and the host itself is not touched before
// saveHost. The name is plain text here; only the address can be edited.
void hostEditor(App& a, ui::Context& c, const palette& pal, const hostPtr& h) {
  hostDraft& d = a.hostEdit;
  c.Key("edit-" + h->name);
  ui::Column(c).Padding(10, 0).Gap(8).Children([&] {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Text(c, h->name).FontSize(13.5f).FontWeight(600).TextColor(pal.text).SingleLine().Shrink(0);
      ui::Element in = textField(c, "edit-addr", &d.addr, loc::SetHostAddressPlaceholder(), pal, 0).Font("monospace");
      capPaste(in, lineKind::setting, a.settingsToaster());
      bool save = in.Submitted();
      if (d.busy) {
        spinner(c, pal);
      } else {
        if (sizedButtonAt(c, "edit-cancel", loc::CommonCancel(), "", false, 26, 8, pal, false)) {
          // This also empties d, which refers to the same draft, so the error line below draws
          // nothing. The return leaves only the inner row, and the next draw shows the plain host
          // row again.
          a.hostEdit = {};
          return;
        }
        // The button is called before save is looked at, because || would otherwise skip the call
        // after Enter and the button would vanish for that draw.
        save = sizedButtonAt(c, "edit-save", loc::CommonSave(), "", true, 26, 8, pal, false) || save;
      }
      if (save) a.saveHost(h);
    });
    errorLine(c, pal, d.err, 0);
  });
}

void hostsPage(App& a, ui::Context& c, const palette& pal) {
  settingsGroup(c, pal, loc::SetHosts(), loc::SetHostsDetail(), [&] {
    // The entry at index 0 is not listed on this page, so a list of one counts as empty and the
    // rows start at 1, which is also the row without a divider above it.
    if (a.hosts.size() <= 1) {
      settingRow(c, pal, loc::SetHostsNone(), loc::SetHostsNoneDetail(), nullptr);
      return;
    }
    for (size_t i = 1; i < a.hosts.size(); i++) hostRow(a, c, pal, a.hosts[i], i == 1);
  });

  settingsGroup(c, pal, loc::SetHostAdd(), loc::SetHostAddDetail(), [&] {
    // Adding has a draft apart from the editor's, so a half-typed new host survives opening or
    // cancelling an edit.
    hostDraft& d = a.hostAdd;
    ui::Row(c).Padding(10, 0).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Element addr =
          textField(c, "host-addr", &d.addr, loc::SetHostAddressPlaceholder(), pal, 0).Font("monospace");
      // The suggested name is worked out from the address on each draw and so follows the typing.
      // It is only a placeholder: d.name stays empty until something is typed there.
      ui::Element name =
          textField(c, "host-name", &d.name, loc::SetHostNamePlaceholder(defaultHostName(d.addr)), pal, 130);
      capPaste(addr, lineKind::setting, a.settingsToaster());
      capPaste(name, lineKind::setting, a.settingsToaster());
      // Enter in either field counts the same as the button, and all three end in the one addHost
      // call.
      bool add = addr.Submitted() || name.Submitted();
      if (d.busy) spinner(c, pal);
      else add = sizedButtonAt(c, "host-add", loc::CommonAdd(), "", true, 26, 8, pal, false) || add;
      if (add) a.addHost();
    });
    errorLine(c, pal, d.err, 10);
  });

}

}  // namespace dravo::app
