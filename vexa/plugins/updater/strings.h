#pragma once

// The texts of the update prompt: the 28 English texts, the built-in translations, the check
// of the application's own texts, the choice of a language from a locale, and sizes in
// megabytes.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vexa::updater {

struct Strings {
  std::string Title, MenuItem, Checking, Cancel, OK, UpToDate, UpToDateMessage, Unavailable, UnavailableMessage,
      DevelopmentBuild, Error, CheckError, InstallError, Available, AvailableMessage, ReleaseNotes,
      AutomaticDownloads, Skip, RemindLater, Install, Downloading, Progress, Megabytes, Installing, Ready,
      ReadyMessage, Later, Relaunch;

  // Every empty field takes fallback's text.
  void merge(const Strings& fallback);
  // The first field whose format does not take its arguments.
  base::Status check() const;
};

struct stringField {
  const char* name;
  std::string Strings::*member;
  int args;  // -1: shown unchanged
};
// The 28 fields in order.
const std::array<stringField, 28>& stringFields();

const Strings& english();
// The built-in translations by language tag.
const std::map<std::string, Strings>& translations();

// The texts in use: the chosen language's texts with its writing properties.
struct text : Strings {
  std::string lang;
  bool comma = false;
  bool rtl = false;
  // n bytes as decimal megabytes with one digit after the point.
  std::string megabytes(int64_t n) const;
};

// Fills a format: "%s" takes the next argument, "%[n]s" argument n (from 1), "%%" a percent
// sign; anything else, a missing argument, and unused arguments (without explicit indexes)
// leave a marker starting with "%!".
std::string format(std::string_view f, const std::vector<std::string>& args);

base::Status checkStrings(const std::map<std::string, Strings>& extra);
text newText(std::string_view locale, const std::map<std::string, Strings>& extra);
std::string matchLanguage(std::string_view locale, const std::vector<std::string>& available);
std::string baseLanguage(std::string_view tag);

}  // namespace vexa::updater
