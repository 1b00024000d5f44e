// What is done to other machines: reconnecting, kelvo's host command lines and the paths
// their panes print.

#include "cmd/dravo/sidebar/hostacts.h"

#include <chrono>
#include <span>

#include "base/format.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "internal/dravo/cli/cli.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/remote/remote.h"
#include "internal/dravo/shell/shell.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// A "hosts" command line of kelvo: the name (and address), then the options. A name has
// passed the host-name rule, so it never starts with "-"; an address is the person's own
// typing, and kelvo's parser judges it.
std::vector<std::string> hostsArgs(const std::string& verb, const std::vector<std::string>& operands,
                                   std::vector<std::string> options = {}) {
  std::vector<std::string> args{"hosts", verb};
  args.insert(args.end(), operands.begin(), operands.end());
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// The detail of a confirmation that stops programs, with how many sessions run one.
std::string withRunning(std::string detail, int running) {
  if (running <= 0) return detail;
  return detail + " " + loc::RestartRunning(running) + ".";
}

}  // namespace

std::string lastLines(std::string_view text, int n) {
  std::vector<std::string_view> lines = base::text::Split(base::text::TrimSpace(text), '\n');
  const size_t keep = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t from = lines.size() > keep ? lines.size() - keep : 0;
  return base::text::Join(std::span(lines).subspan(from), "\n");
}

std::vector<std::string> editorCommand(const host& h, const std::string& file) {
  if (h.windows()) {
    // The path is quoted once for the string it stands in and once more for the command
    // that Invoke-Expression parses out of that string.
    return {"powershell.exe", "-NoProfile", "-Command",
            "$e = if ($env:VISUAL) { $env:VISUAL } elseif ($env:EDITOR) { $env:EDITOR } else { 'edit' }; "
            "Invoke-Expression ($e + ' ' + " +
                shell::PSQuote(shell::PSQuote(file)) + ")"};
  }
  // The file is the script's first argument, never part of its text.
  return {"sh", "-c", "exec ${VISUAL:-${EDITOR:-vi}} \"$1\"", "sh", file};
}

// --- Reconnecting --------------------------------------------------------------------------

void App::reconnectHost(const hostPtr& h) {
  std::shared_ptr<client::Client> lc = local()->cl;
  if (!lc) return;
  if (h->cl) {
    go([cl = h->cl] { (void)cl->Close(); });
    h->cl = nullptr;
  }
  h->retries = 0;
  h->err.clear();
  h->conn = connConnecting;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, lc, name = h->name] {
    base::Status st = lc->RetryHost(name);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, st] {
      if (!st) self->toast(st.error().Message());
      self->refreshHosts();
    });
  });
}

// --- kelvo's host command lines ------------------------------------------------------------

confirmation App::removeHostConfirmation(const hostPtr& h) {
  confirmation c;
  c.open = true;
  c.title = loc::HostRemoveTitle(h->name);
  c.detail = loc::HostRemoveDetail(h->name);
  c.action = loc::CommonRemove();
  c.destroy = true;
  c.run = [this, name = h->name] { removeHost(name); };
  return c;
}

void App::removeHost(const std::string& name) {
  if (!remote::ValidName(name)) {
    toast(loc::SetHostBadName(name));
    return;
  }
  hostsCLI(
      nullptr,
      [this](base::Status st) {
        if (!st) toast(st.error().Message());
      },
      hostsArgs("remove", {name}));
}

void App::hostsCLI(const hostPtr& h, std::function<void(base::Status)> done, std::vector<std::string> args) {
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, done = std::move(done), args = std::move(args)]() mutable {
    cli::OutputResult r = cli::Output(args);
    base::Status st = base::Ok();
    if (!r.err) {
      std::string text(base::text::TrimSpace(r.out));
      if (text.empty()) text = r.err.error().Message();
      // A long log would fill the toast; its end says what went wrong.
      st = base::Err(base::Error(lastLines(text, 3)));
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, done = std::move(done), st = std::move(st)] {
      if (h) h->busy.clear();
      if (done) done(st);
      self->redrawSettings();
      // The daemon's reports show the change a moment later; once more a second on.
      self->refreshHosts();
      self->after(std::chrono::seconds(1), [app = self.get()] { app->refreshHosts(); });
    });
  });
}

void App::startHostDaemon(const hostPtr& h) {
  h->busy = "start";
  hostsCLI(
      h,
      [this, h](base::Status st) {
        if (!st) {
          toast(loc::HostStartFailed(h->name, st.error().Message()));
          return;
        }
        std::shared_ptr<client::Client> lc = local()->cl;
        if (!lc) return;
        std::weak_ptr<App> weak = weak_from_this();
        go([weak, lc, name = h->name] {
          base::Status retried = lc->RetryHost(name);
          if (retried) return;
          if (auto self = weak.lock()) self->update([self, retried] { self->toast(retried.error().Message()); });
        });
      },
      hostsArgs("test", {h->name}, {"--start"}));
}

