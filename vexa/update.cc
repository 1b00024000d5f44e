/*
 * Looks for a newer version in a feed, downloads and verifies it, and has a shell helper exchange
 * the application folders after this process ends. UpdaterModule::Check yields an Update, whose
 * Install calls installUpdate; that tries a matching delta, falls back to the full package, and
 * hands the new folder to stageBundle, which starts the helper. pendingUpdate holds the latest
 * staged update for the later steps. The helper moves the old folder aside first and puts it back
 * if the new one cannot be moved in. relaunchUpdated must run before the process ends, as the
 * helper looks for its marker only after the swap.
 */
#include "vexa/update.h"

#include "vexa/errors.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/format.h"
#include "base/log.h"
#include "base/sha256.h"
#include "vexa/app.h"
#include "vexa/launch.h"
#include "vexa/netproxy/netproxy.h"

extern char** environ;

namespace vexa {

namespace fs = std::filesystem;

namespace {

// The program as it was started: for a relaunch and for finding the application folder.
struct startRecord {
  std::string exe;
  std::vector<std::string> args;  // without the program name
  std::string dir;
};
const startRecord& started() {
  static const startRecord r = [] {
    startRecord s{startExe(), programArgs(), launchStartDir()};
    if (!s.args.empty()) s.args.erase(s.args.begin());
    return s;
  }();
  return r;
}

// The helper is a direct child and the new folder lies inside work, so a discarded record needs
// its helper killed and reaped before work is deleted.
struct stagedUpdate {
  std::string work, bundle, target;
  pid_t helper = -1;
};
// Null while nothing is staged. Writers use exchange, so just one of them gets the old record and
// has to kill its helper and delete its folder.
std::atomic<std::shared_ptr<stagedUpdate>> pendingUpdate;

// The helper that swaps the application folders once the running process has ended. Its
// values come only as positional arguments: nothing from the update is ever part of the
// script's text.
constexpr const char* helperScript = R"sh(pid=$1 start=$2 target=$3 new=$4 work=$5 exe=$6
shift 6
trap '' HUP
# The same process: its start time is part of the test, so a reused process id ends the wait.
alive() {
  if [ -r "/proc/$pid/stat" ]; then
    s=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f20) || return 1
    [ "$s" = "$start" ]
  else
    kill -0 "$pid" 2>/dev/null
  fi
}
while alive; do sleep 0.05; done
if mv -- "$target" "$work/old"; then
  mv -- "$new" "$target" || mv -- "$work/old" "$target"
fi
relaunch=
[ -e "$work/relaunch" ] && relaunch=1
rm -rf -- "$work"
[ -n "$relaunch" ] && exec "$target/$exe" "$@"
exit 0
)sh";

// The start time of this process as /proc gives it (clock ticks since boot); empty when
// there is no /proc.
std::string selfStartTime() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands here in parentheses and may itself contain spaces or parentheses, so
  // fields are counted from after the last closing one.
  auto close = all.rfind(") ");
  if (close == std::string::npos) return "";
  std::string rest = all.substr(close + 2);
  size_t start = 0;
  // Nineteen hops lead from field 3 to field 22, the start time. The helper's cut -f20 picks the
  // same field; if the two differed, it would take this process for ended at once.
  for (int field = 1; field < 20; field++) {
    start = rest.find(' ', start);
    if (start == std::string::npos) return "";
    start++;
  }
  return rest.substr(start, rest.find(' ', start) - start);
}

// Starts a program in a session of its own, not waited for.
base::Result<pid_t> spawnDetached(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return base::Err(base::PathErr("start", argv[0], rc));
  return pid;
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
  return s.substr(i);
}

// The version an application folder says it holds.
std::optional<std::string> folderVersion(const std::string& dir) {
  std::string p = dir + "/" + appVersionFile;
  struct stat st;
  // lstat does not follow links: a symbolic link counts as no version, as does a file above 4096
  // bytes.
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) return std::nullopt;
  auto text = base::ReadFile(p);
  if (!text) return std::nullopt;
  std::string v = trim(*text);
  if (v.empty() || v.find('\n') != std::string::npos) return std::nullopt;
  return v;
}

