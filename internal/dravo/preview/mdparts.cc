/*
 * Turns markdown and HTML source into the parts a screen shows, and resolves where links and
 * pictures lead. The text functions work on strings alone: tabs in fences, alert quotes, raw HTML
 * blocks. The path functions read the file system: docRoot finds the folder that bounds a
 * document, and its result is meant as the root for docImagePath, while linkTargetOf uses the
 * document's folder without such a bound. Nothing is kept between calls apart from the lazily used
 * patterns.
 */
#include "internal/dravo/preview/mdparts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/format.h"
#include "base/regex.h"
#include "internal/dravo/preview/errors.h"
#include "base/utf8.h"
#include "vexa/ui/api.h"

namespace dravo::preview {

namespace {

namespace fs = std::filesystem;

// Anchored at both ends and case sensitive, so "[!tip]" or a mark followed by words is an ordinary
// quote.
constinit base::LazyRegex alertMark(R"(^\s*\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]\s*$)");
// The s flag lets the dot cross line ends, and the short match stops at the first closing mark, so
// text between two comments survives.
constinit base::LazyRegex htmlComment(R"((?s)<!--.*?-->)");
constinit base::LazyRegex htmlDrop(R"((?is)<(?:script|style)\b.*?</(?:script|style)\s*>)");
constinit base::LazyRegex htmlTag(R"(<[^>]+>)");
constinit base::LazyRegex htmlImg(R"((?i)<img\s[^>]*?src\s*=\s*["']([^"']+)["'][^>]*>)");
constinit base::LazyRegex htmlAlt(R"((?i)\balt\s*=\s*["']([^"']*)["'])");
constinit base::LazyRegex htmlWidth(R"((?i)\bwidth\s*=\s*["']?(\d+))");
constinit base::LazyRegex htmlCenter(R"((?i)<(?:p|div|h[1-6])[^>]*\balign\s*=\s*["']?center)");

// Strips spaces only; a leading tab stays.
std::string_view trimLeft(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string_view() : s.substr(a);
}

// The real path of an existing file, or nullopt.
std::optional<std::string> realPath(const std::string& p) {
  // With a null buffer realpath allocates the result, which has to be released with free.
  char* r = ::realpath(p.c_str(), nullptr);
  if (r == nullptr) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

// Compares whole path components, not characters: /a/bc against /a/b gives ../bc and is outside.
// The root itself gives "." and counts as inside. An empty result means no relation could be
// formed.
bool inside(const std::string& path, const std::string& root) {
  fs::path rel = fs::path(path).lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// The column is not reset at a line end, so pass one line at a time. width must be above zero, as
// it is a divisor.
std::string expandTabs(std::string_view s, int width) {
  std::string out;
  int col = 0;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    if (s[i] == '\t') {
      // In "ab\tc" with width 4 the column is 2, so two spaces follow; at column 4 a tab gives a
      // full four.
      int n = width - col % width;
      out.append(static_cast<size_t>(n), ' ');
      col += n;
    } else {
      out.append(s.substr(i, d.size));
      col++;
    }
    i += d.size;
  }
  return out;
}

// Walks line by line, with fence holding the three opening characters while inside a block and
// empty outside. A ~~~ line does not close a ``` block, and a block never closed runs to the end
// of the text.
std::string detabFences(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::string(text);
  std::string out, fence;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    // Each piece keeps its newline, so joining the pieces gives back the same line ends.
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(at, end - at);
    std::string_view t = trimLeft(line);
    if (!fence.empty()) {
      if (t.starts_with(fence)) {
        fence.clear();
        out += line;
      } else if (line.find('\t') != std::string_view::npos) {
        out += expandTabs(line, 4);
      } else {
        out += line;
      }
    } else {
      if (t.starts_with("```") || t.starts_with("~~~")) fence = std::string(t.substr(0, 3));
      out += line;
    }
    at = end;
  }
  return out;
}

std::optional<alertParts> alertOf(std::string_view src) {
  std::vector<std::string> lines;
  // Allowing at to equal the size yields the empty last line after a final newline, and one empty
  // line for empty input.
  for (size_t at = 0; at <= src.size();) {
    size_t nl = src.find('\n', at);
    std::string_view line = src.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    line = trimLeft(line);
    if (line.starts_with('>')) line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  if (lines.empty()) return std::nullopt;
  auto m = alertMark->FindSubmatch(lines[0]);
  if (!m) return std::nullopt;
  alertParts a;
  a.kind = std::string((*m)[1].text);
  for (size_t k = 1; k < lines.size(); k++) {
    if (k > 1) a.body += '\n';
    a.body += lines[k];
  }
  return a;
}

// Comments, scripts and styles go first, so a picture or word inside them is never found. Pictures
// and centring are read from the tags before the tags are dropped. Character references such as
// &amp; stay as written.
htmlBlock parseHTMLBlock(std::string_view html) {
  std::string clean = htmlDrop->ReplaceAllLiteral(htmlComment->ReplaceAllLiteral(html, ""), "");
  htmlBlock b;
  b.centred = htmlCenter->Match(clean);
  for (const auto& g : htmlImg->FindAllSubmatch(clean)) {
    htmlPicture p;
    p.src = std::string(g[1].text);
    std::string_view tag = g[0].text;
    if (auto alt = htmlAlt->FindSubmatch(tag)) p.alt = std::string((*alt)[1].text);
    if (auto w = htmlWidth->FindSubmatch(tag)) {
      std::string digits((*w)[1].text);
      // More than six digits counts as not given, which also keeps atoi within int.
      p.width = digits.size() <= 6 ? std::atoi(digits.c_str()) : 0;
    }
    b.pictures.push_back(std::move(p));
  }
  std::string text = htmlTag->ReplaceAllLiteral(clean, " ");
  // A space is remembered and written only before the next visible character. That drops white
  // space at both ends and joins runs into one.
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !b.text.empty();
      continue;
    }
    if (space) b.text += ' ';
    space = false;
    b.text += c;
  }
  return b;
}

std::string docRoot(const std::string& folder) {
  std::error_code ec;
  for (fs::path p = fs::path(folder); !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / ".git", ec)) return p.string();
    // The file system root is its own parent; without this the loop would not end.
    if (p == p.parent_path()) break;
  }
  return folder;
}

