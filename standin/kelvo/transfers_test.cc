// Copies between machines against real daemons: this machine and a second stand-in whose
// files are its own home folder, the keep-both names, progress, cancelling, clearing and
// the paths and sizes refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

namespace fs = std::filesystem;

// This machine (root a) knowing a second one, "devbox" (root b), by its daemon's socket.
struct TwoMachines {
  // The host table must be on disk, with the far socket in it, before near is given the path to
  // it. The extra variables go to near alone and are applied last, so they can replace the
  // defaults. Nothing runs until Start().
  explicit TwoMachines(std::map<std::string, std::string> extra = {}) {
    far = std::make_unique<DaemonProcess>(BaseEnv(b.path()), SocketIn(b.path()));
    const std::string file = a.path() + "/hosts.json";
    // "nowhere" is listed without a socket: a machine that is known but cannot be joined, unlike
    // one that is missing from the table.
    const json hosts = {{"hosts", {{{"host", "devbox"}, {"status", "up"}, {"socket", SocketIn(b.path())}},
                                   {{"host", "nowhere"}, {"status", "unreachable"}}}}};
    EXPECT_TRUE(base::ReplaceFile(file, hosts.dump()));
    auto env = BaseEnv(a.path());
    env["KELVO_STANDIN_HOSTS"] = file;
    for (auto& [k, v] : extra) env[k] = v;
    near = std::make_unique<DaemonProcess>(env, SocketIn(a.path()));
  }
  // The far daemon comes first, so that devbox is up before near runs; if it fails, near is not
  // started at all.
  bool Start() { return far->Start() && near->Start(); }
  std::string home() const { return a.path() + "/home"; }
  std::string farHome() const { return b.path() + "/home"; }

  // Declared before the processes, so the folders are removed only after both process objects are
  // gone.
  base::testutil::TempDir a{"kelvo-xfer-a"}, b{"kelvo-xfer-b"};
  std::unique_ptr<DaemonProcess> far, near;
};

// Creates missing parent folders. The mode is set after the write, so the umask has no say in it.
// The ASSERT leaves only this helper; the calling test carries on.
void Write(const std::string& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(base::WriteFile(path, text));
  fs::permissions(path, mode);
}

json Start(Client& cl, const json& src, const json& dst) {
  return cl.Call("transfer-start", {{"src", src}, {"dst", dst}, {"conflict", "keep-both"}});
}

// The "transfer" event that reports id in one of the ended states.
std::optional<json> Ended(Client& events, const std::string& id) {
  // Reads past running rows and other transfers, which are then gone from the stream, so transfers
  // have to be awaited in the order they end. Gives up after 50 events or when none comes.
  for (int i = 0; i < 50; ++i) {
    auto ev = NextEvent(events, "transfer");
    if (!ev) return std::nullopt;
    const json& row = (*ev)["transfer"];
    if (row["id"] == id && row["state"] != "running") return row;
  }
  return std::nullopt;
}

