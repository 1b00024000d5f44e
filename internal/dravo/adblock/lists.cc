/*
 * Keeps filter lists on disk and returns their texts, fetching again those that are absent or
 * older than kFresh. Load goes through the sources it is given, names each stored copy with file,
 * and calls download with the copy's modification time, which thus serves both as its age and as
 * the If-Modified-Since date. When a download fails, Load still reads the copy already stored.
 */
#include "internal/dravo/adblock/lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/http/client.h"
#include "base/http/url.h"
#include "base/task.h"

namespace dravo::adblock {

// Built on first use and kept for the program's life, so references into it stay valid. The ids
// also name the stored files, so a changed id no longer finds its old copy.
const std::vector<Source>& Catalog() {
  static const std::vector<Source> lists = {
      {"easylist", "EasyList", "https://easylist.to/easylist/easylist.txt"},
      {"easyprivacy", "EasyPrivacy", "https://easylist.to/easylist/easyprivacy.txt"},
      {"vandrel", "Vandrel's Ad and tracking server list",
       "https://pgl.yoyo.org/adservers/serverlist.php?hostformat=adblockplus&showintro=0&mimetype=plaintext"},
      {"easylist-china", "EasyList China", "https://easylist-downloads.adblockplus.org/easylistchina.txt"},
      {"quenby-cookie", "EasyList Cookie List", "https://secure.fanboy.co.nz/quenby-cookiemonster.txt"},
      {"quenby-social", "Quenby's Social Blocking List", "https://easylist.to/easylist/quenby-social.txt"},
      {"quenby-annoyance", "Quenby's Annoyance List", "https://secure.fanboy.co.nz/quenby-annoyance.txt"},
  };
  return lists;
}

// A catalog id wins; anything else must be an http or https URL with a host. Such a source gets
// the same text as ID and URL, which is how file tells it from a catalog entry.
std::optional<Source> Find(std::string_view id) {
  for (const Source& s : Catalog()) {
    if (s.ID == id) return s;
  }
  auto u = base::http::ParseURL(id);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->host.empty()) return std::nullopt;
  return Source{std::string(id), u->rawHost, std::string(id)};
}

std::string file(const Source& s) {
  if (s.ID != s.URL) return s.ID + ".txt";
  // A URL can hold slashes and be too long for a file name, so its bytes are hashed into 16 hex
  // digits. The result must stay the same between runs, or stored copies are not found.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s.URL) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "url-%016llx.txt", static_cast<unsigned long long>(h));
  return name;
}

namespace {

// Day and month names are spelled out here because strftime would follow the locale. The epoch
// gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string httpDate(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

// Looks past leading white space, within the first 64 bytes, for "[" or "!"; an HTML page served
// with status 200 starts with "<" and is refused.
bool looksLikeList(std::string_view body) {
  std::string_view head = body.substr(0, 64);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' ||
                           head.front() == '\n' || head.front() == '\f' || head.front() == '\v')) {
    head.remove_prefix(1);
  }
  return !head.empty() && (head.front() == '[' || head.front() == '!');
}

// Writes data beside path under a random name and renames it over path; the temporary file
// is gone on every way out.
base::Status replaceWith(const std::string& path, std::string_view data) {
  // The same folder keeps both names on one file system, which rename needs. mkstemp replaces the
  // X's in tmp itself.
  std::string tmp = base::filepath::Join({base::filepath::Dir(path), ".download-XXXXXX"});
  int fd = mkstemp(tmp.data());
  if (fd < 0) return base::Err(base::PathErr("open", tmp, errno));
  struct Remove {
    const std::string& p;
    // After a successful rename the name is gone and unlink just fails.
    ~Remove() { ::unlink(p.c_str()); }
  } remove{tmp};
  if (int e = base::WriteAllFd(fd, data); e != 0) {
    ::close(fd);
    return base::Err(base::PathErr("write", tmp, e));
  }
  if (::close(fd) != 0) return base::Err(base::PathErr("close", tmp, errno));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return base::Err(base::LinkErr("rename", tmp, path, errno));
  return base::Ok();
}

}  // namespace

base::Status download(std::stop_token stop, const std::string& url, const std::string& path,
                      std::optional<std::chrono::system_clock::time_point> since) {
  base::Deadline deadline = base::WithTimeout(stop, std::chrono::seconds(60));
  base::http::Header header;
  if (since) header.emplace_back("If-Modified-Since", httpDate(*since));
  auto resp = TRY(base::http::Get(deadline.get_token(), url, header, base::http::Options{}));
  auto arrived = std::chrono::system_clock::now();
  if (resp.code == 200) {
    std::string body;
    char buf[65536];
    while (body.size() < kMaxListBytes) {
      size_t n = TRY(resp.body->Read(buf, std::min(sizeof buf, kMaxListBytes - body.size())));
      if (n == 0) break;
      body.append(buf, n);
    }
    if (!looksLikeList(body)) return base::Err(base::Errorf("%s is no filter list", url));
    return replaceWith(path, body);
  }
  if (resp.code == 304) {
    // The server has nothing newer, so the stored file is marked as new and Load leaves it alone
    // for another kFresh. A time of 1700000000.25 s splits into 1700000000 s and 250000000 ns.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(arrived.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = static_cast<long>(ns % 1000000000);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return base::Err(base::PathErr("chtimes", path, errno));
    return base::Ok();
  }
  return base::Err(base::Errorf("%s: %s", url, resp.status));
}

base::Result<std::vector<std::string>> Load(std::stop_token stop, const std::string& folder,
                                            const std::vector<Source>& sources) {
  TRY(base::MkdirAll(folder, 0700));
  std::vector<std::string> texts;
  std::vector<base::Error> failures;
  auto now = std::chrono::system_clock::now();
  for (const Source& s : sources) {
    std::string path = base::filepath::Join({folder, file(s)});
    auto info = base::Stat(path);
    if (!info || now - info->mtime > kFresh) {
      std::optional<std::chrono::system_clock::time_point> since;
      if (info) since = info->mtime;
      if (auto st = download(stop, s.URL, path, since); !st) failures.push_back(base::Errorf("%s: %w", s.ID, st.error()));
    }
    // Runs after a failed download too, so an old copy still counts. Sources without a readable
    // file are skipped, so texts may be shorter than sources.
    if (auto text = base::ReadFile(path)) texts.push_back(std::move(*text));
  }
  // One usable text is enough for success, and the failures are then dropped; no sources at all
  // gives an empty result.
  if (!texts.empty() || failures.empty()) return texts;
  if (failures.size() == 1) return base::Err(failures[0]);
  std::string joined;
  for (const auto& f : failures) {
    if (!joined.empty()) joined += '\n';
    joined += f.Message();
  }
  return base::Err(base::Error(joined, "", failures[0]));
}

}  // namespace dravo::adblock
