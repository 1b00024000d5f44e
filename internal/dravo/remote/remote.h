#pragma once

// The text forms of the addresses the app's settings hold: another machine ("host") as the
// user types it, and where this machine's remote daemon listens. Everything here is computed
// from the text alone; nothing touches the network or the file system.

#include <string>
#include <string_view>

#include "base/error.h"

namespace dravo::remote {

// A parsed host address.
struct Addr {
  std::string Scheme;  // "ssh", "wsl", "http" or "https"
  std::string User;    // empty when none (always for "wsl")
  std::string Host;    // name or IP (IPv6 without brackets); the distribution for "wsl"
  std::string Port;    // decimal digits, empty when none (always for "wsl")
  std::string Nuvi;    // absolute path of nuvi on that machine, from the query "nuvi="

  // The canonical text, the form the settings file stores; ssh is written without a scheme.
  std::string String() const;

  bool operator==(const Addr&) const = default;
};

// A parsed listener address.
struct Listen {
  std::string Kind;  // "tailnet" or "tailnet-serve"
  std::string Port;  // "tailnet" only
  std::string Path;  // "tailnet-serve" only; may be empty

  bool operator==(const Listen&) const = default;
};

// Parses and checks a host address; a text without "://" is an ssh destination.
base::Result<Addr> ParseAddr(std::string_view text);

// A name the app and the daemon know a machine by: 1 to 64 bytes, an ASCII letter or digit
// first, then letters, digits, ".", "-" or "_"; never "local" in any case.
bool ValidName(std::string_view name);

// Parses and checks a listener: tailnet://:port or tailnet-serve:///socket.
base::Result<Listen> ParseListen(std::string_view text);

// The default tailnet port: "7373" in a production run, "7374" otherwise, so a development
// build beside an installed one does not take its port.
std::string ListenPort();

// Internal, exposed for tests.
bool plainName(std::string_view s, std::string_view extra);
bool absPath(std::string_view p);

}  // namespace dravo::remote
