// Draws chart series with npm's d3-shape into d3-path paths and prints one path string per
// series. The series come as JSON on standard input: [{kind, curve, r, x, y, lo, hi}], kind
// "line" (x, y) or "area" (x, hi, and lo unless absent), r the rectangle [X, Y, W, H] that the
// fractions map into (0 at its bottom, 1 at its top), null for a value that is not a number.
//
// Usage: node d3_curves.mjs <folder holding node_modules> < series.json
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.argv[2];
// A package's module entry, as its package.json names it.
const load = (name) => {
  const dir = path.join(prefix, 'node_modules', name);
  const pkg = JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8'));
  return import(pathToFileURL(path.join(dir, pkg.module ?? pkg.main)).href);
};
const shape = await load('d3-shape');
const { path: newPath } = await load('d3-path');

const curves = {
  linear: shape.curveLinear,
  monotoneX: shape.curveMonotoneX,
  step: shape.curveStep,
  stepAfter: shape.curveStepAfter,
  stepBefore: shape.curveStepBefore,
};
const num = (v) => (v === null ? NaN : v);

const out = [];
for (const s of JSON.parse(readFileSync(0, 'utf8'))) {
  const [X, Y, W, H] = s.r;
  const mx = (f) => X + f * W;
  const my = (f) => Y + (1 - f) * H;
  const p = newPath();
  const idx = s.x.map((_, i) => i);
  if (s.kind === 'line') {
    const n = Math.min(s.x.length, s.y.length);
    shape.line()
      .x((i) => mx(num(s.x[i])))
      .y((i) => my(num(s.y[i])))
      .defined((i) => !isNaN(num(s.x[i])) && !isNaN(num(s.y[i])))
      .curve(curves[s.curve])
      .context(p)(idx.slice(0, n));
  } else {
    let n = Math.min(s.x.length, s.hi.length);
    if (s.lo) n = Math.min(n, s.lo.length);
    const lo = (i) => (s.lo ? num(s.lo[i]) : 0);
    shape.area()
      .x((i) => mx(num(s.x[i])))
      .y1((i) => my(num(s.hi[i])))
      .y0((i) => my(lo(i)))
      .defined((i) => !isNaN(num(s.x[i])) && !isNaN(num(s.hi[i])) && !isNaN(lo(i)))
      .curve(curves[s.curve])
      .context(p)(idx.slice(0, n));
  }
  out.push(p.toString());
}
process.stdout.write(out.join('\n') + '\n');
