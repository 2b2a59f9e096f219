// Writes decoder_vectors.tsv: byte strings and what a browser-grade TextDecoder makes of them.
// Run with Node (its TextDecoder follows the WHATWG Encoding Standard for these encodings):
//
//   node tests/host/files/golden/generate_vectors.mjs > tests/host/files/golden/decoder_vectors.tsv
//
// The cases are drawn from a fixed seed, so running it again gives the same file.
// Each line: encoding, input bytes in hex, expected UTF-8 output in hex (tab separated).

import { readFileSync } from 'node:fs';

const decoders = {
  'utf-8': new TextDecoder('utf-8', { ignoreBOM: true }),
  'utf-16le': new TextDecoder('utf-16le', { ignoreBOM: true }),
  gb18030: new TextDecoder('gb18030', { ignoreBOM: true }),
};

// mulberry32: small, fixed, good enough to spread the cases.
let seed = 0x5eed1234;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const pick = (list) => list[Math.floor(random() * list.length)];

const lines = [];
const seen = new Set();
function emit(encoding, bytes) {
  const input = Buffer.from(bytes);
  const key = encoding + input.toString('hex');
  if (seen.has(key)) return;
  seen.add(key);
  const text = decoders[encoding].decode(input);
  lines.push(`${encoding}\t${input.toString('hex')}\t${Buffer.from(text, 'utf8').toString('hex')}`);
}

const ascii = () => int(0x20, 0x7e);
const asciiRun = (n) => Array.from({ length: n }, ascii);

// ---- gb18030 ----
function fourBytes(pointer) {
  const b1 = Math.floor(pointer / 12600);
  const b2 = Math.floor((pointer % 12600) / 1260);
  const b3 = Math.floor((pointer % 1260) / 10);
  const b4 = pointer % 10;
  return [0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4];
}
const trails = [];
for (let t = 0x40; t <= 0xfe; t++) if (t !== 0x7f) trails.push(t);

// Every two-byte code, one case per lead byte.
for (let lead = 0x81; lead <= 0xfe; lead++) emit('gb18030', trails.flatMap((t) => [lead, t]));
// Every second byte after a few lead bytes, followed by an ASCII letter to show what is resumed.
for (const lead of [0x81, 0xa3, 0xa6, 0xfe]) {
  for (let t = 0; t <= 0xff; t++) emit('gb18030', [lead, t, 0x41]);
}
// Four-byte boundaries: each range's first pointer and the one before it, plus the special ones.
const rangesFile = new URL('../../../../host/files/data/index-gb18030-ranges.txt', import.meta.url);
const rangeStarts = readFileSync(rangesFile, 'utf8').split('\n')
  .filter((line) => line.trim() && !line.startsWith('#'))
  .map((line) => Number(line.trim().split(/\s+/)[0]));
const specialPointers = [7456, 7457, 7458, 39418, 39419, 39420, 100000, 188999, 189000, 189001,
  1237574, 1237575, 1237576, 1237577, 1260000 - 1];
const fourByteCases = [];
for (const p of rangeStarts) fourByteCases.push(p, Math.max(0, p - 1));
for (const p of specialPointers) fourByteCases.push(p);
for (let i = 0; i < 300; i++) fourByteCases.push(int(0, 39419));
for (let i = 0; i < 100; i++) fourByteCases.push(int(189000, 1237575));
for (let i = 0; i < 60; i++) fourByteCases.push(int(39420, 1259999));
for (const p of fourByteCases) emit('gb18030', [...fourBytes(p), 0x41]);
// Cut and broken four-byte forms: each prefix at the end, and each position spoiled by each kind
// of byte.
for (let i = 0; i < 60; i++) {
  const bytes = fourBytes(int(0, 39419));
  for (let cut = 1; cut < 4; cut++) {
    emit('gb18030', bytes.slice(0, cut));
    for (const spoil of [0x41, 0x35, 0x80, 0x81, 0xfe, 0xff]) {
      const broken = bytes.slice(0, cut);
      broken.push(spoil, ...bytes.slice(cut + 1));
      emit('gb18030', broken);
    }
  }
}
// Byte soup weighted toward the interesting classes, short and long.
const gbClasses = [ascii, () => int(0x30, 0x39), () => 0x80, () => int(0x81, 0xfe), () => int(0x81, 0xfe),
  () => 0xff, () => int(0x00, 0x1f), () => 0x7f];
