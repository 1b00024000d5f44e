// Writes the compiled CLDR store of vexa/i18n from the npm packages cldr-core,
// cldr-numbers-full, cldr-dates-full and cldr-localenames-full (48.2.0):
//
//   npm install --prefix /tmp/cldr cldr-core@48.2.0 cldr-numbers-full@48.2.0 \
//       cldr-dates-full@48.2.0 cldr-localenames-full@48.2.0
//   node vexa/i18n/cldrgen/cldrgen.mjs /tmp/cldr/node_modules vexa/i18n
//
// Output: data/tables.bin and data/dates.bin (raw DEFLATE) and store_layout.inc (part lengths,
// start tables, week and hour tables). Before writing, the packed store is read back and
// compared with the JSON it came from; any difference stops the run.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import crypto from "node:crypto";
import { LOCALES, EXTRA_AUTONYMS, SKELETONS } from "./lists.mjs";

const [modules, outDir] = process.argv.slice(2);
if (!modules || !outDir) {
  console.error("usage: cldrgen.mjs <node_modules> <vexa/i18n folder>");
  process.exit(2);
}
const SLOTS = 276;
const NUM_FIRST = 191, NUM_LAST = 213;
const isNumberSlot = (s) => s >= NUM_FIRST && s <= NUM_LAST;

const readJSON = (...p) => JSON.parse(fs.readFileSync(path.join(modules, ...p), "utf8"));
const exists = (...p) => fs.existsSync(path.join(modules, ...p));
const cldrName = (tag) => (tag === "" ? "und" : tag);
const main = (pkg, tag, file) => {
  const t = cldrName(tag);
  return readJSON(pkg, "main", t, file).main[t];
};

const byteOrder = (a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b)));
const locales = ["", ...LOCALES];
for (let i = 1; i < locales.length; i++) {
  if (byteOrder(locales[i - 1], locales[i]) >= 0) throw new Error(`locale list out of order at ${locales[i]}`);
}
const indexOf = new Map(locales.map((t, i) => [t, i]));

// Parents: CLDR's parent-locale table, else truncation, where a non-default script goes to
// the root; the first ancestor the store carries is the parent.
const parentTable = readJSON("cldr-core", "supplemental", "parentLocales.json").supplemental.parentLocales.parentLocale;
const likelyScript = (lang) => { try { return new Intl.Locale(lang).maximize().script || ""; } catch { return ""; } };
function cldrParent(tag) {
  if (tag in parentTable) return parentTable[tag] === "root" ? "" : parentTable[tag];
  const dash = tag.indexOf("-");
  if (dash < 0) return "";
  const lang = tag.slice(0, dash), rest = tag.slice(dash + 1);
  if (/^[A-Za-z]{4}$/.test(rest)) {
    const ls = likelyScript(lang);
    if (ls && ls !== rest) return "";
  }
  return tag.slice(0, tag.lastIndexOf("-"));
}
const parents = locales.map((t) => {
  if (t === "") return 0;
  for (let p = cldrParent(t); ; p = cldrParent(p)) {
    if (p === "") return 0;
    if (indexOf.has(p)) return indexOf.get(p);
  }
});

// Values where the store deliberately differs from CLDR 48, one reason each.
const NAMED_PERIODS = ["midnight", "noon", "morning1", "morning2", "afternoon1", "afternoon2", "evening1", "evening2", "night1", "night2"];
function applyOverrides(tag, v) {
  // The root states no separators: every locale names its own, so a missing one is visible.
  if (tag === "") { v[192] = undefined; v[193] = undefined; }
  // Named day periods are formatted only for zh-Hant (the one language with period rules);
  // elsewhere only am and pm are kept.
  if (tag !== "zh-Hant") for (let b = 128; b < 164; b += 12) for (let k = 2; k < 12; k++) v[b + k] = undefined;
  return v;
}

const numberingSystems = readJSON("cldr-core", "supplemental", "numberingSystems.json").supplemental.numberingSystems;
function numberSet(n, ns) {
  const sym = n[`symbols-numberSystem-${ns}`] || {};
  const dec = (n[`decimalFormats-numberSystem-${ns}`] || {}).standard;
  const pct = (n[`percentFormats-numberSystem-${ns}`] || {}).standard;
  return [numberingSystems[ns]._digits, sym.decimal, sym.group, sym.minusSign, sym.plusSign, sym.percentSign,
    sym.exponential, sym.infinity, sym.nan, dec, pct];
}

