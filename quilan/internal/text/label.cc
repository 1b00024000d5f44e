/*
 * Turns raw label text into lines of styled spans with widths, broken to fit a maximum width.
 * LayoutLabel handles plain text directly and sends the rest to layoutLines, where Typesetter
 * reads each line into spans and Wrapper breaks those that are too wide. Formulas are swapped for
 * private-use code points beforehand and come back as spans through Marks. Widths come from a
 * TextMeasurer, and a Hosted one also carries the icon and formula resolvers with their caches.
 */
#include "quilan/internal/text/label.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/once.h"
#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/text/entities.h"

namespace quilan::text {

namespace {

#include "quilan/internal/text/metrics_data.inc"

#define QUILAN_WS "[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]"

// Three things break a line: a br tag in any case, a backslash followed by the letter n, and a
// line feed. A br with attributes does not match; Inline later drops it as a known tag, without a
// break.
const lazyre::Regexp reBreak("(?i)<br" QUILAN_WS "*/?>|\\\\n|\n");
const lazyre::Regexp reTag("^</?([a-zA-Z][\\w-]*)(?:" QUILAN_WS "[^<>]*)?/?>");
const lazyre::Regexp reIcon("(fa[bklrs]?):fa-([\\w-]+)");
const lazyre::Regexp reCRLF("\r\n?");
bool isCJK(char32_t c);

bool isOpenBracket(char32_t c) {
  if (c < 0x80) return c == '(' || c == '[' || c == '{';
  return std::u32string_view(U"（［｛「『【〔〈《〘〖([{").find(c) != std::u32string_view::npos;
}
bool isClosing(char32_t c) {
  return std::u32string_view(U"、。，．：；！？）］｝」』】〕〉》〙〗ー…‥・ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ,.:;!?)]}")
             .find(c) != std::u32string_view::npos;
}
// These two allow a break but are not white space, so trimming leaves them in place.
bool isBreakSpace(char32_t c) { return c == 0x200B || c == 0xAD; }

}  // namespace

// The end of the break piece starting at p: white space, then an opening bracket run with one
// CJK character and its closing characters, or a run of other characters with any zero-width
// spaces, soft hyphens and closing characters after it, or a run of zero-width spaces and soft
// hyphens; then white space. A run of white space alone is a piece too. (The same pieces as
// the expression WS*(?:OPEN*CJK CLOSE*|OTHER+[ZWSP SHY]*CLOSE*|[ZWSP SHY]+)WS*|WS+.)
size_t NextPiece(std::string_view s, size_t p) {
  auto at = [&](size_t q, size_t* len) -> char32_t {
    if (q >= s.size()) {
      *len = 0;
      // The end of the text gives a value that is no code point. Negated tests such as "not a
      // space" would accept it, so loops must also check that len is above 0.
      return 0xFFFFFFFF;
    }
    if (static_cast<unsigned char>(s[q]) < 0x80) {
      *len = 1;
      return static_cast<unsigned char>(s[q]);
    }
    auto d = base::utf8::Decode(s.substr(q));
    *len = d.size;
    return d.rune;
  };
  // Shared by the lambdas below: at sets it on every call, so after a skip it belongs to the
  // character that stopped the skip.
  size_t len;
  auto skip = [&](size_t q, auto pred) {
    for (char32_t r = at(q, &len); len > 0 && pred(r); r = at(q, &len)) q += len;
    return q;
  };
  // Most text is ASCII, where the character classes are a byte test.
  auto asciiSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto ws = [&](char32_t r) { return r < 0x80 ? asciiSpace(static_cast<unsigned char>(r)) : js::IsSpace(r); };
  auto closing = [](char32_t r) {
    if (r < 0x80) return r == ',' || r == '.' || r == ':' || r == ';' || r == '!' || r == '?' || r == ')' ||
                         r == ']' || r == '}';
    return isClosing(r);
  };
  // A word of ASCII letters and marks between ASCII spaces, the most common piece, in one
  // walk: no such character opens a bracket run, is CJK or a break space, and the closing
  // characters among them are part of the word.
  auto ascii = [&](size_t i) { return i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; };
  size_t a = p;
  while (ascii(a) && asciiSpace(static_cast<unsigned char>(s[a]))) ++a;
  if (ascii(a) && !isOpenBracket(static_cast<unsigned char>(s[a]))) {
    size_t e = a;
    while (ascii(e) && !asciiSpace(static_cast<unsigned char>(s[e]))) ++e;
    // Example: from 0 in "go, now" the word ends at 3 and the space at 4, so the piece is "go, ".
    // A word that runs into a non-ASCII byte may go on or take a soft hyphen or closing
    // characters, so it is left to the general path.
    if (e == s.size() || ascii(e)) {
      while (ascii(e) && asciiSpace(static_cast<unsigned char>(s[e]))) ++e;
      return e == s.size() || ascii(e) ? e : skip(e, ws);
    }
  }
  size_t q = skip(p, ws);
  if (q >= s.size()) return q;  // white space alone
  char32_t r = at(q, &len);
  size_t end;
  // Opening brackets then one CJK character: the longest run of brackets that is followed by
  // a CJK character (a full-width bracket may itself be that character).
  size_t cjk = std::string_view::npos;
  if (!isOpenBracket(r)) {
    if (isCJK(r)) cjk = q + len;
  } else {
    // Holds the start of each bracket and the position after the last. In "（「日本" these are 0, 3
    // and 6; the character at 6 is CJK, so the piece runs to 9 and the brackets stay with it.
    std::vector<size_t> opens = {q};
    for (size_t o = q; isOpenBracket(at(o, &len)) && len > 0;) {
      o += len;
      opens.push_back(o);
    }
    // Going backwards finds the longest run first. With no CJK character behind the brackets, the
    // last full-width bracket can take that role itself.
    for (size_t k = opens.size(); k-- > 0;) {
      if (isCJK(at(opens[k], &len)) && len > 0) {
        cjk = opens[k] + len;
        break;
      }
    }
  }
  if (cjk != std::string_view::npos) {
    // Closing punctuation stays with the character before it, so a line does not start with it.
    end = skip(cjk, closing);
  } else if (!isBreakSpace(r) && !isCJK(r)) {
    end = q;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80 &&
           !asciiSpace(static_cast<unsigned char>(s[end])))
      ++end;
    end = skip(end, [&](char32_t c) { return !ws(c) && !isCJK(c) && !isBreakSpace(c); });
    end = skip(end, isBreakSpace);
    end = skip(end, closing);
  } else {
    // Only a zero-width space or soft hyphen gets here, since a CJK character has already set cjk,
    // even when it is a bracket.
    end = skip(q, isBreakSpace);
  }
  // Every branch has taken at least the character at q, so the result lies past p and a loop over
  // pieces always advances.
  return skip(end, ws);
}

