#pragma once

// Another machine for roads: a second stand-in daemon playing "devbox" with one session, and
// the local daemon's hosts file, which names it once write is called with its report.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app::road {

struct otherMachine {
  explicit otherMachine(const std::string& hostsFile) : file(hostsFile) {
    namespace sk = standin::kelvo::testing;
    using json = nlohmann::json;
    auto env = sk::BaseEnv(tmp.path());
    env["SHELL"] = "/bin/sh";
    daemon = std::make_unique<sk::DaemonProcess>(env, sk::SocketIn(tmp.path()));
    ok = daemon->Start();
    if (!ok) return;
    sk::Client cl(daemon->socket());
    ok = cl.Hello().contains("result") &&
         cl.Call("new-session", {{"name", "far-work"}, {"window", true}}).contains("result");
    report = {{"host", "devbox"}, {"addr", "me@devbox"}, {"status", "up"},  {"cores", 4},
              {"load1", 1.25},    {"load_ok", true},     {"mem_pct", 30.0}, {"socket", daemon->socket()}};
    // No machine yet: the test's own session is made on this computer first.
    ok = ok && write(json::array());
  }
  bool write(const nlohmann::json& hosts) {
    return base::ReplaceFile(file, nlohmann::json({{"hosts", hosts}}).dump()).has_value();
  }
  // The machine's files: its daemon's home folder.
  std::string home() const { return tmp.path() + "/home"; }

  base::testutil::TempDir tmp{"dravo-devbox"};
  std::string file;
  std::unique_ptr<standin::kelvo::testing::DaemonProcess> daemon;
  nlohmann::json report;
  bool ok = false;
};

}  // namespace dravo::app::road