function slotsOf(tag) {
  const v = new Array(SLOTS).fill(undefined);
  const n = main("cldr-numbers-full", tag, "numbers.json").numbers;
  const ns = n.defaultNumberingSystem;
  numberSet(n, ns).forEach((x, k) => { v[191 + k] = x; });
  if (ns !== "latn") numberSet(n, "latn").forEach((x, k) => { v[202 + k] = x; });
  v[213] = n.minimumGroupingDigits;

  const g = main("cldr-dates-full", tag, "ca-gregorian.json").dates.calendars.gregorian;
  let s = 0;
  for (const ctx of ["format", "stand-alone"]) for (const w of ["abbreviated", "narrow", "wide"]) {
    for (let m = 1; m <= 12; m++) v[s++] = g.months[ctx][w][m];
  }
  const days = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"];
  for (const ctx of ["format", "stand-alone"]) for (const w of ["abbreviated", "narrow", "short", "wide"]) {
    for (const d of days) v[s++] = g.days[ctx][w][d];
  }
  for (const w of ["abbreviated", "narrow", "wide"]) {
    for (const p of ["am", "pm", ...NAMED_PERIODS]) v[s++] = (g.dayPeriods.format[w] || {})[p];
  }
  for (const w of ["eraAbbr", "eraNarrow", "eraNames"]) { v[s++] = g.eras[w]["0"]; v[s++] = g.eras[w]["1"]; }
  const styles = ["full", "long", "medium", "short"];
  const pat = (x) => (typeof x === "string" ? x : x && x._value);
  for (const st of styles) v[s++] = pat(g.dateFormats[st]);
  for (const st of styles) v[s++] = pat(g.timeFormats[st]);
  for (const st of styles) v[s++] = pat(g.dateTimeFormats[st]);
  for (const st of styles) v[s++] = pat(((g["dateTimeFormats-atTime"] || {}).standard || {})[st]);
  const z = main("cldr-dates-full", tag, "timeZoneNames.json").dates.timeZoneNames;
  v[s++] = z.gmtFormat; v[s++] = z.gmtZeroFormat; v[s++] = z.hourFormat;
  const utc = ((z.zone || {}).Etc || {}).UTC || {};
  v[s++] = (utc.long || {}).standard; v[s++] = (utc.short || {}).standard;
  if (s !== 191) throw new Error("date slot count");
  const af = g.dateTimeFormats.availableFormats;
  SKELETONS.forEach((k, i) => { v[214 + i] = af[k]; });
  return applyOverrides(tag, v);
}

const full = locales.map(slotsOf);

// A pool of unique strings; index 0 is the empty string.
class Pool {
  constructor() { this.list = [""]; this.index = new Map([["", 0]]); }
  add(s) {
    if (!this.index.has(s)) {
      if (Buffer.byteLength(s) > 255) throw new Error(`string longer than 255 bytes: ${s}`);
      this.index.set(s, this.list.length); this.list.push(s);
    }
    return this.index.get(s);
  }
}
const numPool = new Pool(), datePool = new Pool();
const numEntries = [], dateEntries = [], numStarts = [0], dateStarts = [0];
for (let i = 0; i < locales.length; i++) {
  const mine = full[i], inherited = i === 0 ? new Array(SLOTS).fill(undefined) : full[parents[i]];
  for (let s = 0; s < SLOTS; s++) {
    const a = mine[s] ?? "", b = inherited[s] ?? "";
    if (i !== 0 && a === b) continue;
    if (i === 0 && a === "") continue;
    const pool = isNumberSlot(s) ? numPool : datePool;
    (isNumberSlot(s) ? numEntries : dateEntries).push((s << 15) | pool.add(a));
  }
  numStarts.push(numEntries.length); dateStarts.push(dateEntries.length);
}

