// Writes dates.txt: Date.parse of date texts as Node 20 reads them in UTC and in New York.
//   node dates.js > dates.txt
// One case a line: the zone, the hex of the text's UTF-8 bytes, and the time value (or NaN).
'use strict';
const { execFileSync } = require('child_process');

const texts = [
  '2020-01-01', ' 2020-01-01', '2020-01-01T00:00', '2020-01-01T00:00Z', '2020-01-01T24:00',
  '2020-01-01T24:01', '2020-13-01', '2020-01-01T10:00:00+05:30', '2020-01-01T10:00:00+0530',
  '2020-01-01T10:00:00.5Z', '2020-01-01T10:00:00.123456789Z', '2020-01-01T10:00:00.Z',
  '2020-01-01t10:00z', '2020-01', '2020', '+002020-01-01', '-000001-01-01', '-000000-01-01',
  '+2020-01-01', '2020-1-1', '2020-01-32', '2020-02-30', '2020-01-01T10', '2020-01-01T10:00:60',
  '2020-01-01 10:00', '2020-01-01T10:00+25:00', '2020-01-01T10:00 ',
  'Thu, 01 Jan 1970 00:00:00 GMT', 'Thu, 01 Jan 1970 00:00:00 GMT+0100', 'Jan 15',
  '1/2/2003', '2003/1/2', '10:30 PM', 'Jan 1 2020 10:30 PM', 'Jan 1 2020 12 AM',
  'Jan 1 2020 12:00 AM', 'Jan 1 2020 13:00 PM', 'Jan 1 2020 (note (x))', 'Jan 1 2020 (open',
  'Sunday, Jan 1 2020', 'x1 Jan 2020', 'September 3, 2021', 'Sept 3 21', 'mayday 4 2022',
  '3 dec 1999', '1999 dec 3', 'Dec 3 99 EST', 'Dec 3 99 10:00 PDT', 'Dec 3 99 10:00 UTC+2',
  'Dec 3 99 10:00 GMT-0330', 'Dec 3 99 10:00 -3', 'Dec 3 99 10:00:30.25', 'Dec 3 99 10:00.5',
  '12/31/49', '12/31/50', '1.2.2003', '2003-1-2 3:4:5', '2003-01-02T03:04:05', 'Mar 10 2024 02:30',
  'Nov 3 2024 01:30', '2024-03-10T02:30', '2024-11-03T01:30', 'Mar 10 2024 03:00',
  '', 'hello', '2020-01-01T00:00:00.000+00:00', 'Jan 1 2020 z', 'Jan 1 2020 10:00 z',
  '2020-06-15T12:00', 'June 15 2020 12:00', 'Jan 1 2020 24:00', 'Jan 1 2020 24:00:01',
  '275760-09-13', '+275760-09-13T00:00:00Z', '+275760-09-13T00:00:00.001Z', '-271821-04-20',
  '-271821-04-19T23:00:00-01:00', 'Jan 1 2020 10:00 +05', 'Jan 1 2020 10:00 +5:30',
  'Jan 1 2020 10:00:00:00', '1 2 3 4', 'Jan 1 2020 utcx', 'Jan 1, 2020, 10:00',
  '2020-01-01T10:00:00+05', '0099-01-01', '99-01-01', 'Jan 1 0099', '2020-01-01T10:00:00Zx',
  '١٢/٣/٢٠٢٠', 'Jan\u00a01\u30002020', '1970-01-01T00:00:00.0000000001Z',
];

const out = [];
for (const tz of ['UTC', 'America/New_York']) {
  const script = `const t = ${JSON.stringify(texts)};
process.stdout.write(t.map(s => String(Date.parse(s))).join('\\n'));`;
  const res = execFileSync(process.execPath, ['-e', script], { env: { ...process.env, TZ: tz } })
    .toString().split('\n');
  texts.forEach((s, i) => out.push([tz, Buffer.from(s).toString('hex'), res[i]].join('\t')));
}
process.stdout.write(out.join('\n') + '\n');
