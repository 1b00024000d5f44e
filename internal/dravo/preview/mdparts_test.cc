/*
 * Tests the markdown parts on literal strings and the path rules on a real folder tree. The tree
 * is built by a fixture in the temporary folder and holds a repository, a file outside it, a link
 * that leads out and a pipe. The picture and link tests use the same tree to show where they
 * differ: a picture must stay inside the root, a link may leave it.
 */
#include "internal/dravo/preview/mdparts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"

namespace dravo::preview {
namespace {

namespace fs = std::filesystem;

TEST(MarkdownScreenParts, TabsInFencesOnly) {
  // After "ab" the tab fills two columns, after "c" at column 4 it fills three.
  EXPECT_EQ(expandTabs("ab\tc\td", 4), "ab  c   d");
  // The character takes three bytes but one column, so three spaces follow.
  EXPECT_EQ(expandTabs("日\tx", 4), "日   x");
  // The tabs before, between and after the blocks stay. The ~~~ block has no closing line and is
  // still expanded.
  EXPECT_EQ(detabFences("a\tb\n```go\n\tx\ty\n```\n\tz\n~~~\n\tw\n"), "a\tb\n```go\n    x   y\n```\n\tz\n~~~\n    w\n");
  EXPECT_EQ(detabFences("no tabs\n```\n"), "no tabs\n```\n");
}

TEST(MarkdownScreenParts, AlertMarks) {
  auto tip = alertOf("> [!TIP]\n> Use **it**\n> - a list");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->kind, "TIP");
  EXPECT_EQ(tip->body, "Use **it**\n- a list");
  // Spaces around the mark are allowed, and the space after ">" may be missing.
  auto spaced = alertOf("  >  [!CAUTION]  \n>x");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->kind, "CAUTION");
  EXPECT_EQ(spaced->body, "x");
  // Lower case, words after the mark and an unknown word each make it an ordinary quote.
  EXPECT_FALSE(alertOf("> [!tip]\n> lower case"));
  EXPECT_FALSE(alertOf("> [!NOTE] more text\n> x"));
  EXPECT_FALSE(alertOf("> [!DANGER]\n> x"));
}

// The second picture has an upper case tag, an unquoted attribute before src, and no width, which
// reads as 0. Words from the comment, script and style must not show up in the text.
TEST(MarkdownScreenParts, HTMLBlocks) {
  htmlBlock b = parseHTMLBlock(
      "<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\" width=\"120\">\n  <IMG class=x SRC='b.svg'>"
      "<br>Hello <b>world</b> &amp; more</p><!-- a\ncomment --><script type=x>hidden()</script><STYLE>p{}</style>");
  EXPECT_TRUE(b.centred);
  ASSERT_EQ(b.pictures.size(), 2u);
  EXPECT_EQ(b.pictures[0].src, "logo.png");
  EXPECT_EQ(b.pictures[0].alt, "Logo");
  EXPECT_EQ(b.pictures[0].width, 120);
  EXPECT_EQ(b.pictures[1].src, "b.svg");
  EXPECT_EQ(b.pictures[1].width, 0);
  EXPECT_EQ(b.text, "Hello world &amp; more");
  EXPECT_FALSE(parseHTMLBlock("<div><img src=\"a.png\"></div>").centred);
}

// The tree lives as long as the object, and the destructor removes it, links as links. Two objects
// in one process would share the folder, so each test keeps just one.
struct repo {
  // The process id keeps test programs running at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("mdparts-" + std::to_string(::getpid()));
  repo() {
    fs::create_directories(dir / "repo" / ".git");
    fs::create_directories(dir / "repo" / "docs" / "sub");
    put(dir / "repo" / "pic.png");
    put(dir / "repo" / "README.md");
    put(dir / "repo" / "docs" / "a.md");
    put(dir / "outside.png");
    // The link sits inside the repository while its target does not, so only a check of the real
    // path can refuse it.
    fs::create_symlink(dir / "outside.png", dir / "repo" / "docs" / "link.png");
    ::mkfifo((dir / "repo" / "docs" / "fifo.png").c_str(), 0600);
  }
  ~repo() { fs::remove_all(dir); }
  // Returns void because ASSERT_TRUE leaves the function with a plain return.
  static void put(const fs::path& p) { ASSERT_TRUE(base::WriteFile(p.string(), "x")); }
  std::string docs() const { return (dir / "repo" / "docs").string(); }
};

