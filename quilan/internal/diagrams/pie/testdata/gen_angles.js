// Writes angles.txt: for each slice end angle of a fixed pie, the angle, Math.sin and
// Math.cos as an ECMAScript engine computes them (run with Node 20).
const values = [386, 85.5, 15, 10, 8, 33.25, 123.456, 42, 9.99, 9];
const sum = values.reduce((a, b) => a + b, 0);
let a = 0;
const out = [];
for (const v of values) {
  const share = v / sum;
  const end = a + 2 * Math.PI * share;
  const mid = (a + end) / 2;
  for (const t of [end, mid]) out.push(`${t} ${Math.sin(t)} ${Math.cos(t)}`);
  a = end;
}
require('fs').writeFileSync(__dirname + '/angles.txt', out.join('\n') + '\n');
