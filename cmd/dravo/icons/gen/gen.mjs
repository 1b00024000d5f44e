// Writes the app's icons (../*.svg), the file icons (../files/*.svg) and the icon sets' licences
// (../LICENSES) from public npm icon sets, installed at the pinned versions into a temporary folder that is removed
// afterwards. The output is committed, so a build needs neither npm nor the network.
//   node cmd/dravo/icons/gen/gen.mjs
import {execFileSync} from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';

const here = path.dirname(new URL(import.meta.url).pathname);
const out = path.join(here, '..');

// Each set: its npm package, where its artwork and licence text are found, and the prefix of
// the names it serves. meteor-icons is installed only for its licence text: the Iconify
// package that carries the artwork ships none.
const SETS = {
  f7: {pkg: 'framework7-icons', version: '5.0.5', license: 'LICENSE',
       svg: name => `svg/${name.replace(/-/g, '_')}.svg`},
  lucide: {pkg: 'lucide-static', version: '1.94.0', license: 'LICENSE', svg: name => `icons/${name}.svg`},
  meteor: {pkg: '@iconify-json/meteor-icons', version: '1.2.8', iconify: 'icons.json',
           licenseFrom: {pkg: 'meteor-icons', version: '3.7.0', license: 'LICENSE'}},
  octicon: {pkg: '@primer/octicons', version: '19.42.0', license: 'LICENSE', svg: name => `build/svg/${name}.svg`},
  si: {pkg: 'simple-icons', version: '16.38.0', license: 'LICENSE.md', extra: ['DISCLAIMER.md'],
       svg: name => `icons/${name}.svg`},
  // Catppuccin's file icons; the Iconify package ships no licence text, the palette package of
  // the same authors carries their MIT licence and the flavours' colours.
  catppuccin: {pkg: '@iconify-json/catppuccin', version: '1.2.17', iconify: 'icons.json',
               licenseFrom: {pkg: '@catppuccin/palette', version: '1.8.0', license: 'LICENSE'}},
};

// Names whose set has no icon under that name, drawn from the nearest one: [set, icon].
const MAPPED = {
  // The pulse line of lucide.
  'usage-wave': ['lucide', 'activity'],
  // framework7 has no document with a plus badge; lucide's document with a plus is the
  // nearest "new file" (a framework7 doc alone would repeat the file icon).
  'f7-doc-badge-plus': ['lucide', 'file-plus'],
  // simple-icons no longer carries OpenAI's mark; OpenAI Gym's is the nearest of OpenAI's.
  'si-openai': ['si', 'openaigym'],
};

// The app's stroked icons of a 16 box: lucide's drawings at two thirds of their 24 box, in one
// stroke of 1.35 with round caps and joins and no fill, so that they take the text colour.
// [lucide icon, filled]: a filled one fills its shapes in the current colour too.
const LINE = {
  'line-thread': ['message-circle'],
  'line-archive': ['archive'],
  'line-play': ['play', true],
  'line-pause': ['pause', true],
  'line-strip': ['columns-3'],
  'line-note': ['music-2'],
  'line-minus': ['minus'],
  'line-maximize': ['square'],
  'line-restore': ['copy'],
  'line-menu': ['menu'],
  'line-alert-note': ['info'],
  'line-alert-tip': ['lightbulb'],
  'line-alert-important': ['message-square-warning'],
  'line-alert-warning': ['triangle-alert'],
  'line-alert-caution': ['octagon-alert'],
};
const LINE_BOX = 16;
const LINE_STROKE = '1.35';

// The mascot: lucide's monitor in a 512 square whose screen is fitted so that its inside spans
// x 151 to 361 and y 200 to 354, where the pane map draws its tiles. The drawing's unit is 3.5
// of the 512: the stroke is 6 units, the screen's inner corners have a radius of 4 units, and
// the stand keeps lucide's proportions at 3 units to its one. roduz-full shows a map of three
// tiles in the map's own colours (the focused one with the brighter edge); roduz-body leaves
// the screen empty.
const RODUZ = {
  box: 512, unit: 3.5, screen: {x0: 151, y0: 200, x1: 361, y1: 354},
  stroke: 6, innerRadius: 4, scale: 3,
  tileFill: '#262637', tileEdge: '#45475a', focusEdge: '#74c7ec',
  tiles: [{x: 0, y: 0, w: 0.5, h: 1, focus: true}, {x: 0.5, y: 0, w: 0.5, h: 0.5}, {x: 0.5, y: 0.5, w: 0.5, h: 0.5}],
};