// RFC 3339 ("2024-05-01T10:00:00Z", fractions and offsets allowed); none when unreadable.
std::optional<std::chrono::system_clock::time_point> parseRFC3339(const std::string& s) {
  int Y, M, D, h, m, sec;
  char T;
  int used = 0;
  // %n stores the number of characters used and is not counted in the result. For the example
  // above it is 19, which leaves "Z" in rest.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &Y, &M, &D, &T, &h, &m, &sec, &used) != 7) return std::nullopt;
  if (T != 'T' && T != 't') return std::nullopt;
  std::string rest = s.substr(size_t(used));
  int64_t nanos = 0;
  if (!rest.empty() && rest[0] == '.') {
    size_t i = 1;
    // ".25" adds 200000000 and 50000000. After nine digits scale is 0 and further digits change
    // nothing.
    int64_t scale = 100000000;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
      nanos += (rest[i] - '0') * scale;
      scale /= 10;
      i++;
    }
    rest = rest.substr(i);
  }
  int offset = 0;
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int oh = std::atoi(rest.substr(1, 2).c_str()), om = std::atoi(rest.substr(4, 2).c_str());
    offset = (oh * 60 + om) * 60 * (rest[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  // timegm ignores the local time zone. The offset is then subtracted: 10:00 at +02:00 has an
  // offset of 7200 and becomes 08:00 UTC.
  time_t t = timegm(&tm);
  return std::chrono::system_clock::from_time_t(t - offset) + std::chrono::nanoseconds(nanos);
}

// A body as the update path's reader.
class bodyReader final : public update::Reader {
 public:
  explicit bodyReader(std::unique_ptr<base::http::Body> b) : b_(std::move(b)) {}
  base::Result<size_t> Read(char* buf, size_t n) override { return b_->Read(buf, n); }

 private:
  std::unique_ptr<base::http::Body> b_;
};

class fileReader final : public update::Reader {
 public:
  explicit fileReader(int fd) : fd_(fd) {}
  ~fileReader() override { ::close(fd_); }
  base::Result<size_t> Read(char* buf, size_t n) override {
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      // Zero is the end of the file; EINTR means a signal came before any data, so the read is
      // repeated.
      if (r >= 0) return size_t(r);
      if (errno != EINTR) return base::Err(base::ErrnoErr(errno));
    }
  }

 private:
  int fd_;
};

class feedSource final : public UpdateSource {
 public:
  explicit feedSource(std::string feed) : feed_(std::move(feed)) {}
  base::Result<std::unique_ptr<update::Reader>> Manifest(std::stop_token ctx, bool pre) override {
    std::string url = pre ? TRY(update::ResolvePrereleaseFeed(ctx, feed_, httpGet))
                          : TRY(update::ResolveFeed(ctx, feed_, httpGet));
    return httpGet(ctx, url);
  }
  base::Result<std::unique_ptr<update::Reader>> Open(std::stop_token ctx, const std::string& url) override {
    return httpGet(ctx, url);
  }

 private:
  std::string feed_;
};

bool production() { return !IsDev(); }

std::string randomFolder(const std::string& parent, const std::string& prefix) {
  // mkdtemp fills in the X's and creates the folder with mode 0700. On failure errno tells why,
  // and installUpdate reports it.
  std::string tmpl = parent + "/" + prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return "";
  return tmpl;
}

// Copies at most size + 1 bytes of the address into path, then checks size and signature.
base::Status download(std::stop_token ctx, const update::Getter& fetch, const std::string& url, int64_t size,
                      const std::string& signature, const std::string& key, const std::string& path,
                      const std::function<void(int64_t, int64_t)>& progress) {
  auto body = TRY(fetch(ctx, url));
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  base::Sha256 hash;
  std::vector<char> buf(64 * 1024);
  int64_t n = 0;
  auto last = std::chrono::steady_clock::time_point{};
  bool reported = false;
  std::optional<base::Error> err;
  // One byte past size is asked for so that a body that is too long shows without being read
  // whole: with size 10 the loop ends at 11 and the size check fails.
  while (n < size + 1) {
    size_t want = size_t(std::min<int64_t>(int64_t(buf.size()), size + 1 - n));
    auto got = body->Read(buf.data(), want);
    // The reader's report: at the first read, at the end, at an error, else every 100 ms.
    if (got) n += int64_t(*got);
    auto now = std::chrono::steady_clock::now();
    if (progress && (!got || *got == 0 || n == size || !reported || now - last > std::chrono::milliseconds(100))) {
      progress(n, size);
      last = now;
      reported = true;
    }
    if (!got) {
      err = got.error();
      break;
    }
    if (*got == 0) break;
    std::string_view chunk(buf.data(), *got);
    if (int e = base::WriteAllFd(fd, chunk); e != 0) {
      err = base::PathErr("write", path, e);
      break;
    }
    hash.Write(chunk);
  }
  // Closed before err is looked at, so no path leaks the descriptor. close can itself be the first
  // to report a failed write.
  int closed = ::close(fd);
  if (err) return base::Err(base::Errorf("downloading: %w", *err));
  if (closed != 0) return base::Err(base::Errorf("downloading: %w", base::PathErr("close", path, errno)));
  if (n != size) return base::Err(base::Errorf("downloaded %d bytes, want %d", n, size));
  auto digest = hash.Sum();
  return update::Verify(key, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), signature);
}

