// Lays out trees of fixed-size boxes with yoga-layout and prints, per tree, one line with the
// left, top, width and height of every node in pre-order (relative to its parent). The trees
// come as JSON on standard input: [{rtl, root}], a node being {row, wrap, reverse, justify,
// align, self, grow, w, h, gapX, gapY, pad, kids}; alignments use the element API's values
// (0 start, 1 centre, 2 end, 3 stretch, 7 baseline; justify also 4 to 6 for the spaced forms; 8
// automatic).
//
// Usage: node yoga_trees.mjs <folder holding node_modules> < trees.json
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.argv[2];
const entry = path.join(prefix, 'node_modules', 'yoga-layout', 'dist', 'src', 'index.js');
const { default: Yoga, Align, Direction, FlexDirection, Gutter, Justify, Wrap, Edge } =
  await import(pathToFileURL(entry).href);

const alignOf = (a) =>
  [Align.FlexStart, Align.Center, Align.FlexEnd, Align.Stretch, , , , Align.Baseline][a];
const justifyOf = (j) =>
  [Justify.FlexStart, Justify.Center, Justify.FlexEnd, Justify.FlexStart, Justify.SpaceBetween,
   Justify.SpaceAround, Justify.SpaceEvenly][j] ?? Justify.FlexStart;

const config = Yoga.Config.create();
config.setPointScaleFactor(0);  // no rounding to pixels
config.setUseWebDefaults(false);

function build(d) {
  const n = Yoga.Node.create(config);
  n.setFlexShrink(1);
  n.setAlignContent(Align.FlexStart);
  if (d.row) n.setFlexDirection(d.reverse ? FlexDirection.RowReverse : FlexDirection.Row);
  else n.setFlexDirection(d.reverse ? FlexDirection.ColumnReverse : FlexDirection.Column);
  if (d.wrap) n.setFlexWrap(d.wrapReverse ? Wrap.WrapReverse : Wrap.Wrap);
  n.setJustifyContent(justifyOf(d.justify ?? 0));
  // Rows centre their children unless told otherwise; columns stretch them.
  const align = d.align ?? 8;
  n.setAlignItems(align === 8 ? (d.row ? Align.Center : Align.Stretch) : alignOf(align));
  if ((d.self ?? 8) !== 8) n.setAlignSelf(alignOf(d.self));
  if (d.grow) {
    n.setFlexGrow(d.grow);
    n.setFlexBasisPercent(0);
  }
  if (d.w !== undefined) n.setWidth(d.w);
  if (d.h !== undefined) n.setHeight(d.h);
  if (d.gapX) n.setGap(Gutter.Column, d.gapX);
  if (d.gapY) n.setGap(Gutter.Row, d.gapY);
  if (d.pad) n.setPadding(Edge.All, d.pad);
  (d.kids ?? []).forEach((k, i) => n.insertChild(build(k), i));
  return n;
}

function walk(n, out) {
  out.push(n.getComputedLeft(), n.getComputedTop(), n.getComputedWidth(), n.getComputedHeight());
  for (let i = 0; i < n.getChildCount(); i++) walk(n.getChild(i), out);
}

const trees = JSON.parse(readFileSync(0, 'utf8'));
const lines = [];
for (const t of trees) {
  const root = build(t.root);
  root.calculateLayout(t.root.w, t.root.h, t.rtl ? Direction.RTL : Direction.LTR);
  const out = [];
  walk(root, out);
  lines.push(out.join(' '));
  root.freeRecursive();
}
process.stdout.write(lines.join('\n') + '\n');