// The file icons, in colour on a 16 box: Catppuccin's drawings, painted for its dark Macchiato
// flavour, by the name the app gives each. The light form takes each colour's namesake of the
// light Latte flavour. A "-duo" icon lays its first shape, filled at 40 % in that shape's
// colour, under the drawing.
const FILE_ICONS = {
  'astro': 'astro', 'babel': 'babel', 'bash-duo': 'bash', 'biome': 'biome', 'braces': 'json',
  'browserslist-duo': 'browserslist', 'bun-duo': 'bun', 'docker': 'docker', 'eslint': 'eslint',
  'file-duo': 'file', 'file-symlink-duo': 'symlink', 'file-table-duo': 'csv', 'file-text-duo': 'text',
  'file-zip-duo': 'zip', 'folder-duo': 'folder', 'folder-open-duo': 'folder-open', 'font': 'font', 'git': 'git',
  'graphql': 'graphql', 'image-duo': 'image', 'lang-c': 'c', 'lang-cpp': 'c', 'lang-csharp': 'csharp',
  'lang-css-duo': 'css', 'lang-go': 'go', 'lang-html-duo': 'html', 'lang-javascript-duo': 'javascript',
  'lang-markdown': 'markdown', 'lang-python': 'python', 'lang-ruby': 'ruby', 'lang-rust': 'rust',
  'lang-swift': 'swift', 'lang-typescript-duo': 'typescript', 'nextjs': 'next', 'npm': 'npm',
  'postcss': 'postcss', 'prettier': 'prettier', 'react': 'javascript-react', 'sass': 'sass',
  'server-duo': 'database', 'stylelint': 'stylelint', 'svelte': 'svelte', 'svg-2': 'svg', 'tailwind': 'tailwind',
  'terraform': 'terraform', 'vite': 'vite', 'vscode': 'vscode', 'vue': 'vue', 'wasm-duo': 'web-assembly',
  'webpack': 'webpack', 'yml': 'yaml', 'zig': 'zig',
};
// Drawn for this program where the set has no icon, in the set's pen: [Catppuccin colour, shapes].
const OWN_FILE_ICONS = {
  // A rounded square holding a B.
  'bootstrap-duo': ['mauve', '<rect x="1.5" y="1.5" width="13" height="13" rx="2.5"/>' +
                             '<path d="M6 4.5v7h3a1.75 1.75 0 0 0 0-3.5H6m0 0h2.5a1.75 1.75 0 0 0 0-3.5H6"/>'],
  // Eight rays about an empty middle.
  'claude': ['peach', '<path d="M8 1.5V6m0 4v4.5M1.5 8H6m4 0h4.5M3.4 3.4l3.19 3.19m2.82 2.82 3.19 3.19' +
                      'M12.6 3.4 9.41 6.59M6.59 9.41 3.4 12.6"/>'],
  // A message in square brackets: the c of C between them.
  'lang-objc': ['blue', '<path d="M5 2.5H3.5v11H5m6-11h1.5v11H11"/><path d="M9.41 6.59a2 2 0 1 0 0 2.82"/>'],
  // An ox's head: horns, a muzzle and its nostrils.
  'oxc': ['yellow', '<path d="M2.5 3c0 2 1.5 3.5 3 3.5m8-3.5c0 2-1.5 3.5-3 3.5"/>' +
                    '<path d="M5.5 6.5h5v4.5a2.5 2.5 0 0 1-5 0z"/><path d="M7 11.5h0m2 0h0"/>'],
  // A cog: a ring with eight teeth.
  'svgo': ['sapphire', '<circle cx="8" cy="8" r="3.5"/><path d="M8 1.5V4m0 8v2.5M1.5 8H4m8 0h2.5M3.4 3.4l1.77 1.77' +
                       'm5.66 5.66 1.77 1.77m0-9.2-1.77 1.77m-5.66 5.66-1.77 1.77"/>'],
};
// The plain file takes the greys of muted text in each form instead of the set's colour.
const PLAIN_FILE = {icon: 'file-duo', dark: '#adadb1', light: '#6c6c71'};

