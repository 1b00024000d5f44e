#pragma once

// Scripted daemons in a runtime folder of the test's own, so that clients dial them as the
// local daemon.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"
#include "internal/dravo/client/client.h"
#include "internal/session/fakedaemon_test.h"

namespace dravo::app::testing {

// XDG_RUNTIME_DIR in a private temporary folder, with no socket or server named.
struct runtimeDir {
  runtimeDir() : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    env.Set("XDG_RUNTIME_DIR", run.path());
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    std::filesystem::create_directories(dir());
    std::filesystem::permissions(run.path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(dir(), std::filesystem::perms::owner_all);
  }
  // Where the local daemon's socket is looked for.
  std::string dir() const { return run.path() + "/kelvo"; }

  base::testutil::TempDir run{"dravo-run"};
  base::testutil::ScopedEnv env;
};

// A local daemon that answers the handshake and every request with an empty result.
struct quietDaemon {
  quietDaemon()
      : d(std::make_unique<kelvo::session::testing::FakeDaemon>(
            rt.dir() + "/kelvo.sock", [this](kelvo::session::testing::FakePeer& p, int) {
              p.AcceptHello();
              while (true) {
                auto req = p.ReadRequest(200);
                if (req.is_null()) {
                  if (stopping || p.WaitClosed(0)) return;
                  continue;
                }
                p.Reply(req["id"], nlohmann::json::object());
              }
            })) {}
  ~quietDaemon() {
    stopping = true;
    d.reset();
  }

  // A client of this daemon, dialled as the local one.
  std::shared_ptr<dravo::client::Client> client() {
    auto c = dravo::client::Connect(true);
    EXPECT_TRUE(c) << c.error().Message();
    return c ? *c : nullptr;
  }

  runtimeDir rt;
  std::atomic<bool> stopping{false};
  std::unique_ptr<kelvo::session::testing::FakeDaemon> d;
};

// Requests as [method, params] pairs in one order: each goes out on a task of its own, so
// they are sent in any order. From the "method {params}" lines of a method log, or as given.
inline nlohmann::json sortedRequests(std::vector<nlohmann::json> reqs) {
  std::sort(reqs.begin(), reqs.end());
  return nlohmann::json(reqs);
}
inline nlohmann::json sentRequests(const std::vector<std::string>& lines) {
  std::vector<nlohmann::json> reqs;
  for (const auto& line : lines) {
    const size_t sp = line.find(' ');
    reqs.push_back(nlohmann::json{line.substr(0, sp), nlohmann::json::parse(line.substr(sp + 1))});
  }
  return sortedRequests(std::move(reqs));
}

}  // namespace dravo::app::testing
