// Support for the browser tests and the web idle benchmark: a static file
// server on 127.0.0.1, Debian's chromium driven by puppeteer-core, the
// canvas read back from the page, the headless runner's shots, PNG pictures,
// and the comparisons of the page's picture with a headless shot.
//
// Everything started here is stopped however the run ends: the server lives
// in this process, the browser is closed by its handle (and killed by
// puppeteer if this process dies), the browser's profile folder and every
// temporary folder are removed on exit.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const WIDTH = 320;
const HEIGHT = 200;
const FRAME_MS = 1000 / 70;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

class Failure extends Error {}

function check(condition, message) {
  if (!condition) throw new Failure(message);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- temporary folders ---------------------------------------------------------

const scratch = [];
// The script's "--name value" arguments over defaults; each of required must
// be given, and is a path, resolved.
function parseArguments(script, required, defaults = {}) {
  const options = {...defaults};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  check(required.every((name) => options[name]),
        `usage: ${script} ${required.map((name) => '--' + name + ' PATH').join(' ')}`);
  for (const name of required) options[name] = path.resolve(options[name]);
  return options;
}

function makeTempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  scratch.push(dir);
  return dir;
}
// A folder made elsewhere that is removed the same way.
function trackTempDir(dir) {
  scratch.push(dir);
}
function removeTempDirs() {
  while (scratch.length > 0) fs.rmSync(scratch.pop(), {recursive: true, force: true});
}
process.on('exit', removeTempDirs);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));
}

// ---- the static file server --------------------------------------------------------

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

// Serves the files of root on 127.0.0.1 at a port the system picks.
function startServer(root) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    let file;
    try {
      const pathname = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      // A folder is its index.html, as static servers serve it.
      file = path.join(base, pathname.endsWith('/') ? pathname + 'index.html' : pathname);
    } catch (error) {
      file = null;
    }
    if (request.method !== 'GET' || file === null || !file.startsWith(base + path.sep)) {
      response.writeHead(404);
      response.end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const url = 'http://127.0.0.1:' + server.address().port + '/';
      resolve({url, close: () => new Promise((done) => server.close(() => done()))});
    });
  });
}

// ---- the browser -----------------------------------------------------------------------

async function launchBrowser() {
  check(fs.existsSync(CHROMIUM), 'no browser at ' + CHROMIUM + ' (Debian package chromium)');
  const profile = makeTempDir('tessarin-chromium-');
  // puppeteer passes the profile as --user-data-dir.
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Over a pipe the browser also ends when this process dies before it
  // could close it.
  return puppeteer.launch({executablePath: CHROMIUM, headless: true, args, userDataDir: profile, pipe: true});
}

// The page's errors (exceptions, console errors, failed requests) from now
// on, in page.problems.
function collectProblems(page) {
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !/favicon/.test(message.location().url || '')) {
      page.problems.push('console error: ' + message.text());
    }
  });
  page.on('requestfailed', (request) => page.problems.push('request failed: ' + request.url()));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      page.problems.push('HTTP ' + response.status() + ' for ' + response.url());
    }
  });
}

// A fresh context and page at that size, its problems collected.
async function openPage(browser, url, viewport = {width: 960, height: 720}, options = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  collectProblems(page);
  if (options.touch) {
    await page.setViewport(Object.assign({hasTouch: true, isMobile: true}, viewport));
  } else {
    await page.setViewport(viewport);
  }
  await page.goto(url);
  page.closeContext = () => context.close();
  // The page's code listens for files and keys once the program runs (or,
  // for a first run that ends at once, has run).
  const started = options.mayEnd ? ['running', 'ended'] : ['running'];
  await page.waitForFunction((states) => states.includes(document.body.dataset.state), {timeout: 10000}, started);
  return page;
}

function checkNoProblems(page, label) {
  check(page.problems.length === 0, label + ': ' + page.problems.join('; '));
}

// ---- pictures ------------------------------------------------------------------------------

// RGB pixels, row by row.
class Picture {
  constructor(width, height, pixels) {
    this.width = width;
    this.height = height;
    this.pixels = pixels;  // Uint8Array of width * height * 3
  }