namespace {

constexpr std::string_view kSoftHyphen = "\u00AD";

// Expects the name in lower case and gives 0 for a tag that sets no style.
int tagStyle(std::string_view name) {
  static const std::unordered_map<std::string_view, int> styles = {
      {"b", Bold},     {"strong", Bold}, {"i", Italic},   {"em", Italic}, {"cite", Italic},
      {"dfn", Italic}, {"var", Italic},  {"code", Mono},  {"kbd", Mono},  {"samp", Mono},
      {"tt", Mono},    {"sub", Sub},     {"sup", Sup},    {"u", Underline}, {"ins", Underline},
  };
  auto it = styles.find(name);
  return it == styles.end() ? 0 : it->second;
}

// Decides which tags vanish from the text. An unknown one, such as the "<T>" of a generic type,
// stays visible.
bool isHtmlTag(std::string_view name) {
  static const std::unordered_set<std::string_view> tags = [] {
    std::unordered_set<std::string_view> set;
    std::string_view all =
        "a abbr address article aside audio b bdi bdo big blockquote body br button caption center cite code "
        "col colgroup data dd del details dfn dialog div dl dt em embed fieldset figcaption figure font footer "
        "form h1 h2 h3 h4 h5 h6 head header hr html i iframe img input ins kbd label legend li link main map "
        "mark meta meter nav noscript object ol optgroup option output p picture pre progress q rp rt ruby s "
        "samp script section select small source span strike strong style sub summary sup table tbody td "
        "template textarea tfoot th thead time title tr track tt u ul var video wbr";
    for (size_t from = 0; from < all.size();) {
      // The last name has no space after it, so the end of the list stands in for the missing
      // position.
      size_t sp = std::min(all.find(' ', from), all.size());
      set.insert(all.substr(from, sp - from));
      from = sp + 1;
    }
    return set;
  }();
  return tags.contains(name);
}

// Characters are mapped by position, so each From string and its To string must keep the same
// length and order.
std::u32string_view subscriptsFrom() { return U"0123456789+-=()aehijklmnoprstuvx"; }
std::u32string_view subscriptsTo() { return U"₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₐₑₕᵢⱼₖₗₘₙₒₚᵣₛₜᵤᵥₓ"; }
std::u32string_view superscriptsFrom() { return U"0123456789+-=()abcdefghijklmnoprstuvwxyzABDEGHIJKLMNOPRTUVW"; }
std::u32string_view superscriptsTo() { return U"⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ᵃᵇᶜᵈᵉᶠᵍʰⁱʲᵏˡᵐⁿᵒᵖʳˢᵗᵘᵛʷˣʸᶻᴬᴮᴰᴱᴳᴴᴵᴶᴷᴸᴹᴺᴼᴾᴿᵀᵁⱽᵂ"; }

// The text's mapped form, or the "_"/"^" notation when a character has no form.
std::string shifted(std::string_view text, bool sub) {
  std::u32string_view from = sub ? subscriptsFrom() : superscriptsFrom();
  std::u32string_view to = sub ? subscriptsTo() : superscriptsTo();
  std::u32string runes = base::utf8::ToRunes(text);
  std::string out;
  bool all = true;
  for (char32_t r : runes) {
    size_t at = from.find(r);
    if (at == std::u32string_view::npos) {
      all = false;
      break;
    }
    base::utf8::Append(out, to[at]);
  }
  if (all) return out;
  // As a subscript, "2" becomes "₂". "q" has no subscript form and gives "_q", and "q2" gives
  // "_(q2)": one unmapped character puts the whole text into the notation.
  std::string mark = sub ? "_" : "^";
  if (runes.size() == 1) return mark + std::string(text);
  return mark + "(" + std::string(text) + ")";
}

// Helvetica's metrics, unpacked on first use.
struct Tables {
  uint16_t regular[95];
  uint16_t bold[95];
  // Every ASCII byte's units by style (regular, bold, mono): 0 for control characters.
  uint16_t ascii[3][128];
};

// Each width is packed as two base-36 digits, with letters in lower case: a pair "a1" would be 10
// * 36 + 1 = 361. Entry i belongs to the character with code 32 + i. Codes below 32 keep the zero
// from the initialization.
Tables unpack() {
  Tables t{};
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (int i = 0; i < 95; ++i) {
    t.regular[i] = static_cast<uint16_t>(digit(kRegularWidths[2 * i]) * 36 + digit(kRegularWidths[2 * i + 1]));
    t.bold[i] = static_cast<uint16_t>(digit(kBoldWidths[2 * i]) * 36 + digit(kBoldWidths[2 * i + 1]));
    t.ascii[0][32 + i] = t.regular[i];
    t.ascii[1][32 + i] = t.bold[i];
    t.ascii[2][32 + i] = 600;
  }
  // DEL is no control character of the table's range: it measures as any other character.
  t.ascii[0][127] = t.ascii[1][127] = 580;
  t.ascii[2][127] = 600;
  return t;
}

const base::Lazy<Tables> kTables(unpack);

// Characters between which a line may break without a space. Hangul is not among them and breaks
// at spaces like Latin words, although units counts its syllables as full width.
bool isCJK(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60);
}