base::Status applyDelta(std::stop_token ctx, const update::Getter& fetch, const update::Delta& d, const std::string& key,
                        const std::string& version, const std::string& target, const std::string& work,
                        const std::string& build, const std::function<void(int64_t, int64_t)>& progress) {
  if (d.Size < 1 || d.Size > update::MaxArchiveSize) return base::Err(base::Errorf("invalid size %d", d.Size));
  std::string file = work + "/update.delta";
  TRY(download(ctx, fetch, d.URL, d.Size, d.Signature, key, file, progress));
  auto r = TRY(update::OpenReaderAt(file));
  // Created only once the delta has been verified. The new folder takes its name from target and
  // is the one entry stageBundle expects in build.
  if (::mkdir(build.c_str(), 0755) != 0) return base::Err(base::PathErr("mkdir", build, errno));
  return update::ApplyDelta(*r, d.Size, d.From, version, target, build + "/" + fs::path(target).filename().string());
}

}  // namespace

UpdaterModule Updater;
std::atomic<std::shared_ptr<UpdateSource>> updateSource;
std::atomic<bool> prereleases{false};

bool isLoopback(std::string_view host) { return host == "localhost" || base::http::IsLoopbackIP(host); }

// One object for the process, filled at the first call. A change made through the reference
// applies to each later httpGet.
base::http::Options& updateClient() {
  static base::http::Options opts = netproxy::Transport();
  return opts;
}

base::Result<std::unique_ptr<update::Reader>> httpGet(std::stop_token ctx, const std::string& url) {
  auto u = TRY(base::http::ParseURL(url));
  // Tested before any connection is made: http passes for localhost, and for another host only if
  // it is a loopback IP.
  if (!(u.scheme == "https" || (u.scheme == "http" && isLoopback(u.host)))) {
    return base::Err(base::Errorf("refusing to download %s: updates need HTTPS", url));
  }
  auto resp = TRY(base::http::Get(ctx, url, {{"User-Agent", "vexa-updater"}}, updateClient()));
  if (resp.code != 200) return base::Err(base::Errorf("GET %s: %s", url, resp.status));
  return std::unique_ptr<update::Reader>(std::make_unique<bodyReader>(std::move(resp.body)));
}

std::string executableName() { return fs::path(started().exe).filename().string(); }

base::Result<std::string> installTarget() {
  std::string exe = started().exe;
  std::error_code ec;
  // A start through a symbolic link is traced to the real folder. If that fails, the path stays as
  // it was and the version test decides.
  auto resolved = fs::canonical(exe, ec);
  if (!ec) exe = resolved.string();
  std::string dir = fs::path(exe).parent_path().string();
  if (exe.empty() || !folderVersion(dir)) return base::Err("vexa: only app folders can update themselves");
  return dir;
}

bool UpdaterModule::Enabled() {
  const auto& b = buildSettings();
  if (b.packageUpdateFeed.empty() || b.packageUpdateKey.empty() || !production()) return false;
  auto target = installTarget();
  if (!target) return false;
  // Making a folder is the test of write access, since installUpdate needs the same right in the
  // same parent. Each call that gets this far thus touches the disk.
  std::string probe = randomFolder(fs::path(*target).parent_path().string(), ".vexa-update-");
  if (probe.empty()) return false;
  ::rmdir(probe.c_str());
  return true;
}

