#include "internal/harness/registry.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/embed.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/xdg.h"

namespace kelvo::harness {

const base::embed::FS& BundledData();

namespace {

using archivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

base::Error archiveError(archive* a) {
  const char* msg = archive_error_string(a);
  return base::Error(msg ? msg : "archive read failed");
}

// The gzip stream unpacked up to the cap; a longer stream is cut there and reads as a
// truncated archive.
struct unpacked {
  std::string tar;
  std::optional<base::Error> err;
  bool cut = false;  // the stream went on past the cap
};

unpacked gunzip(std::string_view data) {
  archivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_raw(a.get());
  archive_entry* e = nullptr;
  if (archive_read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK ||
      archive_read_next_header(a.get(), &e) != ARCHIVE_OK) {
    return {{}, base::Errorf("bundled manifests: %w", archiveError(a.get()))};
  }
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return {{}, base::Errorf("bundled manifests: %w", base::Error("gzip: invalid header"))};
  }
  std::string out;
  char buf[65536];
  while (out.size() <= kMaxManifestBytes) {
    la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
    if (n < 0) return {out, base::Errorf("bundled manifests: %w", archiveError(a.get()))};
    if (n == 0) return {out, std::nullopt};
    out.append(buf, size_t(n));
  }
  out.resize(kMaxManifestBytes);
  return {out, std::nullopt, true};
}

bool plainTomlName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name.ends_with(".toml");
}

std::vector<std::string> tomlFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (base::embed::Match("*.toml", name)) out.push_back(base::filepath::Join({folder, name}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

const Manifest* Registry::Get(std::string_view id) const {
  for (const Manifest& m : manifests_) {
    if (m.ID == id) return &m;
  }
  return nullptr;
}

std::string_view bundledArchive() {
  auto data = BundledData().Read("manifests.tar.gz");
  return data ? *data : std::string_view();
}

std::pair<std::vector<bundledFile>, std::optional<base::Error>> readBundle(std::string_view archiveBytes) {
  std::vector<bundledFile> files;
  auto [tar, streamErr, longer] = gunzip(archiveBytes);
  if (streamErr && tar.empty()) return {files, streamErr};
  archivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), tar.data(), tar.size()) != ARCHIVE_OK) {
    return {files, streamErr ? streamErr : base::Errorf("bundled manifests: %w", archiveError(a.get()))};
  }
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      return {files, streamErr ? streamErr : base::Errorf("bundled manifests: %w", archiveError(a.get()))};
    }
    const char* raw = archive_entry_pathname(e);
    std::string name = raw ? raw : "";
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_size(e) < 0 ||
        size_t(archive_entry_size(e)) > kMaxManifestBytes || !plainTomlName(name)) {
      return {files, base::Errorf("bundled manifests: unexpected entry %q", name)};
    }
    std::string data;
    data.resize(size_t(archive_entry_size(e)));
    size_t got = 0;
    while (got < data.size()) {
      la_ssize_t n = archive_read_data(a.get(), data.data() + got, data.size() - got);
      if (n <= 0) {
        base::Error why = n < 0 ? archiveError(a.get()) : base::Error("unexpected EOF");
        return {files, streamErr ? streamErr : base::Errorf("bundled manifests: %s: %w", name, why)};
      }
      got += size_t(n);
    }
    files.push_back({"manifests/" + name, std::move(data)});
  }
  if (streamErr) return {files, streamErr};
  if (longer) {
    return {files, base::Errorf("bundled manifests: %w", base::Error("unexpected EOF"))};
  }
  return {files, std::nullopt};
}

std::pair<std::vector<bundledFile>, std::optional<base::Error>> bundledFiles() {
  return readBundle(bundledArchive());
}

std::pair<Registry, std::vector<LoadError>> Load(const std::vector<std::string>& folders) {
  std::map<std::string, Manifest, std::less<>> byID;
  std::vector<LoadError> errors;
  auto [files, bundleErr] = bundledFiles();
  if (bundleErr) errors.push_back({"manifests.tar.gz", *bundleErr});
  for (const bundledFile& f : files) {
    auto m = parseManifest(f.name, f.data);
    if (!m) {
      errors.push_back({f.name, m.error()});
      continue;
    }
    m->source = "bundled";
    std::string id = m->ID;
    byID.insert_or_assign(std::move(id), std::move(*m));
  }
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::vector<std::string> paths = tomlFiles(folder);
    if (paths.size() > kMaxFolderFiles) {
      errors.push_back({folder, base::Errorf("%s: %d harness files, only the first %d are read", folder,
                                             int64_t(paths.size()), int64_t(kMaxFolderFiles))});
      paths.resize(kMaxFolderFiles);
    }
    for (const std::string& path : paths) {
      auto data = base::ReadRegularFile(path, kMaxManifestBytes);
      if (!data) {
        errors.push_back({path, data.error()});
        continue;
      }
      auto m = parseManifest(path, *data);
      if (!m) {
        errors.push_back({path, m.error()});
        continue;
      }
      m->source = path;
      if (auto old = byID.find(m->ID); old != byID.end()) {
        m->replacedBundled = old->second.replacedBundled || old->second.source == "bundled";
      }
      std::string id = m->ID;
      byID.insert_or_assign(std::move(id), std::move(*m));
    }
  }
  std::vector<Manifest> all;
  all.reserve(byID.size());
  for (auto& [id, m] : byID) all.push_back(std::move(m));
  std::stable_sort(all.begin(), all.end(), [](const Manifest& a, const Manifest& b) {
    return a.Priority != b.Priority ? a.Priority > b.Priority : a.ID < b.ID;
  });
  return {Registry(std::move(all)), std::move(errors)};
}

std::string UserDir() {
  const char* dir = std::getenv("KELVO_HARNESS_DIR");
  if (dir && *dir) return dir;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    std::string home = base::xdg::Home();
    if (home.empty()) return {};
    base = base::filepath::Join({home, ".config"});
  }
  return base::filepath::Join({base, "kelvo", "harnesses"});
}

}  // namespace kelvo::harness