// Width units (thousandths of an em) of the text in the style.
int64_t units(std::string_view text, int style) {
  const Tables& t = *kTables;
  bool mono = style & Mono;
  // Mono outranks bold: a bold mono text has the same width as a regular one.
  const uint16_t* table = t.ascii[mono ? 2 : (style & Bold) ? 1 : 0];
  // The sum is an integer and each character counts on its own, so the units of two pieces add up
  // exactly to the units of the joined text. Wrapper relies on this to avoid measuring again.
  int64_t sum = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      sum += table[b];
      ++i;
      continue;
    }
    auto d = base::utf8::Decode(text.substr(i));
    i += d.size;
    // Everything beyond U+FFFF, emoji among them, is folded into one value that the wide range
    // below accepts, so it counts as 1000 units, or 1200 in mono.
    char32_t c = d.rune > 0xFFFF ? 0xD800 : d.rune;
    // Soft hyphens, combining marks, zero-width characters and variation selectors take no room.
    if (c == 0xAD || (c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xDC00 && c <= 0xDFFF) ||
        (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF) {
      continue;
    }
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF)) {
      sum += mono ? 1200 : 1000;
      continue;
    }
    sum += mono ? 600 : 580;
  }
  return sum;
}

// Text in a subscript or superscript is measured smaller: size 12 counts as 10.
double effectiveSize(double size, int style) { return (style & (Sub | Sup)) ? size / 1.2 : size; }

class Metrics final : public TextMeasurer {
 public:
  double Width(std::string_view text, double size, int style) const override {
    // Example: "ab" in mono at size 16 is 1200 units, which gives 1200 * 16 / 1000 = 19.2.
    return static_cast<double>(units(text, style)) * effectiveSize(size, style) / 1000;
  }
};

// Keeps each answer by icon name, empty ones included, so the resolver is asked once per name.
struct IconState {
  IconResolver resolver;
  std::unordered_map<std::string, std::string> found;
};

struct MathState {
  MathResolver resolver;
  std::unordered_map<std::string, std::shared_ptr<const MathMarkup>> found;  // null: rejected
};

// Leaves widths to the base measurer and adds the resolvers. The states are held by pointer so
// that several measurers can share one cache, and so that a const measurer can still fill it.
// Either is null when there is no such resolver.
class Hosted final : public TextMeasurer {
 public:
  Hosted(std::shared_ptr<const TextMeasurer> base, std::shared_ptr<IconState> icons,
         std::shared_ptr<MathState> math)
      : base_(std::move(base)), icons_(std::move(icons)), math_(std::move(math)) {}
  double Width(std::string_view text, double size, int style) const override {
    return base_->Width(text, size, style);
  }
  const std::shared_ptr<const TextMeasurer>& base() const { return base_; }
  const std::shared_ptr<IconState>& icons() const { return icons_; }
  const std::shared_ptr<MathState>& math() const { return math_; }

 private:
  std::shared_ptr<const TextMeasurer> base_;
  std::shared_ptr<IconState> icons_;
  std::shared_ptr<MathState> math_;
};

// Whether widths are sums of per-character units (the built-in metrics, hosted or not), so
// a growing run can keep its sum instead of re-measuring.
bool additive(const TextMeasurer& m) {
  if (dynamic_cast<const Metrics*>(&m)) return true;
  if (auto* h = dynamic_cast<const Hosted*>(&m)) return additive(*h->base());
  return false;
}

// The tags still open, carried from one line of a label to the next. Subscripts and superscripts
// are kept as a stack of which only the top applies, while the other styles are plain bits.
struct OpenTags {
  int style = 0;
  std::vector<int> shifts;
};

// The formulas taken out of a label: entry k of both lists belongs to the code point MARK + k. An
// entry in math is null when the formula could not be typeset.
struct Marks {
  std::vector<std::string> tex;
  std::vector<std::shared_ptr<const MathMarkup>> math;
};

bool hasPUA(std::string_view s) {
  // U+E000..U+F8FF are EE 80 80 .. EF A3 BF in UTF-8.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead bytes only pick candidates; decoding then confirms the range, as the bytes may be
    // malformed.
    if (b == 0xEE || (b == 0xEF && static_cast<unsigned char>(s[i + 1]) <= 0xA3)) {
      auto d = base::utf8::Decode(s.substr(i));
      if (d.valid && d.rune >= 0xE000 && d.rune <= 0xF8FF) return true;
    }
  }
  return false;
}

// A quick test that may say yes too often: a lone underscore counts, even in a label without
// markdown. That only costs the full path, whereas a wrong no would leave markup in the text.
bool hasMarkup(std::string_view raw) {
  // find_first_of searches its set once per character; a label is read on every layout.
  for (char c : raw)
    if (c == '<' || c == '\\' || c == '\n' || c == '*' || c == '_') return true;
  for (size_t at = raw.find("fa"); at != std::string_view::npos; at = raw.find("fa", at + 1)) {
    std::string_view rest = raw.substr(at + 2);
    if (rest.starts_with(":fa-")) return true;
    if (!rest.empty() && std::string_view("bklrs").find(rest[0]) != std::string_view::npos &&
        rest.substr(1).starts_with(":fa-")) {
      return true;
    }
  }
  return false;
}

