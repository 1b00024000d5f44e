// Writes metrics_data.inc, the advance widths of Helvetica and Helvetica-Bold for U+0020 to
// U+007E, from npm's @pdf-lib/standard-fonts (the Adobe core-font metrics):
//   npm install @pdf-lib/standard-fonts && NODE_PATH=./node_modules node gen_metrics.js > metrics_data.inc
// Glyphs are looked up by name (U+0027 is quotesingle and U+0060 grave, not the quoteright
// and quoteleft an AFM's StandardEncoding codes give) and checked against Debian's Nimbus Sans
// AFMs (fonts-urw-base35) when those are installed. Each table is packed as two base-36
// digits per width.
'use strict';
const fs = require('fs');
const { Font, FontNames, Encodings } = require('@pdf-lib/standard-fonts');

const afmDir = '/usr/share/fonts/type1/urw-base35';
function afmWidths(file) {
  const widths = new Map();
  for (const line of fs.readFileSync(file, 'latin1').split('\n')) {
    const m = /^C -?\d+ ; WX (\d+) ; N (\S+) ;/.exec(line);
    if (m) widths.set(m[2], Number(m[1]));
  }
  return widths;
}

function table(fontName, afmFile) {
  const font = Font.load(fontName);
  const afm = fs.existsSync(afmFile) ? afmWidths(afmFile) : null;
  let packed = '';
  for (let c = 32; c <= 126; c++) {
    const name = Encodings.WinAnsi.encodeUnicodeCodePoint(c).name;
    const w = font.getWidthOfGlyph(name);
    if (afm && afm.get(name) !== w) throw new Error(`${fontName} ${name}: ${w} vs AFM ${afm.get(name)}`);
    packed += w.toString(36).padStart(2, '0');
  }
  if (packed.length !== 190) throw new Error('bad table length');
  return packed;
}

const regular = table(FontNames.Helvetica, `${afmDir}/NimbusSans-Regular.afm`);
const bold = table(FontNames.HelveticaBold, `${afmDir}/NimbusSans-Bold.afm`);
if (!regular.startsWith('7q7q9vfgfgopij5b')) throw new Error('unexpected regular table');
process.stdout.write('// Written by gen_metrics.js; do not edit.\n' +
  `constexpr std::string_view kRegularWidths = "${regular}";\n` +
  `constexpr std::string_view kBoldWidths = "${bold}";\n`);
