// Other machines (the hosts file, joined connections) and pane usage, against real daemons.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/base64.h"
#include "base/file.h"
#include "internal/session/host_conn.h"
#include "standin/kelvo/hosts.h"
#include "standin/kelvo/testdaemon_test.h"
#include "standin/kelvo/usage.h"

namespace standin::kelvo::testing {
namespace {

// An upper limit for polling, not a fixed delay: a wait ends as soon as its condition holds.
constexpr auto kWait = 60s;

// Must agree with where a daemon started under BaseEnv(root) writes its log.
std::string LogIn(const std::string& root) { return root + "/state/kelvo/daemon.log"; }

// A daemon whose hosts file is root/hosts.json, written before the start.
struct HostsDaemon {
  // Writes the file and prepares the process but does not start it, so each test calls Start
  // itself. The entries of extra are applied last and win over the base environment.
  HostsDaemon(const std::string& root, const json& hosts, std::map<std::string, std::string> extra = {})
      : file(root + "/hosts.json") {
    EXPECT_TRUE(base::ReplaceFile(file, hosts.dump()));
    auto env = BaseEnv(root);
    env["KELVO_STANDIN_HOSTS"] = file;
    for (auto& [k, v] : extra) env[k] = v;
    d = std::make_unique<DaemonProcess>(env, SocketIn(root));
  }
  std::string file;
  std::unique_ptr<DaemonProcess> d;
};

// Asks the daemon anew on each call, so it can be polled while the file changes.
json Hosts(Client& cl) { return cl.Call("list-hosts")["result"]; }

// Follows one hosts file through its life: read at the start, replaced, then removed. Events are
// watched on a connection of their own, so they cannot mix with the replies read from the other
// one.
TEST(DaemonHosts, ListsTheFileAndAnnouncesItsChanges) {
  base::testutil::TempDir tmp("kelvo-hosts");
  const json box = {{"host", "box"},   {"addr", "box.lan"}, {"status", "up"},
                    {"cores", 8},      {"load1", 2.5},      {"mem_pct", 41.0},
                    {"load_ok", true}, {"agents_working", 1}};
  // The same report with a socket added. The reply is compared with box itself, so a socket that
  // leaked into it would fail the test.
  json with_socket = box;
  with_socket["socket"] = tmp.path() + "/box.sock";
  const json far = {{"host", "far"}, {"status", "no_daemon"}, {"reason", "stopped"}};
  HostsDaemon hd(tmp.path(), {{"hosts", {with_socket, far}}},
                 {{"KELVO_STANDIN_HOST_EVENTS", "1"}});
  ASSERT_TRUE(hd.d->Start());
  Client watch(hd.d->socket());
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"host-changed"}}}).contains("result"));
  Client cl(hd.d->socket());
  ASSERT_TRUE(cl.Hello().contains("result"));

  // The reports as written, less the socket, which is the daemon's own.
  EXPECT_EQ(Hosts(cl), json({{"hosts", {box, far}}}));

  // A host of the file may be retried; the test knob's burst still comes.
  EXPECT_EQ(cl.Call("retry-host", {{"host", "far"}})["result"], json::object());
  auto burst = NextEvent(watch, "host-changed");
  ASSERT_TRUE(burst);
  EXPECT_EQ((*burst)["host"], "far");
  EXPECT_EQ(cl.Call("retry-host", {{"host", "gone"}})["error"]["code"], "host_not_found");
  // Takes one more event off the connection, so that the one read after the file changes is the
  // file's own, known by having no "host".
  ASSERT_TRUE(NextEvent(watch, "host-changed"));

  // A new version of the file is announced and answered.
  json busier = box;
  busier["load1"] = 7.5;
  ASSERT_TRUE(base::ReplaceFile(hd.file, json({{"hosts", {busier}}, {"load", busier}}).dump()));
  auto changed = NextEvent(watch, "host-changed");
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->contains("host"));
  // "load" is passed on as written, beside the hosts.
  EXPECT_EQ(Hosts(cl), json({{"hosts", {busier}}, {"load", busier}}));

  // A removed file leaves no machines.
  std::filesystem::remove(hd.file);
  ASSERT_TRUE(NextEvent(watch, "host-changed"));
  // "hosts" must still be there as an empty list, not be missing.
  EXPECT_EQ(Hosts(cl)["hosts"], json::array());
}

