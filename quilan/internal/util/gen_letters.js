// Writes letters_data.inc, the letters of Unicode 6.3 the lexers accept beyond ASCII, from
// npm's unicode-6.3.0 (the platform's Unicode is newer and differs):
//   npm install unicode-6.3.0 && NODE_PATH=./node_modules node gen_letters.js > letters_data.inc
// The ranges are packed as base-36 (gap, length) pairs separated by spaces.
'use strict';

const points = require('unicode-6.3.0/General_Category/Letter/code-points.js');
const ranges = [];
for (const c of points) {
  if (c < 0xAA || c > 0xFFDC) continue;
  const last = ranges[ranges.length - 1];
  if (last && last[1] + 1 === c) last[1] = c;
  else ranges.push([c, c]);
}
const nums = [];
let end = 0;
for (const [s, e] of ranges) {
  nums.push((s - end).toString(36), (e - s).toString(36));
  end = e;
}
const packed = nums.join(' ');
if (ranges.length !== 368 || packed.length !== 1589) {
  throw new Error(`unexpected table: ${ranges.length} ranges, ${packed.length} characters`);
}
process.stdout.write('// Written by gen_letters.js; do not edit.\n"' + packed + '"\n');