base::Result<std::optional<Update>> checkUpdate(std::stop_token ctx, UpdateSource& source, const std::string& key,
                                                const std::string& current, bool pre) {
  auto wrap = [](const base::Error& e) { return base::Errorf("vexa: checking for updates: %w", e); };
  auto body = source.Manifest(ctx, pre);
  if (!body) return base::Err(wrap(body.error()));
  std::string text;
  std::vector<char> buf(64 * 1024);
  // A longer manifest is cut at the limit, not reported as too long; JSON that lost its end then
  // fails to decode.
  while (int64_t(text.size()) < update::MaxManifestSize) {
    size_t want = size_t(std::min<int64_t>(int64_t(buf.size()), update::MaxManifestSize - int64_t(text.size())));
    auto n = (*body)->Read(buf.data(), want);
    if (!n) return base::Err(wrap(n.error()));
    if (*n == 0) break;
    text.append(buf.data(), *n);
  }
  auto m = update::DecodeManifest(text);
  if (!m) return base::Err(wrap(m.error()));
  if (m->Version.empty() || m->URL.empty() || m->Signature.empty()) {
    return base::Err(base::Error("vexa: checking for updates: incomplete manifest"));
  }
  if (update::Compare(m->Version, current) <= 0) return std::optional<Update>{};
  Update u;
  u.Version = m->Version;
  u.Notes = m->Notes;
  if (auto d = parseRFC3339(m->Date)) u.Date = *d;
  // Install works from these copies, so it installs the version that was checked even if the feed
  // has changed since.
  u.manifest = *m;
  u.key = key;
  u.current = current;
  return std::optional<Update>(std::move(u));
}

base::Result<std::optional<Update>> UpdaterModule::Check(std::stop_token ctx) {
  if (!Enabled()) return base::Err(ErrUpdatesDisabled());
  // Loaded once and kept in the Update, so Install opens the package from the source that gave the
  // manifest.
  std::shared_ptr<UpdateSource> source = updateSource.load();
  if (!source) source = std::make_shared<feedSource>(buildSettings().packageUpdateFeed);
  auto u = TRY(checkUpdate(ctx, *source, buildSettings().packageUpdateKey, App().Version(), prereleases.load()));
  if (u) u->source = source;
  return u;
}

base::Status Update::Install(std::stop_token ctx, const std::function<void(int64_t, int64_t)>& progress) {
  std::string target = TRY(installTarget());
  update::Getter fetch = httpGet;
  if (source) {
    fetch = [s = source](std::stop_token c, const std::string& url) { return s->Open(c, url); };
  }
  if (auto st = installUpdate(ctx, fetch, manifest, key, current, target, progress); !st) {
    return base::Err(base::Errorf("vexa: installing the update: %w", st.error()));
  }
  return base::Ok();
}

// Works in a folder beside target, where the helper's moves can be plain renames. Until
// stageBundle succeeds, each way out deletes that folder, and the installed application stays as
// it was.
base::Status installUpdate(std::stop_token ctx, const update::Getter& fetch, const update::Manifest& m,
                           const std::string& key, const std::string& current, const std::string& target,
                           const std::function<void(int64_t, int64_t)>& progress) {
  std::string pub = TRY(update::ParsePublicKey(key));
  std::string parent = fs::path(target).parent_path().string();
  // A private folder: nothing downloaded can be read or changed by others before it is used.
  std::string work = randomFolder(parent, "." + fs::path(target).filename().string() + ".update-");
  if (work.empty()) return base::Err(base::Errorf("cannot write next to the app: %w", base::ErrnoErr(errno)));
  bool staged = false;
  // Runs at each return, also those inside TRY. Once staged is true the folder belongs to the
  // helper. The error code keeps remove_all from throwing out of the destructor.
  struct cleanup {
    const std::string& work;
    bool& staged;
    ~cleanup() {
      if (!staged) {
        std::error_code ec;
        fs::remove_all(work, ec);
      }
    }
  } cleaned{work, staged};
  std::string build = work + "/app";
  auto stage = [&]() -> base::Status {
    TRY(stageBundle(work, build, target, m.Version));
    staged = true;
    return base::Ok();
  };

  if (const update::Delta* d = m.delta(current)) {
    auto st = applyDelta(ctx, fetch, *d, pub, m.Version, target, work, build, progress);
    // Only a failed delta leads on to the full package; an error from stage() after a good delta
    // is final.
    if (st) return stage();
    if (ctx.stop_requested()) return st;
    base::Logf("vexa: downloading the whole update, as its delta update failed: %v", st.error().Message());
    std::error_code ec;
    // Leftovers of the delta would mix with the unpacked package, and stageBundle accepts just one
    // entry. A build that was not created yet is no error here.
    fs::remove_all(build, ec);
    if (ec) return base::Err(base::PathErr("remove", build, ec.value()));
  }
  if (m.Size < 1 || m.Size > update::MaxArchiveSize) return base::Err(base::Errorf("invalid size %d", m.Size));
  std::string file = work + "/update.tar.gz";
  TRY(download(ctx, fetch, m.URL, m.Size, m.Signature, pub, file, progress));
  // Unpacking waits until download has checked the whole file, so unverified data never reaches
  // ExtractArchive.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", file, errno));
  fileReader r(fd);
  TRY(update::ExtractArchive(r, build));
  return stage();
}