TEST(MarkdownScreenParts, PicturesStayInsideTheRoot) {
  repo r;
  std::string root = docRoot(r.docs());
  EXPECT_EQ(fs::path(root), r.dir / "repo");
  // Holds as long as no folder above the temporary one has a .git entry.
  EXPECT_EQ(docRoot((r.dir).string()), r.dir.string()) << "no repository: the folder itself";
  struct {
    std::string src;
    std::string err;  // empty: loads
  } cases[] = {
      {"../pic.png", ""},
      {"../pic.png?raw=1#top", ""},
      {"file:../pic.png", ""},
      {(r.dir / "repo" / "pic.png").string(), ""},
      {"../../outside.png", "the image is outside the document's folder"},
      {"link.png", "the image is outside the document's folder"},
      {"https://example.com/a.png", "web images do not load"},
      {"data:image/png;base64,AAAA", "web images do not load"},
      {"//cdn.example/a.png", "web images do not load"},
      {"file:///etc/passwd", "web images do not load"},
      {"fifo.png", "preview: could not be read"},
      {"missing.png", "preview: could not be read"},
      {"sub", "preview: could not be read"},
  };
  for (const auto& c : cases) {
    auto got = docImagePath(r.docs(), root, c.src);
    if (c.err.empty()) {
      EXPECT_TRUE(got) << c.src << ": " << got.error().Message();
    } else {
      // Leaves the test on an unexpected success, before error() is asked of a result that has
      // none.
      ASSERT_FALSE(got) << c.src;
      EXPECT_EQ(got.error().Message(), c.err) << c.src;
    }
  }
  // Without a repository around it, the document's own folder is the root.
  EXPECT_FALSE(docImagePath(r.docs(), r.docs(), "../pic.png"));
}

TEST(MarkdownScreenParts, LinkKinds) {
  repo r;
  const fs::path docs = r.docs();
  // A target is given for local links only; for the other kinds the kind alone is compared.
  struct {
    std::string url;
    linkKind kind;
    fs::path target;  // for local links
  } cases[] = {
      {"#usage", linkKind::anchor, {}},
      {"https://example.com/x", linkKind::web, {}},
      {"mailto:me@example.com", linkKind::web, {}},
      {"ftp://example.com", linkKind::none, {}},
      {"javascript:alert(1)", linkKind::none, {}},
      {"../README.md", linkKind::local, r.dir / "repo" / "README.md"},
      {"a.md#part", linkKind::local, docs / "a.md"},
      {"a.md?x", linkKind::local, docs / "a.md"},
      {"missing.md", linkKind::none, {}},
      {"fifo.png", linkKind::none, {}},
      // Folders, files outside the repository and a query alone (the document's folder) open too.
      {"sub", linkKind::local, docs / "sub"},
      {"../../outside.png", linkKind::local, r.dir / "outside.png"},
      {"link.png", linkKind::local, docs / "link.png"},
      {(r.dir / "outside.png").string(), linkKind::local, r.dir / "outside.png"},
      {"?tab=readme", linkKind::local, docs},
  };
  for (const auto& c : cases) {
    const linkTarget t = linkTargetOf(r.docs(), c.url);
    // The enum is cast so that a failure prints plain numbers.
    EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind)) << c.url;
    if (c.kind == linkKind::local) {
      // Both sides are normalised, so a different spelling of the same path is no failure.
      EXPECT_EQ(fs::path(t.target).lexically_normal(), c.target.lexically_normal()) << c.url;
    }
  }
}

}  // namespace
}  // namespace dravo::preview