// A file that cannot be used must empty the list, leave a reason in the log and keep the daemon
// answering. One daemon goes through all the cases, so each also shows that it recovered from the
// one before.
TEST(DaemonHosts, RefusesBadFilesWithoutStopping) {
  base::testutil::TempDir tmp("kelvo-badhosts");
  const json good = {{"hosts", {{{"host", "box"}, {"status", "up"}}}}};
  HostsDaemon hd(tmp.path(), good);
  ASSERT_TRUE(hd.d->Start());
  Client cl(hd.d->socket());
  ASSERT_TRUE(cl.Hello().contains("result"));

  struct Case {
    std::string name;
    // Puts the bad entry at the path, which is free when this is called.
    std::function<void(const std::string&)> make;
    std::string logged;  // part of the daemon log's line
  };
  auto text = [](std::string content) {
    // content is captured by value because the returned function runs long after text() has
    // returned.
    return [content](const std::string& path) { ASSERT_TRUE(base::ReplaceFile(path, content)); };
  };
  // The oversized case is 13 bytes of valid JSON followed by 1,048,576 blanks, so nothing but its
  // size can refuse it. The folder and the pipe have no content to judge and must be refused for
  // what they are.
  const std::vector<Case> cases = {
      {"no JSON", text("{\"hosts\": ["), "is no valid JSON"},
      {"no list", text("{\"hosts\": 3}"), "whose \"hosts\" is a list"},
      {"a nameless host", text("{\"hosts\": [{\"status\": \"up\"}]}"), "host 1 has no \"host\""},
      {"a repeated name", text("{\"hosts\": [{\"host\": \"a\"}, {\"host\": \"a\"}]}"),
       "host 2 repeats the name \"a\""},
      {"a relative socket", text("{\"hosts\": [{\"host\": \"a\", \"socket\": \"a.sock\"}]}"),
       "must be an absolute path"},
      {"too deep", text("{\"hosts\": [" + std::string(2000, '[') + std::string(2000, ']') + "]}"),
       "nests too deep"},
      {"too large",
       text("{\"hosts\": []}" + std::string(kMaxHostsFileBytes, ' ')),
       "is larger than 1048576 bytes"},
      {"a folder",
       [](const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)); },
       "is a directory"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because the case before may have left a folder here.
    std::filesystem::remove_all(hd.file);
    ASSERT_TRUE(base::ReplaceFile(hd.file, good.dump()));
    // Waits until the good file is in force. Without this, the empty list checked below could be
    // left over from the case before.
    ASSERT_TRUE(base::testutil::Eventually([&] { return Hosts(cl)["hosts"].size() == 1; }, kWait));
    // Frees the path, since mkfifo and create_directory fail on an existing name.
    std::filesystem::remove_all(hd.file);
    c.make(hd.file);
    EXPECT_TRUE(base::testutil::Eventually(
        [&] {
          // Both parts are needed: the list is also empty while the file is merely gone, and it is
          // the log line that proves the refusal. The log grows over all cases, so each case looks
          // for a different phrase.
          return Hosts(cl)["hosts"].empty() &&
                 base::ReadFile(LogIn(tmp.path())).value_or("").find(c.logged) !=
                     std::string::npos;
        },
        kWait));
    // The good file listed "box", so this shows that the table used for connections was emptied
    // along with the reply.
    EXPECT_EQ(cl.Call("open-host-connection", {{"host", "box"}})["error"]["code"],
              "host_not_found");
  }
  std::filesystem::remove_all(hd.file);
}