// A no keeps the text on one line however wide it is, and spares it the wrapping.
bool hasBreakChance(std::string_view text) {
  if (text.find(' ') != std::string_view::npos) return true;
  if (text.find("\u200B") != std::string_view::npos || text.find(kSoftHyphen) != std::string_view::npos) return true;
  for (char32_t r : base::utf8::ToRunes(text)) {
    if (isCJK(r)) return true;
  }
  return false;
}

// Appends text to the line by the merging rule.
void pushMerged(std::vector<Span>& line, std::string_view text, int style) {
  // Joins neighbouring text of one style into a single span, so text parted by a dropped tag is
  // measured and drawn as one run. An icon or formula in between keeps the two sides apart.
  if (!line.empty() && line.back().IsText() && line.back().Style == style) {
    line.back().Text += text;
    return;
  }
  Span s;
  s.Text = std::string(text);
  s.Style = style;
  line.push_back(std::move(s));
}

struct TagMatch {
  std::string_view name;
  size_t end;
};

// reTag at the start of s; a plain "<name>" or "</name/>" is read directly, anything with
// attributes goes through the expression.
std::optional<TagMatch> matchTag(std::string_view s) {
  // The text must start with "<". The end returned counts from there: "<b>x" gives the name "b"
  // and the end 3. Without a letter after the bracket, as in "a < b", there is no tag and the
  // expression is not run.
  size_t i = 1;
  if (i < s.size() && s[i] == '/') ++i;
  auto alpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
  if (i >= s.size() || !alpha(s[i])) return std::nullopt;
  size_t start = i;
  while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '_' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '>') return TagMatch{s.substr(start, i - start), i + 1};
  if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '>') return TagMatch{s.substr(start, i - start), i + 2};
  auto m = reTag.Re().FindSubmatch(s);
  if (!m) return std::nullopt;
  return TagMatch{(*m)[1].text, (*m)[0].end};
}

// Reads one line at a time into spans. The measurer and the marks are held by reference and must
// outlive it; marks may be null.
class Typesetter {
 public:
  Typesetter(const TextMeasurer& m, bool markdown, int base, const Marks* marks)
      : m_(m), markdown_(markdown), base_(base), marks_(marks) {}

