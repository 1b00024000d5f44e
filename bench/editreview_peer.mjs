// The peer of editreview_bench: npm's wrap-ansi and string-width on the rows the benchmark
// wraps. Arguments: the node_modules folder, the input file, the number of timed passes.
// The input is [{w, rows: [[text, width, hard]]}]; the output one JSON line:
// [{w, wrap_ms, width_ms, rows}], each time the best pass after a warm-up.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [dir, input, passArg] = process.argv.slice(2);
const load = async (name) => (await import(pathToFileURL(join(dir, name, 'index.js')).href)).default;
const wrapAnsi = await load('wrap-ansi');
const stringWidth = await load('string-width');
const passes = Number(passArg) || 20;

function best(f) {
  for (let i = 0; i < 5; i++) f();
  let b = Infinity;
  for (let i = 0; i < passes; i++) {
    const t0 = process.hrtime.bigint();
    f();
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (ms < b) b = ms;
  }
  return b;
}

const out = [];
for (const { w, rows } of JSON.parse(readFileSync(input, 'utf8'))) {
  let count = 0;
  const wrap = () => {
    count = 0;
    for (const [text, width, hard] of rows) {
      // Code rows break at the width keeping their spaces; notes wrap at words.
      const wrapped = hard ? wrapAnsi(text, width, { hard: true, trim: false, wordWrap: false })
                           : wrapAnsi(text, width, { hard: true });
      count += wrapped.split('\n').length;
    }
  };
  let cells = 0;
  const widths = () => {
    cells = 0;
    for (const [text] of rows) cells += stringWidth(text);
  };
  const wrapMs = best(wrap);
  const widthMs = best(widths);
  out.push({ w, wrap_ms: wrapMs, width_ms: widthMs, rows: count, cells });
}
process.stdout.write(JSON.stringify(out) + '\n');