// Two real daemons, each with its own root: the near one knows the far one through its hosts file.
// After a join, the near daemon's connection must speak for the far one, which the process id and
// the session made below tell apart.
TEST(DaemonHosts, OpenHostConnectionJoinsTheHostsDaemon) {
  base::testutil::TempDir far_root("kelvo-far");
  DaemonProcess far(BaseEnv(far_root.path()), SocketIn(far_root.path()));
  ASSERT_TRUE(far.Start());
  {
    // The block closes this direct connection again, so what is seen later comes through the join.
    Client direct(far.socket());
    ASSERT_TRUE(direct.Call("new-session", {{"name", "far-work"}, {"window", false}})
                    .contains("result"));
  }

  base::testutil::TempDir tmp("kelvo-near");
  // Each host covers one case: box gives no version, old gives its own, cold has no socket, fake
  // points at a regular file, and loop points back at the near daemon's own socket.
  HostsDaemon hd(tmp.path(),
                 {{"hosts",
                   {{{"host", "box"}, {"status", "up"}, {"socket", far.socket()}},
                    {{"host", "old"}, {"daemon_version", "0.9"}, {"protocol", 7},
                     {"socket", far.socket()}},
                    {{"host", "cold"}, {"status", "no_daemon"}},
                    {{"host", "fake"}, {"socket", tmp.path() + "/hosts.json"}},
                    {{"host", "loop"}, {"socket", SocketIn(tmp.path())}}}}});
  ASSERT_TRUE(hd.d->Start());

  // The raw exchange: the reply, then the far daemon answers on the same connection.
  Client link(hd.d->socket());
  json joined = link.Call("open-host-connection", {{"host", "box"}});
  // The report of box has no version or protocol, so these values do not come from the file. For
  // "old" below, which has the same socket, the values from its report are answered instead.
  EXPECT_EQ(joined["result"], json({{"host", "box"}, {"daemon_version", "0.1.0-standin"},
                                    {"protocol", 1}}))
      << joined.dump();
  // The same connection as before, but the process id is now the far daemon's.
  json hello = link.Hello();
  EXPECT_EQ(hello["result"]["pid"], far.pid()) << hello.dump();
  json sessions = link.Call("list-sessions")["result"]["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["name"], "far-work");
  {
    // Needs a connection of its own: link is already joined, so a request on it would go to the
    // far daemon.
    Client linked(hd.d->socket());
    EXPECT_EQ(linked.Call("open-host-connection", {{"host", "old"}})["result"],
              json({{"host", "old"}, {"daemon_version", "0.9"}, {"protocol", 7}}));
  }

  // The app's own dial through the host.
  ::kelvo::session::HostConnectionInfo info;
  // The same join made by the client library, which must end up with a client that works and knows
  // the far daemon.
  auto vc = ::kelvo::session::DialVerbClientThroughHostAt(hd.d->socket(), "box", "test", &info);
  ASSERT_TRUE(vc) << vc.error().Message();
  EXPECT_EQ(info.Host, "box");
  EXPECT_EQ((*vc)->Daemon().PID, far.pid());
  auto listed = (*vc)->Call("list-sessions");
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_NE(listed->text.find("far-work"), std::string::npos) << listed->text;
  (void)(*vc)->Close();

  // Refusals leave the connection a plain one of this daemon.
  struct Refusal {
    json params;
    std::string code;
  };
  // One connection serves all the refusals, so each has to leave it usable for the next.
  Client cl(hd.d->socket());
  for (const auto& r : std::vector<Refusal>{
           {{{"host", "elsewhere"}}, "host_not_found"},
           // A socket named by the request is never joined.
           {{{"host", "elsewhere"}, {"socket", far.socket()}}, "host_not_found"},
           {{{"host", "cold"}}, "unreachable"},
           {{{"host", "fake"}}, "unreachable"},
           {{{"host", "loop"}}, "unreachable"},
       }) {
    SCOPED_TRACE(r.params.dump());
    json reply = cl.Call("open-host-connection", r.params);
    EXPECT_EQ(reply["error"]["code"], r.code) << reply.dump();
    // The near daemon's process id shows that the failed join did not hand the connection over.
    EXPECT_EQ(cl.Call("hello", {{"protocol", 1}})["result"]["pid"], hd.d->pid());
  }

  // The far daemon's end ends the joined connection.
  far.Stop();
  // link has been joined since its first call, so the end of the far daemon has to reach it
  // through the near one.
  EXPECT_TRUE(link.Closed(kWait));
}

// ---------------------------------------------------------------------------------------
// Files

TEST(DaemonFiles, FileStatAnswersForItsHomeButNotItsCredentials) {
  // Covers the ways to write a path (from ~, relative to the home, absolute), links, missing
  // files, and the credentials folder reached both directly and through a link.
  base::testutil::TempDir tmp("kelvo-files");
  const std::string home = tmp.path() + "/home";
  std::filesystem::create_directories(home + "/proj/dir");
  std::filesystem::create_directories(home + "/.ssh");
  ASSERT_TRUE(base::WriteFile(home + "/proj/a.txt", "hello"));
  ASSERT_TRUE(base::WriteFile(home + "/.ssh/id", "key"));
  std::filesystem::create_directory_symlink(home + "/proj/dir", home + "/link");
  // A harmless name that leads into .ssh: a check of the path's text alone would let it through.
  std::filesystem::create_directory_symlink(home + "/.ssh", home + "/sneaky");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));

  struct Case {
    json params;
    json result;       // null: an error
    std::string code;  // the error's
  };
  // In the results "." and the final slash are gone, and a link is answered under its own path,
  // with link_kind telling what it leads to. A missing file is an answer with exists false, not an
  // error.
  for (const auto& c : std::vector<Case>{
           {{{"path", "~/proj/a.txt"}},
            {{"path", home + "/proj/a.txt"}, {"exists", true}, {"size", 5}, {"info", {{"kind", "file"}}}},
            ""},
           {{{"path", "proj/./dir/"}},
            {{"path", home + "/proj/dir"}, {"exists", true}, {"size", 4096}, {"info", {{"kind", "dir"}}}},
            ""},
           {{{"path", "~/link"}},
            {{"path", home + "/link"},
             {"exists", true},
             {"size", 4096},
             {"info", {{"kind", "symlink"}, {"link_kind", "dir"}}}},
            ""},
           {{{"path", "/nowhere/x"}}, {{"path", "/nowhere/x"}, {"exists", false}}, ""},
           {{{"path", "~/.ssh/id"}}, nullptr, "permission_denied"},
           {{{"path", "~/sneaky/id"}}, nullptr, "permission_denied"},
           {json::object(), nullptr, "invalid_params"},
       }) {
    SCOPED_TRACE(c.params.dump());
    json reply = cl.Call("file-stat", c.params);
    // A null result marks a case that must fail, and then the error code alone is compared.
    if (c.result.is_null()) {
      EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
      continue;
    }
    json got = reply["result"];
    // A folder's size is the file system's own.
    if (got.value("info", json::object()).value("kind", "") == "dir" ||
        got.value("info", json::object()).value("link_kind", "") == "dir") {
      // Brings the size to the figure the table uses, so that the whole object can be compared at
      // once.
      got["size"] = 4096;
    }
    EXPECT_EQ(got, c.result) << reply.dump();
  }
}

