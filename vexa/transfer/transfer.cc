/*
 * Builds clipboard and drag data out of items and representations and reads it back, running lazy
 * providers at most once per shared value. NewItem checks the representations, so the readers rely
 * on each one having a value and on formats being distinct within an item. URLs and Files both go
 * through Data::Read, which joins or picks the items' bytes, and then split the text into lines
 * again. Snapshot gives fresh values, while Materialize reads the shared ones into plain bytes.
 * Malformed formats and items stop the process; failures of content come back as errors.
 */
#include "vexa/transfer/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/format.h"
#include "base/textutil.h"

namespace vexa::transfer {

namespace {

[[noreturn]] void misuse(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

void validateFormat(std::string_view f) {
  // The set is given with its length of 3 because a literal taken as a C string would end at the
  // leading NUL and search for nothing.
  if (f.empty() || f.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    misuse("transfer: invalid format");
  }
}

// Several items of these formats can be read as one text or list; for others, such as an image,
// Data::Read stops at the first item that offers the format.
bool joinsItems(std::string_view f) { return f == kText || f == kURIList || f == kFileList; }

// Drops a CR only when an LF follows, so a lone CR stays in its line. The tail is pushed even when
// empty: "a\r\nb\r\n" gives "a", "b" and "", and callers skip the empty one.
std::vector<std::string> splitLines(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    t += s[i];
  }
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = t.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(t.substr(start));
      break;
    }
    out.push_back(t.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct fileURL {
  std::string scheme, host, path;
};

// Enough of URL parsing to read file addresses: scheme, authority and decoded path.
std::optional<fileURL> parseURL(std::string_view s) {
  // Fragment and query are cut off before decoding, so an escaped %23 or %3F stays part of the
  // path.
  if (auto h = s.find('#'); h != std::string_view::npos) s = s.substr(0, h);
  fileURL u;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; i++) {
    char c = s[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
  }
  u.scheme = std::string(s.substr(0, colon));
  std::string_view rest = s.substr(colon + 1);
  if (auto q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view auth = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (auto at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
    u.host = std::string(auth);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); i++) {
    if (rest[i] == '%') {
      // Both digits must lie inside the input: for a final "%2", i + 2 equals the size and the URL
      // is refused. "%2F" gives 2 * 16 + 15 = 47, a slash.
      if (i + 2 >= rest.size()) return std::nullopt;
      int hi = hexVal(rest[i + 1]), lo = hexVal(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  u.path = std::move(path);
  return u;
}

std::string escapePath(std::string_view p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : p) {
    bool keep = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '$' ||
                c == '&' || c == '+' || c == ',' || c == '/' || c == ':' || c == ';' || c == '=' ||
                c == '@';
    // isalnum depends on the locale, so the ASCII test keeps the bytes of multibyte characters
    // escaped. A space, 0x20, becomes %20 from its high and low four bits.
    if (keep && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const base::Error& ErrFormat() {
  static const base::Error& e = *new base::Error("transfer: representation unavailable");
  return e;
}

const base::Error& ErrProviderPanic() {
  static const base::Error& e = *new base::Error("transfer: provider panicked");
  return e;
}

Representation Bytes(std::string_view format, std::string_view b) {
  validateFormat(format);
  Representation r;
  r.format_ = Format(format);
  r.value_ = std::make_shared<Representation::Value>();
  r.value_->bytes = std::string(b);
  return r;
}

Representation FromProvider(std::string_view format, Provider p) {
  validateFormat(format);
  Representation r;
  r.format_ = Format(format);
  r.value_ = std::make_shared<Representation::Value>();
  r.value_->provider = std::move(p);
  return r;
}

// Concurrent first readers wait for one provider run and then share its bytes or its error.
// Exceptions become errors inside the callable; one that escaped call_once would leave the flag
// unset and let the provider run again. value_ must be set, which NewItem checks.
base::Result<std::string> Representation::read() const {
  Value& v = *value_;
  std::call_once(v.once, [&v] {
    if (!v.provider) return;
    try {
      auto got = v.provider();
      if (got) {
        v.bytes = std::move(*got);
      } else {
        v.err = got.error();
      }
    } catch (const std::exception& ex) {
      v.err = base::Errorf("%w: %v", ErrProviderPanic(), std::string(ex.what()));
    } catch (...) {
      v.err = base::Errorf("%w: %v", ErrProviderPanic(), std::string("unknown failure"));
    }
  });
  if (v.err) return base::Err(*v.err);
  return v.bytes;
}

Item NewItem(std::vector<Representation> reps) {
  for (size_t i = 0; i < reps.size(); i++) {
    if (!reps[i].has_value()) misuse("transfer: invalid or duplicate representation");
    for (size_t j = 0; j < i; j++) {
      if (reps[j].format() == reps[i].format()) misuse("transfer: invalid or duplicate representation");
    }
  }
  Item it;
  it.reps_ = std::move(reps);
  return it;
}

std::vector<Format> Item::Formats() const {
  std::vector<Format> out;
  for (const auto& r : reps_) out.push_back(r.format());
  return out;
}

bool Item::Offers(std::string_view format) const {
  return std::any_of(reps_.begin(), reps_.end(), [&](const Representation& r) { return r.format() == format; });
}

base::Result<std::string> Item::Read(std::string_view format) const {
  for (const auto& r : reps_) {
    if (r.format() == format) return r.read();
  }
  return base::Err(ErrFormat());
}

Data New(std::vector<Item> items) {
  Data d;
  d.items_ = std::move(items);
  return d;
}

Data TextData(std::string_view text) { return New({NewItem({Bytes(kText, text)})}); }

base::Result<Data> FileData(const std::vector<std::string>& paths) {
  std::vector<Item> items;
  for (const auto& p : paths) {
    if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos) {
      return base::Err(base::Errorf("transfer: file path must be absolute: %q", p));
    }
    std::string url = "file://" + escapePath(p);
    items.push_back(NewItem({Bytes(kFileList, url), Bytes(kURIList, url)}));
  }
  return New(std::move(items));
}

std::vector<Format> Data::Formats() const {
  std::vector<Format> out;
  for (const auto& it : items_) {
    for (const auto& r : it.reps_) {
      if (std::find(out.begin(), out.end(), r.format()) == out.end()) out.push_back(r.format());
    }
  }
  return out;
}

base::Result<std::string> Data::Read(std::string_view format) const {
  std::vector<std::string> parts;
  for (const auto& it : items_) {
    if (!it.Offers(format)) continue;
    auto b = it.Read(format);
    if (!b) return base::Err(b.error());
    parts.push_back(std::move(*b));
    if (!joinsItems(format)) break;
  }
  // The parts, not the joined text, tell whether anything was offered: an item with empty content
  // still counts and reads as an empty string.
  if (parts.empty()) return base::Err(ErrFormat());
  std::string sep = (format == kURIList || format == kFileList) ? "\r\n" : "\n";
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::optional<Format> PreferredFormat(const std::vector<Format>& offered, const std::vector<Format>& wanted) {
  for (const auto& w : wanted) {
    if (std::find(offered.begin(), offered.end(), w) != offered.end()) return w;
  }
  return std::nullopt;
}

std::optional<Format> Data::Preferred(const std::vector<Format>& formats) const {
  return PreferredFormat(Formats(), formats);
}

base::Result<std::vector<std::string>> Data::URLs() const {
  auto b = Read(kURIList);
  if (!b) return base::Err(b.error());
  std::vector<std::string> out;
  for (const auto& line : splitLines(*b)) {
    std::string_view t = base::text::TrimSpace(line);
    if (t.empty() || t[0] == '#') continue;
    out.emplace_back(t);
  }
  return out;
}

// Falls back to the URI list only when no item offers the file list; a provider's failure is
// returned instead. Lines that are not local file URLs are skipped without an error, so the result
// can be empty.
base::Result<std::vector<std::string>> Data::Files() const {
  std::vector<std::string> lines;
  auto b = Read(kFileList);
  if (b) {
    lines = splitLines(*b);
  } else if (b.error().Is(ErrFormat())) {
    auto urls = URLs();
    if (!urls) return base::Err(urls.error());
    lines = std::move(*urls);
  } else {
    return base::Err(b.error());
  }
  std::vector<std::string> out;
  for (const auto& line : lines) {
    auto u = parseURL(line);
    if (!u || !equalFold(u->scheme, "file")) continue;
    if (!u->host.empty() && u->host != "localhost") continue;
    if (u->path.find('\0') != std::string::npos) continue;
    std::string p = u->path;
    // A drive path such as "/C:/x" loses its slash here, then fails the next test and is skipped.
    if (p.size() > 3 && p[0] == '/' && p[2] == ':') p.erase(0, 1);
    if (p.empty() || p[0] != '/') continue;
    out.push_back(std::move(p));
  }
  return out;
}

Data Data::Snapshot() const {
  Data d;
  for (const auto& it : items_) {
    Item n;
    for (const auto& r : it.reps_) {
      Representation c;
      c.format_ = r.format_;
      c.value_ = std::make_shared<Representation::Value>();
      // Looks at the provider first and leaves alone bytes that a concurrent read may be writing;
      // without a provider, read never changes the bytes, so they can be copied.
      if (r.value_->provider) {
        c.value_->provider = r.value_->provider;
      } else {
        c.value_->bytes = r.value_->bytes;
      }
      n.reps_.push_back(std::move(c));
    }
    d.items_.push_back(std::move(n));
  }
  return d;
}

// Keeps the items' order and drops items with none of the formats. A provider that already ran is
// not run again, and the first failure ends the call.
base::Result<Data> Data::Materialize(const std::vector<Format>& formats) const {
  std::vector<Item> items;
  for (const auto& it : items_) {
    std::vector<Representation> reps;
    for (const auto& r : it.reps_) {
      if (std::find(formats.begin(), formats.end(), r.format()) == formats.end()) continue;
      auto b = r.read();
      if (!b) return base::Err(b.error());
      reps.push_back(Bytes(r.format(), *b));
    }
    if (!reps.empty()) items.push_back(NewItem(std::move(reps)));
  }
  if (items.empty()) return base::Err(ErrFormat());
  return New(std::move(items));
}

// The mask keeps the copy and move bits: 6 becomes 2, and 4 becomes 0, which allows nothing,
// unlike a plain 0.
Operation Allowed(Operation op) { return op == 0 ? kOperationCopy : static_cast<Operation>(op & 3); }

// Takes the suggestion if it is a single operation both sides allow, else copy before move. Source
// 3, destination 0 and suggestion 2 give allowed = 3 & 1 = 1, so copy is returned. The source gets
// no default: 0 there yields none.
Operation Negotiate(Operation source, Operation destination, Operation suggested) {
  Operation allowed = source & Allowed(destination);
  if ((suggested == kOperationCopy || suggested == kOperationMove) && (allowed & suggested) != 0) return suggested;
  if (allowed & kOperationCopy) return kOperationCopy;
  if (allowed & kOperationMove) return kOperationMove;
  return kOperationNone;
}

}  // namespace vexa::transfer