// Autonyms: the tag's own display name, script, region and variants in parentheses.
function namesLocale(tag) {
  for (let t = tag; t !== ""; t = cldrParent(t)) if (exists("cldr-localenames-full", "main", t)) return t;
  return "";
}
function autonym(tag) {
  const loc = namesLocale(tag);
  if (loc === "") return tag;
  const names = (f) => (exists("cldr-localenames-full", "main", loc, f) ? main("cldr-localenames-full", loc, f).localeDisplayNames : {});
  const langs = names("languages.json").languages, scripts = names("scripts.json").scripts;
  const terr = names("territories.json").territories, vars = names("variants.json").variants || {};
  const pattern = names("localeDisplayNames.json").localeDisplayPattern;
  const l = new Intl.Locale(tag);
  const base = langs[l.language] || l.language;
  const extras = [];
  if (l.script) extras.push(scripts[l.script] || l.script);
  if (l.region) extras.push(terr[l.region] || l.region);
  for (const vr of tag.split("-").slice(1)) if (vr.length >= 5 || /^[0-9]/.test(vr)) extras.push(vars[vr.toUpperCase()] || vr);
  if (extras.length === 0) return base;
  const joined = extras.reduce((a, b) => pattern.localeSeparator.replace("{0}", a).replace("{1}", b));
  return pattern.localePattern.replace("{0}", base).replace("{1}", joined);
}
const autonymTags = [...LOCALES, ...EXTRA_AUTONYMS].sort(byteOrder);
const autonymIdx = autonymTags.map((t) => datePool.add(autonym(t)));

// Packing.
const u16 = (xs) => { const b = Buffer.alloc(xs.length * 2); xs.forEach((x, i) => b.writeUInt16BE(x, i * 2)); return b; };
const u24 = (xs) => { const b = Buffer.alloc(xs.length * 3); xs.forEach((x, i) => { b[i * 3] = x >> 16; b[i * 3 + 1] = (x >> 8) & 255; b[i * 3 + 2] = x & 255; }); return b; };
const lens = (p) => Buffer.from(p.list.map((s) => Buffer.byteLength(s)));
const strs = (p) => Buffer.from(p.list.join(""), "utf8");
const tableParts = [Buffer.from(LOCALES.join(" ")), u16(parents), u24(numEntries), lens(numPool), strs(numPool)];
const dateParts = [u24(dateEntries), lens(datePool), strs(datePool), Buffer.from(autonymTags.join(" ")), u16(autonymIdx)];
const pack = (parts) => zlib.deflateRawSync(Buffer.concat(parts), { level: 9 });
const tablesBlob = pack(tableParts), datesBlob = pack(dateParts);

// Read back and compare with the JSON.
function unpack(blob, lengths) {
  const raw = zlib.inflateRawSync(blob);
  const out = []; let o = 0;
  for (const n of lengths) { out.push(raw.subarray(o, o + n)); o += n; }
  if (o !== raw.length) throw new Error("part lengths do not add up");
  return out;
}
function poolOf(lenPart, strPart) {
  const starts = [0]; for (const n of lenPart) starts.push(starts[starts.length - 1] + n);
  return (k) => strPart.subarray(starts[k], starts[k + 1]).toString("utf8");
}
{
  const t = unpack(tablesBlob, tableParts.map((p) => p.length));
  const d = unpack(datesBlob, dateParts.map((p) => p.length));
  const tags = ["", ...t[0].toString().split(" ")];
  const par = tags.map((_, i) => t[1].readUInt16BE(i * 2));
  const np = poolOf(t[3], t[4]), dp = poolOf(d[1], d[2]);
  const entry = (buf, k) => (buf[k * 3] << 16) | (buf[k * 3 + 1] << 8) | buf[k * 3 + 2];
  for (let i = 0; i < tags.length; i++) {
    if (tags[i] !== locales[i]) throw new Error(`tag ${i} reads back as ${tags[i]}`);
    const got = new Array(SLOTS).fill(null);
    for (let j = i; ; j = par[j]) {
      for (const [buf, pool, starts] of [[t[2], np, numStarts], [d[0], dp, dateStarts]]) {
        for (let k = starts[j]; k < starts[j + 1]; k++) {
          const e = entry(buf, k), s = e >> 15;
          if (got[s] === null) got[s] = pool(e & 0x7fff);
        }
      }
      if (j === 0) break;
    }
    for (let s = 0; s < SLOTS; s++) {
      if ((got[s] ?? "") !== (full[i][s] ?? "")) throw new Error(`${locales[i] || "root"} slot ${s}: ${got[s]} != ${full[i][s]}`);
    }
  }
  const at = d[3].toString().split(" ");
  at.forEach((tag, k) => { if (dp(d[4].readUInt16BE(k * 2)) !== autonym(tag)) throw new Error(`autonym of ${tag}`); });
}