TEST(DaemonFiles, FileReadGivesRegularFilesWithinTheCap) {
  base::testutil::TempDir tmp("kelvo-files");
  const std::string home = tmp.path() + "/home";
  std::filesystem::create_directories(home + "/.ssh");
  // The explicit length keeps the zero byte and what follows it, so the test shows that content is
  // not cut off there.
  ASSERT_TRUE(base::WriteFile(home + "/a.bin", std::string("hi\0there", 8)));
  ASSERT_TRUE(base::WriteFile(home + "/.ssh/id", "key"));
  // Opening a pipe for reading normally blocks until a writer comes, and none does here. The
  // daemon has to refuse it without getting stuck.
  ASSERT_EQ(::mkfifo((home + "/pipe").c_str(), 0600), 0);
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));

  json whole = cl.Call("file-read", {{"path", "~/a.bin"}});
  EXPECT_EQ(whole["result"]["content"], base::base64::Encode(std::string("hi\0there", 8))) << whole.dump();
  EXPECT_EQ(whole["result"]["path"], home + "/a.bin");
  // The file has exactly 8 bytes. "length" is a cap on the whole file, not a request for a part: 8
  // gives everything, and 7 below is too_large rather than a shortened answer.
  EXPECT_EQ(cl.Call("file-read", {{"path", "a.bin"}, {"length", 8}})["result"]["content"],
            whole["result"]["content"]);
  // "~" is the home folder itself, so it is refused like the pipe: it exists but is no regular
  // file.
  const std::pair<json, std::string> refused[] = {
      {{{"path", "a.bin"}, {"length", 7}}, "too_large"},
      {{{"path", "pipe"}}, "not_a_file"},
      {{{"path", "~"}}, "not_a_file"},
      {{{"path", "missing"}}, "not_found"},
      {{{"path", "~/.ssh/id"}}, "permission_denied"},
      {json::object(), "invalid_params"},
  };
  for (const auto& [params, code] : refused) {
    json reply = cl.Call("file-read", params);
    EXPECT_EQ(reply["error"]["code"], code) << params.dump() << " " << reply.dump();
  }
}

