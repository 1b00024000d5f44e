// Evaluates cubic Bézier easings with npm's bezier-easing. Standard input: JSON
// {curves: [[x1, y1, x2, y2], ...], xs: [...]}; prints one line per curve with the eased value
// of every x, to 9 decimals.
//
// Usage: node bezier_easing.mjs <folder holding node_modules> < request.json
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const entry = path.join(process.argv[2], 'node_modules', 'bezier-easing', 'src', 'index.js');
const { default: bezier } = await import(pathToFileURL(entry).href);
const req = JSON.parse(readFileSync(0, 'utf8'));
for (const [x1, y1, x2, y2] of req.curves) {
  const f = bezier(x1, y1, x2, y2);
  console.log(req.xs.map((x) => f(x).toFixed(9)).join(' '));
}
