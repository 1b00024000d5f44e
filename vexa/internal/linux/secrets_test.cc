// Secrets against a real Secret Service: gnome-keyring-daemon on a bus of the test's own,
// its keyring in a temporary home, the items read back with secret-tool. Without a service
// every operation fails with one error.

#include "vexa/internal/linux/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {
namespace {

// A bus and a home of the test's own; with keyring, gnome-keyring-daemon serves secrets on
// it, its login keyring made and unlocked at start. It leaves with the bus.
struct keyringBus {
  base::testutil::TempDir dir{"vexa-keyring"};
  testing::sessionBus bus;
  std::vector<std::string> env;
  bool up = false;
  std::string why;

  explicit keyringBus(bool keyring) {
    const char* tools[] = {"dbus-daemon", "gnome-keyring-daemon", "secret-tool", "gdbus"};
    for (const char* tool : tools) {
      if (!base::LookPath(tool)) {
        why = std::string(tool) + " is not installed";
        return;
      }
    }
    env = base::testutil::HomeEnv(dir.path());
    if (!bus.start(dir.path(), env)) {
      why = "no session bus could be started";
      return;
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    if (keyring) {
      base::ProcessSpec spec;
      spec.argv = {"gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"};
      spec.env_add = env;
      spec.stdin_data = "test password";
      // The daemon goes on after the starter exits: its output must hold nothing open.
      spec.stdout_mode = base::ProcessOutput::kDiscard;
      spec.stderr_mode = base::ProcessOutput::kDiscard;
      auto r = base::RunProcess(spec);
      if (!r || r->exit_code != 0) {
        why = "gnome-keyring-daemon did not start";
        return;
      }
      // The starter can return before the daemon owns its name: wait for that, by a
      // deadline a busy machine meets, not for a fixed time.
      base::ProcessSpec wait;
      wait.argv = {"gdbus", "wait", "--session", "--timeout", "120", "org.freedesktop.secrets"};
      wait.env_add = env;
      auto named = base::RunProcess(wait);
      if (!named || named->exit_code != 0) {
        why = "gnome-keyring-daemon did not take its name on the bus";
        return;
      }
    }
    up = true;
  }
};

#define NEED(k)                                                           \
  if (!(k).up) {                                                          \
    if (base::testutil::InCI()) FAIL() << (k).why;                        \
    GTEST_SKIP() << (k).why << "; install gnome-keyring and libsecret-tools"; \
  }

TEST(Secrets, InTheUsersKeyring) {
  keyringBus k(true);
  NEED(k);
  EXPECT_EQ(base::testutil::RunSelf("SecretsScenario.DISABLED_Keyring", k.env), 0);
}

TEST(Secrets, WithoutASecretService) {
  keyringBus k(false);
  NEED(k);
  EXPECT_EQ(base::testutil::RunSelf("SecretsScenario.DISABLED_NoService", k.env), 0);
}

// What secret-tool finds, with its output.
base::Result<base::ProcessResult> secretTool(std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.argv = {"secret-tool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return base::RunProcess(spec);
}

TEST(SecretsScenario, DISABLED_Keyring) {
  secretStore s;
  ASSERT_TRUE(s.SetSecret("nuvi.test", "alice", "first"));
  const std::string binary("tok\0en\xff\n", 8);
  ASSERT_TRUE(s.SetSecret("nuvi.test", "alice", binary));
  auto got = s.Secret("nuvi.test", "alice");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, binary);

  // One item after two stores, labelled with the service.
  auto found = secretTool({"search", "--all", "service", "nuvi.test", "account", "alice"});
  ASSERT_TRUE(found);
  const std::string listing = found->stdout_data + found->stderr_data;
  size_t items = 0;
  for (size_t at = listing.find("label = "); at != std::string::npos; at = listing.find("label = ", at + 1)) ++items;
  EXPECT_EQ(items, 1u) << listing;
  EXPECT_NE(listing.find("label = nuvi.test\n"), std::string::npos) << listing;
  // Another account of the service is another item.
  ASSERT_TRUE(s.SetSecret("nuvi.test", "bob", "b"));
  auto bob = secretTool({"lookup", "service", "nuvi.test", "account", "bob"});
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->stdout_data, "b");
  EXPECT_EQ(*s.Secret("nuvi.test", "alice"), binary);

  // The largest secret that reads back stores; one byte more is refused at the store and
  // leaves the item as it was.
  const std::string largest(kMaxSecret, 's');
  ASSERT_TRUE(s.SetSecret("nuvi.test", "large", largest));
  auto large = s.Secret("nuvi.test", "large");
  ASSERT_TRUE(large) << large.error().Message();
  EXPECT_EQ(large->size(), kMaxSecret);
  auto over = s.SetSecret("nuvi.test", "large", std::string(2 * kMaxSecret, 'o'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "keychain: store: the secret is larger than 1048576 bytes");
  large = s.Secret("nuvi.test", "large");
  ASSERT_TRUE(large) << large.error().Message();
  EXPECT_EQ(*large, largest);
  ASSERT_TRUE(s.DeleteSecret("nuvi.test", "large"));

  // An empty secret reads back empty, not absent.
  ASSERT_TRUE(s.SetSecret("nuvi.test", "empty", ""));
  auto empty = s.Secret("nuvi.test", "empty");
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_EQ(*empty, "");

  // Missing: not found on read, deleting succeeds; a deleted one is missing.
  auto missing = s.Secret("nuvi.test", "nobody");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(platform::ErrSecretNotFound()));
  EXPECT_TRUE(s.DeleteSecret("nuvi.test", "nobody"));
  ASSERT_TRUE(s.DeleteSecret("nuvi.test", "alice"));
  auto gone = s.Secret("nuvi.test", "alice");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Is(platform::ErrSecretNotFound()));
  auto after = secretTool({"lookup", "service", "nuvi.test", "account", "alice"});
  ASSERT_TRUE(after);
  EXPECT_NE(after->exit_code, 0) << "deleted from the keyring";
}

TEST(SecretsScenario, DISABLED_NoService) {
  secretStore s;
  auto set = s.SetSecret("nuvi.test", "alice", "x");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().Is(errNoSecretService())) << set.error().Message();
  auto get = s.Secret("nuvi.test", "alice");
  ASSERT_FALSE(get);
  EXPECT_TRUE(get.error().Is(errNoSecretService())) << get.error().Message();
  // Too large is known before any service is asked.
  auto big = s.SetSecret("nuvi.test", "alice", std::string(kMaxSecret + 1, 'x'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), "keychain: store: the secret is larger than 1048576 bytes");
  auto del = s.DeleteSecret("nuvi.test", "alice");
  ASSERT_FALSE(del);
  EXPECT_TRUE(del.error().Is(errNoSecretService())) << del.error().Message();
}

}  // namespace
}  // namespace vexa::gtkb