// Judges the unpacked folder, then starts the helper and records it. target itself is not changed
// here.
base::Status stageBundle(const std::string& work, const std::string& build, const std::string& target,
                         const std::string& want) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(build, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return base::Err(base::PathErr("open", build, ec.value()));
  std::string bundle = names.size() == 1 ? build + "/" + names[0] : "";
  struct stat st;
  bool folder = !bundle.empty() && ::lstat(bundle.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::optional<std::string> version = folder ? folderVersion(bundle) : std::nullopt;
  std::string exe = executableName();
  struct stat ex;
  // The executable must bear the name of the running one, because the helper starts it by that
  // name after the swap.
  if (!version || exe.empty() || ::lstat((bundle + "/" + exe).c_str(), &ex) != 0 || !S_ISREG(ex.st_mode)) {
    return base::Err("the update holds no app bundle");
  }
  // The manifest is not signed, the package is: a signed older package under a newer
  // manifest must not roll the application back.
  if (*version != want) return base::Err(base::Errorf("the update holds version %s, not %s", *version, want));
  // Compared with the folder on disk, not with the running program. If that folder has no readable
  // version, this test is skipped.
  if (auto running = folderVersion(target); running && update::Compare(*version, *running) <= 0) {
    return base::Err(base::Errorf("the update's version %s is not newer than %s", *version, *running));
  }

  // "vexa-update" becomes $0 and the next six values $1 to $6, in the order the script reads them.
  // It shifts those away, so "$@" is left with the program's own arguments.
  std::vector<std::string> argv = {"/bin/sh", "-c",   helperScript, "vexa-update", std::to_string(::getpid()),
                                   selfStartTime(), target, bundle, work, exe};
  for (const auto& a : started().args) argv.push_back(a);
  pid_t helper = TRY(spawnDetached(argv, ""));
  auto staged = std::make_shared<stagedUpdate>(stagedUpdate{work, bundle, target, helper});
  // The old helper is killed before its folder goes, so it cannot act on a half-deleted one, and
  // waitpid keeps it from staying as a zombie.
  if (auto old = pendingUpdate.exchange(staged)) {
    ::kill(old->helper, SIGKILL);
    ::waitpid(old->helper, nullptr, 0);
    fs::remove_all(old->work, ec);
  }
  return base::Ok();
}

const char* updateHelperScript() { return helperScript; }

std::optional<int> pendingHelper() {
  auto p = pendingUpdate.load();
  if (!p) return std::nullopt;
  return p->helper;
}

void dropPending() {
  if (auto old = pendingUpdate.exchange(nullptr)) {
    ::kill(old->helper, SIGKILL);
    ::waitpid(old->helper, nullptr, 0);
    std::error_code ec;
    fs::remove_all(old->work, ec);
  }
}

// The helper tests only whether this file exists. False means that nothing is staged or the file
// could not be made, and the start is left to the caller.
bool relaunchUpdated() {
  auto p = pendingUpdate.load();
  if (!p) return false;
  int fd = ::open((p->work + "/relaunch").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Returns except after a development launch. With a staged update the new program starts only when
// the caller has let this process end.
void relaunchNow() {
  if (devLaunched()) {
    // _exit does not flush stdio buffers, so this is done first.
    std::fflush(nullptr);
    ::_exit(75);
  }
  // The helper will start the new version; going on would start the program a second time.
  if (relaunchUpdated()) return;
  const auto& s = started();
  std::vector<std::string> argv;
  // The installed application folder's program, else the program as it was started.
  if (auto target = installTarget()) {
    argv.push_back(*target + "/" + executableName());
  } else if (!s.exe.empty()) {
    argv.push_back(s.exe);
  } else {
    return;
  }
  for (const auto& a : s.args) argv.push_back(a);
  if (auto pid = spawnDetached(argv, s.dir); !pid) base::Logf("vexa: relaunch: %v", pid.error().Message());
}

}  // namespace vexa