  // cur joins the styles of tags and markdown, while mdOpen holds the markdown ones alone. The
  // latter starts empty on each line, so emphasis ends at a break, whereas an open tag continues
  // through open.
  std::vector<Span> Inline(std::string_view line, OpenTags& open) {
    std::vector<Span> spans;
    int cur = open.style;
    int mdOpen = 0;
    std::string buf;
    auto effective = [&] { return cur | (open.shifts.empty() ? 0 : open.shifts.back()); };
    // Emits the text collected so far in the style in force, so it has to run before any change to
    // cur or the shifts.
    auto flush = [&] {
      if (!buf.empty()) pushIcons(spans, buf, effective());
      buf.clear();
    };
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == '<') {
        if (auto m = matchTag(line.substr(i))) {
          std::string name(m->name);
          std::transform(name.begin(), name.end(), name.begin(),
                         [](char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); });
          bool closing = line.size() > i + 1 && line[i + 1] == '/';
          int bit = tagStyle(name);
          if (bit == Sub || bit == Sup) {
            flush();
            if (!closing) {
              open.shifts.push_back(bit);
            } else if (auto it = std::find(open.shifts.rbegin(), open.shifts.rend(), bit); it != open.shifts.rend()) {
              // Converts the reverse iterator to the element it stands for, so the innermost open
              // tag of this kind goes even if another kind was opened after it.
              open.shifts.erase(std::next(it).base());
            }
          } else if (bit != 0) {
            flush();
            if (!closing) {
              open.style |= bit;
              cur |= bit;
            } else {
              // The bit falls back to the label's base style, so a label that is bold as a whole
              // stays bold after a closing tag. Nested tags are not counted: the first closing tag
              // ends the style.
              open.style = (open.style & ~bit) | (base_ & bit);
              cur = (cur & ~bit) | (base_ & bit);
            }
          }
          if (bit != 0 || isHtmlTag(name)) {
            i += m->end;
            continue;
          }
        }
        // Just the bracket is taken as text and the rest is read as usual, so markup inside an
        // unknown tag still works.
        buf += c;
        ++i;
        continue;
      }
      if (markdown_ && (c == '*' || c == '_')) {
        bool dbl = i + 1 < line.size() && line[i + 1] == c;
        std::string_view marker = line.substr(i, dbl ? 2 : 1);
        int style = dbl ? Bold : Italic;
        // The ends of the line count as spaces.
        char32_t prev = i == 0 ? U' ' : base::utf8::DecodeLast(line.substr(0, i)).rune;
        size_t after = i + marker.size();
        char32_t next = after >= line.size() ? U' ' : base::utf8::Decode(line.substr(after)).rune;
        auto word = [](char32_t r) {
          return (r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_';
        };
        // Keeps names such as "snake_case" whole. An asterisk has no such exception.
        bool inWord = c == '_' && word(prev) && word(next);
        // A marker opens only if no such emphasis is open, text follows directly and the same
        // marker comes again on the line. The asterisk in "2 * 3" is followed by a space and
        // stays. In "**a**b" the first pair opens, the second closes, and "b" is plain.
        bool canOpen = !(mdOpen & style) && !js::IsSpace(next) && line.find(marker, after) != std::string_view::npos;
        bool canClose = (mdOpen & style) && !js::IsSpace(prev);
        if (!inWord && (canOpen || canClose)) {
          flush();
          if (canOpen) {
            cur |= style;
            mdOpen |= style;
          } else {
            cur = (cur & ~style) | (base_ & style);
            mdOpen &= ~style;
          }
          i = after;
          continue;
        }
        // One character is taken even from a double marker, so the second is looked at again on
        // its own.
        buf += c;
        ++i;
        continue;
      }
      buf += c;
      ++i;
    }
    flush();
    return spans;
  }

 private:
  void pushIcons(std::vector<Span>& line, std::string_view text, int style) {
    if (text.find(":fa-") == std::string_view::npos) {
      pushText(line, text, style);
      return;
    }
    size_t from = 0;
    for (const auto& m : reIcon.Re().FindAll(text)) {
      if (m.begin < from) continue;
      pushText(line, text.substr(from, m.begin - from), style);
      std::string name(text.substr(m.begin, m.end - m.begin));
      from = m.end;
      // An icon without markup is left out of the label, together with one space, so no gap
      // remains: "fa:fa-car Go" becomes "Go".
      if (!IconMarkup(m_, name).empty()) {
        Span s;
        s.Icon = name;
        s.Style = style;
        line.push_back(std::move(s));
        continue;
      }
      if (from < text.size() && text[from] == ' ') {
        ++from;
      } else if (from == text.size() && !line.empty() && line.back().IsText()) {
        // At the end of the text the space to remove is the one before the icon, which has already
        // gone into the previous span.
        line.back().Text = std::string(js::TrimEnd(line.back().Text));
      }
    }
    pushText(line, text.substr(from), style);
  }

  void pushText(std::vector<Span>& line, std::string_view text, int style) {
    if (text.empty()) return;
    // Without marks, or without a private-use character in the text, there is no formula to put
    // back.
    if (!marks_ || !hasPUA(text)) {
      bool plain = text.find('&') == std::string_view::npos && text.find("\u00B6\u00DF") == std::string_view::npos;
      if (plain) pushMerged(line, text, style);  // nothing to decode
      else pushMerged(line, DecodeEntities(text), style);
      return;
    }
    std::string collected;
    size_t i = 0, pieceStart = 0;
    while (i < text.size()) {
      auto d = base::utf8::Decode(text.substr(i));
      if (d.valid && d.rune >= MARK && d.rune <= 0xF8FF) {
        // References are decoded only after the marks have been located, piece by piece. A
        // private-use character written as a reference is therefore never mistaken for a mark.
        collected += DecodeEntities(text.substr(pieceStart, i - pieceStart));
        size_t k = d.rune - MARK;
        if (k < marks_->math.size() && marks_->math[k]) {
          if (!collected.empty()) pushMerged(line, collected, style);
          collected.clear();
          Span s;
          s.Style = style;
          s.Math = marks_->math[k];
          s.Width = s.Math->Width;
          line.push_back(std::move(s));
        } else if (k < marks_->tex.size()) {
          // A formula that was not typeset goes back as its source, dollar signs included, and
          // joins the text around it.
          collected += DecodeEntities("$$" + marks_->tex[k] + "$$");
        }
        i += d.size;
        pieceStart = i;
        continue;
      }
      i += d.size;
    }
    collected += DecodeEntities(text.substr(pieceStart));
    if (!collected.empty()) pushMerged(line, collected, style);
  }

  const TextMeasurer& m_;
  bool markdown_;
  int base_;
  const Marks* marks_;
};

// Sets the width of each span and returns their sum. An icon takes 1.25 times the size, so 20 at
// size 16, and a formula keeps its own width at any size.
double measureSpans(std::vector<Span>& line, const TextMeasurer& m, double size) {
  double total = 0;
  for (auto& s : line) {
    if (!s.Icon.empty()) s.Width = 1.25 * size;
    else if (s.Math) s.Width = s.Math->Width;
    else s.Width = m.Width(s.Text, size, s.Style);
    total += s.Width;
  }
  return total;
}

bool endsWithSoftHyphen(std::string_view s) { return s.ends_with(kSoftHyphen); }

// Breaks one line into lines no wider than max where break chances allow.
class Wrapper {
 public:
  Wrapper(const TextMeasurer& m, double size, double max, Label& out)
      : m_(m), size_(size), max_(max), out_(out), additive_(additive(m)) {}

  void Wrap(const std::vector<Span>& line) {
    for (size_t si = 0; si < line.size(); ++si) {
      const Span& span = line[si];
      if (!span.IsText()) {
        double w = span.Icon.empty() ? span.Math->Width : 1.25 * size_;
        // Icons and formulas cannot be split. One wider than the maximum still goes on an empty
        // line, since breaking before it would only add a blank line.
        if (width_ > 0 && width_ + w > max_) finish(false);
        Span s = span;
        s.Width = w;
        cur_.push_back(std::move(s));
        width_ += w;
        continue;
      }
      wrapText(span, si + 1 < line.size());
    }
    // Leaves out a trailing empty line, but a label with no lines yet still gets one.
    if (cur_.empty() && !out_.Lines.empty()) return;
    finish(false);
  }

 private:
  double measure(std::string_view text, int style) const { return m_.Width(text, size_, style); }

