#pragma once

// Checks on the names, options and texts that reach ssh and tailscale when joining other
// machines. Every pattern compiles on first use.

#include <algorithm>
#include <array>
#include <string_view>

#include "base/regex.h"

namespace kelvo::federation {

// A host name or alias.
inline constinit const base::LazyRegex hostNamePattern("^[A-Za-z0-9][A-Za-z0-9._-]*$");
// An argument passed on to the remote command, safe without quoting.
inline constinit const base::LazyRegex remoteArgPattern("^[A-Za-z0-9._@%+=:,/-]+$");
// An ssh -o option: name, then "=" or a space, then the value.
inline constinit const base::LazyRegex plainSSHOption("^([A-Za-z0-9]+)(?:=| )(.*)$");
inline constinit const base::LazyRegex plainSSHValue(R"(^[A-Za-z0-9_.,:@+=/~%\[\]-]+$)");
// The value of the options in sshNameOptions.
inline constinit const base::LazyRegex sshNameValue(
    R"(^[A-Za-z0-9_.@:\[\]][A-Za-z0-9_.@:\[\]-]*$)");
inline constinit const base::LazyRegex sshPortValue("^[0-9]{1,5}$");
// One hop of a jump host list: [user@]host[:port], the host possibly a bracketed address.
inline constinit const base::LazyRegex jumpHopPattern(
    R"(^(?:[A-Za-z0-9_.][A-Za-z0-9_.-]*@)?(?:[A-Za-z0-9_.][A-Za-z0-9_.-]*|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?$)");
// The login link in tailscale's output.
inline constinit const base::LazyRegex tailscaleVisitPattern(
    R"(To authenticate, visit:[ \t]*(\S+))");
inline constinit const base::LazyRegex tailscaleURLPattern(
    R"(^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%/?=&+-]*)?$)");
// tailscale refusing ssh, with the refused user when it names one.
inline constinit const base::LazyRegex tailscalePolicyPattern(
    R"(tailnet policy does not permit you to SSH (?:as user \"?([A-Za-z0-9._@+-]{1,64})\"?|to this node))");

// A fixed set of lower-case option names.
template <size_t N>
struct OptionSet {
  std::array<std::string_view, N> names;
  constexpr bool contains(std::string_view name) const {
    return std::ranges::find(names, name) != names.end();
  }
};

// ssh options whose value is a name, checked with sshNameValue.
inline constexpr OptionSet<3> sshNameOptions{{"hostkeyalias", "hostname", "user"}};
// ssh options whose value is "yes" or "no".
inline constexpr OptionSet<1> sshYesNoOptions{{"forwardagent"}};

}  // namespace kelvo::federation
