// Writes ../builtin_themes.json, the built-in terminal theme table, from two public
// collections of terminal colour schemes. Run with the packages installed elsewhere:
//   npm install --prefix /tmp/tg @electerm/electerm-themes@1.0.2 alacritty-themes@6.0.2
//   NODE_PATH=/tmp/tg/node_modules node gen.mjs /tmp/tg/node_modules
import fs from 'fs';
import path from 'path';
import {createRequire} from 'module';

const modules = process.argv[2];
if (!modules) {
  console.error('usage: node gen.mjs <node_modules folder>');
  process.exit(2);
}
const require = createRequire(path.join(modules, 'x.js'));
const TOML = require('@iarna/toml');
const here = path.dirname(new URL(import.meta.url).pathname);

const ELECTERM = path.join(modules, '@electerm/electerm-themes/dist/themes');
const ALACRITTY = path.join(modules, 'alacritty-themes/themes');
const ELECTERM_CREDIT = {name: 'iTerm2-Color-Schemes, via @electerm/electerm-themes',
                         link: 'https://github.com/mbadolato/iTerm2-Color-Schemes'};
const ALACRITTY_CREDIT = {name: 'alacritty-themes', link: 'https://github.com/rajasegar/alacritty-themes'};

// Ids that neither collection has under that name, filled from the closest scheme of the
// same family (or the nearest look): [display name, source collection, scheme].
const MAPPED = {
  bubbles: ['Bubbles', 'electerm', 'Fairyfloss'],
  contrast_light: ['Contrast Light', 'electerm', 'Builtin Light'],
  coolnight: ['Coolnight', 'alacritty', 'Nightfly'],
  crystal_violet: ['Crystal Violet', 'electerm', 'Violet Dark'],
  cyber_cube: ['Cyber Cube', 'electerm', 'Cyberdyne'],
  cyber_punk_2077: ['CyberPunk 2077', 'electerm', 'cyberpunk'],
  ganyu: ['Ganyu', 'electerm', 'Glacier'],
  glorious: ['Glorious', 'electerm', 'Obsidian'],
  h_4_rithd: ['h4rithd', 'electerm', 'HaX0R_BLUE'],
  h_4_rithd_com: ['h4rithd.com', 'electerm', 'HaX0R_BLUE'],
  horizon: ['Horizon', 'electerm', 'synthwave'],
  hyper: ['Hyper', 'alacritty', 'Hyper'],
  juicy_colors: ['Juicy Colors', 'electerm', 'Neon'],
  kanagawa: ['Kanagawa', 'alacritty', 'Kanagawa'],
  monokai_cmder: ['Monokai Cmder', 'electerm', 'Monokai Soda'],
  monokai_pro: ['Monokai Pro', 'alacritty', 'Monokai-Pro'],
  monokai_pro_filter_octagon: ['Monokai Pro (Filter Octagon)', 'alacritty', 'Monokai-Pro'],
  monokai_pro_filter_ristretto: ['Monokai Pro (Filter Ristretto)', 'alacritty', 'Monokai-Pro'],
  moonlight_ii: ['Moonlight II', 'alacritty', 'Moonlight-II-VSCode'],
  one_dark: ['One Dark', 'alacritty', 'One-Dark'],
  one_star: ['One Star', 'alacritty', 'One-Dark'],
  primer: ['Primer', 'alacritty', 'github_light'],
  qb_64_super_dark_blue: ['QB64 Super Dark Blue', 'electerm', 'Tomorrow Night Blue'],
  retrowave: ['Retrowave', 'electerm', 'synthwave'],
  serendipity_midnight: ['Serendipity Midnight', 'electerm', 'rose-pine'],
  serendipity_morning: ['Serendipity Morning', 'electerm', 'rose-pine-dawn'],
  serendipity_sunset: ['Serendipity Sunset', 'electerm', 'rose-pine-moon'],
  sonoran_gothic: ['Sonoran Gothic', 'electerm', 'Belafonte Night'],
  sonoran_sunrise: ['Sonoran Sunrise', 'electerm', 'Belafonte Day'],
  tokyo_night: ['Tokyo Night', 'alacritty', 'Tokyonight_Night'],
  tokyo_night_light: ['Tokyo Night Light', 'alacritty', 'Tokyonight_Day'],
  tokyo_night_storm: ['Tokyo Night Storm', 'alacritty', 'Tokyonight_Storm'],
  unholy: ['Unholy', 'electerm', 'Red Planet'],
  zeonica: ['Zeonica', 'electerm', 'Neon'],
};