  void wrapText(const Span& span, bool moreSpans) {
    std::vector<std::string_view> pieces;
    std::string_view text = span.Text;
    for (size_t p = 0; p < text.size();) {
      size_t e = NextPiece(text, p);
      pieces.push_back(text.substr(p, e - p));
      p = e;
    }
    bool soft = span.Text.find(kSoftHyphen) != std::string::npos;
    std::vector<double> own, rest;
    if (soft) {
      own.resize(pieces.size());
      rest.resize(pieces.size());
      // rest is the width from this piece to the end of its word, across soft hyphens, which is
      // why it is built from the back. For "hy" and "phen" parted by a soft hyphen, rest[0] is the
      // width of both and rest[1] that of "phen". If the span ends in a soft hyphen and more spans
      // follow, the word's end is unknown, and infinity stops it from counting as fitting.
      for (size_t q = pieces.size(); q-- > 0;) {
        std::string_view t = js::TrimEnd(pieces[q]);
        if (endsWithSoftHyphen(t)) t.remove_suffix(kSoftHyphen.size());
        own[q] = measure(t, span.Style);
        if (!endsWithSoftHyphen(pieces[q])) {
          rest[q] = own[q];
        } else if (q + 1 < pieces.size()) {
          rest[q] = own[q] + rest[q + 1];
        } else {
          rest[q] = moreSpans ? std::numeric_limits<double>::infinity() : own[q];
        }
      }
    }
    for (size_t q = 0; q < pieces.size(); ++q) {
      std::string_view piece = pieces[q];
      double fitW = 0;
      bool fits = false;
      if (soft) {
        fitW = own[q];
        if (endsWithSoftHyphen(piece)) {
          std::string hyph(piece.substr(0, piece.size() - kSoftHyphen.size()));
          hyph += '-';
          // The piece may stay if it fits with a visible hyphen, or if the whole remaining word
          // fits and no hyphen is needed.
          fits = width_ + measure(hyph, span.Style) <= max_ || width_ + rest[q] <= max_;
        } else {
          fits = width_ + fitW <= max_;
        }
      }
      // With additive metrics a piece is measured once: its body, then the space after it.
      std::string_view body = js::TrimEnd(piece);
      int64_t pieceUnits = -1;
      if (!soft) {
        if (additive_) {
          const int64_t bodyUnits = units(body, span.Style);
          fitW = static_cast<double>(bodyUnits) * effectiveSize(size_, span.Style) / 1000;
          pieceUnits = bodyUnits + units(piece.substr(body.size()), span.Style);
        } else {
          fitW = measure(body, span.Style);
        }
        fits = width_ + fitW <= max_;
      }
      // The first piece on a line is placed whatever its width, so each line takes at least one
      // piece.
      if (width_ > 0 && !fits) {
        std::string_view trimmed = js::TrimStart(piece);
        bool leading = trimmed.size() != piece.size();
        if (leading) {
          piece = trimmed;
          body = js::TrimEnd(piece);
          pieceUnits = -1;
        }
        // White space at the start of the piece means that the break falls on a space; a soft
        // hyphen at the end of the line then stays invisible.
        finish(!leading);
      }
      bool trailing = body.size() != piece.size();
      if (additive_ && pieceUnits < 0) pieceUnits = units(piece, span.Style);
      if (!cur_.empty() && cur_.back().IsText() && cur_.back().Style == span.Style) {
        Span& last = cur_.back();
        last.Text += piece;
        // A piece of zero width, such as a zero-width space, is added to the text without touching
        // the widths.
        if (fitW == 0 && !trailing) continue;
        double w;
        if (additive_) {
          // The width is worked out anew from the integer sum for the whole span, so it equals a
          // single measurement of the text and no rounding errors build up.
          units_ += pieceUnits;
          w = static_cast<double>(units_) * effectiveSize(size_, span.Style) / 1000;
        } else {
          w = measure(last.Text, span.Style);
        }
        width_ += w - last.Width;
        last.Width = w;
        continue;
      }
      Span s;
      s.Text = std::string(piece);
      s.Style = span.Style;
      if (additive_) {
        units_ = pieceUnits;
        s.Width = static_cast<double>(pieceUnits) * effectiveSize(size_, span.Style) / 1000;
      } else {
        s.Width = measure(piece, span.Style);
      }
      width_ += s.Width;
      cur_.push_back(std::move(s));
    }
  }

  // Closes the current line. Trailing white space goes, and when asked to hyphenate, a final soft
  // hyphen becomes "-". Either changes the text, so the span is measured again and the line's
  // width corrected by the difference.
  void finish(bool hyphenate) {
    if (!cur_.empty() && cur_.back().IsText()) {
      Span& last = cur_.back();
      std::string_view kept = js::TrimEnd(last.Text);
      const bool hyphen = hyphenate && endsWithSoftHyphen(kept);
      if (hyphen || kept.size() != last.Text.size()) {
        std::string text(kept);
        if (hyphen) {
          text.resize(text.size() - kSoftHyphen.size());
          text += '-';
        }
        last.Text = std::move(text);
        double w = measure(last.Text, last.Style);
        width_ += w - last.Width;
        last.Width = w;
      }
    }
    out_.Lines.push_back(std::move(cur_));
    out_.Widths.push_back(width_);
    cur_.clear();
    width_ = 0;
    units_ = 0;
  }

  const TextMeasurer& m_;
  double size_, max_;
  Label& out_;
  bool additive_;
  std::vector<Span> cur_;
  // The sum of the widths in cur_; zero also means that nothing visible has been placed on the
  // line yet.
  double width_ = 0;
  int64_t units_ = 0;  // of the current line's last text span, for additive measurers
};

bool isLineEnd(char32_t r) { return r == '\n' || r == '\r' || r == 0x2028 || r == 0x2029; }

