/*
 * Parses short class diagram sources, builds a graph from the parsed data with namespaces nested
 * or flat, and compares one printed line with the expected text. Parents and edge ends are printed
 * as indexes into the node list, so the order of nodes is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/class/parser.h"
#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::classdia {
namespace {

// EXPECT_TRUE evaluates the streamed message only on failure, so r.error() is not touched after a
// good parse. ASSERT_TRUE would not compile here, as it returns without a value.
ClassDb parsed(std::string_view src) {
  ClassDb db;
  auto r = types::Guard([&] { parseClassDiagram(src, db); });
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

// A node prints as ID[label,shape,parent,colour] and an edge as ID(source>target,start arrow,end
// arrow,pattern,start label,end label,label). Entries end in a space, which the expected strings
// must keep.
std::string describe(const ClassGraph& g) {
  std::string out;
  for (const auto& n : g.Nodes) {
    out += n.ID + "[" + n.Label + "," + n.Shape + "," + std::to_string(n.Parent) + "," +
           std::to_string(n.ColorIndex) + "] ";
  }
  for (const auto& e : g.Edges) {
    out += e.ID + "(" + std::to_string(e.Source) + ">" + std::to_string(e.Target) + "," + e.ArrowTypeStart + "," +
           e.ArrowTypeEnd + "," + e.Pattern + "," + e.StartLabelRight + "," + e.EndLabelLeft + "," + e.Label + ") ";
  }
  return out;
}

// Nested, "a.b.c" becomes three nodes, each the parent of the next, and X hangs under index 2;
// flat, it is one node under its full name. Colour indexes go to class boxes only, so namespaces,
// notes and interfaces show -1. A note for an undeclared class keeps its node but gets no edge.
TEST(ClassGraph, Build) {
  struct Case {
    std::string src;
    bool hierarchical;
    std::string want;
  } cases[] = {
      {"classDiagram\nclass A\nclass B\n", true, "A[A,classBox,-1,0] B[B,classBox,-1,1] "},
      {"classDiagram\nnamespace a.b.c { class X }\n", true,
       "a[a,rect,-1,-1] a.b[b,rect,0,-1] a.b.c[c,rect,1,-1] X[X,classBox,2,0] "},
      {"classDiagram\nnamespace a.b.c { class X }\n", false, "a.b.c[a.b.c,rect,-1,-1] X[X,classBox,0,0] "},
      {"classDiagram\nnamespace A { namespace B { class X } }\n", false,
       "A[A,rect,-1,-1] A.B[A.B,rect,-1,-1] X[X,classBox,1,0] "},
      {"classDiagram\nA <|-- B\n", true,
       "A[A,classBox,-1,0] B[B,classBox,-1,1] id_A_B_1(0>1,extension,none,solid,,,) "},
      {"classDiagram\nA \"1\" --> \"*\" B : uses\nA --> B\n", true,
       "A[A,classBox,-1,0] B[B,classBox,-1,1] id_A_B_1(0>1,none,dependency,solid,1,*,uses) "
       "id_A_B_2(0>1,none,dependency,solid,,,) "},
      {"classDiagram\nA ..|> B\n", true,
       "A[A,classBox,-1,0] B[B,classBox,-1,1] id_A_B_1(0>1,none,extension,dashed,,,) "},
      {"classDiagram\nnamespace N { class B }\nx ()-- B\n", true,
       "N[N,rect,-1,-1] B[B,classBox,0,0] interface0[x,interface,0,-1] id_interface0_B_1(2>1,lollipop,none,solid,,,) "},
      {"classDiagram\nclass A\nnote for A \"hi\"\nnote \"yo\"\nnote for Q \"no\"\n", true,
       "A[A,classBox,-1,0] note0[hi,note,-1,-1] note1[yo,note,-1,-1] note2[no,note,-1,-1] "
       "edgeNote0(1>0,none,none,dotted,,,) "},
  };
  for (const auto& c : cases) {
    ClassDb db = parsed(c.src);
    EXPECT_EQ(describe(buildClassGraph(db, c.hierarchical)), c.want) << c.src;
  }
}

}  // namespace
}  // namespace quilan::diagrams::classdia