TEST(DaemonTransfers, CopiesToAndFromAnotherMachineKeepingBothNames) {
  TwoMachines m;
  ASSERT_TRUE(m.Start());
  Write(m.home() + "/notes/plan.txt", "the plan\n", fs::perms(0640));
  Write(m.farHome() + "/far.log", "far away\n");
  Client events(m.near->socket());
  // Subscribing before the first start means that even a very quick copy cannot end unseen.
  ASSERT_TRUE(events.Call("subscribe", {{"types", {"transfer", "transfer-progress"}}}).contains("result"));
  Client cl(m.near->socket());

  // Out to devbox's home, twice: the second copy takes the next free name.
  std::vector<std::string> ids;
  // Each round waits for its copy to end, so the second finds plan.txt already there and becomes
  // "plan (2).txt".
  for (int i = 0; i < 2; ++i) {
    json r = Start(cl, {{"path", m.home() + "/notes/plan.txt"}}, {{"host", "devbox"}, {"path", ""}});
    ASSERT_TRUE(r.contains("result")) << r.dump();
    const json& row = r["result"]["transfer"];
    EXPECT_EQ(row["name"], "plan.txt");
    EXPECT_EQ(row["state"], "running");
    // "the plan" and its newline are 9 bytes, the same number that "done" must reach.
    EXPECT_EQ(row["size"], 9);
    // The row repeats the destination as it was asked for; the resolved path is in "final". A side
    // without "host" is this machine.
    EXPECT_EQ(row["dst"], json({{"host", "devbox"}, {"path", ""}}));
    EXPECT_FALSE(row["src"].contains("host"));
    ids.push_back(row["id"]);
    auto ended = Ended(events, ids.back());
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["state"], "done") << ended->dump();
    EXPECT_EQ((*ended)["done"], 9);
  }
  EXPECT_EQ(base::ReadFile(m.farHome() + "/plan.txt").value_or(""), "the plan\n");
  EXPECT_EQ(base::ReadFile(m.farHome() + "/plan (2).txt").value_or(""), "the plan\n");
  // 0640 differs from the 0644 that Write uses by default, so it shows that the source's mode
  // travels with the copy.
  EXPECT_EQ(fs::status(m.farHome() + "/plan.txt").permissions(), fs::perms(0640));

  // In from devbox, by a path relative to its home, into a folder of this machine.
  json in = Start(cl, {{"host", "devbox"}, {"path", "far.log"}}, {{"path", "notes"}});
  ASSERT_TRUE(in.contains("result")) << in.dump();
  auto back = Ended(events, in["result"]["transfer"]["id"]);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["state"], "done");
  // "final" has its links resolved, so the expected folder goes through canonical too; a temp
  // folder reached through a link would otherwise not match.
  EXPECT_EQ((*back)["final"], fs::canonical(m.home() + "/notes").string() + "/far.log");
  EXPECT_EQ(base::ReadFile(m.home() + "/notes/far.log").value_or(""), "far away\n");

  // No part file is left behind anywhere.
  for (const auto& dir : {m.farHome(), m.home() + "/notes"}) {
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(e.path().filename().string().starts_with(".kelvo-transfer"));
  }

  // The list in start order; clearing drops the ended ones.
  json list = cl.Call("transfer-list")["result"]["transfers"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], ids[0]);
  EXPECT_EQ(list[1]["final"], fs::canonical(m.farHome()).string() + "/plan (2).txt");
  // Two starts may share a timestamp, so equal values are accepted.
  EXPECT_LE(list[0]["created"].get<int64_t>(), list[1]["created"].get<int64_t>());
  EXPECT_TRUE(cl.Call("transfer-clear").contains("result"));
  EXPECT_EQ(cl.Call("transfer-list")["result"]["transfers"], json::array());
}

TEST(DaemonTransfers, RefusesPathsOutsideRegularFilesAndUnknownMachines) {
  TwoMachines m;
  ASSERT_TRUE(m.Start());
  Write(m.home() + "/ok.txt", "ok");
  Write(m.home() + "/.ssh/id_ed25519", "secret");
  // The file exists, so its refusal has to come from where it lies and not from its absence.
  Write(m.a.path() + "/outside.txt", "not mine");
  // Typed as keys/id_ed25519, the path shows nothing of .ssh; only resolving the link reveals the
  // credential folder.
  fs::create_directory_symlink(m.home() + "/.ssh", m.home() + "/keys");
  // The target is a plain file inside home that may be sent by its own name, yet the link to it
  // must be refused.
  fs::create_symlink(m.home() + "/ok.txt", m.home() + "/link.txt");
  fs::create_directories(m.home() + "/folder");
  ::mkfifo((m.home() + "/pipe").c_str(), 0600);
  // A sparse file one byte past the cap.
  {
    const std::string big = m.home() + "/big.bin";
    ASSERT_TRUE(base::WriteFile(big, ""));
    // Growing the empty file with truncate gives it a size of 268435457 bytes without writing any
    // of them.
    ASSERT_EQ(::truncate(big.c_str(), (int64_t{256} << 20) + 1), 0);
  }
  Client cl(m.near->socket());
  const json toFar = {{"host", "devbox"}, {"path", ""}};
  struct Case {
    const char* what;
    json src, dst;
    const char* code;
  };
  // Where the source is at fault the destination is toFar, and where the destination is at fault
  // the source is ok.txt. One side of each row is thus good, and the code can only come from the
  // other. In the last two rows "path" is good as well, so a bad "path_data" must not fall back to
  // it.
  const std::vector<Case> cases = {
      {"a path that climbs out of home", {{"path", "../outside.txt"}}, toFar, "permission_denied"},
      {"an absolute path outside home", {{"path", m.a.path() + "/outside.txt"}}, toFar, "permission_denied"},
      {"a credential file", {{"path", "~/.ssh/id_ed25519"}}, toFar, "permission_denied"},
      {"a link into a credential folder", {{"path", "keys/id_ed25519"}}, toFar, "permission_denied"},
      {"a link to a file", {{"path", "link.txt"}}, toFar, "not_a_file"},
      {"a folder", {{"path", "folder"}}, toFar, "not_a_file"},
      {"a pipe", {{"path", "pipe"}}, toFar, "not_a_file"},
      {"a missing file", {{"path", "gone.txt"}}, toFar, "not_found"},
      {"a file past the size cap", {{"path", "big.bin"}}, toFar, "too_large"},
      {"a machine not configured", {{"path", "ok.txt"}}, {{"host", "mars"}, {"path", ""}}, "unreachable"},
      {"a machine without a daemon to join", {{"path", "ok.txt"}}, {{"host", "nowhere"}, {"path", ""}}, "unreachable"},
      {"a destination outside its home", {{"path", "ok.txt"}}, {{"host", "devbox"}, {"path", "/tmp"}}, "permission_denied"},
      {"a destination that is a file", {{"path", "ok.txt"}}, {{"path", "ok.txt"}}, "not_a_folder"},
      {"no source path", {{"path", ""}}, toFar, "invalid_params"},
      {"a source that is no record", "ok.txt", toFar, "invalid_params"},
      {"exact path bytes that are not Base64", {{"path", "ok.txt"}, {"path_data", "%%"}}, toFar, "invalid_params"},
      {"exact path bytes of no text", {{"path", "ok.txt"}, {"path_data", 7}}, toFar, "invalid_params"},
  };
  for (const auto& c : cases) {
    json r = Start(cl, c.src, c.dst);
    // If a transfer is accepted by mistake, "error" is absent and indexing it gives null, so the
    // comparison fails with the case's text instead of throwing.
    EXPECT_EQ(r["error"]["code"], c.code) << c.what << ": " << r.dump();
  }
  // Calls the verb directly because the Start helper always asks for "keep-both".
  json other = cl.Call("transfer-start", {{"src", {{"path", "ok.txt"}}}, {"dst", toFar}, {"conflict", "overwrite"}});
  EXPECT_EQ(other["error"]["code"], "invalid_params");
  // Nothing was started, and nothing reached the other machine.
  EXPECT_EQ(cl.Call("transfer-list")["result"]["transfers"], json::array());
  EXPECT_TRUE(fs::is_empty(m.farHome()));
}

