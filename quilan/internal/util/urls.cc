/*
 * Judges URLs by a form with their disguises removed, and writes links the host's options allow.
 * unwrap produces that form; SanitizeUrl uses it to find the scheme, while allow tests both it and
 * the URL as written and then returns the latter. LinkUrl and ImageUrl differ only in the options
 * and default schemes they hand to allow. InternalLink runs SanitizeUrl before the policy, and
 * Linked adds the markup and the record of the link.
 */
#include "quilan/internal/util/urls.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/textutil.h"
#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"

namespace quilan::util {

namespace {

const lazyre::Regexp reInvalidProtocol("(?im)^([^\\w]*)(javascript|data|vbscript)");
const lazyre::Regexp reHTMLEntities("&#(\\w+)(;)?");
const lazyre::Regexp reHTMLCtrlEntity("(?i)&(newline|tab);");
const lazyre::Regexp reCtrl("[\\x{0}-\\x{1F}\\x{7F}-\\x{9F}\\x{2000}-\\x{200D}\\x{FEFF}\\x{FFFE}\\x{FFFF}]");
const lazyre::Regexp reScheme("(?im)^[^\\n\\r\\x{2028}\\x{2029}]+(:|&colon;)");
// A backslash, plain or as %5C, followed by n, r or t, where the letter may be percent-encoded
// too.
const lazyre::Regexp reWSEscape("(\\\\|%5[cC])((%(6[eE]|72|74))|[nrt])");
const lazyre::Regexp reSchemeName("(?i)^([a-z][a-z0-9+.-]*):");
const lazyre::Regexp reNetworkPath("^[\\\\/]{2}");

const std::vector<std::string> linkSchemes = {"http", "https", "mailto", "tel"};
const std::vector<std::string> imageSchemes = {"http", "https"};

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// The character of a numeric reference as String.fromCharCode gives it.
std::string entityChar(std::string_view digits) {
  double n = js::Number(digits);
  uint32_t code = 0;
  // Codes wrap at 65536, so 65651 gives 115, the letter s. What is not a finite number stays 0 and
  // becomes a NUL, which unwrap strips in its next step.
  if (std::isfinite(n)) code = uint32_t(std::fmod(std::trunc(n), 65536.0));
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
  std::string out;
  if (code == 0) {
    out.push_back('\0');
  } else {
    base::utf8::Append(out, char32_t(code));
  }
  return out;
}

bool anyDisguise(std::string_view s) {
  return reCtrl.Match(s) || reHTMLEntities.Match(s) || reHTMLCtrlEntity.Match(s) || reWSEscape.Match(s);
}

// Removes one layer of disguise per round and returns false if some is left after 32 rounds. With
// percent set, percent escapes are decoded as well; text that does not decode is kept as it
// stands. "java%5Cnscript:x" first decodes to a backslash and an n, which reWSEscape then takes
// out, leaving "javascript:x".
std::pair<std::string, bool> unwrap(std::string_view in, bool percent) {
  std::string u(js::Trim(in));
  if (percent) {
    if (auto [d, ok] = decodeURIComponent(u); ok) u = d;
  }
  for (int round = 0; round < 32; ++round) {
    u = reCtrl.ReplaceAllLiteralString(u, "");
    u = reHTMLEntities.Re().ReplaceAllSubmatchFunc(
        u, [](const std::vector<base::Regex::Group>& g) { return entityChar(g[1].text); });
    u = reHTMLCtrlEntity.ReplaceAllLiteralString(u, "");
    // Runs a second time because the references just decoded may have produced control characters.
    u = reCtrl.ReplaceAllLiteralString(u, "");
    u = std::string(js::Trim(reWSEscape.ReplaceAllLiteralString(u, "")));
    if (percent) {
      if (auto [d, ok] = decodeURIComponent(u); ok) u = d;
    }
    if (!anyDisguise(u)) return {u, true};
  }
  return {"", false};
}

// http and https: scheme and host in lower case, an empty path written "/".
std::string normalise(const std::string& candidate) {
  UriUriA uri;
  const char* errorPos = nullptr;
  // A failed parse leaves nothing to free, so this return may skip the call at the end; every
  // later path has to reach it.
  if (uriParseSingleUriA(&uri, candidate.c_str(), &errorPos) != URI_SUCCESS) return "about:blank";
  std::string out = "about:blank";
  // "https:example.com" parses but has no host, so it ends as "about:blank".
  bool host = uri.hostText.first != nullptr && uri.hostText.afterLast != uri.hostText.first;
  if (host && uriNormalizeSyntaxExA(&uri, URI_NORMALIZE_SCHEME | URI_NORMALIZE_HOST) == URI_SUCCESS) {
    int chars = 0;
    if (uriToStringCharsRequiredA(&uri, &chars) == URI_SUCCESS) {
      // The required count leaves out the terminating NUL, hence one more here and in the call
      // below.
      std::string s(size_t(chars) + 1, '\0');
      if (uriToStringA(s.data(), &uri, chars + 1, nullptr) == URI_SUCCESS) {
        s.resize(std::strlen(s.c_str()));
        if (uri.pathHead == nullptr) {
          size_t from = s.find("//");
          size_t at = from == std::string::npos ? std::string::npos : s.find_first_of("?#", from + 2);
          s.insert(at == std::string::npos ? s.size() : at, "/");
        }
        out = s;
      }
    }
  }
  uriFreeUriMembersA(&uri);
  return out;
}

bool allowed(std::string_view u, const std::vector<std::string>& schemes) {
  if (reNetworkPath.Match(u)) return false;
  auto m = reSchemeName.FindStringSubmatch(u);
  // No scheme means a relative URL, which passes whatever the list holds.
  if (!m) return true;
  // Only the URL's scheme is lowered, so the entries of schemes must be in lower case to match.
  std::string name = base::text::ToLowerASCII((*m)[1]);
  return std::find(schemes.begin(), schemes.end(), name) != schemes.end();
}

std::pair<std::string, bool> allow(std::string_view u, const std::vector<std::string>& schemes) {
  auto [d, ok] = unwrap(u, true);
  // Both forms must pass: "%2F%2Fevil" looks relative as written, but unwraps to "//evil".
  if (ok && allowed(u, schemes) && allowed(d, schemes)) return {std::string(u), true};
  return {"", false};
}

}  // namespace

std::pair<std::string, bool> decodeURIComponent(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return {std::string(s), true};
  std::string out;
  // The byte of the escape at i, or -1 when it is cut short or has a digit that is not
  // hexadecimal.
  auto byteAt = [&](size_t i) -> int {
    if (i + 2 >= s.size() || s[i] != '%') return -1;
    int h = hexVal(s[i + 1]), l = hexVal(s[i + 2]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '%') {
      out += s[i++];
      continue;
    }
    int b = byteAt(i);
    if (b < 0) return {"", false};
    i += 3;
    if (b < 0x80) {
      out += char(b);
      continue;
    }
    // The lead byte sets the length: 0xE2 starts a sequence of three, so "%E2%82%AC" needs two
    // more escapes.
    int n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return {"", false};
    std::string seq(1, char(b));
    for (int k = 1; k < n; ++k) {
      int c = byteAt(i);
      // The lower bound also catches the -1 of byteAt.
      if (c < 0x80 || c > 0xBF) return {"", false};
      seq += char(c);
      i += 3;
    }
    auto d = base::utf8::Decode(seq);
    // Refuses overlong forms, surrogates and codes above U+10FFFF, and an encoded U+FFFD too.
    if (!d.valid || d.size != seq.size() || d.rune == 0xFFFD) return {"", false};
    out += seq;
  }
  return {out, true};
}

std::string SanitizeUrl(std::string_view u) {
  if (u.empty()) return "about:blank";
  auto [decoded, okD] = unwrap(u, true);
  // The decoded form is for judging; the undecoded one is what gets returned, so percent escapes
  // in a path survive.
  auto [undecoded, okU] = unwrap(u, false);
  if (!okD || !okU || decoded.empty() || undecoded.empty()) return "about:blank";
  if (decoded[0] == '.' || decoded[0] == '/') return undecoded;
  auto m = reScheme.FindStringIndex(js::TrimStart(decoded));
  if (!m) return undecoded;
  std::string protocol(js::Trim(base::text::ToLowerASCII(js::TrimStart(decoded).substr(size_t(m->first), size_t(m->second - m->first)))));
  if (reInvalidProtocol.Match(protocol)) return "about:blank";
  std::string candidate(js::TrimStart(undecoded));
  std::replace(candidate.begin(), candidate.end(), '\\', '/');
  // A protocol containing "://" comes from a URL with a later colon, such as one before a port. It
  // is returned without normalising, with only its backslashes turned.
  if (protocol == "mailto:" || protocol.find("://") != std::string::npos ||
      (protocol != "http:" && protocol != "https:")) {
    return candidate;
  }
  return normalise(candidate);
}

std::string SafeUrl(std::string_view u) { return SanitizeUrl(text::DecodeEntities(u)); }

std::pair<std::string, bool> LinkUrl(std::string_view u, const types::RenderOptions& options) {
  // An unset option allows links; only an explicit false forbids them.
  if (options.Links && !*options.Links) return {"", false};
  return allow(u, options.LinkSchemes ? *options.LinkSchemes : linkSchemes);
}

std::pair<std::string, bool> ImageUrl(std::string_view u, const types::RenderOptions& options) {
  if (options.Images && !*options.Images) return {"", false};
  return allow(u, options.ImageSchemes ? *options.ImageSchemes : imageSchemes);
}

bool InternalLink(std::string_view name, const types::RenderOptions& options) {
  std::string s = SanitizeUrl(name);
  if (s == "about:blank") return false;
  if (!LinkUrl(s, options).second) return false;
  // The name is tested again without control characters and leading blanks, since the patterns for
  // schemes and network paths look only at the very start and would miss what stands behind them.
  std::string t;
  std::string_view rest = name;
  while (!rest.empty()) {
    auto d = base::utf8::Decode(rest);
    bool drop = d.valid && (d.rune <= 0x1F || d.rune == 0x7F || d.rune == 0xFFFE || d.rune == 0xFFFF);
    if (!drop) t += rest.substr(0, d.size);
    rest.remove_prefix(d.size);
  }
  size_t k = 0;
  while (k < t.size() && (uint8_t(t[k]) <= 0x1F || t[k] == ' ')) ++k;
  return LinkUrl(std::string_view(t).substr(k), options).second;
}

std::string RelAttr(const types::RenderOptions& options) {
  std::string rel = types::Or(options.LinkRel, "noopener");
  return rel.empty() ? "" : " rel=\"" + svg::Esc(rel) + "\"";
}

std::string Linked(std::string_view body, std::string_view u, std::string_view id, std::vector<types::LinkInfo>& links,
                   const types::RenderOptions& options, std::string_view attrs) {
  auto [href, ok] = LinkUrl(u, options);
  if (!ok) return std::string(body);
  // links gets the plain URL while the markup gets the escaped one. body and attrs are inserted as
  // they are, so they must already be markup, attrs with its leading space.
  links.push_back({std::string(id), href, false});
  return "<a href=\"" + svg::Esc(href) + "\"" + std::string(attrs) + RelAttr(options) + ">" + std::string(body) +
         "</a>";
}

}  // namespace quilan::util