void App::offerInstall(const hostPtr& h) {
  confirm = {};
  confirm.open = true;
  confirm.title = loc::HostInstallTitle(h->name);
  confirm.detail = loc::HostInstallDetail(h->name);
  confirm.action = loc::CommonInstall();
  confirm.destroy = false;
  confirm.run = [this, h] {
    h->busy = "install";
    hostsCLI(
        h,
        [this, h](base::Status st) {
          toast(st ? loc::HostInstalled(h->name) : loc::HostInstallFailed(h->name, st.error().Message()));
        },
        hostsArgs("sync", {h->name}, {"--start", "--yes"}));
  };
  showWindow();
}

void App::offerHostUpdate(const hostPtr& h) {
  const std::string version = local()->version();
  confirm = {};
  confirm.open = true;
  confirm.title = loc::HostUpdateTitle(h->name, version);
  confirm.detail = withRunning(loc::HostUpdateDetail(h->name), busyCount(h));
  confirm.action = loc::CommonUpdate();
  confirm.destroy = true;
  confirm.run = [this, h, version] {
    h->busy = "update";
    hostsCLI(
        h,
        [this, h, version](base::Status st) {
          toast(st ? loc::HostUpdated(h->name, version) : base::Sprintf("%s: %s", h->name, st.error().Message()));
        },
        hostsArgs("sync", {h->name}, {"--restart", "--yes"}));
  };
  showWindow();
}

// --- Paths printed on another machine ------------------------------------------------------

void App::openRemotePath(const hostPtr& h, const std::string& id, const std::string& link) {
  const std::string path(withoutLine(link));
  if (!h->cl) return;
  client::FSStatParams p;
  p.Path = path;
  p.Base = workDir(id);
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, cl = h->cl, fn = method_, params = paramsOf(p), id, path] {
    auto got = callFor<client::FSStat>(fn, *cl, "fs.stat", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, cl, id, path, got = std::move(got)] {
      // An answer of a client the host has since replaced is no longer about its panes.
      if (h->cl != cl) return;
      if (!got) {
        self->toast(got.error().Message());
        return;
      }
      if (!got->Exists) {
        self->toast(loc::HostNoSuchFile(h->name, path));
        return;
      }
      if (got->Dir) {
        client::CreateParams cp;
        cp.Dir = got->Path;
        self->create(h, std::move(cp), "");
        return;
      }
      const proto::Session* s = self->sessionByID(id);
      if (s == nullptr) {
        for (const auto& cand : self->st.Sessions) {
          if (cand.PaneByID(id) != nullptr) {
            s = &cand;
            break;
          }
        }
      }
      if (s == nullptr) return;
      client::CreateParams cp;
      cp.Split = id;
      cp.Direction = "down";
      cp.Command = editorCommand(*h, got->Path);
      self->split(*s, std::move(cp));
    });
  });
}

// --- The hosts page's forms ----------------------------------------------------------------

void App::addHost() {
  if (hostAdd.busy) return;
  const std::string addr(base::text::TrimSpace(hostAdd.addr));
  std::string name(base::text::TrimSpace(hostAdd.name));
  if (addr.empty()) {
    hostAdd.err = loc::SetHostNeedsAddress();
    return;
  }
  if (name.empty()) name = defaultHostName(addr);
  if (hostNamed(name)) {
    hostAdd.err = loc::SetHostNameTaken(name);
    return;
  }
  // The name is the one part of the command line that is no option and no address.
  if (!remote::ValidName(name)) {
    hostAdd.err = loc::SetHostBadName(name);
    return;
  }
  hostAdd.busy = true;
  hostAdd.err.clear();
  hostsCLI(
      nullptr,
      [this, name](base::Status st) {
        hostAdd.busy = false;
        if (!st) {
          hostAdd.err = st.error().Message();
          return;
        }
        hostAdd = {};
        toast(loc::HostAdded(name));
      },
      hostsArgs("add", {name, addr}));
}

void App::saveHost(const hostPtr& h) {
  if (hostEdit.busy) return;
  const std::string addr(base::text::TrimSpace(hostEdit.addr));
  if (addr.empty()) {
    hostEdit.err = loc::SetHostNeedsAddress();
    return;
  }
  if (addr == h->addr()) {
    hostEdit = {};
    return;
  }
  std::vector<std::string> options;
  if (!h->rep.Command.empty()) options = {"--command", h->rep.Command};
  hostEdit.busy = true;
  hostEdit.err.clear();
  hostsCLI(
      nullptr,
      [this, name = h->name](base::Status st) {
        // The editor may have moved to another host meanwhile; that one's draft stays.
        if (hostEdit.editing != name) return;
        hostEdit.busy = false;
        if (!st) {
          hostEdit.err = st.error().Message();
          return;
        }
        hostEdit = {};
        toast(loc::HostSaved(name));
      },
      hostsArgs("add", {h->name, addr}, std::move(options)));
}

}  // namespace dravo::app