TEST(DaemonTransfers, ReportsProgressAndCancels) {
  // The copy must still be running when it is listed and cancelled below, so near is given a pace,
  // and the file is 2 MiB (2097152 bytes).
  TwoMachines m(std::map<std::string, std::string>{{"KELVO_STANDIN_TRANSFER_PACE_MS", "40"}});
  ASSERT_TRUE(m.Start());
  Write(m.home() + "/film.bin", std::string(size_t{2} << 20, 'x'));
  Client events(m.near->socket());
  ASSERT_TRUE(events.Call("subscribe", {{"types", {"transfer", "transfer-progress"}}}).contains("result"));
  Client cl(m.near->socket());
  json r = Start(cl, {{"path", "film.bin"}}, {{"host", "devbox"}, {"path", ""}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const std::string id = r["result"]["transfer"]["id"];

  // Waiting for the first progress event puts the test in the middle of the copy: some bytes are
  // done, and the list must still show fewer than all.
  auto progress = NextEvent(events, "transfer-progress");
  ASSERT_TRUE(progress);
  EXPECT_EQ((*progress)["id"], id);
  EXPECT_EQ((*progress)["size"], 2 << 20);
  EXPECT_GT((*progress)["done"].get<int64_t>(), 0);
  json running = cl.Call("transfer-list")["result"]["transfers"][0];
  EXPECT_EQ(running["state"], "running");
  EXPECT_LT(running["done"].get<int64_t>(), 2 << 20);

  EXPECT_TRUE(cl.Call("transfer-cancel", {{"id", id}}).contains("result"));
  auto ended = Ended(events, id);
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["state"], "cancelled");
  // Three refusals are told apart: a transfer that has ended, an id never given out, and no id at
  // all.
  EXPECT_EQ(cl.Call("transfer-cancel", {{"id", id}})["error"]["code"], "not_running");
  EXPECT_EQ(cl.Call("transfer-cancel", {{"id", "t99"}})["error"]["code"], "not_found");
  EXPECT_EQ(cl.Call("transfer-cancel", json::object())["error"]["code"], "invalid_params");
  // The copy's part file goes once the copier sees the cancel; no file arrives.
  EXPECT_TRUE(base::testutil::Eventually([&] { return fs::is_empty(m.farHome()); }, 10s));
  // A cancelled transfer stays in the list, as nothing here has cleared it.
  EXPECT_EQ(cl.Call("transfer-list")["result"]["transfers"][0]["state"], "cancelled");
}

}  // namespace
}  // namespace standin::kelvo::testing