  at(x, y) {
    const i = 3 * (y * this.width + x);
    return [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
  }

  rows(first, count) {
    return this.pixels.subarray(3 * first * this.width, 3 * (first + count) * this.width);
  }
}

// Decodes a PNG without interlace: 8-bit RGB or RGBA (what the headless
// runner and the browser's screenshots write), or paletted at 4 or 8 bits a
// pixel (the whole-piece pictures).
function readPng(file) {
  const data = fs.readFileSync(file);
  check(data.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), file + ' is not a PNG');
  let pos = 8;
  let width = 0;
  let height = 0;
  let colorType = 0;
  let depth = 8;
  let palette = null;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos);
    const kind = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    pos += 12 + length;
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colorType = body[9];
      const rgb = depth === 8 && (colorType === 2 || colorType === 6);
      const paletted = colorType === 3 && (depth === 8 || depth === 4);
      check(body[12] === 0 && (rgb || paletted), 'unsupported PNG layout in ' + file);
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      idat.push(body);
    } else if (kind === 'IEND') {
      break;
    }
  }
  check(colorType !== 3 || palette !== null, 'no palette in ' + file);
  const channels = colorType === 2 ? 3 : colorType === 6 ? 4 : 1;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = colorType === 3 ? Math.ceil(width * depth / 8) : width * channels;
  const pixels = new Uint8Array(width * height * 3);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? line[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      if (filter === 2) predictor = up;
      if (filter === 3) predictor = (left + up) >> 1;
      if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      line[i] = (line[i] + predictor) & 255;
    }
    previous = line;
    for (let x = 0; x < width; ++x) {
      if (colorType === 3) {
        const index = depth === 8 ? line[x] : (x % 2 ? line[x >> 1] & 15 : line[x >> 1] >> 4);
        pixels.set(palette.subarray(3 * index, 3 * index + 3), 3 * (y * width + x));
      } else {
        pixels.set(line.subarray(x * channels, x * channels + 3), 3 * (y * width + x));
      }
    }
  }
  return new Picture(width, height, pixels);
}

function writePng(file, picture) {
  const raw = Buffer.alloc((picture.width * 3 + 1) * picture.height);
  for (let y = 0; y < picture.height; ++y) {
    Buffer.from(picture.rows(y, 1)).copy(raw, y * (picture.width * 3 + 1) + 1);
  }
  const crcTable = [];
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    crcTable.push(c >>> 0);
  }
  const crc = (bytes) => {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (kind, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(kind, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(picture.width, 0);
  header.writeUInt32BE(picture.height, 4);
  header[8] = 8;
  header[9] = 2;
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// The canvas's backing store as a Picture (its 320 x 200 VGA pixels).
async function canvasPicture(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return [canvas.width, canvas.height, btoa(text)];
  });
  return new Picture(encoded[0], encoded[1], new Uint8Array(Buffer.from(encoded[2], 'base64')));
}

// ---- comparisons --------------------------------------------------------------------------------

// Pixels [x, y, actual, expected] that differ; allowed(x, y, a, e) may
// excuse a difference.
function differences(actual, expected, allowed = null, limit = Infinity) {
  const found = [];
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return [[-1, -1, [actual.width, actual.height], [expected.width, expected.height]]];
  }
  const a = actual.pixels;
  const e = expected.pixels;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== e[i] || a[i + 1] !== e[i + 1] || a[i + 2] !== e[i + 2]) {
      const p = i / 3;
      const x = p % actual.width;
      const y = Math.floor(p / actual.width);
      const pa = [a[i], a[i + 1], a[i + 2]];
      const pe = [e[i], e[i + 1], e[i + 2]];
      if (allowed === null || !allowed(x, y, pa, pe)) {
        found.push([x, y, pa, pe]);
        if (found.length >= limit) break;
      }
    }
  }
  return found;
}

function describe(diffs) {
  const shown = diffs.slice(0, 6).map((d) => `(${d[0]}, ${d[1]}) page ${d[2]} headless ${d[3]}`).join(', ');
  return `${diffs.length} pixels differ; first: ${shown}`;
}

function samePicture(a, b) {
  return differences(a, b, null, 1).length === 0;
}

const dacTo8Bit = (c) => Math.floor((c * 255 + 31) / 63);
const STAR_GREYS = new Set();
for (let v = 4; v <= 54; ++v) STAR_GREYS.add(dacTo8Bit(v));

// What the selector screen holds under its stars, from several headless
// shots of one visit: stars fly over black only and move every frame, so a
// pixel that is black in any shot, or differs between shots, is black
// underneath (null); any other pixel keeps its steady colour.
function starBase(shots) {
  const base = [];
  const n = WIDTH * HEIGHT;
  for (let p = 0; p < n; ++p) {
    const first = shots[0].at(p % WIDTH, Math.floor(p / WIDTH));
    let steady = !(first[0] === 0 && first[1] === 0 && first[2] === 0);
    for (let s = 1; s < shots.length && steady; ++s) {
      const other = shots[s].at(p % WIDTH, Math.floor(p / WIDTH));
      steady = other[0] === first[0] && other[1] === first[1] && other[2] === first[2];
    }
    base.push(steady ? first : null);
  }
  return base;
}

