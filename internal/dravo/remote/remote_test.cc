/*
 * Checks the address and listener parsers, and the rules for names and absolute paths, against
 * lists of inputs. Accepted input is compared as a whole record, and input a parser refuses by its
 * exact message, so a change of wording fails here too. Accepted host addresses are also written
 * out and parsed again. The listener test sets VEXA_ENV itself because the default port depends on
 * it.
 */
#include "internal/dravo/remote/remote.h"

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"

namespace dravo::remote {
namespace {

TEST(ParseAddr, Accepted) {
  struct Case {
    const char* in;
    // Filled by position: scheme, user, host, port, nuvi. A new or moved field in Addr shifts the
    // meaning of the rows.
    Addr want;
    const char* canonical;
  };
  // Several rows are accepted but come out changed: an upper-case scheme is lowered, a wsl address
  // loses its user and port, a lone "/" path goes, and other query values and the fragment are
  // ignored. The nuvi path is written escaped, so /opt/nuvi/nuvi becomes %2Fopt%2Fnuvi%2Fnuvi.
  const Case cases[] = {
      {"me@devbox", {"ssh", "me", "devbox", "", ""}, "me@devbox"},
      {"  devbox:22\t", {"ssh", "", "devbox", "22", ""}, "devbox:22"},
      {"ssh://devbox", {"ssh", "", "devbox", "", ""}, "devbox"},
      {"ssh://[::1]:22", {"ssh", "", "::1", "22", ""}, "[::1]:22"},
      {"10.0.0.7", {"ssh", "", "10.0.0.7", "", ""}, "10.0.0.7"},
      {"wsl://me@Ubuntu:22", {"wsl", "", "Ubuntu", "", ""}, "wsl://Ubuntu"},
      {"wsl://", {"wsl", "", "", "", ""}, "wsl://"},
      {"HTTPS://devbox", {"https", "", "devbox", "", ""}, "https://devbox"},
      {"http://box.tail.net:7373/", {"http", "", "box.tail.net", "7373", ""}, "http://box.tail.net:7373"},
      {"me@devbox?nuvi=/opt/nuvi/nuvi",
       {"ssh", "me", "devbox", "", "/opt/nuvi/nuvi"},
       "me@devbox?nuvi=%2Fopt%2Fnuvi%2Fnuvi"},
      {"me@win?nuvi=C:/nuvi/nuvi.exe&x=1#top",
       {"ssh", "me", "win", "", "C:/nuvi/nuvi.exe"},
       "me@win?nuvi=C%3A%2Fnuvi%2Fnuvi.exe"},
      {"wsl://Debian?nuvi=%2Fusr%2Fbin%2Fnuvi", {"wsl", "", "Debian", "", "/usr/bin/nuvi"}, "wsl://Debian?nuvi=%2Fusr%2Fbin%2Fnuvi"},
      {"dev_box", {"ssh", "", "dev_box", "", ""}, "dev_box"},
      {"first.last+tag@devbox", {"ssh", "first.last+tag", "devbox", "", ""}, "first.last+tag@devbox"},
  };
  for (const auto& c : cases) {
    auto a = ParseAddr(c.in);
    // Has to stop the test on failure, since the lines below read the value.
    ASSERT_TRUE(a.has_value()) << c.in << ": " << a.error().Message();
    EXPECT_EQ(*a, c.want) << c.in;
    EXPECT_EQ(a->String(), c.canonical) << c.in;
    // The canonical text reads back as the same address.
    auto again = ParseAddr(a->String());
    ASSERT_TRUE(again.has_value()) << a->String();
    EXPECT_EQ(*again, *a) << a->String();
  }
}

TEST(ParseAddr, Refused) {
  struct Case {
    const char* in;
    const char* message;
  };
  const Case cases[] = {
      {"   ", "no address"},
      {"dev box", R"("dev box": an address has no spaces)"},
      {"dev\x7f", R"("dev\x7f": an address has no spaces)"},
      {"me:secret@devbox", R"("me:secret@devbox": Nuvi takes no password in an address)"},
      {"me:@devbox/tmp", R"("me:@devbox/tmp": Nuvi takes no password in an address)"},
      {"ssh://", R"("ssh://" names no host)"},
      {"me@", R"("me@" names no host)"},
      {"https://", R"("https://" names no host)"},
      {"https://box?nuvi=/opt/nuvi", R"("https://box?nuvi=/opt/nuvi": nuvi= is for ssh:// and wsl:// addresses)"},
      {"ftp://devbox", R"("ftp://devbox": Nuvi reaches hosts over ssh://, wsl://, http:// or https://)"},
      {"devbox/tmp", R"("devbox/tmp": an address has no path)"},
      {"-devbox", R"("-devbox": a host is a name of letters, digits, dots and dashes, or an IP address)"},
      {"dev%21box", R"("dev%21box": a host is a name of letters, digits, dots and dashes, or an IP address)"},
      {"-me@devbox", R"("-me@devbox": a user is a name of letters, digits, dots and dashes)"},
      {"m%40e@devbox", R"("m%40e@devbox": a user is a name of letters, digits, dots and dashes)"},
      {"devbox?nuvi=C:\\nuvi\\nuvi.exe",
       R"("devbox?nuvi=C:\\nuvi\\nuvi.exe": nuvi= is an absolute path of letters, digits, dots, dashes and slashes, as /opt/nuvi/nuvi or C:/nuvi/nuvi.exe)"},
      {"devbox?nuvi=nuvi/nuvi",
       R"("devbox?nuvi=nuvi/nuvi": nuvi= is an absolute path of letters, digits, dots, dashes and slashes, as /opt/nuvi/nuvi or C:/nuvi/nuvi.exe)"},
      {"devbox:ssh", R"("devbox:ssh" is not an address: parse "ssh://devbox:ssh": invalid port ":ssh" after host)"},
  };
  for (const auto& c : cases) {
    auto a = ParseAddr(c.in);
    ASSERT_FALSE(a.has_value()) << c.in;
    EXPECT_EQ(a.error().Message(), c.message) << c.in;
  }
}

TEST(ValidName, Rule) {
  // The longest name allowed; one more "a" makes the 65 bytes refused below.
  const std::string n64(64, 'a');
  for (const std::string& yes : {std::string("a-b_c.d"), std::string("Mac"), std::string("9box"), n64}) {
    EXPECT_TRUE(ValidName(yes)) << yes;
  }
  // Dots, dashes and underscores are allowed inside a name but not first, and "Local" shows that
  // the reserved word is matched in any case. The last row has a letter outside ASCII.
  for (const std::string& no : {std::string(), std::string("local"), std::string("Local"), n64 + "a",
                                std::string("-box"), std::string(".box"), std::string("_box"),
                                std::string("my box"), std::string("bö")}) {
    EXPECT_FALSE(ValidName(no)) << no;
  }
}

TEST(AbsPath, Rule) {
  for (const char* yes : {"/opt/nuvi/nuvi", "C:/nuvi/nuvi.exe", "/a+b_c-d.e", "c:/x"}) EXPECT_TRUE(absPath(yes)) << yes;
  // "C:/" has three characters, one short of the drive form, and "1:/x" has a digit for a drive.
  // Backslashes are refused even after a valid drive letter.
  for (const char* no : {"", "nuvi", "C:\\nuvi", "C:", "C:/", "/opt/nu vi", "1:/x"}) EXPECT_FALSE(absPath(no)) << no;
}

TEST(ParseListen, Forms) {
  base::testutil::ScopedEnv env;
  // Without the variable the run counts as development, so the default port is 7374; setting it to
  // production below switches to 7373.
  env.Unset("VEXA_ENV");
  auto dev = ParseListen("tailnet://");
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(*dev, (Listen{"tailnet", "7374", ""}));
  env.Set("VEXA_ENV", "production");
  // The outer spaces also check that the text is trimmed before parsing.
  auto prod = ParseListen(" tailnet:// ");
  ASSERT_TRUE(prod.has_value());
  EXPECT_EQ(*prod, (Listen{"tailnet", "7373", ""}));
  env.Unset("VEXA_ENV");

  auto port = ParseListen("tailnet://:8080");
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(*port, (Listen{"tailnet", "8080", ""}));
  auto serve = ParseListen("tailnet-serve:///run/n.sock");
  ASSERT_TRUE(serve.has_value());
  EXPECT_EQ(*serve, (Listen{"tailnet-serve", "", "/run/n.sock"}));
  // A missing socket path is accepted and gives an empty Path.
  auto bare = ParseListen("tailnet-serve://");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, (Listen{"tailnet-serve", "", ""}));

  struct Case {
    const char* in;
    const char* message;
  };
  // Ports 0 and 70000 fall on either side of the allowed range. In the last row the first quote
  // keeps the outer spaces and the parser's quote does not, because only the parser is given the
  // trimmed text.
  const Case bad[] = {
      {"tailnet://:0", R"("tailnet://:0": a port is 1 to 65535)"},
      {"tailnet://:70000", R"("tailnet://:70000": a port is 1 to 65535)"},
      {"tailnet://box:80", R"("tailnet://box:80": a tailnet listener takes the machine's Tailscale addresses: write tailnet://:port)"},
      {"tailnet-serve://box/run/n.sock", R"("tailnet-serve://box/run/n.sock": write tailnet-serve:///path/to/socket)"},
      {"tailnet-serve://:9/x", R"("tailnet-serve://:9/x": write tailnet-serve:///path/to/socket)"},
      {"unix:///run/n.sock", R"("unix:///run/n.sock": nuvid listens on tailnet://:port or tailnet-serve:///socket)"},
      {" tailnet://:x ", R"(" tailnet://:x " is not a listener: parse "tailnet://:x": invalid port ":x" after host)"},
  };
  for (const auto& c : bad) {
    auto l = ParseListen(c.in);
    ASSERT_FALSE(l.has_value()) << c.in;
    EXPECT_EQ(l.error().Message(), c.message) << c.in;
  }
}

}  // namespace
}  // namespace dravo::remote
