/*
 * Compares pull-request records and renders their badge, taking a null pointer as an absent
 * record, and holds the login name pattern.
 */
#include "internal/ghpr/ghpr.h"

#include "base/format.h"

namespace kelvo::ghpr {

namespace {
// A hyphen must be followed by a letter or digit, so "a--b" and "a-" fail.
constinit base::LazyRegex kLogin("^[A-Za-z0-9](?:[A-Za-z0-9]|-[A-Za-z0-9]){0,38}$");
// Compiled at start, as the other start-up tables are.
[[maybe_unused]] const bool kLoginReady = (kLogin.Get(), true);
}  // namespace

const base::Regex& githubLogin() { return kLogin.Get(); }

bool Final(const PR* pr) { return pr != nullptr && (pr->State == "merged" || pr->State == "closed"); }

bool Same(const PR* a, const PR* b) {
  // With one side null, the pointers are equal only if both are.
  if (a == nullptr || b == nullptr) return a == b;
  return a->Number == b->Number && a->URL == b->URL && a->State == b->State &&
         a->Checks == b->Checks && a->Passed == b->Passed && a->Failed == b->Failed &&
         a->Pending == b->Pending && a->Branch == b->Branch;
}

std::string Badge(const PR* pr) {
  if (pr == nullptr || pr->Number == 0) return {};
  std::string out = base::Sprintf("PR #%d %s", pr->Number, pr->State);
  if (!pr->Checks.empty() && pr->State == "open") out += " " + pr->Checks;
  return out;
}

}  // namespace kelvo::ghpr