// Paths are bytes: one that is not UTF-8 comes in Base64 beside its text, and the reply names
// it the same way; the text alone names the file whose name it is.
TEST(DaemonFiles, PathsThatAreNotUTF8ComeAsBytes) {
  base::testutil::TempDir tmp("kelvo-files");
  const std::string home = tmp.path() + "/home";
  std::filesystem::create_directories(home);
  // Each group ef bf bd is U+FFFD, the replacement character. This is what "bad\xff\xfe.txt" looks
  // like once its two invalid bytes are replaced, yet here it is the real name of a second file.
  const std::string alike = "bad\xef\xbf\xbd\xef\xbf\xbd.txt";
  ASSERT_TRUE(base::WriteFile(home + "/bad\xff\xfe.txt", "bytes"));
  ASSERT_TRUE(base::WriteFile(home + "/" + alike, "look-alike"));
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));

  // The bytes include the "~/", so the home folder is expanded in this form too.
  const std::string exact = base::base64::Encode("~/bad\xff\xfe.txt");
  // Text and bytes name different files here, and the content shows that the bytes win.
  json read = cl.Call("file-read", {{"path", "~/" + alike}, {"path_data", exact}});
  EXPECT_EQ(read["result"]["content"], base::base64::Encode("bytes")) << read.dump();
  EXPECT_EQ(read["result"]["path_data"], base::base64::Encode(home + "/bad\xff\xfe.txt")) << read.dump();
  json other = cl.Call("file-read", {{"path", "~/" + alike}});
  EXPECT_EQ(other["result"]["content"], base::base64::Encode("look-alike")) << other.dump();
  // The name is valid UTF-8, so the text is enough and the reply adds no bytes.
  EXPECT_FALSE(other["result"].contains("path_data"));
  json stat = cl.Call("file-stat", {{"path", "~/" + alike}, {"path_data", exact}});
  EXPECT_EQ(stat["result"]["exists"], true) << stat.dump();
  // "bytes" has 5 characters and "look-alike" has 10, so the size tells which file was looked at.
  EXPECT_EQ(stat["result"]["size"], 5);
  EXPECT_EQ(stat["result"]["path_data"], base::base64::Encode(home + "/bad\xff\xfe.txt"));
  // Bad Base64 is an error: the daemon must not fall back to the text.
  EXPECT_EQ(cl.Call("file-stat", {{"path", "x"}, {"path_data", "not base64!"}})["error"]["code"], "invalid_params");
}

// ---------------------------------------------------------------------------------------
// Usage