const SVGNS = 'http://www.w3.org/2000/svg';
const SHAPES = new Set(['g', 'path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon']);
const DROPPED_ELEMENTS = new Set(['title', 'desc', 'metadata']);
// Attributes that size, label or name the source's own page, not the drawing.
const DROPPED_ATTRS = new Set(['id', 'class', 'role', 'version', 'xml:space', 'xmlns:xlink', 'focusable']);
const ROOT_DROPPED = new Set(['width', 'height']);

function packages() {
  const list = [];
  for (const s of Object.values(SETS)) {
    list.push(`${s.pkg}@${s.version}`);
    if (s.licenseFrom) list.push(`${s.licenseFrom.pkg}@${s.licenseFrom.version}`);
  }
  return list;
}

// Parses the small SVG files of the sets into {name, attrs: [[k, v]], children}; anything the
// icons are not expected to hold (text, styles, references) stops the run.
function parse(text, where) {
  const token = /<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!DOCTYPE[^>]*>|<(\/?)([A-Za-z][\w:.-]*)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>|([^<]+)/gy;
  const root = {children: []};
  const stack = [root];
  let m;
  while (token.lastIndex < text.length) {
    const at = token.lastIndex;
    if (!(m = token.exec(text))) throw new Error(`${where}: cannot read from byte ${at}`);
    const [, close, name, attrText, selfClose, chars] = m;
    if (chars !== undefined) {
      if (chars.trim() && !DROPPED_ELEMENTS.has(stack.at(-1).name)) {
        throw new Error(`${where}: text in <${stack.at(-1).name}>`);
      }
      continue;
    }
    if (!name) continue;  // comment, declaration or doctype
    if (close) {
      if (stack.at(-1).name !== name) throw new Error(`${where}: </${name}> closes nothing`);
      stack.pop();
      continue;
    }
    const attrs = [];
    for (const a of attrText.matchAll(/([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) {
      attrs.push([a[1], a[2] ?? a[3]]);
    }
    const el = {name, attrs, children: []};
    stack.at(-1).children.push(el);
    if (!selfClose) stack.push(el);
  }
  if (stack.length !== 1) throw new Error(`${where}: <${stack.at(-1).name}> is not closed`);
  const svgs = root.children.filter(c => c.name === 'svg');
  if (root.children.length !== 1 || svgs.length !== 1) throw new Error(`${where}: not one <svg>`);
  return svgs[0];
}

// recolour, for the coloured file icons, maps a colour of the set to the one written.
function paint(v, where, recolour) {
  if (v === 'none' || v === 'currentColor') return v;
  if (recolour && /^#[0-9a-fA-F]{6}$/.test(v)) return recolour(v.toLowerCase(), where);
  throw new Error(`${where}: paint "${v}" is not the current colour`);
}

// The element with only what the drawing needs, painted in the current colour (or, with
// recolour, in the colours it maps to).
function clean(el, where, isRoot, recolour) {
  if (!isRoot && !SHAPES.has(el.name)) throw new Error(`${where}: unexpected <${el.name}>`);
  const attrs = [];
  for (const [k, v] of el.attrs) {
    if (DROPPED_ATTRS.has(k) || k.startsWith('data-') || k.startsWith('aria-')) continue;
    if (isRoot && (ROOT_DROPPED.has(k) || k === 'xmlns' || k === 'viewBox')) continue;
    if (k === 'style' || k.includes('href') || k.includes(':')) throw new Error(`${where}: attribute ${k}`);
    attrs.push([k, k === 'fill' || k === 'stroke' ? paint(v, where, recolour) : v]);
  }
  if (isRoot) {
    const view = el.attrs.find(([k]) => k === 'viewBox');
    if (!view) throw new Error(`${where}: no viewBox`);
    // The default fill is black: a filled set gets the current colour from the root; the
    // coloured drawings are stroked and fill only what they say.
    if (!attrs.some(([k]) => k === 'fill')) attrs.unshift(['fill', recolour ? 'none' : 'currentColor']);
    attrs.unshift(['xmlns', SVGNS], ['viewBox', view[1].trim().split(/[\s,]+/).join(' ')]);
  }
  const children = el.children.filter(c => !DROPPED_ELEMENTS.has(c.name)).map(c => clean(c, where, false, recolour));
  return {name: el.name, attrs, children};
}

function write(el) {
  const attrs = el.attrs.map(([k, v]) => ` ${k}="${v.replace(/"/g, '&quot;').replace(/\s+/g, ' ').trim()}"`).join('');
  if (!el.children.length) return `<${el.name}${attrs}/>`;
  return `<${el.name}${attrs}>${el.children.map(write).join('')}</${el.name}>`;
}

// An icon of an Iconify set as an SVG document.
function iconify(file, name, where) {
  const set = JSON.parse(fs.readFileSync(file, 'utf8'));
  let icon = set.icons[name];
  const alias = set.aliases?.[name];
  if (!icon && alias) {
    if (Object.keys(alias).some(k => k !== 'parent')) throw new Error(`${where}: transformed alias`);
    icon = set.icons[alias.parent];
  }
  if (!icon) throw new Error(`${where}: no icon`);
  if (icon.rotate || icon.hFlip || icon.vFlip) throw new Error(`${where}: transformed icon`);
  const box = [icon.left ?? set.left ?? 0, icon.top ?? set.top ?? 0, icon.width ?? set.width ?? 16,
               icon.height ?? set.height ?? 16];
  return `<svg xmlns="${SVGNS}" viewBox="${box.join(' ')}">${icon.body}</svg>`;
}

function source(modules, setKey, icon) {
  const set = SETS[setKey];
  const where = `${set.pkg} ${icon}`;
  const dir = path.join(modules, set.pkg);
  if (set.iconify) return {where, file: `${set.iconify} "${icon}"`, text: iconify(path.join(dir, set.iconify), icon, where)};
  const file = path.join(dir, set.svg(icon));
  if (!fs.existsSync(file)) throw new Error(`${where}: no file ${file}`);
  return {where, file: set.svg(icon), text: fs.readFileSync(file, 'utf8')};
}

function num(v) {
  const r = Math.round(v * 1000) / 1000;
  return String(Object.is(r, -0) ? 0 : r);
}

// Path data with every length multiplied by k (arc rotations and flags kept).
function scalePath(d, k, where) {
  const ARGS = {m: 2, l: 2, t: 2, h: 1, v: 1, c: 6, s: 4, q: 4, a: 7, z: 0};
  const out = [];
  let i = 0;
  let cmd = null;
  const skip = () => { while (i < d.length && /[\s,]/.test(d[i])) i++; };
  const number = () => {
    skip();
    const m = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(d.slice(i));
    if (!m) throw new Error(`${where}: bad path data at ${i}`);
    i += m[0].length;
    return Number(m[0]);
  };
  const flag = () => {
    skip();
    if (d[i] !== '0' && d[i] !== '1') throw new Error(`${where}: bad arc flag at ${i}`);
    return d[i++];
  };
  for (skip(); i < d.length; skip()) {
    if (/[a-zA-Z]/.test(d[i])) {
      cmd = d[i++];
      if (!(cmd.toLowerCase() in ARGS)) throw new Error(`${where}: path command ${cmd}`);
      out.push(cmd);
      if (cmd.toLowerCase() === 'z') continue;
    } else if (!cmd || cmd.toLowerCase() === 'z') {
      throw new Error(`${where}: numbers without a command at ${i}`);
    }
    const args = [];
    if (cmd.toLowerCase() === 'a') {
      args.push(num(number() * k), num(number() * k), num(number()), flag(), flag(), num(number() * k), num(number() * k));
    } else {
      for (let n = 0; n < ARGS[cmd.toLowerCase()]; n++) args.push(num(number() * k));
    }
    out.push(args.join(' '));
  }
  return out.join(' ').replace(/([a-zA-Z]) /g, '$1').trim();
}

const LENGTHS = new Set(['x', 'y', 'width', 'height', 'rx', 'ry', 'cx', 'cy', 'r', 'x1', 'x2', 'y1', 'y2']);

// A lucide drawing's shape with its lengths multiplied by k.
function scaleShape(el, k, where) {
  const attrs = el.attrs.map(([key, v]) => {
    if (LENGTHS.has(key)) return [key, num(Number(v) * k)];
    if (key === 'd') return [key, scalePath(v, k, where)];
    if (key === 'points') return [key, v.trim().split(/[\s,]+/).map(p => num(Number(p) * k)).join(' ')];
    if (key === 'fill' || key === 'stroke') return [key, paint(v, where)];
    if (key.startsWith('stroke-')) throw new Error(`${where}: a shape of its own stroke (${key})`);
    return [key, v];
  });
  return {name: el.name, attrs, children: el.children.map(c => scaleShape(c, k, where))};
}

// The shapes of a lucide icon, as read from the set.
function lucideShapes(modules, icon) {
  const {where, text} = source(modules, 'lucide', icon);
  const root = clean(parse(text, where), where, true);
  const view = root.attrs.find(([k]) => k === 'viewBox')[1];
  if (view !== '0 0 24 24') throw new Error(`${where}: view box ${view}`);
  return {where, shapes: root.children};
}

function lineIcon(modules, icon, filled) {
  const {where, shapes} = lucideShapes(modules, icon);
  const k = LINE_BOX / 24;
  const children = shapes.map(s => {
    const out = scaleShape(s, k, where);
    if (filled && !out.attrs.some(([a]) => a === 'fill')) out.attrs.push(['fill', 'currentColor']);
    return out;
  });
  return {name: 'svg', attrs: [['xmlns', SVGNS], ['viewBox', `0 0 ${LINE_BOX} ${LINE_BOX}`], ['fill', 'none'],
                               ['stroke', 'currentColor'], ['stroke-width', LINE_STROKE],
                               ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']],
          children};
}

// The mascot, with or without its tiles.
function roduz(modules, withTiles) {
  const {where, shapes} = lucideShapes(modules, 'monitor');
  const R = RODUZ;
  const u = R.unit;
  const w = R.stroke * u;
  const screen = shapes.find(s => s.name === 'rect');
  if (!screen || shapes.length !== 3 || shapes.some(s => s !== screen && s.name !== 'line')) {
    throw new Error(`${where}: not a screen and two lines`);
  }
  const at = k => Number(screen.attrs.find(([a]) => a === k)[1]);
  // The screen's frame: its stroke's inner edge on the screen span.
  const frame = {name: 'rect', attrs: [
    ['x', num(R.screen.x0 - w / 2)], ['y', num(R.screen.y0 - w / 2)],
    ['width', num(R.screen.x1 - R.screen.x0 + w)], ['height', num(R.screen.y1 - R.screen.y0 + w)],
    ['rx', num(R.innerRadius * u + w / 2)]], children: []};
  // The stand: lucide's lines, scaled about the middle of the screen's lower edge.
  const k = R.scale * u;
  const cx = at('x') + at('width') / 2, by = at('y') + at('height');
  const ox = (R.screen.x0 + R.screen.x1) / 2, oy = R.screen.y1 + w / 2;
  const stand = shapes.filter(s => s !== screen).map(s => ({name: 'line', attrs: s.attrs.map(([a, v]) => {
    if (a === 'x1' || a === 'x2') return [a, num(ox + (Number(v) - cx) * k)];
    if (a === 'y1' || a === 'y2') return [a, num(oy + (Number(v) - by) * k)];
    return [a, v];
  }), children: []}));
  const children = [frame, ...stand];
  if (withTiles) {
    // Laid out as the pane map lays its tiles: a gap of 3 units between them, radius 4, an
    // edge of 1.6 units (1.25 times that when focused) drawn inside the tile.
    const gap = 3 * u, radius = 4 * u, edge = 1.6 * u;
    const sx = R.screen.x1 - R.screen.x0 + gap, sy = R.screen.y1 - R.screen.y0 + gap;
    for (const t of R.tiles) {
      const e = t.focus ? 1.25 * edge : edge;
      children.push({name: 'rect', attrs: [
        ['x', num(R.screen.x0 + sx * t.x + e / 2)], ['y', num(R.screen.y0 + sy * t.y + e / 2)],
        ['width', num(sx * t.w - gap - e)], ['height', num(sy * t.h - gap - e)], ['rx', num(radius - e / 2)],
        ['fill', R.tileFill], ['stroke', t.focus ? R.focusEdge : R.tileEdge], ['stroke-width', num(e)]],
        children: []});
    }
  }
  return {name: 'svg', attrs: [['xmlns', SVGNS], ['viewBox', `0 0 ${R.box} ${R.box}`], ['fill', 'none'],
                               ['stroke', 'currentColor'], ['stroke-width', num(w)],
                               ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']],
          children};
}

// The first shape of a drawing, depth first, with the stroke it takes from its groups.
function firstShape(el, stroke) {
  const own = el.attrs.find(([k]) => k === 'stroke');
  const st = own ? own[1] : stroke;
  if (el.name !== 'g' && el.name !== 'svg') return {el, stroke: st};
  for (const c of el.children) {
    const f = firstShape(c, st);
    if (f) return f;
  }
  return null;
}

// Both forms of one file icon: {dark, light} SVG texts.
function fileIcon(modules, palette, name) {
  const hexName = new Map(Object.entries(palette.macchiato.colors).map(([k, v]) => [v.hex.toLowerCase(), k]));
  let text, where;
  if (OWN_FILE_ICONS[name]) {
    const [colour, shapes] = OWN_FILE_ICONS[name];
    const hex = palette.macchiato.colors[colour].hex;
    where = `${name} (own drawing)`;
    text = `<svg xmlns="${SVGNS}" viewBox="0 0 16 16"><g fill="none" stroke="${hex}" stroke-linecap="round" ` +
           `stroke-linejoin="round">${shapes}</g></svg>`;
  } else {
    ({where, text} = source(modules, 'catppuccin', FILE_ICONS[name]));
  }
  const forms = {};
  for (const form of ['dark', 'light']) {
    const recolour = (hex, at) => {
      if (name === PLAIN_FILE.icon) return PLAIN_FILE[form];
      const named = hexName.get(hex);
      if (!named) throw new Error(`${at}: ${hex} is no colour of the dark flavour`);
      return form === 'dark' ? hex : palette.latte.colors[named].hex.toLowerCase();
    };
    const root = clean(parse(text, where), where, true, recolour);
    if (root.attrs.find(([k]) => k === 'viewBox')[1] !== '0 0 16 16') throw new Error(`${where}: not a 16 box`);
    if (name.endsWith('-duo')) {
      const first = firstShape(root, undefined);
      if (!first || !first.stroke || first.stroke === 'none') throw new Error(`${where}: no stroked shape to fill`);
      const attrs = first.el.attrs.filter(([k]) => !['fill', 'stroke', 'stroke-width', 'stroke-linecap',
                                                      'stroke-linejoin'].includes(k));
      root.children.unshift({name: first.el.name, attrs: [...attrs, ['fill', first.stroke], ['fill-opacity', '.4'],
                                                          ['stroke', 'none']], children: []});
    }
    forms[form] = write(root) + '\n';
  }
  return {where, forms};
}

function replace(file, text) {
  fs.writeFileSync(file + '.tmp', text);
  fs.renameSync(file + '.tmp', file);
}

async function generate(modules) {
  const names = fs.readFileSync(path.join(here, 'names.list'), 'utf8').trim().split('\n');
  if (new Set(names).size !== names.length) throw new Error('names.list repeats a name');
  const used = new Map();
  for (const name of names) {
    let from = MAPPED[name];
    if (!from) {
      const m = name.match(/^([a-z0-9]+)-(.+)$/);
      if (!m || !SETS[m[1]]) throw new Error(`${name}: no set for its prefix`);
      from = [m[1], m[2]];
    }
    const {where, file, text} = source(modules, ...from);
    replace(path.join(out, name + '.svg'), write(clean(parse(text, where), where, true)) + '\n');
    if (!used.has(from[0])) used.set(from[0], []);
    used.get(from[0]).push(`${name}.svg: ${file}`);
  }
  const lines = [];
  for (const [name, [icon, filled]] of Object.entries(LINE)) {
    replace(path.join(out, name + '.svg'), write(lineIcon(modules, icon, filled)) + '\n');
    lines.push(`${name}.svg: icons/${icon}.svg, at ${LINE_BOX}/24 with stroke ${LINE_STROKE}` + (filled ? ', filled' : ''));
  }
  for (const [name, tiles] of [['roduz-full', true], ['roduz-body', false]]) {
    replace(path.join(out, name + '.svg'), write(roduz(modules, tiles)) + '\n');
    lines.push(`${name}.svg: icons/monitor.svg, fitted to the mascot's screen` + (tiles ? ', with tiles' : ''));
  }
  // The file icons, in both forms.
  const {flavors} = await import(path.join(modules, '@catppuccin/palette/esm/mod.js'));
  const filesOut = path.join(out, 'files');
  fs.mkdirSync(filesOut, {recursive: true});
  const wantedFiles = new Set();
  const own = [];
  used.set('catppuccin', []);
  for (const name of [...Object.keys(FILE_ICONS), ...Object.keys(OWN_FILE_ICONS)].sort()) {
    const {forms} = fileIcon(modules, flavors, name);
    replace(path.join(filesOut, name + '.svg'), forms.dark);
    replace(path.join(filesOut, name + '_light.svg'), forms.light);
    wantedFiles.add(name + '.svg').add(name + '_light.svg');
    if (OWN_FILE_ICONS[name]) {
      own.push(`  files/${name}.svg, files/${name}_light.svg`);
    } else {
      const colours = name === PLAIN_FILE.icon ? `in ${PLAIN_FILE.dark} and ${PLAIN_FILE.light}`
                                               : 'light form in the Latte flavour\'s colours';
      used.get('catppuccin').push(`files/${name}.svg, files/${name}_light.svg: ${SETS.catppuccin.iconify} ` +
                                  `"${FILE_ICONS[name]}", ${colours}` + (name.endsWith('-duo') ? ', filled at 40 %' : ''));
    }
  }
  for (const f of fs.readdirSync(filesOut)) {
    if (f.endsWith('.svg') && !wantedFiles.has(f)) fs.unlinkSync(path.join(filesOut, f));
  }
  if (!used.has('lucide')) used.set('lucide', []);
  used.get('lucide').push(...lines);
  const wanted = new Set([...names, ...Object.keys(LINE), 'roduz-full', 'roduz-body'].map(n => n + '.svg'));
  for (const f of fs.readdirSync(out)) {
    if (f.endsWith('.svg') && !wanted.has(f)) fs.unlinkSync(path.join(out, f));
  }

  const lic = path.join(out, 'LICENSES');
  fs.rmSync(lic, {recursive: true, force: true});
  fs.mkdirSync(lic);
  const index = ['Where each icon comes from, with the licence of its set beside this file.', ''];
  for (const [key, set] of Object.entries(SETS)) {
    const from = set.licenseFrom ?? set;
    const base = from.pkg.replace(/^@/, '').replace(/\//g, '-');
    const texts = [[from.license, `${base}.txt`], ...(set.extra ?? []).map(f => [f, `${base}-${f.replace(/\.md$/, '')}.txt`])];
    for (const [src, dst] of texts) fs.copyFileSync(path.join(modules, from.pkg, src), path.join(lic, dst));
    const license = JSON.parse(fs.readFileSync(path.join(modules, set.pkg, 'package.json'), 'utf8')).license;
    index.push(`${set.pkg} ${set.version} (${license}; text: ${texts.map(t => t[1]).join(', ')}` +
               (set.licenseFrom ? `, from ${from.pkg} ${from.version}` : '') + '):');
    for (const line of used.get(key) ?? []) index.push(`  ${line}`);
    index.push('');
  }
  index.push('Drawn for this program (under its own licence), in the colours of Catppuccin\'s flavours:');
  index.push(...own, '');
  replace(path.join(lic, 'SOURCES.txt'), index.join('\n'));
  console.log(`wrote ${wanted.size} icons and ${wantedFiles.size} file icons to ${out}`);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'dravo-icons-'));
try {
  execFileSync('npm', ['install', '--prefix', tmp, '--no-save', '--no-package-lock', '--no-audit', '--no-fund',
                       '--ignore-scripts', '--loglevel=error', ...packages()], {stdio: ['ignore', 'ignore', 'inherit']});
  await generate(path.join(tmp, 'node_modules'));
} finally {
  fs.rmSync(tmp, {recursive: true, force: true});
}