// Replaces each $$formula$$ on one line by a placeholder code point; false when none.
bool markMath(std::string_view raw, std::string& out, Marks& marks) {
  bool replaced = false;
  size_t i = 0;
  while (i < raw.size()) {
    if (raw.substr(i).starts_with("$$")) {
      size_t k = i + 2;
      size_t close = std::string_view::npos;
      if (k < raw.size()) {
        auto first = base::utf8::Decode(raw.substr(k));
        if (!isLineEnd(first.rune)) {
          // The first character is not tested for the closing marker, so "$$$$" is no empty
          // formula and stays text.
          k += first.size;
          while (k < raw.size()) {
            if (raw.substr(k).starts_with("$$")) {
              close = k;
              break;
            }
            auto d = base::utf8::Decode(raw.substr(k));
            if (isLineEnd(d.rune)) break;
            k += d.size;
          }
        }
      }
      // With no closing marker on the same line, one dollar sign is copied and the search resumes
      // at the next character.
      if (close == std::string_view::npos) {
        out += '$';
        ++i;
        continue;
      }
      if (static_cast<int>(marks.tex.size()) < MAX_MARKS) {
        base::utf8::Append(out, MARK + static_cast<char32_t>(marks.tex.size()));
        marks.tex.emplace_back(raw.substr(i + 2, close - i - 2));
        replaced = true;
      } else {
        // Once the code points are used up, further formulas stay in the text as source.
        out += raw.substr(i, close + 2 - i);
      }
      i = close + 2;
      continue;
    }
    out += raw[i++];
  }
  return replaced;
}

std::shared_ptr<const MathMarkup> typeset(const TextMeasurer& m, const std::string& tex, double size) {
  auto* h = dynamic_cast<const Hosted*>(&m);
  if (!h || !h->math()) return nullptr;
  MathState& st = *h->math();
  // The size is part of the key, since the resolver typesets for a given size. The line feed parts
  // it from the formula.
  std::string key = js::Num(size) + "\n" + tex;
  if (auto it = st.found.find(key); it != st.found.end()) return it->second;
  std::shared_ptr<const MathMarkup> got;
  if (st.resolver) {
    if (auto mm = st.resolver(tex, size);
        mm && std::isfinite(mm->Width) && mm->Width > 0 && std::isfinite(mm->Height) && mm->Height > 0) {
      got = std::make_shared<const MathMarkup>(std::move(*mm));
    }
  }
  // A rejected formula is stored as null and not tried again. Sizes that are zero, negative or not
  // finite count as rejected, since they would spoil the label's widths and heights.
  st.found.emplace(std::move(key), got);
  return got;
}

Label layoutLines(std::string_view raw, bool markdown, const TextMeasurer& m, int base, const Marks* marks,
                  double size, double maxWidth, double lineHeight) {
  std::string normal;
  if (markdown) {
    if (raw.find('\r') != std::string_view::npos) {
      normal = reCRLF.ReplaceAllLiteralString(raw, "\n");
      raw = normal;
    }
    // Breaks at either end of a markdown label therefore give no empty lines; in other labels they
    // do.
    raw = js::Trim(raw);
  }
  Label label;
  OpenTags open;
  open.style = base;
  Typesetter ts(m, markdown, base, marks);
  Wrapper wrapper(m, size, maxWidth, label);
  // Without "<", a backslash or a line feed nothing can break the text.
  std::vector<std::string_view> pieces;
  if (raw.find_first_of("<\\\n") == std::string_view::npos) {
    pieces.push_back(raw);
  } else {
    pieces = reBreak.Split(raw, -1);
  }
  // open lives outside the loop, so a tag opened on one line still holds on the next. Both
  // branches append to the same label, which keeps the lines in order, and an empty piece becomes
  // an empty line.
  for (std::string_view piece : pieces) {
    std::vector<Span> line = ts.Inline(js::Trim(piece), open);
    double w = measureSpans(line, m, size);
    if (w > maxWidth) {
      wrapper.Wrap(line);
    } else {
      label.Lines.push_back(std::move(line));
      label.Widths.push_back(w);
    }
  }
  for (double w : label.Widths) label.Width = std::max(label.Width, w);
  // Several lines stand closer than a single one: at size 16 they are 21 high (20.8 rounded),
  // while LayoutLabel passes 24 for one line.
  label.LineHeight = label.Lines.size() > 1 ? js::Round(1.3 * size) : lineHeight;
  label.Height = static_cast<double>(label.Lines.size()) * label.LineHeight;
  label.Size = size;
  return label;
}

}  // namespace

const std::shared_ptr<const TextMeasurer>& MetricsMeasurer() {
  // Created once and never destroyed, so it stays usable while other static objects are being torn
  // down.
  static const auto* m = new std::shared_ptr<const TextMeasurer>(std::make_shared<Metrics>());
  return *m;
}

std::shared_ptr<const TextMeasurer> NewHostedMeasurer(std::shared_ptr<const TextMeasurer> base,
                                                      IconResolver icons, MathResolver math) {
  std::shared_ptr<IconState> is;
  if (icons) is = std::make_shared<IconState>(IconState{std::move(icons), {}});
  std::shared_ptr<MathState> ms;
  if (math) ms = std::make_shared<MathState>(MathState{std::move(math), {}});
  return std::make_shared<Hosted>(std::move(base), std::move(is), std::move(ms));
}

// Gives the same measurer back if it has no formulas. Otherwise the new one shares the icon state,
// so icons already resolved are not asked for again.
std::shared_ptr<const TextMeasurer> WithoutMath(const std::shared_ptr<const TextMeasurer>& m) {
  auto* h = dynamic_cast<const Hosted*>(m.get());
  if (!h || !h->math()) return m;
  return std::make_shared<Hosted>(h->base(), h->icons(), nullptr);
}