// Supplemental tables.
const week = readJSON("cldr-core", "supplemental", "weekData.json").supplemental.weekData;
const dayNum = { sun: 0, mon: 1, tue: 2, wed: 3, thu: 4, fri: 5, sat: 6 };
const weekKeys = [...new Set([...Object.keys(week.firstDay), ...Object.keys(week.minDays)])]
  .filter((k) => !k.includes("-")).sort(byteOrder);
const weekVals = weekKeys.map((k) => (dayNum[week.firstDay[k] ?? week.firstDay["001"]]) | (Number(week.minDays[k] ?? week.minDays["001"]) << 4));
const time = readJSON("cldr-core", "supplemental", "timeData.json").supplemental.timeData;
const hourKeys = Object.keys(time).map((k) => k.replace("_", "-")).sort(byteOrder);
const hourVals = hourKeys.map((k) => time[k] ? time[k]._preferred : time[k.replace("-", "_")]._preferred);
for (const h of hourVals) if (!"HhKk".includes(h)) throw new Error(`hour letter ${h}`);

const list = (xs, f, per = 12) => {
  const out = []; for (let i = 0; i < xs.length; i += per) out.push("    " + xs.slice(i, i + per).map(f).join(", ") + ",");
  return out.join("\n");
};
const inc = `// Generated by vexa/i18n/cldrgen/cldrgen.mjs from CLDR 48.2.0; do not edit.
constexpr size_t kTablesPacked = ${tablesBlob.length};
constexpr size_t kTablesParts[] = {${tableParts.map((p) => p.length).join(", ")}};
constexpr size_t kDatesPacked = ${datesBlob.length};
constexpr size_t kDatesParts[] = {${dateParts.map((p) => p.length).join(", ")}};
constexpr uint16_t fmtNumberStarts[] = {
${list(numStarts, String, 14)}
};
constexpr uint16_t fmtDateStarts[] = {
${list(dateStarts, String, 14)}
};
constexpr std::string_view kWeekRegions[] = {
${list(weekKeys, (k) => JSON.stringify(k), 14)}
};
constexpr uint8_t kWeekValues[] = {
${list(weekVals, (x) => "0x" + x.toString(16).padStart(2, "0"), 14)}
};
constexpr std::string_view kHourKeys[] = {
${list(hourKeys, (k) => JSON.stringify(k), 10)}
};
constexpr char kHourValues[] = {
${list(hourVals, (h) => `'${h}'`, 16)}
};
`;
// What the C++ reader must read back: a digest of every locale's resolved slots (each string
// followed by a NUL, locales in list order) and of the autonyms, plus a few locales in full.
const digest = crypto.createHash("sha256");
for (const v of full) for (let s = 0; s < SLOTS; s++) digest.update((v[s] ?? "") + "\0");
const autonymDigest = crypto.createHash("sha256");
for (const t of autonymTags) autonymDigest.update(t + "\0" + autonym(t) + "\0");
const samples = {};
for (const t of ["", "en", "en-GB", "de-CH", "ar-EG", "zh-Hant-HK", "ja", "sr-Latn-ME"]) samples[t] = full[indexOf.get(t)].map((x) => x ?? "");
const check = { slots: digest.digest("hex"), autonyms: autonymDigest.digest("hex"), samples };
fs.mkdirSync(path.join(outDir, "data"), { recursive: true });
fs.writeFileSync(path.join(outDir, "cldrgen", "roundtrip.json"), JSON.stringify(check, null, 1) + "\n");
fs.writeFileSync(path.join(outDir, "data", "tables.bin"), tablesBlob);
fs.writeFileSync(path.join(outDir, "data", "dates.bin"), datesBlob);
fs.writeFileSync(path.join(outDir, "store_layout.inc"), inc);
console.log(`locales ${locales.length - 1}, number entries ${numEntries.length}, strings ${numPool.list.length}; ` +
  `date entries ${dateEntries.length}, strings ${datePool.list.length}; autonyms ${autonymTags.length}; ` +
  `week ${weekKeys.length}, hour ${hourKeys.length}; tables ${tablesBlob.length}/${Buffer.concat(tableParts).length}, ` +
  `dates ${datesBlob.length}/${Buffer.concat(dateParts).length}`);
