// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// The player's static server (web/tools/serve.mjs) on the staged site: what
// it answers for paths a browser or a hostile link may ask for.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, test } from 'node:test';

import { siteDir } from './helpers.mjs';
import { serve } from '../tools/serve.mjs';

let server;
before(async () => {
  server = await serve(siteDir, 0);
});
after(() => server?.close());

// The status and Location header of a GET of `path`, sent as it is written.
const get = (path) => new Promise((done, failed) => {
  request({ host: '127.0.0.1', port: server.address().port, path }, (response) => {
    response.resume();
    response.on('end', () => done([response.statusCode, response.headers.location]));
  }).on('error', failed).end();
});

test('folders redirect within the site, files outside it are not served', async () => {
  for (const [path, status, location] of [
    ['/player', 301, '/player/'],
    ['/%2Fplayer', 301, '/%2Fplayer/'],
    ['/%2Fplayer/', 200, undefined],
    ['/player/index.html', 200, undefined],
    ['/%2e%2e/%2e%2e/etc/passwd', 404, undefined],
  ]) {
    assert.deepEqual(await get(path), [status, location], path);
  }
});
