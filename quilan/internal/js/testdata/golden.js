// Writes golden.txt: ECMAScript's own answers for the number functions, run under Node 20.
//   node golden.js > golden.txt
// One case a line: the function, its arguments and its result, tab-separated. Doubles are
// written as the 16 hex digits of their bits, texts as the hex of their UTF-8 bytes.
'use strict';

const buf = new DataView(new ArrayBuffer(8));
function bits(x) {
  buf.setFloat64(0, x);
  return buf.getBigUint64(0).toString(16).padStart(16, '0');
}
function fromBits(h) {
  buf.setBigUint64(0, BigInt.asUintN(64, h));
  return buf.getFloat64(0);
}
function text(s) { return Buffer.from(s, 'utf8').toString('hex'); }

// A fixed xorshift so the tables do not change between runs.
let state = 0x9e3779b97f4a7c15n;
function next() {
  state ^= (state << 13n) & 0xffffffffffffffffn;
  state ^= state >> 7n;
  state ^= (state << 17n) & 0xffffffffffffffffn;
  return state;
}
function rand() { return Number(next() >> 11n) / 2 ** 53; }
function randomBits() {
  for (;;) {
    const x = fromBits(next());
    if (Number.isFinite(x)) return x;
  }
}

const out = [];
function row(fn, args, result) { out.push([fn, ...args, result].join('\t')); }

const chosen = [0, -0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
  1, -1, 4503599627370495.5, 4503599627370497, 2 ** 52, 2 ** 53, 2 ** 60, 1e21, 1e21 - 65536,
  999999999999999900000, 1e-7, 1.0000000000000001e-7, 9.99999999999999e-8, 1e-6, 0.000001234,
  0.1 + 0.2, 1 / 3, 123456789012345680000, 5e-324, 2.2250738585072014e-308,
  2.225073858507201e-308, 1.7976931348623157e308, NaN, Infinity, -Infinity, 1.45, 0.1, 100,
  1e300, -1e-300, 3.0000000000000004, Math.PI, -Math.PI];
const halfPi = Math.PI / 2;
const angles = [];
for (let n = -40; n <= 40; n++) {
  const a = n * halfPi;
  angles.push(a, fromBits(BigInt('0x' + bits(a)) + 1n), fromBits(BigInt('0x' + bits(a)) - 1n));
}
angles.push(0.785398163397448, 0.7853981633974483, 2.356194490192345, 1e-9, 1e-300, 0.3,
  0.29999999999999999, 0.78125, 0.78126, 1647099.3291652855, 1647099, -1647099.3291652855);
// Beyond 2^20 pi/2 the platform's sine answers, which may differ from Node's in the last bit.
for (let i = 0; i < 400; i++) angles.push((rand() - 0.5) * 3.2e6, (rand() - 0.5) * 20, rand() * 2);

const doubles = [...chosen];
for (let i = 0; i < 300; i++) doubles.push(randomBits());
for (let i = 0; i < 300; i++) doubles.push((rand() - 0.5) * 10 ** Math.floor(rand() * 40 - 20));
for (let i = 0; i < 100; i++) doubles.push(Math.floor(rand() * 2000) / 4 - 250);

for (const x of doubles) {
  row('Round', [bits(x)], bits(Math.round(x)));
  row('Sign', [bits(x)], bits(Math.sign(x)));
  row('Num', [bits(x)], text(String(x)));
  if (Number.isFinite(x) || Number.isNaN(x)) row('ToFixed0', [bits(x)], text(x.toFixed(0)));
  row('Atan', [bits(x)], bits(Math.atan(x)));
}
for (const x of [...angles, ...chosen.filter(x => !Number.isFinite(x) || Math.abs(x) < 1.6e6)]) {
  row('Sin', [bits(x)], bits(Math.sin(x)));
  row('Cos', [bits(x)], bits(Math.cos(x)));
}
const pairs = [[1, -1], [0, -0], [-0, -0], [-0, 0], [0, -1], [-0, -1], [1, 0], [-1, 0],
  [Infinity, Infinity], [Infinity, -Infinity], [-Infinity, Infinity], [-Infinity, -Infinity],
  [1, Infinity], [-1, Infinity], [1, -Infinity], [-1, -Infinity], [Infinity, 1], [NaN, 1],
  [1, NaN], [1e300, 1e-300], [1e-300, -1e300], [-1e-300, -1e300], [3, 4], [1, 1]];
for (let i = 0; i < 300; i++) pairs.push([(rand() - 0.5) * 100, (rand() - 0.5) * 100]);
for (let i = 0; i < 100; i++) pairs.push([randomBits(), randomBits()]);
for (const [y, x] of pairs) {
  row('Atan2', [bits(y), bits(x)], bits(Math.atan2(y, x)));
  row('Hypot', [bits(y), bits(x)], bits(Math.hypot(y, x)));
}
row('Hypot', [bits(NaN), bits(Infinity)], bits(Math.hypot(NaN, Infinity)));

const texts = ['', ' 42 ', '0x1F', '0X1f', '0b101', '0b102', '0o17', '0o8', '-0x1', '+0x1', '0x',
  '1e3', '1e', '1e+', '.5', '5.', '.', '-.5e1x', '  3.14abc', 'e5', 'Infinity', '+Infinity',
  '-Infinity', 'Infinityx', 'infinity', 'inf', 'nan', 'NaN', '12px', '1_000', '\u3000 7\ufeff',
  '\u200b7', '\u00857', '1e400', '-1e400', '1e-400', '-1e-400', '0.0000000000000000000001e-330',
  '123456789012345678901234567890', '9007199254740993', '-9007199254740993', '0x1A', 'z', 'Z',
  '  -12abc', '-0', '+-1', '00012', '1.7976931348623159e308', '2.4703282292062328e-324',
  '2.4703282292062327e-324', '0.1e1', '1E5', '1e05', '   ', '\t\n\v\f\r 1', '1 2',
  '4.9406564584124654e-324', '0x' + 'f'.repeat(300), '😀', 'é'];
for (let i = 0; i < 200; i++) texts.push(String(randomBits()), (rand() * 1e6).toFixed(Math.floor(rand() * 8)));
for (const s of texts) {
  row('Number', [text(s)], bits(Number(s)));
  row('ParseFloat', [text(s)], bits(parseFloat(s)));
  for (const r of [10, 16, 36, 2, 8]) {
    // Other radices accumulate digit by digit in doubles, exact only below 2^53.
    const v = parseInt(s, r);
    if (r === 10 || !(Math.abs(v) >= 2 ** 53)) row('ParseIntPrefix', [text(s), r], bits(v));
  }
  row('Trim', [text(s)], text(s.trim()));
  row('TrimStart', [text(s)], text(s.trimStart()));
  row('TrimEnd', [text(s)], text(s.trimEnd()));
  row('Len', [text(s)], String(s.length));
}
process.stdout.write(out.join('\n') + '\n');
