/*
 * Converts the configuration's small value types to and from text, and words the messages for
 * values that were refused. A frame limit is stored as text and read afresh when asked: IsAuto and
 * Number decide between them what it means, and canonical, Valid and MarshalTOML build on those
 * two answers. The dropped-key messages are put together in two steps, with Warning ending in the
 * sentence that Outcome picks. The list functions each fill a local static on first use and hand
 * out a reference to it.
 */
#include "internal/config/values.h"

#include <charconv>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/config/fields.h"
#include "internal/config/userconfig.h"
#include "internal/layout/master.h"
#include "lumorance/registry.h"

namespace kelvo::config {

// Streaming, printing and JSON all go through String(), so the form it gives a secret is the one
// form these outputs can show.
std::ostream& operator<<(std::ostream& os, const Secret& s) { return os << s.String(); }
void PrintTo(const Secret& s, std::ostream* os) { *os << s.String(); }
base::json::Value ToJSON(const Secret& s) { return base::json::Value(s.String()); }

base::json::Value ToJSON(const PopupDim& d) { return base::json::Value(d.Percent); }

// d is assigned only once the integer has been read, so a failed decode leaves its old value in
// place.
base::Status FromJSON(const base::json::Value& v, PopupDim& d) {
  auto n = v.AsInt64();
  if (!n) return base::Err(n.error());
  d.Percent = *n;
  return base::Ok();
}

namespace {

bool EqualFoldAuto(std::string_view s) {
  return base::text::ToLowerASCII(s) == "auto";
}

}  // namespace

bool FPSLimit::IsAuto() const { return EqualFoldAuto(base::text::TrimSpace(text_)); }

// The second member tells whether the text is a number. Blank text counts as 0, a lone sign does
// not count. The sign is taken off by hand because the magnitude is parsed unsigned: "+60" gives
// 60, "-5" gives -5, while "1.5" and "+-5" are refused by the digit loop.
std::pair<int64_t, bool> FPSLimit::Number() const {
  std::string_view t = base::text::TrimSpace(text_);
  if (t.empty()) return {0, true};
  std::string_view digits = t;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return {0, false};
  for (char c : digits) {
    if (c < '0' || c > '9') return {0, false};
  }
  uint64_t mag = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
  if (ec != std::errc() || end != digits.data() + digits.size()) return {0, false};
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    // A negative magnitude may be one larger than INT64_MAX. For "-9223372036854775808" mag equals
    // kMax + 1, which does not fit int64_t before negation, so INT64_MIN is returned directly.
    if (mag > kMax + 1) return {0, false};
    return {mag == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(mag), true};
  }
  if (mag > kMax) return {0, false};
  return {static_cast<int64_t>(mag), true};
}

bool FPSLimit::Valid() const { return IsAuto() || Number().second; }

// " AUTO " becomes "auto", "+060" becomes "60", and "0", "-0" and blank text all become the
// default limit. Unreadable text is returned as it is, so Valid() can still report it.
FPSLimit FPSLimit::canonical() const {
  if (IsAuto()) return FPSLimit("auto");
  auto [n, ok] = Number();
  if (!ok) return *this;
  if (n == 0) return FPSLimit();
  return FPSLimit(std::to_string(n));
}

void FPSLimit::UnmarshalText(std::string_view text) {
  text_ = FPSLimit(std::string(base::text::TrimSpace(text))).canonical().text_;
}

// Auto is tested first because Number() refuses it. Text that is neither is written quoted instead
// of being lost.
std::string FPSLimit::MarshalTOML() const {
  if (IsAuto()) return "\"auto\"";
  auto [n, ok] = Number();
  if (ok) return std::to_string(n);
  // A JSON-quoted string.
  std::string out = "\"";
  for (unsigned char c : text_) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The boolean words stand for two of the named modes. Other text is stored exactly as given,
// without a check or a change of case, so "True" stays "True".
void AutoEnterTerminalPolicy::UnmarshalText(std::string_view text) {
  if (text == "true") {
    Value = "all";
  } else if (text == "false") {
    Value = "off";
  } else {
    Value = std::string(text);
  }
}

bool MachineOfferOn(const NotificationsConfig& n) { return n.MachineOffer.value_or(true); }
bool TapeStatusShown(const TapeConfig& t) { return t.ShowStatus.value_or(true); }

// Optional members count as soon as they are set, even to false or zero; the others count only
// when they are not empty.
bool HasLinkPolicy(const HostConfig& h) {
  return !h.Allow.empty() || h.HoldMail.has_value() || !h.HostedGrace.empty() ||
         !h.FilesRoots.empty() || !h.FilesReadRoots.empty() || !h.FilesMinFree.empty() ||
         h.FilesMaxEntries.has_value();
}

bool HasProvider(const NotifyConfig& n) {
  return n.Ntfy.has_value() || n.Pushover.has_value() || n.Webhook.has_value();
}

// The message ends without a full stop, with or without the keyword sentence.
std::string ColourProblem(std::string_view value, const std::vector<std::string>& keywords) {
  std::string msg = base::Sprintf(
      "%q is not a colour. %s", value,
      "Use #rrggbb, a number from 0 to 255, a colour name such as bright_magenta, or a theme "
      "role such as accent");
  if (!keywords.empty()) {
    msg += ". You can also use one of: ";
    for (size_t i = 0; i < keywords.size(); ++i) msg += (i ? ", " : "") + keywords[i];
  }
  return msg;
}

namespace {
std::string JoinComma(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i];
  return out;
}
}  // namespace

// The order of the tests is the precedence: a fallback key is reported even when TakenBy or
// KeptOthers is also set.
std::string DroppedKey::Outcome() const {
  if (IsLeader()) return "The leader is " + JoinComma(Fallback) + " until you correct it.";
  if (!Fallback.empty()) return Action + " uses its default key, " + JoinComma(Fallback) + ".";
  if (!TakenBy.empty()) return Action + " has no key, because its default key runs " + TakenBy + ".";
  if (KeptOthers) return Action + " keeps its other keys.";
  return Action + " has no key.";
}

// Problem should carry no closing full stop, since one is added here.
std::string DroppedKey::Warning() const {
  std::string label = (IsLeader() || Action == "nest_exit_key")
                          ? Action + " = " + Key
                          : Key;
  return File + ": [" + Section + "] " + label + ": " + Problem + ". kelvo ignores this key. " +
         Outcome();
}

const std::vector<std::string>& MasterPositions() {
  static const std::vector<std::string> list(kelvo::layout::MasterPositions.begin(),
                                             kelvo::layout::MasterPositions.end());
  return list;
}

const std::vector<std::string>& ScreensaverEffects() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out{"random"};
    for (auto& name : lumorance::Names()) out.push_back(std::move(name));
    return out;
  }();
  return list;
}

// Copied from the shared array, so a placeholder added there shows up here too.
const std::vector<std::string>& knownHostTitlePlaceholders() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out(std::begin(knownTitlePlaceholders),
                                 std::end(knownTitlePlaceholders));
    out.emplace_back("{session}");
    out.emplace_back("{workspace}");
    return out;
  }();
  return list;
}

}  // namespace kelvo::config
