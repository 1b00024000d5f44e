// Writes the app's icons (../*.svg) and the icon sets' licences (../LICENSES) from public
// npm icon sets, installed at the pinned versions into a temporary folder that is removed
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

function paint(v, where) {
  if (v === 'none' || v === 'currentColor') return v;
  throw new Error(`${where}: paint "${v}" is not the current colour`);
}

// The element with only what the drawing needs, painted in the current colour.
function clean(el, where, isRoot) {
  if (!isRoot && !SHAPES.has(el.name)) throw new Error(`${where}: unexpected <${el.name}>`);
  const attrs = [];
  for (const [k, v] of el.attrs) {
    if (DROPPED_ATTRS.has(k) || k.startsWith('data-') || k.startsWith('aria-')) continue;
    if (isRoot && (ROOT_DROPPED.has(k) || k === 'xmlns' || k === 'viewBox')) continue;
    if (k === 'style' || k.includes('href') || k.includes(':')) throw new Error(`${where}: attribute ${k}`);
    attrs.push([k, k === 'fill' || k === 'stroke' ? paint(v, where) : v]);
  }
  if (isRoot) {
    const view = el.attrs.find(([k]) => k === 'viewBox');
    if (!view) throw new Error(`${where}: no viewBox`);
    // The default fill is black: a filled set gets the current colour from the root.
    if (!attrs.some(([k]) => k === 'fill')) attrs.unshift(['fill', 'currentColor']);
    attrs.unshift(['xmlns', SVGNS], ['viewBox', view[1].trim().split(/[\s,]+/).join(' ')]);
  }
  const children = el.children.filter(c => !DROPPED_ELEMENTS.has(c.name)).map(c => clean(c, where, false));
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

function replace(file, text) {
  fs.writeFileSync(file + '.tmp', text);
  fs.renameSync(file + '.tmp', file);
}

function generate(modules) {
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
  const wanted = new Set(names.map(n => n + '.svg'));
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
  replace(path.join(lic, 'SOURCES.txt'), index.join('\n'));
  console.log(`wrote ${names.length} icons to ${out}`);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'dravo-icons-'));
try {
  execFileSync('npm', ['install', '--prefix', tmp, '--no-save', '--no-package-lock', '--no-audit', '--no-fund',
                       '--ignore-scripts', '--loglevel=error', ...packages()], {stdio: ['ignore', 'ignore', 'inherit']});
  generate(path.join(tmp, 'node_modules'));
} finally {
  fs.rmSync(tmp, {recursive: true, force: true});
}