// Refuses by address form first, then by the written path, then by the real path. The steps need
// this order because the file is looked up only once its written path is inside the root.
base::Result<std::string> docImagePath(const std::string& folder, const std::string& root, std::string_view src) {
  if (src.find("://") != std::string_view::npos || src.starts_with("data:") || src.starts_with("//")) {
    return base::Err(base::Errorf("web images do not load"));
  }
  if (src.starts_with("file:")) src.remove_prefix(5);
  // A query or anchor is cut off: "../pic.png?raw=1#top" becomes "../pic.png".
  src = src.substr(0, src.find_first_of("?#"));
  fs::path p(src);
  if (src.empty() || p.is_relative()) p = fs::path(folder) / p;
  std::string clean = p.lexically_normal().string();
  auto realRoot = realPath(root);
  // Either spelling of the root will do, because the root may itself be reached through a link and
  // the written path then lies under the unresolved name only.
  if (!realRoot || (!inside(clean, *realRoot) && !inside(clean, root))) {
    return base::Err(base::Errorf("the image is outside the document's folder"));
  }
  // The file itself, links resolved, must stay inside too.
  auto real = realPath(clean);
  if (!real) return base::Err(ErrUnreadable());
  if (!inside(*real, *realRoot)) return base::Err(base::Errorf("the image is outside the document's folder"));
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return base::Err(ErrUnreadable());
  }
  return *real;
}

// Addresses are settled before paths. Something like "javascript:" without "://" is treated as a
// file name and gives none unless such a file exists.
linkTarget linkTargetOf(const std::string& folder, std::string_view url) {
  if (url.starts_with('#')) return {linkKind::anchor, std::string(url)};
  if (url.find("://") != std::string_view::npos || url.starts_with("mailto:")) {
    if (vexa::ui::SafeToOpen(url)) return {linkKind::web, std::string(url)};
    return {};
  }
  // Only a query left: the document's own folder.
  std::string_view path = url.substr(0, url.find_first_of("#?"));
  fs::path p(path);
  if (path.empty()) {
    p = fs::path(folder);
  } else if (!path.starts_with('/')) {
    p = fs::path(folder) / p;
  }
  const std::string clean = p.lexically_normal().string();
  // Files and folders only: a pipe or a device is nothing to hand to another program.
  struct stat st {};
  // stat follows links, so a link to a regular file passes, but the target returned is the path of
  // the link.
  if (::stat(clean.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return {};
  return {linkKind::local, clean};
}

}  // namespace dravo::preview