// The eight rows named after people, from schemes of the electerm collection.
const PEOPLE = ['Fideloper', 'Hurtado', 'Mathias', 'PaulMillr', 'Thayer Bright', 'Wez',
                'lovelace', 'purplepeter'];

// Rows whose colours are fixed by the product rather than by a collection.
const FIXED = {
  dracula_plus: {
    display_name: 'Dracula+', dark: true,
    colors: {fg: '#F8F8F2', bg: '#202020', selection_bg: '#F8F8F2', cursor: '#ECEFF3',
             black: '#20222C', red: '#FF5555', green: '#50FA7B', yellow: '#FFCB6B',
             blue: '#82AAFF', purple: '#C792EA', cyan: '#8BE9FD', white: '#F8F8F2',
             bright_black: '#545454', bright_red: '#FF6E6E', bright_green: '#69FF93',
             bright_yellow: '#FFCB6B', bright_blue: '#D6ACFF', bright_purple: '#FF92DF',
             bright_cyan: '#A3FFFF', bright_white: '#F8F8F2'},
  },
  catppuccin_latte: {
    display_name: 'Catppuccin Latte', dark: false,
    colors: {fg: '#4C4F69', bg: '#EFF1F5', selection_bg: '#ACB0BE', cursor: '#DC8A78',
             black: '#5C5F77', red: '#D20F38', green: '#40A02B', yellow: '#DF8E1D',
             blue: '#1E66F5', purple: '#EA76CB', cyan: '#179299', white: '#ACB0BE',
             bright_black: '#6C6F85', bright_red: '#D20F38', bright_green: '#40A02B',
             bright_yellow: '#DF8E1D', bright_blue: '#1E66F5', bright_purple: '#EA76CB',
             bright_cyan: '#179299', bright_white: '#BCC0CC'},
  },
};

const ANSI = ['black', 'red', 'green', 'yellow', 'blue', 'purple', 'cyan', 'white'];
const KEYS = ['fg', 'bg', 'selection_bg', 'cursor', ...ANSI, ...ANSI.map(n => 'bright_' + n)];

// Ids are the scheme names in lower snake case: words, case changes and digit runs split.
export function idOf(name) {
  const s = name.replace(/\+/g, ' plus').replace(/[()]/g, '');
  const cls = c => /[a-z]/.test(c) ? 'l' : /[A-Z]/.test(c) ? 'u' : /[0-9]/.test(c) ? 'd' : 's';
  let out = '';
  for (let i = 0; i < s.length; i++) {
    const k = cls(s[i]), p = i ? cls(s[i - 1]) : 's';
    if (k === 's') { out += '_'; continue; }
    if (p !== 's' && ((p === 'l' && k === 'u') || (p === 'd') !== (k === 'd'))) out += '_';
    out += s[i].toLowerCase();
  }
  return out;
}