TEST(ProcStat, ReadsTheFieldsAfterTheCommandName) {
  // Fields 4 (ppid), 14-17 (times), 22 (start) and 24 (rss) of proc(5).
  const std::string tail = " S 7 1 1 0 -1 0 0 0 0 0 10 20 3 4 20 0 1 0 555 0 9 rest\n";
  struct Case {
    std::string line;
    std::optional<pid_t> pid;
  };
  // A command name may itself hold blanks and brackets, so it ends at the last closing bracket: in
  // the second line it is "a) b (c)) d". The last two lines are refused, one for having too few
  // fields and the other for a process id that is no number.
  for (const auto& c : std::vector<Case>{
           {"42 (sh)" + tail, 42},
           {"43 (a) b (c)) d)" + tail, 43},
           {"44 (short) S 7 1", std::nullopt},
           {"x (sh)" + tail, std::nullopt},
       }) {
    SCOPED_TRACE(c.line);
    auto st = ParseProcStat(c.line);
    ASSERT_EQ(st.has_value(), c.pid.has_value());
    // A refused line has nothing more to compare.
    if (!st) continue;
    EXPECT_EQ(st->pid, *c.pid);
    EXPECT_EQ(st->ppid, 7);
    EXPECT_EQ(st->ticks, 37u);
    EXPECT_EQ(st->start, 555u);
    EXPECT_EQ(st->rss_pages, 9);
  }
}

// Runs one pane that keeps a processor busy beside one that waits at its shell, and tells them
// apart by their share, process count and memory.
TEST(DaemonUsage, BusyAndIdlePanes) {
  base::testutil::TempDir tmp("kelvo-usage");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  // The shell starts yes in the background and waits for it, so the pane has two processes: one
  // that burns time and one that sleeps.
  json busy = cl.Call("new-session", {{"name", "busy"},
                                      {"window", true},
                                      {"command", {"/bin/sh", "-c", "yes > /dev/null & wait"}}});
  ASSERT_TRUE(busy.contains("result")) << busy.dump();
  ASSERT_TRUE(cl.Call("new-session", {{"name", "idle"}, {"window", true}}).contains("result"));
  // Each session has a single window, so the first one listed is the pane looked for.
  auto paneOf = [&](const std::string& session) {
    return cl.Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"]
        .get<std::string>();
  };
  const std::string busy_pane = paneOf("busy"), idle_pane = paneOf("idle");

  json last;
  // Searches the latest reply held in last, and gives null when the pane is not in it.
  auto row = [&](const std::string& pane) {
    for (const auto& p : last["panes"]) {
      if (p["window"] == pane) return p;
    }
    return json();
  };
  // Shares come from two readings; a fresh shell's first one may still show its start.
  EXPECT_TRUE(base::testutil::Eventually(
      [&] {
        last = cl.Call("pane-usage")["result"];
        json b = row(busy_pane), i = row(idle_pane);
        // The is_object checks must come first: reading a number out of a missing row would throw
        // instead of letting the poll try again.
        return b.is_object() && i.is_object() && b["cpu_pct"].get<double>() > 50 &&
               b["procs"] == 2 && i["cpu_pct"].get<double>() < 5 && i["procs"] == 1;
      },
      kWait))
      << last.dump();
  EXPECT_EQ(last["supported"], true);
  EXPECT_EQ(row(busy_pane)["session"], "busy");
  EXPECT_EQ(row(idle_pane)["session"], "idle");
  EXPECT_GT(row(idle_pane)["rss"].get<int64_t>(), 0);
  // The busy pane's figure covers yes as well as its shell, so it has to be above that of a shell
  // alone.
  EXPECT_GT(row(busy_pane)["rss"].get<int64_t>(), row(idle_pane)["rss"].get<int64_t>());
  const json& m = last["machine"];
  // The daemon runs on the same machine as the test, so both must count the same processors.
  EXPECT_EQ(m["cores"], sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_EQ(m["load_ok"], true);
  EXPECT_GE(m["load1"].get<double>(), 0);
  EXPECT_GT(m["mem_pct"].get<double>(), 0);
  EXPECT_LE(m["mem_pct"].get<double>(), 100);

  // A closed pane leaves the list.
  ASSERT_TRUE(cl.Call("kill-session", {{"session", "busy"}}).contains("result"));
  EXPECT_TRUE(base::testutil::Eventually(
      [&] {
        // Asks again on each try, since the pane may remain listed for a while after its session
        // was killed.
        last = cl.Call("pane-usage")["result"];
        return last["panes"].size() == 1 && row(idle_pane).is_object();
      },
      kWait))
      << last.dump();
}

}  // namespace
}  // namespace standin::kelvo::testing
