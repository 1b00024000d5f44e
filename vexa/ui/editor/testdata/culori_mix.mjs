// Mixes colour pairs in Oklab with npm's culori and prints each result as 8-bit sRGB. The
// pairs come as JSON on standard input: [[r, g, b, r, g, b, t], ...] with 8-bit channels.
//
// Usage: node culori_mix.mjs <folder holding node_modules> < pairs.json
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const dir = path.join(process.argv[2], 'node_modules', 'culori');
const pkg = JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8'));
const entry = pkg.exports?.['.']?.import ?? pkg.module ?? pkg.main;
const culori = await import(pathToFileURL(path.join(dir, typeof entry === 'string' ? entry : entry.default)).href);

const pairs = JSON.parse(readFileSync(0, 'utf8'));
const byte = (v) => Math.round(Math.min(1, Math.max(0, v)) * 255);
const out = pairs.map(([r1, g1, b1, r2, g2, b2, t]) => {
  const mix = culori.interpolate(
      [{ mode: 'rgb', r: r1 / 255, g: g1 / 255, b: b1 / 255 }, { mode: 'rgb', r: r2 / 255, g: g2 / 255, b: b2 / 255 }],
      'oklab');
  const c = culori.converter('rgb')(mix(t));
  return [byte(c.r), byte(c.g), byte(c.b)];
});
process.stdout.write(JSON.stringify(out));
