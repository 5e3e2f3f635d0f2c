// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// Writes ruv_format.js: the numeric macros of the public headers (the
// stream's format, the output options, the statuses) as ES constants, and
// the statuses' names, so that the ES module states no number of its own.
//   node gen_format.mjs include/ruv_format.h include/ruv.h ruvfile/include/ruvfile.h OUT.js
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { basename } from 'node:path';

const [, , ...args] = process.argv;
const out = args.pop();
if (!out || args.length === 0) {
  console.error('usage: node gen_format.mjs HEADER... OUT.js');
  process.exit(2);
}

// "#define NAME 123u", "#define NAME 0x84B2u" or "#define NAME (-4)", with
// an optional comment.
const define = /^#define\s+([A-Za-z_][A-Za-z0-9_]*)\s+\(?(-?(?:0x[0-9A-Fa-f]+|[0-9]+))u?\)?\s*(?:\/\*.*)?$/;
const lines = [`// Written by web/tools/gen_format.mjs from ${args.map((a) => basename(a)).join(', ')}; do not edit.`];
const statuses = [];
for (const header of args) {
  for (const line of readFileSync(header, 'utf8').split('\n')) {
    const m = define.exec(line.trim());
    if (!m) continue;
    lines.push(`export const ${m[1]} = ${Number(m[2])};`);
    if (/^Ruv(Success|Err[A-Za-z]+)$/.test(m[1])) statuses.push(`  ${Number(m[2])}: '${m[1]}',`);
  }
}
lines.push('// The decoder library\'s statuses by value.');
lines.push('export const RUV_STATUS_NAMES = Object.freeze({', ...statuses, '});', '');
// Written beside, then renamed: a build that stops leaves no half file.
writeFileSync(`${out}.tmp`, lines.join('\n'));
renameSync(`${out}.tmp`, out);