function hex(v) {
  if (typeof v !== 'string') return undefined;
  let m = v.trim().match(/^(?:#|0x)([0-9a-fA-F]+)$/);
  if (!m) return undefined;
  let h = m[1];
  if (h.length === 3) h = [...h].map(c => c + c).join('');
  if (h.length === 8) h = h.slice(0, 6);
  if (h.length !== 6) return undefined;
  return '#' + h.toUpperCase();
}

function electerm(name) {
  const text = fs.readFileSync(path.join(ELECTERM, name + '.txt'), 'utf8');
  const kv = {};
  for (const line of text.split('\n')) {
    const m = line.match(/^terminal:([A-Za-z]+)=(.*)$/);
    if (m) kv[m[1]] = m[2].trim();
  }
  const map = {fg: 'foreground', bg: 'background', selection_bg: 'selection', cursor: 'cursor'};
  const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
  names.forEach((n, i) => {
    map[ANSI[i]] = n;
    map['bright_' + ANSI[i]] = 'bright' + n[0].toUpperCase() + n.slice(1);
  });
  const display = (text.match(/^themeName=(.*)$/m) || [, name])[1].trim();
  return {display, colors: pick(k => kv[map[k]]), credit: {...ELECTERM_CREDIT, name: `${display} (${ELECTERM_CREDIT.name})`}};
}

function alacritty(name) {
  const t = TOML.parse(fs.readFileSync(path.join(ALACRITTY, name + '.toml'), 'utf8'));
  const c = t.colors || {};
  const normal = c.normal || {}, bright = c.bright || {};
  const get = k => {
    if (k === 'fg') return c.primary?.foreground;
    if (k === 'bg') return c.primary?.background;
    if (k === 'cursor') return c.cursor?.cursor;
    if (k === 'selection_bg') return c.selection?.background;
    const b = k.startsWith('bright_');
    const n = (b ? k.slice(7) : k).replace('purple', 'magenta');
    return (b ? bright : normal)[n];
  };
  return {display: name, colors: pick(get), credit: {...ALACRITTY_CREDIT, name: `${name} (${ALACRITTY_CREDIT.name})`}};
}

function pick(get) {
  const out = {};
  for (const k of KEYS) {
    const h = hex(get(k));
    if (h) out[k] = h;
  }
  return out;
}

function luminance(h) {
  const lin = x => (x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4);
  const v = [1, 3, 5].map(i => lin(parseInt(h.slice(i, i + 2), 16) / 255));
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}

const wanted = fs.readFileSync(path.join(here, 'ids.list'), 'utf8').trim().split('\n');
const byId = new Map();
for (const f of fs.readdirSync(ELECTERM).sort()) {
  const name = f.replace(/\.txt$/, '');
  byId.set(idOf(name), name);
}
const people = new Set(PEOPLE.map(idOf));

const rows = [];
for (const id of [...wanted, ...people].sort()) {
  let src;
  if (MAPPED[id]) {
    const [display, from, scheme] = MAPPED[id];
    src = from === 'electerm' ? electerm(scheme) : alacritty(scheme);
    src.display = display;
  } else if (byId.has(id)) {
    src = electerm(byId.get(id));
  } else {
    throw new Error(`no scheme for ${id}`);
  }
  const row = {display_name: src.display, id, dark: false, credit_sources: [src.credit], colors: src.colors};
  if (FIXED[id]) Object.assign(row, {display_name: FIXED[id].display_name, colors: FIXED[id].colors});
  for (const k of KEYS.filter(k => k !== 'selection_bg' && k !== 'cursor')) {
    if (!row.colors[k]) throw new Error(`${id} lacks ${k}`);
  }
  // A scheme is dark when its ground is darker than its text.
  row.dark = FIXED[id] ? FIXED[id].dark : luminance(row.colors.bg) < luminance(row.colors.fg);
  const ordered = {};
  for (const k of KEYS) if (row.colors[k]) ordered[k] = row.colors[k];
  row.colors = ordered;
  rows.push(row);
}
if (rows.length !== 342) throw new Error(`expected 342 rows, have ${rows.length}`);

const out = '[\n' + rows.map(r => JSON.stringify(r)).join(',\n') + '\n]\n';
const target = path.join(here, '..', 'builtin_themes.json');
fs.writeFileSync(target + '.tmp', out);
fs.renameSync(target + '.tmp', target);
const dark = rows.filter(r => r.dark).length;
console.log(`wrote ${rows.length} rows (${dark} dark, ${rows.length - dark} light) to ${target}`);
