#include "standin/kelvo/verblog.h"

#include <unistd.h>

#include <cstdlib>

#include "base/file.h"
#include "base/utf8.h"
#include "standin/kelvo/daemonlog.h"

namespace standin::kelvo {

namespace {

// Short texts only: a long one is cut, so that no request can grow a line without bound.
constexpr size_t kMaxText = 128;
constexpr size_t kMaxListed = 64;

// The arguments that say what a request was about; everything else is left out.
constexpr const char* kLoggedArgs[] = {"client", "version", "protocol", "types",     "session",
                                       "session_id", "window", "key", "host", "name",
                                       "workspace", "mode", "windows", "id", "action", "pane",
                                       "harness", "request_id", "decision", "edit_sha", "risk_ack",
                                       "client_id", "reply_to", "limit", "after", "before", "submit", "to",
                                       "count", "stage", "n", "fan_id", "siblings", "screen"};
// Of a listed object (a window's rectangle), these members.
constexpr const char* kListedMembers[] = {"window", "x", "y", "width", "height", "floating"};

json shortText(const std::string& s) { return std::string(base::utf8::TruncateBytes(s, kMaxText)); }

// A scalar as it is, a text cut short, a list of texts (event types) or of objects (window
// rectangles, their scalar members named above) up to kMaxListed; null for anything else.
json smallValue(const json& v) {
  if (v.is_string()) return shortText(v.get<std::string>());
  if (v.is_number() || v.is_boolean()) return v;
  if (v.is_array()) {
    json out = json::array();
    for (const auto& item : v) {
      if (out.size() == kMaxListed) break;
      if (item.is_string()) out.push_back(shortText(item.get<std::string>()));
      if (!item.is_object()) continue;
      json o = json::object();
      for (const char* key : kListedMembers) {
        auto it = item.find(key);
        if (it != item.end() && (it->is_string() || it->is_number() || it->is_boolean())) o[key] = smallValue(*it);
      }
      out.push_back(std::move(o));
    }
    return out;
  }
  return nullptr;
}

}  // namespace

base::Status VerbLog::OpenFromEnv() {
  const char* path = std::getenv(kVerbLogEnv);
  if (path == nullptr || *path == '\0') return base::Ok();
  int fd = TRY(OpenPrivateLog(path));
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return base::Ok();
}

void VerbLog::Record(const Request& req) {
  if (!enabled()) return;
  json line = {{"verb", shortText(req.verb)}};
  if (req.id && (req.id->is_number() || req.id->is_string())) line["id"] = smallValue(*req.id);
  if (req.params.is_object()) {
    json args = json::object();
    for (const char* key : kLoggedArgs) {
      auto it = req.params.find(key);
      if (it == req.params.end()) continue;
      json v = smallValue(*it);
      if (!v.is_null()) args[key] = std::move(v);
    }
    // The action a key ran; a program's command line elsewhere stays out.
    if (auto it = req.params.find("command"); req.verb == "run-command" && it != req.params.end() && it->is_string()) {
      args["command"] = shortText(it->get<std::string>());
    }
    if (!args.empty()) line["args"] = std::move(args);
    // Whether the request came as the person; never the nonce itself.
    if (req.params.contains("human_nonce")) line["human"] = true;
  }
  append(line);
}

void VerbLog::Command(std::string_view name) {
  if (!enabled()) return;
  append({{"verb", shortText(std::string(name))}});
}

bool VerbLog::enabled() {
  std::lock_guard lock(mu_);
  return fd_ >= 0;
}

void VerbLog::append(const json& line) {
  std::string text = dumpJson(line) + "\n";
  std::lock_guard lock(mu_);
  // One write per line: with O_APPEND the daemon's and the command line's lines never mix.
  if (fd_ >= 0) (void)base::WriteAllFd(fd_, text);
}

VerbLog& Verbs() {
  static VerbLog log;
  return log;
}

}  // namespace standin::kelvo
