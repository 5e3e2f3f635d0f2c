// SPDX-FileCopyrightText: 2026 the ruv authors
// SPDX-License-Identifier: BSD-3-Clause
//
// A static file server for the player's site, on the loopback interface
// only: GET and HEAD of files under one folder, nothing else.
//   node web/tools/serve.mjs build-wasm/site [--port 8000]
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
  '.png': 'image/png',
};

// Serves `root` on 127.0.0.1:`port` (0: any free port); resolves to the server.
export function serve(root, port = 0) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    const fail = (code, text) => {
      response.writeHead(code, { 'content-type': 'text/plain; charset=utf-8' });
      response.end(`${text}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let path;
    let encodedPath;
    try {
      encodedPath = new URL(request.url, 'http://127.0.0.1').pathname;
      path = decodeURIComponent(encodedPath);
    } catch {
      return fail(400, 'bad path');
    }
    let file = resolve(join(base, path));
    // Nothing outside the folder, whatever the path says.
    if (file !== base && !file.startsWith(base + sep)) return fail(403, 'outside the site');
    try {
      let info = await stat(file);
      if (info.isDirectory()) {
        if (!path.endsWith('/')) {
          // The path as it came, still encoded: decoded, /%2Fplayer would
          // send the browser to //player/, another host.
          response.writeHead(301, { location: `${encodedPath}/` });
          return response.end();
        }
        file = join(file, 'index.html');
        info = await stat(file);
      }
      response.writeHead(200, {
        'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
        'content-length': info.size,
        'cache-control': 'no-store',
      });
      if (request.method === 'HEAD') return response.end();
      createReadStream(file).pipe(response);
    } catch {
      fail(404, 'not found');
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const at = args.indexOf('--port');
  const port = at >= 0 ? Number(args.splice(at, 2)[1]) : 8000;
  if (args.length !== 1 || !Number.isInteger(port)) {
    console.error('usage: node serve.mjs SITE_FOLDER [--port PORT]');
    process.exit(2);
  }
  const server = await serve(args[0], port).catch((e) => {
    console.error(`cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  });
  console.log(`Serving ${resolve(args[0])}\nOpen http://127.0.0.1:${server.address().port}/player/ (Ctrl-C stops)`);
}