// Empty when the measurer has no icon resolver, or when the resolver gave nothing for the name;
// Typesetter then drops the icon.
std::string IconMarkup(const TextMeasurer& m, std::string_view name) {
  auto* h = dynamic_cast<const Hosted*>(&m);
  if (!h || !h->icons() || !h->icons()->resolver) return "";
  IconState& st = *h->icons();
  std::string key(name);
  if (auto it = st.found.find(key); it != st.found.end()) return it->second;
  std::string markup = st.resolver(name);
  st.found.emplace(std::move(key), markup);
  return markup;
}

Label LayoutLabel(std::string_view raw, bool markdown, const TextMeasurer& measurer, double size,
                  double maxWidth, int base) {
  if (raw.empty()) return EMPTY;
  double single = js::Round(1.5 * size);
  double multi = js::Round(1.3 * size);
  auto* hosted = dynamic_cast<const Hosted*>(&measurer);
  // Text that already holds private-use characters keeps its dollar signs, as those characters
  // could not be told apart from the marks.
  if (raw.find("$$") != std::string_view::npos && hosted && hosted->math() && !hasPUA(raw)) {
    Marks marks;
    std::string marked;
    if (markMath(raw, marked, marks)) {
      // Decoded first, so a formula written with "&lt;" reaches the resolver with "<". Every
      // formula adds an entry, null or not, which keeps math in step with tex.
      for (const auto& tex : marks.tex) marks.math.push_back(typeset(measurer, DecodeEntities(tex), size));
      return WithHeights(layoutLines(marked, markdown, measurer, base, &marks, size, maxWidth, single));
    }
  }
  // A carriage return breaks a markdown label, so such text takes the full path.
  bool breaksCR = markdown && raw.find('\r') != std::string_view::npos;
  // The plain path needs text with nothing to parse or decode; U+FB02 is the first character of a
  // placeholder.
  if (!hasMarkup(raw) && !breaksCR && raw.find('&') == std::string_view::npos &&
      raw.find("\uFB02") == std::string_view::npos) {
    std::string_view text = js::Trim(raw);
    Span s;
    s.Text = std::string(text);
    s.Style = base;
    s.Width = measurer.Width(text, size, base);
    Label label;
    label.Size = size;
    if (s.Width <= maxWidth || !hasBreakChance(text)) {
      label.Width = s.Width;
      label.Widths.push_back(s.Width);
      label.Lines.push_back({std::move(s)});
      label.Height = label.LineHeight = single;
      return label;
    }
    Wrapper(measurer, size, maxWidth, label).Wrap({std::move(s)});
    for (double w : label.Widths) label.Width = std::max(label.Width, w);
    // Wrapping can still end with one line, which then keeps the single-line height.
    label.LineHeight = label.Lines.size() > 1 ? multi : single;
    label.Height = static_cast<double>(label.Lines.size()) * label.LineHeight;
    return label;
  }
  return layoutLines(raw, markdown, measurer, base, nullptr, size, maxWidth, single);
}

// Makes room for tall formulas. At size 16 a formula 24 high needs ceil(4 + 24) = 28, more than a
// line of 21. Heights is set only when some line differs from LineHeight; otherwise it is cleared
// and the total goes back to lines times LineHeight.
Label WithHeights(Label label) {
  std::vector<double> heights;
  bool differs = false;
  for (const auto& line : label.Lines) {
    double h = label.LineHeight;
    for (const auto& s : line) {
      if (s.Math) h = std::max(h, std::ceil(label.Size * 0.25 + s.Math->Height));
    }
    differs |= h != label.LineHeight;
    heights.push_back(h);
  }
  if (differs) {
    label.Height = 0;
    for (double h : heights) label.Height += h;
    label.Heights = std::move(heights);
  } else if (label.Heights) {
    label.Heights.reset();
    label.Height = static_cast<double>(label.Lines.size()) * label.LineHeight;
  }
  return label;
}

// Icons and formulas leave no trace here, and shifted text is written with Unicode forms:
// "H<sub>2</sub>O" gives "H₂O".
std::vector<std::string> Label::Plain() const {
  std::vector<std::string> out;
  for (const auto& line : Lines) {
    std::string text;
    for (const auto& s : line) {
      if (!s.IsText()) continue;
      if (s.Style & Sub) text += shifted(s.Text, true);
      else if (s.Style & Sup) text += shifted(s.Text, false);
      else text += s.Text;
    }
    out.push_back(std::move(text));
  }
  return out;
}

// The index must be that of an existing line. The result keeps the label's LineHeight and gets its
// own Heights only if the line is taller, the same rule as in WithHeights.
Label LabelLine(const Label& label, size_t i) {
  Label one;
  one.Lines.push_back(label.Lines[i]);
  one.Widths.push_back(label.Widths[i]);
  one.Width = label.Widths[i];
  one.Height = label.Heights ? (*label.Heights)[i] : label.LineHeight;
  one.Size = label.Size;
  one.LineHeight = label.LineHeight;
  if (one.Height != label.LineHeight) one.Heights = std::vector<double>{one.Height};
  return one;
}

double LineMiddle(const Label& label, size_t i) {
  if (!label.Heights) return (static_cast<double>(i) + 0.5) * label.LineHeight;
  double y = 0;
  for (size_t k = 0; k < i; ++k) y += (*label.Heights)[k];
  return y + (*label.Heights)[i] / 2;
}

bool HasMath(const std::vector<Span>& line) {
  return std::any_of(line.begin(), line.end(), [](const Span& s) { return s.Math != nullptr; });
}

}  // namespace quilan::text