for (let i = 0; i < 700; i++) {
  const n = int(1, 24);
  emit('gb18030', Array.from({ length: n }, () => pick(gbClasses)()));
}
// Longer text: ASCII runs of every length around the 16-byte blocks, mixed with Chinese and faults.
for (let i = 0; i < 150; i++) {
  const bytes = [];
  while (bytes.length < int(40, 300)) {
    const choice = int(0, 9);
    if (choice < 4) bytes.push(...asciiRun(int(0, 40)));
    else if (choice < 8) bytes.push(int(0xb0, 0xf7), pick(trails));
    else if (choice < 9) bytes.push(...fourBytes(int(0, 39419)));
    else bytes.push(pick([0x80, 0xff, 0x81, 0xa1]));
  }
  emit('gb18030', bytes);
}

// ---- UTF-8 ----
const utf8Classes = [ascii, () => int(0x80, 0x8f), () => int(0x90, 0x9f), () => int(0xa0, 0xbf),
  () => int(0xc0, 0xc1), () => int(0xc2, 0xdf), () => 0xe0, () => int(0xe1, 0xec), () => 0xed,
  () => int(0xee, 0xef), () => 0xf0, () => int(0xf1, 0xf3), () => 0xf4, () => int(0xf5, 0xff)];
// Every lead byte with every class of second byte.
for (let lead = 0x80; lead <= 0xff; lead++) {
  for (const second of [0x41, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0]) {
    emit('utf-8', [lead, second, 0x80, 0x80, 0x41]);
    emit('utf-8', [lead, second]);
  }
}
for (let i = 0; i < 900; i++) {
  const n = int(1, 20);
  emit('utf-8', Array.from({ length: n }, () => pick(utf8Classes)()));
}
function utf8Of(cp) {
  return [...Buffer.from(String.fromCodePoint(cp), 'utf8')];
}
const randomScalar = () => {
  const kind = int(0, 3);
  if (kind === 0) return ascii();
  if (kind === 1) return int(0x80, 0x7ff);
  if (kind === 2) {
    const cp = int(0x800, 0xffff);
    return cp >= 0xd800 && cp <= 0xdfff ? 0x4e2d : cp;
  }
  return int(0x10000, 0x10ffff);
};
// Well-formed text cut short or spoiled at every place, with long ASCII runs around it.
for (let i = 0; i < 250; i++) {
  const bytes = [];
  while (bytes.length < int(20, 200)) {
    if (random() < 0.5) bytes.push(...asciiRun(int(1, 45)));
    else bytes.push(...utf8Of(randomScalar()));
  }
  emit('utf-8', bytes);
  const spoiled = bytes.slice();
  spoiled[int(0, spoiled.length - 1)] = pick(utf8Classes)();
  emit('utf-8', spoiled);
  emit('utf-8', bytes.slice(0, int(1, bytes.length)));
}

// ---- UTF-16LE ----
const unitClasses = [() => ascii(), () => int(0x80, 0x7ff), () => int(0x800, 0xd7ff), () => int(0xd800, 0xdbff),
  () => int(0xdc00, 0xdfff), () => int(0xe000, 0xffff), () => 0];
const unitBytes = (u) => [u & 0xff, u >> 8];
for (let i = 0; i < 800; i++) {
  const units = Array.from({ length: int(0, 12) }, () => pick(unitClasses)());
  const bytes = units.flatMap(unitBytes);
  if (random() < 0.3) bytes.push(int(0, 255));
  emit('utf-16le', bytes);
}
// Surrogate pairs, whole, split and reversed, before ASCII or at the end.
for (let i = 0; i < 120; i++) {
  const cp = int(0x10000, 0x10ffff) - 0x10000;
  const lead = 0xd800 + (cp >> 10), trail = 0xdc00 + (cp & 0x3ff);
  emit('utf-16le', [...unitBytes(lead), ...unitBytes(trail)]);
  emit('utf-16le', [...unitBytes(trail), ...unitBytes(lead)]);
  emit('utf-16le', [...unitBytes(lead)]);
  emit('utf-16le', [...unitBytes(lead), int(0, 255)]);
  emit('utf-16le', [...unitBytes(lead), ...unitBytes(0x41)]);
}
// Long ASCII runs broken by other units at every offset of the 8-unit blocks.
for (let i = 0; i < 200; i++) {
  const units = [];
  while (units.length < int(10, 150)) {
    if (random() < 0.6) units.push(...asciiRun(int(1, 40)));
    else units.push(pick(unitClasses)());
  }
  const bytes = units.flatMap(unitBytes);
  if (random() < 0.2) bytes.push(int(0, 255));
  emit('utf-16le', bytes);
}

process.stdout.write(
  '# Decoder vectors from the WHATWG-conformant TextDecoder of Node ' + process.version + '.\n' +
  '# Regenerate with generate_vectors.mjs; encoding<TAB>input hex<TAB>expected UTF-8 hex.\n' +
  lines.join('\n') + '\n');
