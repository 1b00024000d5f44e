#include "internal/oneline/secrets.h"

#include <gtest/gtest.h>

namespace kelvo::oneline {
namespace {

TEST(Mask, Rules) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      // Assignments keep the name and "=", up to the next blank.
      {"export GITHUB_TOKEN=ghp_abc123 && make", "export GITHUB_TOKEN=*** && make"},
      {"db_password=hunter2", "db_password=***"},
      {"OPENAI_API_KEY=sk-1 AWS_ACCESSKEY=x", "OPENAI_API_KEY=*** AWS_ACCESSKEY=***"},
      {"MY_AUTH_HEADER=abc", "MY_AUTH_HEADER=***"},
      {"PATH=/usr/bin", "PATH=/usr/bin"},
      // A quoted value goes whole.
      {"PASSWORD=\"a b\" next", "PASSWORD=*** next"},
      {"SECRET='x y z'", "SECRET=***"},
      {"TOKEN=\"unclosed rest", "TOKEN=*** rest"},
      // Options keep the option and its separator.
      {"login --password hunter2 -v", "login --password *** -v"},
      {"tool --api-key=k1 --token=t2", "tool --api-key=*** --token=***"},
      {"x -auth secretvalue", "x -auth ***"},
      {"run --password \"two words\" done", "run --password *** done"},
      // Authorization headers: 8 characters or more.
      {"Authorization: Bearer abcdefgh1234", "Authorization: Bearer ***"},
      {"basic dXNlcjpwYXNz", "basic ***"},
      {"Bearer short", "Bearer short"},
      // User and password in a URL go together.
      {"git clone https://me:pw@example.com/r.git", "git clone https://***@example.com/r.git"},
      {"https://example.com/a:b@c", "https://example.com/a:b@c"},
      // Long token runs.
      {"key abcdefghijklmnopqrstuvwxyz0123456789 end", "key *** end"},
      {"short abcdefghijklmnopqrstuvwxyz01234 end", "short abcdefghijklmnopqrstuvwxyz01234 end"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Mask(c.in), c.want) << c.in;
}

TEST(Mask, TablesStayAsWritten) {
  const auto& p = secretPatterns();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(&p, &secretPatterns());
  EXPECT_EQ(p[0].repl, "$1=***");
  EXPECT_EQ(p[1].repl, "$1***");
  EXPECT_EQ(p[2].repl, "$1 ***");
  EXPECT_EQ(p[3].repl, "://***@");
  EXPECT_EQ(p[3].re.Pattern(), R"(://[^/\s:@]+:[^/\s@]+@)");
  EXPECT_EQ(longRun().Pattern(), "[A-Za-z0-9+=_-]{32,}");
}

}  // namespace
}  // namespace kelvo::oneline