// A comparison against starBase: where the screen is black underneath the
// page may show black or a star's grey, elsewhere exactly the steady colour.
function starMasked(base) {
  const pixels = new Uint8Array(WIDTH * HEIGHT * 3);
  base.forEach((v, p) => {
    if (v !== null) pixels.set(v, 3 * p);
  });
  const expected = new Picture(WIDTH, HEIGHT, pixels);
  const allowed = (x, y, a) => base[y * WIDTH + x] === null && a[0] === a[1] && a[1] === a[2] && STAR_GREYS.has(a[0]);
  return {expected, allowed};
}

// Saves the page's picture, the expected one and their difference.
function saveMismatch(artifacts, label, actual, expected, diffs) {
  fs.mkdirSync(artifacts, {recursive: true});
  const stem = path.join(artifacts, label.replace(/[^A-Za-z0-9_.-]+/g, '_'));
  writePng(stem + '-page.png', actual);
  writePng(stem + '-headless.png', expected);
  const bad = new Set(diffs.map((d) => d[1] * WIDTH + d[0]));
  const marked = new Uint8Array(expected.pixels.length);
  for (let p = 0; p < WIDTH * HEIGHT; ++p) {
    if (bad.has(p)) {
      marked.set([255, 0, 255], 3 * p);
    } else {
      const grey = Math.floor((expected.pixels[3 * p] + expected.pixels[3 * p + 1] + expected.pixels[3 * p + 2]) / 6);
      marked.set([grey, grey, grey], 3 * p);
    }
  }
  writePng(stem + '-difference.png', new Picture(WIDTH, HEIGHT, marked));
  return stem;
}

// Reads the canvas until it shows expected (a steady state: the page's real
// clock cannot be paced with the virtual one), then once more a little
// later. On failure saves the last picture and the expected one.
async function waitForMatch(page, artifacts, label, expected, allowed = null, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const picture = await canvasPicture(page);
    let diffs = differences(picture, expected, allowed);
    if (diffs.length === 0) {
      await sleep(250);
      const again = await canvasPicture(page);
      diffs = differences(again, expected, allowed);
      if (diffs.length === 0) return again;
    }
    last = [picture, diffs];
    if (Date.now() > deadline) break;
    await sleep(50);
  }
  const stem = saveMismatch(artifacts, label, last[0], expected, last[1]);
  throw new Failure(`${label}: the canvas never showed the headless picture within ${timeoutMs / 1000} s: ` +
                    `${describe(last[1])}; pictures saved as ${stem}-*.png`);
}

// ---- the headless runner ------------------------------------------------------------------------------

// tessarin-headless with a script of actions in a folder; its shots go to a
// folder of their own.
class Headless {
  constructor(binary, cwd) {
    this.binary = binary;
    this.cwd = cwd;
    this.shotDir = makeTempDir('tessarin-web-shots-');
    this.actions = [];
    this.shots = {};
  }

  at(ms, ...action) {
    this.actions.push([ms.toFixed(3), ...action]);
    return this;
  }

  press(ms, key) {
    return this.at(ms, 'press', key);
  }

  shot(ms, name) {
    const file = path.join(this.shotDir, name + '.png');
    this.shots[name] = file;
    return this.at(ms, 'shot', file);
  }

  run(args, options = {}) {
    const argv = [];
    for (const action of this.actions) argv.push('--at', ...action);
    if (options.color) argv.push('--color');
    argv.push('--timeout', '120000', '--', ...args);
    const result = childProcess.spawnSync(this.binary, argv, {cwd: this.cwd, stdio: ['ignore', 'pipe', 'pipe'],
                                                              timeout: 300000});
    this.exitCode = result.status;
    this.stdout = result.stdout;
    this.stderr = result.stderr.toString();
    return this;
  }

  picture(name) {
    check(fs.existsSync(this.shots[name]),
          `the headless run wrote no shot ${name} (exit ${this.exitCode}, stderr ${this.stderr})`);
    return readPng(this.shots[name]);
  }
}

module.exports = {
  WIDTH, HEIGHT, FRAME_MS, Failure, check, sleep, parseArguments, makeTempDir, trackTempDir, startServer,
  launchBrowser, openPage, collectProblems,
  checkNoProblems, Picture, readPng, writePng, canvasPicture, differences, describe, samePicture, starBase,
  starMasked, saveMismatch, waitForMatch, Headless,
};
