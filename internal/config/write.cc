#include "internal/config/write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {
namespace {

struct selfWrite {
  base::Sha256::Digest sum{};
  uint64_t seq = 0;
};

struct selfWrites {
  std::mutex mu;
  std::array<selfWrite, 8> entries{};
  uint64_t seq = 0;
};

selfWrites& ring() {
  static selfWrites* r = new selfWrites();
  return *r;
}

std::string ResolveLinks(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

std::string DirOf(const std::string& path) {
  size_t i = path.rfind('/');
  if (i == std::string::npos) return ".";
  if (i == 0) return "/";
  return path.substr(0, i);
}

base::Error WriteErr(base::Error cause) {
  return base::Errorf("failed to write config file: %w", cause);
}

}  // namespace

bool configTextHoldsSecret(std::string_view data) {
  auto cfg = DecodeUserConfig(data);
  // Text we cannot read is judged by whether it has a notify table at all.
  if (!cfg) return data.find("notify") != std::string_view::npos;
  const NotifyConfig& n = cfg->Notify;
  return (n.Ntfy && !n.Ntfy->Token.empty()) ||
         (n.Pushover && (!n.Pushover->User.empty() || !n.Pushover->Token.empty())) ||
         (n.Webhook && !n.Webhook->Token.empty());
}

void noteSelfWrite(std::string_view data) {
  selfWrites& r = ring();
  std::lock_guard lock(r.mu);
  ++r.seq;
  r.entries[r.seq % 8] = {base::Sha256Sum(data), r.seq};
}

uint64_t lastSelfWrite() {
  selfWrites& r = ring();
  std::lock_guard lock(r.mu);
  return r.seq;
}

uint64_t selfWriteAfter(const base::Sha256::Digest& sum, uint64_t after) {
  selfWrites& r = ring();
  std::lock_guard lock(r.mu);
  uint64_t best = 0;
  for (const auto& e : r.entries) {
    if (e.seq > after && e.sum == sum && e.seq > best) best = e.seq;
  }
  return best;
}

base::Status writeConfigBytes(std::string_view data, const std::string& configPath) {
  if (auto st = base::MkdirAll(DirOf(configPath), 0750); !st) {
    return base::Err(base::Errorf("failed to create config directory: %w", st.error()));
  }
  // Renaming over a link that leads nowhere would put a new file in place of the person's link.
  if (auto broken = brokenLink(configPath)) return base::Err(WriteErr(*broken));
  std::string target = ResolveLinks(configPath);
  mode_t mode = 0600;
  if (auto info = base::Stat(target)) mode = info->mode & 0777;
  if (configTextHoldsSecret(data)) mode &= 0700;

  // The temporary is the app's save temporary, so a start after a killed write sweeps it.
  auto tmp = base::SaveTemp::Create(DirOf(target));
  if (!tmp) return base::Err(WriteErr(tmp.error()));
  // On the disk before the rename, so a crash never leaves an empty file in place of the old.
  if (auto st = tmp->Fill(data, mode); !st) return base::Err(WriteErr(st.error()));
  noteSelfWrite(data);
  if (auto st = tmp->RenameOver(target); !st) return base::Err(WriteErr(st.error()));
  return base::Ok();
}

}  // namespace kelvo::config
