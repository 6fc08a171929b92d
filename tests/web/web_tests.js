#!/usr/bin/env node
// Browser tests of the web page: Debian's chromium (headless) driven by
// puppeteer-core, the page served from the web build's folder on 127.0.0.1.
// What the page shows is compared with tessarin-headless's shot of the same
// moment (same file, same keys, same time): the canvas's 320 x 200 backing
// store pixel for pixel in steady states (after a fade, well before the next
// key), since the page's real clock cannot be paced with the virtual one.
// A failing comparison leaves its pictures in the artifacts folder.
//
// usage: web_tests.js --site DIR --headless BIN --artifacts DIR [--jobs N]
//                     [--screenshot FILE.png] [CASE...]
'use strict';

const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const util = require('util');
const S = require('./web_support.js');
const {check, sleep, Failure, Headless} = S;

const SOURCE_DIR = path.resolve(__dirname, '../..');
const DEMO_DIR = path.join(SOURCE_DIR, 'demo');
const SAMPLES_DIR = path.resolve(SOURCE_DIR, '../shared/samples');
// A handful of the shared samples (tall ones, a short one, one over 64 KB).
const SAMPLE_NAMES = ['BF-TUTOR.ANS', 'ANSINUL.ANS', 'NICETRY.ANS', 'JD-BUTT.ans', 'ave-cl14.ans'];
const BANNER = 'TESSARIN can be used from the command line: TESSARIN FILENAME.ANS [small]';

const FADED_MS = 4000;
const DOWN_MS = 4500;
const frameMs = (startMs, frames) => startMs + (frames + 0.5) * S.FRAME_MS;

// ---- folders ------------------------------------------------------------------

function demoNames() {
  return fs.readdirSync(DEMO_DIR).sort();
}

function listOrder(dir) {
  const handle = fs.opendirSync(dir, {encoding: 'buffer'});
  const names = [];
  for (let entry = handle.readSync(); entry !== null; entry = handle.readSync()) names.push(entry.name);
  handle.closeSync();
  return names.filter((n) => n[0] !== 0x2E);  // the program does not list hidden names
}

// A folder that lists the files (name as bytes -> contents) in exactly this
// order, as the page's folder does, so that a headless selector shows the
// same grid. A tmpfs folder lists its names newest first (or, on some
// kernels, oldest first); which one is checked.
function folderInOrder(files) {
  const base = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const wanted = files.map((f) => f.name);
  for (const order of [files.slice().reverse(), files]) {
    const dir = fs.mkdtempSync(path.join(base, 'tessarin-web-'));
    S.trackTempDir(dir);
    for (const file of order) fs.writeFileSync(Buffer.concat([Buffer.from(dir + '/'), file.name]), file.data);
    const listed = listOrder(dir);
    if (listed.length === wanted.length && listed.every((n, i) => n.equals(wanted[i]))) return dir;
  }
  throw new Failure('cannot make a folder that lists its files in the order of the page\'s folder ' +
                    '(no tmpfs at /dev/shm?)');
}

// The page's folder in its listing order, as the program's directory search
// sees it: names and contents.
async function pageFolderFiles(page) {
  const files = await page.evaluate(() => Module.FS.readdir('/art').filter((n) => n[0] !== '.').map((n) => {
    const data = Module.FS.readFile('/art/' + n);
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return [n, btoa(text)];
  }));
  return files.map(([name, data]) => ({name: Buffer.from(name, 'utf8'), data: Buffer.from(data, 'base64')}));
}

function folderWith(files) {
  const dir = S.makeTempDir('tessarin-web-case-');
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  return dir;
}

// ---- the console panel and the terminal -----------------------------------------------

// The console panel as rows of [character, attribute] cells.
async function consoleCells(page) {
  return page.evaluate(() => {
    const rows = [[]];
    const attributeOf = (classes) => {
      let attribute = 0x07;
      const f = /\bf(\d+)\b/.exec(classes);
      const b = /\bb(\d+)\b/.exec(classes);
      if (f && b) attribute = Number(b[1]) << 4 | Number(f[1]);
      if (/\bk\b/.test(classes)) attribute |= 0x80;
      return attribute;
    };
    const walk = (node, attribute) => {
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) {
          for (const ch of child.data) {
            if (ch === '\n') {
              rows.push([]);
            } else {
              rows[rows.length - 1].push([ch, attribute]);
            }
          }
        } else {
          walk(child, attributeOf(child.className));
        }
      }
    };
    walk(document.getElementById('console'), 0x07);
    return rows;
  });
}

// What a terminal shows of tessarin-headless --color's output, as rows of
// [character, attribute] cells: SGR colours back to PC attributes, carriage
// return, line feed, backspace, UTF-8.
const SGR_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7];
function terminalCells(bytes) {
  const text = bytes.toString('utf8');
  const rows = [[]];
  let row = 0;
  let column = 0;
  let attribute = 0x07;
  for (let i = 0; i < text.length; ++i) {
    const ch = text[i];
    if (ch === '\x1b') {
      const end = text.indexOf('m', i);
      const codes = text.slice(i + 2, end).split(';').map(Number);
      i = end;
      attribute = 0x07;
      let text_ = 7;
      let background = 0;
      let blink = false;
      for (const code of codes) {
        if (code >= 30 && code <= 37) text_ = SGR_TO_PC[code - 30];
        if (code >= 90 && code <= 97) text_ = 8 + SGR_TO_PC[code - 90];
        if (code >= 40 && code <= 47) background = SGR_TO_PC[code - 40];
        if (code === 5) blink = true;
      }
      attribute = (blink ? 0x80 : 0) | background << 4 | text_;
      continue;
    }
    if (ch === '\r') {
      column = 0;
    } else if (ch === '\n') {
      ++row;
      while (rows.length <= row) rows.push([]);
    } else if (ch === '\b') {
      if (column > 0) --column;
    } else {
      while (rows[row].length < column) rows[row].push([' ', 0x07]);
      rows[row][column++] = [ch, attribute];
    }
  }
  return rows;
}

// Rows without the blanks in the default colours that end them, and without
// the empty rows at the end.
function trimCells(rows) {
  const trimmed = rows.map((r) => {
    let end = r.length;
    while (end > 0 && r[end - 1][0] === ' ' && r[end - 1][1] === 0x07) --end;
    return r.slice(0, end);
  });
  while (trimmed.length > 0 && trimmed[trimmed.length - 1].length === 0) trimmed.pop();
  return trimmed;
}

const rowText = (r) => r.map((c) => c[0]).join('');

// The console panel shows exactly what the terminal shows of the headless
// run: the same characters in the same colours.
async function checkConsoleMatches(page, headless, label) {
  const shown = trimCells(await consoleCells(page));
  const wanted = trimCells(terminalCells(headless.stdout));
  for (let r = 0; r < Math.max(shown.length, wanted.length); ++r) {
    const a = shown[r] || [];
    const b = wanted[r] || [];
    const same = a.length === b.length && a.every((c, i) => c[0] === b[i][0] && c[1] === b[i][1]);
    if (!same) {
      const at = a.findIndex((c, i) => !b[i] || c[0] !== b[i][0] || c[1] !== b[i][1]);
      throw new Failure(`${label}: console row ${r} differs from the terminal's at column ${at}:\n` +
                        `page:     ${rowText(a)} ${JSON.stringify(a[at])}\n` +
                        `terminal: ${rowText(b)} ${JSON.stringify(b[at])}`);
    }
  }
  return shown;
}

async function waitForExit(page, label, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const code = await page.evaluate(() => document.body.dataset.exitCode);
    if (code !== undefined) return Number(code);
    check(Date.now() < deadline, `${label}: the program did not end within ${timeoutMs / 1000} s`);
    await sleep(50);
  }
}

// Waits until the run that began at startedAt (Date.now()) has passed the
// headless shot's moment: a picture that shows the same before its fade-in
// ends (an empty file's) matches early, and a key pressed before the view's
// scroll loop runs is not seen, by the native program either.
async function pastFadeIn(startedAt) {
  await sleep(Math.max(0, startedAt + FADED_MS + 300 - Date.now()));
}

async function press(page, key, holdMs = 100) {
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
}

// ---- scrolling ----------------------------------------------------------------------------

// Holds Down for about a second; returns the shortest and longest time the
// key can have been down for the page.
async function holdDown(page, ms = 1000) {
  const t0 = Date.now();
  await page.keyboard.down('ArrowDown');
  const t1 = Date.now();
  await sleep(ms);
  const t2 = Date.now();
  await page.keyboard.up('ArrowDown');
  const t3 = Date.now();
  return [(t2 - t1) / 1000, (t3 - t0) / 1000];
}

// After Down is up: the picture stands still and equals the headless shot
// after k frames of Down for some k within the real-window tests' tolerance
// of 70 lines a second held (a picture that cannot move that far shows the
// same for several k).
async function checkScrolled(page, env, held, folder, args, label) {
  await sleep(300);
  const first = await S.canvasPicture(page);
  await sleep(500);
  const second = await S.canvasPicture(page);
  const still = S.differences(second, first);
  if (still.length > 0) {
    const stem = S.saveMismatch(env.artifacts, label + '-still', second, first, still);
    throw new Failure(`${label}: the picture still moves after Down was released: ${S.describe(still)} (${stem})`);
  }
  const low = Math.max(0, Math.floor(70 * held[0]) - 10);
  const high = Math.floor(70 * held[1]) + 5;
  const h = new Headless(env.headless, folder);
  h.at(DOWN_MS, 'down', 'Down');
  for (let k = low; k <= high; ++k) h.shot(frameMs(DOWN_MS, k), 'k' + k);
  h.at(frameMs(DOWN_MS, high + 1), 'up', 'Down').press(frameMs(DOWN_MS, high + 40), 'Esc').run(args);
  for (let k = low; k <= high; ++k) {
    if (S.samePicture(second, h.picture('k' + k))) return k;
  }
  const nearest = h.picture('k' + Math.floor((low + high) / 2));
  const diffs = S.differences(second, nearest);
  const stem = S.saveMismatch(env.artifacts, label + '-scrolled', second, nearest, diffs);
  throw new Failure(`${label}: Down held ${held[0].toFixed(2)}-${held[1].toFixed(2)} s: the picture is none of ` +
                    `the headless shots after ${low}-${high} frames of Down (${stem})`);
}

// ---- cases ------------------------------------------------------------------------------------

// One file in one view: its picture after the fade-in, scrolled by holding
// Down, then Esc: the exit screen as the terminal shows it, exit code 0.
// Bundled files are named in the address; others go through the file input.
async function caseView(env, file, mode) {
  const label = `view ${path.basename(file)} ${mode || 'normal'}`;
  const name = path.basename(file);
  const folder = folderWith({[name]: fs.readFileSync(file)});
  const args = mode ? [name, mode] : [name];
  const h = new Headless(env.headless, folder).shot(FADED_MS, 'faded').press(FADED_MS + 1000, 'Esc')
                .run(args, {color: true});
  check(h.exitCode === 0, `${label}: headless exit code ${h.exitCode}`);
  const bundled = file.startsWith(DEMO_DIR + path.sep);
  const query = bundled ? `?file=${encodeURIComponent(name)}${mode ? '&mode=' + mode : ''}`
                        : mode ? `?mode=${mode}` : '';
  let startedAt = Date.now();
  const page = await S.openPage(env.browser, env.url + 'index.html' + query);
  try {
    if (!bundled) {
      startedAt = Date.now();
      await (await page.$('input[type=file]')).uploadFile(file);
    }
    await S.waitForMatch(page, env.artifacts, label + '-faded', h.picture('faded'));
    await pastFadeIn(startedAt);
    const held = await holdDown(page);
    const k = await checkScrolled(page, env, held, folder, args, label);
    await press(page, 'Escape');
    check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    S.checkNoProblems(page, label);
    return `Down held ${held[0].toFixed(2)} s: the headless picture after ${k} frames of Down`;
  } finally {
    await page.closeContext();
  }
}

// Four headless shots of one steady selector visit, 0.7 s apart, as the
// picture under the stars.
function selectorShots(h, startMs, name) {
  for (let k = 0; k < 4; ++k) h.shot(startMs + 700 * k, name + k);
  return () => S.starMasked(S.starBase([0, 1, 2, 3].map((k) => h.picture(name + k))));
}

// The page as it starts: the banner, the selector over the demo art; Down
// (with the browser's key repeat, which is ignored) moves the highlight by
// one, Space views, Esc comes back to the same highlight, Esc ends with the
// exit screen in its colours and exit code 0; Start again starts anew.
async function caseSelector(env) {
  const label = 'selector';
  const page = await S.openPage(env.browser, env.url + 'index.html');
  try {
    const counts = await page.evaluate(() => [document.querySelectorAll('canvas').length,
                                              document.querySelectorAll('input[type=file]').length]);
    check(counts[0] === 1 && counts[1] === 1, `${label}: ${counts[0]} canvases, ${counts[1]} file inputs`);
    // The banner, on the console panel while the display is in text mode.
    let banner = '';
    for (const deadline = Date.now() + 5000; Date.now() < deadline && !banner.includes(BANNER);) {
      banner = await page.evaluate(() => document.getElementById('console').textContent);
      await sleep(50);
    }
    check(banner.includes(BANNER), `${label}: no banner on the console panel: ${JSON.stringify(banner)}`);

    const folder = folderInOrder(await pageFolderFiles(page));
    const h = new Headless(env.headless, folder);
    const first = selectorShots(h, 3000, 'first');
    h.press(6000, 'Down');
    const moved = selectorShots(h, 7000, 'moved');
    h.press(10000, 'Space');
    h.shot(14000, 'view');
    h.press(15000, 'Esc');
    const back = selectorShots(h, 17500, 'back');
    h.press(20500, 'Esc');
    h.run([], {color: true});
    check(h.exitCode === 0, `${label}: headless exit code ${h.exitCode}`);
    const firstVisit = first();
    const movedVisit = moved();
    check(S.differences(movedVisit.expected, firstVisit.expected).length > 0, 'the headless Down moved nothing');

    await S.waitForMatch(page, env.artifacts, 'selector-first', firstVisit.expected, firstVisit.allowed);
    if (env.screenshot) await page.screenshot({path: env.screenshot});
    // Down held with the browser's own repeats: one move.
    await page.keyboard.down('ArrowDown');
    for (let i = 0; i < 5; ++i) {
      await sleep(20);
      await page.keyboard.down('ArrowDown');
    }
    await page.keyboard.up('ArrowDown');
    await S.waitForMatch(page, env.artifacts, 'selector-after-Down', movedVisit.expected, movedVisit.allowed);
    await press(page, 'Space');
    await S.waitForMatch(page, env.artifacts, 'selector-view', h.picture('view'));
    await press(page, 'Escape');
    const backVisit = back();
    await S.waitForMatch(page, env.artifacts, 'selector-back', backVisit.expected, backVisit.allowed);
    await press(page, 'Escape');
    check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    check(await page.evaluate(() => document.getElementById('display').hidden), `${label}: the canvas still shows`);

    await page.click('#restart');
    await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: 5000});
    await S.waitForMatch(page, env.artifacts, 'selector-started-again', firstVisit.expected, firstVisit.allowed);
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// A first argument that names a folder is the program's current directory,
// as for the native tools: ?file=SUB before SUB exists is "SUB not found!"
// (exit code 1); once the page's folder holds SUB/IN.ANS, Start again shows
// the selector over SUB, and Space views IN.ANS as tessarin-headless SUB does.
async function caseFolderArgument(env) {
  const label = 'folder-argument';
  const art = fs.readFileSync(path.join(DEMO_DIR, 'LOGO.ANS'));
  const parent = S.makeTempDir('tessarin-web-case-');
  fs.mkdirSync(path.join(parent, 'SUB'));
  fs.writeFileSync(path.join(parent, 'SUB', 'IN.ANS'), art);
  const h = new Headless(env.headless, parent).press(3500, 'Space').shot(3500 + FADED_MS, 'view')
                .press(3500 + FADED_MS + 1000, 'Esc').press(12000, 'Esc').run(['SUB']);
  check(h.exitCode === 0, `${label}: headless exit code ${h.exitCode}`);
  const page = await S.openPage(env.browser, env.url + 'index.html?file=SUB', undefined, {mayEnd: true});
  try {
    check(await waitForExit(page, label) === 1, `${label}: a missing folder does not end with exit code 1`);
    const shown = await page.evaluate(() => document.getElementById('console').textContent);
    check(shown.includes('SUB not found!'), `${label}: ${JSON.stringify(shown)}`);
    await page.evaluate((bytes) => {
      Module.FS.mkdir('/art/SUB');
      Module.FS.writeFile('/art/SUB/IN.ANS', Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)));
    }, art.toString('base64'));
    await page.click('#restart');
    await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: 5000});
    await sleep(3500);
    await press(page, 'Space');
    await S.waitForMatch(page, env.artifacts, label + '-view', h.picture('view'));
    await press(page, 'Escape');
    await sleep(3000);
    await press(page, 'Escape');
    check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
    // A name the page's folder lacks is asked of the page's own site first,
    // as a gallery's viewer fetches its art: the missing SUB's one 404 is
    // expected, and nothing else.
    const asked = env.url + 'SUB';
    page.problems = page.problems.filter((p) => p !== 'HTTP 404 for ' + asked && p !== 'request failed: ' + asked &&
                                                !/status of 404/.test(p));
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// A file the page fetches from its own site under a name with a blank is
// put in its folder with the blank made "_", the name the program's command
// line carries (WebCarriableName), and viewed under it.
async function caseFetchedName(env) {
  const label = 'fetched-name';
  const art = fs.readFileSync(path.join(DEMO_DIR, 'LOGO.ANS'));
  const h = new Headless(env.headless, folderWith({'MY_LOGO.ANS': art})).shot(FADED_MS, 'faded')
                .press(FADED_MS + 1000, 'Esc').run(['MY_LOGO.ANS']);
  check(h.exitCode === 0, `${label}: headless exit code ${h.exitCode}`);
  const context = await env.browser.createBrowserContext();
  const page = await context.newPage();
  try {
    S.collectProblems(page);
    await page.setViewport({width: 960, height: 720});
    const asked = env.url + 'gallery/MY%20LOGO.ANS';
    await page.setRequestInterception(true);
    page.on('request', (request) => request.url() === asked
        ? request.respond({status: 200, contentType: 'application/octet-stream', body: art})
        : request.continue());
    await page.goto(env.url + 'index.html?file=gallery/MY%20LOGO.ANS');
    await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: 10000});
    await S.waitForMatch(page, env.artifacts, label, h.picture('faded'));
    const names = await page.evaluate(() => Module.FS.readdir('/art'));
    check(names.includes('MY_LOGO.ANS') && !names.includes('MY LOGO.ANS'),
          `${label}: the folder holds ${names.join(', ')}`);
    S.checkNoProblems(page, label);
  } finally {
    await context.close();
  }
}

// The display: the canvas fills the largest 4:3 rectangle of the window
// (centred; on a window taller than wide, a phone's held upright among them,
// the whole width at the top, with the piece's name and the buttons below
// it) and shows its 320 x 200 pixels crisply (each screen pixel sampled at
// the centre of a VGA pixel is that pixel); F11 toggles full screen; a view
// at rest draws no frames, the selector one a frame.
async function caseDisplay(env) {
  const label = 'display';
  const h = new Headless(env.headless, DEMO_DIR).shot(FADED_MS, 'faded').press(FADED_MS + 1000, 'Esc').run(['LOGO.ANS']);
  const sizes = [[1280, 800, false], [1280, 600, false], [961, 721, false], [600, 900, false], [390, 844, true]];
  for (const [width, height, touch] of sizes) {
    const page = await S.openPage(env.browser, env.url + 'index.html?file=LOGO.ANS', {width, height}, {touch});
    try {
      const backing = await S.waitForMatch(page, env.artifacts, `display-${width}x${height}`, h.picture('faded'));
      const box = await page.evaluate(() => {
        const r = document.getElementById('display').getBoundingClientRect();
        return {x: r.x, y: r.y, width: r.width, height: r.height, rendering: getComputedStyle(
            document.getElementById('display')).imageRendering};
      });
      const fitWidth = Math.min(width, height * 4 / 3);
      const fitHeight = Math.min(height, width * 3 / 4);
      const upright = height > width;
      const fitY = upright ? 0 : (height - fitHeight) / 2;
      check(Math.abs(box.width - fitWidth) < 1 && Math.abs(box.height - fitHeight) < 1 &&
                Math.abs(box.x - (width - fitWidth) / 2) < 1 && Math.abs(box.y - fitY) < 1,
            `${label} ${width}x${height}: the canvas is at ${JSON.stringify(box)}, not ${fitWidth}x${fitHeight} ` +
                `at (${(width - fitWidth) / 2}, ${fitY})`);
      check(box.rendering === 'pixelated', `${label}: image-rendering ${box.rendering}`);
      const toolbar = await page.evaluate(() => {
        const r = document.getElementById('toolbar').getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];
      });
      if (upright) {
        // Below the picture: the piece's name, then the buttons, Close among
        // them, within the window.
        const below = await page.evaluate(() => {
          const caption = document.getElementById('caption');
          const close = document.getElementById('close').getBoundingClientRect();
          return {caption: caption.textContent, captionTop: caption.getBoundingClientRect().top,
                  closeShown: close.width > 0 && close.bottom <= innerHeight};
        });
        check(below.caption === 'LOGO.ANS' && below.captionTop >= box.y + box.height &&
                  toolbar[1] >= below.captionTop && below.closeShown,
              `${label} ${width}x${height}: below the canvas (bottom ${box.y + box.height}): ` +
                  `${JSON.stringify(below)}, buttons from ${toolbar[1]}`);
      }
      const shotFile = path.join(S.makeTempDir('tessarin-web-screen-'), 'screen.png');
      await page.screenshot({path: shotFile});
      const screen = S.readPng(shotFile);
      const sampled = new Uint8Array(S.WIDTH * S.HEIGHT * 3);
      const covered = new Set();
      for (let y = 0; y < S.HEIGHT; ++y) {
        for (let x = 0; x < S.WIDTH; ++x) {
          const sx = Math.floor(box.x + (x + 0.5) * box.width / S.WIDTH);
          const sy = Math.floor(box.y + (y + 0.5) * box.height / S.HEIGHT);
          if (sx >= toolbar[0] && sx < toolbar[2] && sy >= toolbar[1] && sy < toolbar[3]) covered.add(y * S.WIDTH + x);
          sampled.set(screen.at(sx, sy), 3 * (y * S.WIDTH + x));
        }
      }
      const sampledPicture = new S.Picture(S.WIDTH, S.HEIGHT, sampled);
      const diffs = S.differences(sampledPicture, backing, (x, y) => covered.has(y * S.WIDTH + x));
      if (diffs.length > 0) {
        const stem = S.saveMismatch(env.artifacts, `display-${width}x${height}-screen`, sampledPicture, backing, diffs);
        throw new Failure(`${label} ${width}x${height}: the screen is not the canvas scaled crisply: ` +
                          `${S.describe(diffs)} (${stem})`);
      }
      // At rest no frame is drawn.
      const drawnBefore = await page.evaluate(() => Module.framesDrawn);
      await sleep(1000);
      const drawnAfter = await page.evaluate(() => Module.framesDrawn);
      check(drawnAfter === drawnBefore, `${label}: ${drawnAfter - drawnBefore} frames drawn in a second at rest`);
      S.checkNoProblems(page, label);
    } finally {
      await page.closeContext();
    }
  }
  // Full screen by F11 and back; the selector draws while its stars fly.
  const page = await S.openPage(env.browser, env.url + 'index.html');
  try {
    await page.waitForFunction(() => !document.getElementById('display').hidden, {timeout: 10000});
    await sleep(1500);
    const drawnBefore = await page.evaluate(() => Module.framesDrawn);
    await sleep(1000);
    const drawn = await page.evaluate(() => Module.framesDrawn) - drawnBefore;
    check(drawn >= 30, `${label}: the selector drew ${drawn} frames in a second`);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'), {timeout: 5000});
    const full = await page.evaluate(() => {
      const r = document.getElementById('display').getBoundingClientRect();
      return [r.width, r.height, innerWidth, innerHeight];
    });
    check(Math.abs(full[0] - Math.min(full[2], full[3] * 4 / 3)) < 1 &&
              Math.abs(full[1] - Math.min(full[3], full[2] * 3 / 4)) < 1,
          `${label}: in full screen the canvas is ${full[0]}x${full[1]} in ${full[2]}x${full[3]}`);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    // F11 reached the browser only: the program still runs its selector.
    check(await page.evaluate(() => document.body.dataset.state) === 'running', `${label}: F11 ended the program`);
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// On a touch screen, in the selector: a drag down holds Down (the highlight
// moves by one), a tap is Space (the view opens); in the view a long press
// does nothing, and a tap on Close is Esc (back to the selector).
async function caseTouch(env) {
  const label = 'touch';
  const page = await S.openPage(env.browser, env.url + 'index.html', {width: 800, height: 600}, {touch: true});
  try {
    const folder = folderInOrder(await pageFolderFiles(page));
    const h = new Headless(env.headless, folder);
    const first = selectorShots(h, 3000, 'first');
    h.press(6000, 'Down');
    const moved = selectorShots(h, 7000, 'moved');
    h.press(10000, 'Space');
    h.shot(14000, 'view');
    h.press(15000, 'Esc');
    const back = selectorShots(h, 17500, 'back');
    h.press(20500, 'Esc').run([]);
    const firstVisit = first();
    await S.waitForMatch(page, env.artifacts, 'touch-first', firstVisit.expected, firstVisit.allowed);
    await page.touchscreen.touchStart(400, 250);
    for (let y = 260; y <= 300; y += 10) {
      await page.touchscreen.touchMove(400, y);
      await sleep(15);
    }
    await sleep(100);
    await page.touchscreen.touchEnd();
    const movedVisit = moved();
    await S.waitForMatch(page, env.artifacts, 'touch-after-drag', movedVisit.expected, movedVisit.allowed);
    await page.touchscreen.tap(400, 300);
    await S.waitForMatch(page, env.artifacts, 'touch-view', h.picture('view'));
    await page.touchscreen.touchStart(400, 300);
    await sleep(800);
    await page.touchscreen.touchEnd();
    await sleep(1000);
    await S.waitForMatch(page, env.artifacts, 'touch-view-after-long-press', h.picture('view'));
    await tapElement(page, '#close');
    const backVisit = back();
    await S.waitForMatch(page, env.artifacts, 'touch-back', backVisit.expected, backVisit.allowed);
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// ---- scrolling a view by touch, wheel and keys ---------------------------------

// The middle of an element of the page.
async function centreOf(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.x + r.width / 2, y: r.y + r.height / 2, shown: r.width > 0 && !e.hidden};
  });
}

async function tapElement(page, selector) {
  const at = await centreOf(page, selector);
  check(at.shown, `no ${selector} to tap`);
  await page.touchscreen.tap(at.x, at.y);
}

// tessarin-headless's pictures of the view of args in folder after 0 to
// most frames of Down: the view with each top line from 0 to most.
function linePictures(env, folder, args, most) {
  const h = new Headless(env.headless, folder).at(DOWN_MS, 'down', 'Down');
  for (let k = 0; k <= most; ++k) h.shot(frameMs(DOWN_MS, k), 'k' + k);
  h.at(frameMs(DOWN_MS, most + 1), 'up', 'Down').press(frameMs(DOWN_MS, most + 40), 'Esc').run(args, {color: true});
  check(h.exitCode === 0, `headless exit code ${h.exitCode}`);
  const pictures = [];
  for (let k = 0; k <= most; ++k) pictures.push(h.picture('k' + k));
  return {h, pictures};
}

const linesShown = (picture, pictures) => pictures.map((p, k) => S.samePicture(picture, p) ? k : -1)
    .filter((k) => k >= 0);

// Waits until the view shows the wanted top line (its headless picture) and
// still shows it 0.6 s later: a scroll that stopped short or went past fails.
// With wanted null, until the picture stands still for 0.5 s and is the
// same 1.5 s later (a scroll under way moves it every frame); returns the
// line.
async function settledLine(page, env, pictures, wanted, label) {
  const deadline = Date.now() + 15000;
  let last = await S.canvasPicture(page);
  for (;;) {
    await sleep(wanted === null ? 500 : 50);
    const picture = await S.canvasPicture(page);
    const arrived = wanted === null ? S.samePicture(picture, last) : S.samePicture(picture, pictures[wanted]);
    if (arrived) {
      await sleep(wanted === null ? 1500 : 600);
      const again = await S.canvasPicture(page);
      const lines = linesShown(again, pictures);
      check(S.samePicture(again, picture) && lines.length === 1,
            `${label}: the view moved on to line ${lines.join(' or ') || 'none'} after it stood at ` +
                `${linesShown(picture, pictures).join(' or ') || 'none'}`);
      return lines[0];
    }
    if (Date.now() > deadline) {
      const stem = wanted === null ? '' : S.saveMismatch(env.artifacts, label, picture, pictures[wanted],
                                                         S.differences(picture, pictures[wanted]));
      throw new Failure(`${label}: the view shows line ${linesShown(picture, pictures).join(' or ') || 'none'}` +
                        (wanted === null ? ' and never stood still' : `, not ${wanted} (${stem})`));
    }
    last = picture;
  }
}

// A finger put on the stage at (x, fromY) and moved to toY in steps of 10
// pixels, stepMs apart; lifted unless told.
async function drag(page, x, fromY, toY, {stepMs = 30, lift = true} = {}) {
  const step = toY < fromY ? -10 : 10;
  await page.touchscreen.touchStart(x, fromY);
  for (let y = fromY + step; step < 0 ? y >= toY : y <= toY; y += step) {
    await page.touchscreen.touchMove(x, y);
    if (stepMs > 0) await sleep(stepMs);
  }
  if (lift) await page.touchscreen.touchEnd();
}

async function canvasHeight(page) {
  return page.$eval('#display', (c) => c.getBoundingClientRect().height);
}

async function viewState(page) {
  return page.evaluate(() => ({state: document.body.dataset.state, title: document.title,
                               caption: document.getElementById('caption').textContent,
                               close: !document.getElementById('close').hidden}));
}

// A view of TALL.ANS on a phone held upright: the title and the caption name
// the file and Close shows; the picture follows the finger, as far as the
// finger moves over the canvas (a line of the display is 1 / 200 of the
// canvas's height), while it moves (the finger still down) and no further;
// down goes back, a finger at the picture's own pace too; a tap stops a
// flick's scroll and does not end the view; a tap on Close ends it as Esc
// does.
async function caseViewTouch(env) {
  const label = 'view touch';
  const {h, pictures} = linePictures(env, DEMO_DIR, ['TALL.ANS'], 300);
  const page = await S.openPage(env.browser, env.url + 'index.html?file=TALL.ANS', {width: 390, height: 844},
                                {touch: true});
  try {
    await S.waitForMatch(page, env.artifacts, label + '-faded', pictures[0]);
    await page.waitForFunction(() => !document.getElementById('close').hidden, {timeout: 5000});
    let shown = await viewState(page);
    check(shown.title === 'TALL.ANS \u2014 TESSARIN' && shown.caption === 'TALL.ANS',
          `${label}: ${JSON.stringify(shown)}`);
    const perPixel = 200 / await canvasHeight(page);
    await drag(page, 200, 250, 100, {lift: false});
    const up = Math.trunc(150 * perPixel);
    await settledLine(page, env, pictures, up, label + '-finger-up-held');
    await page.touchscreen.touchEnd();
    await settledLine(page, env, pictures, up, label + '-finger-up-lifted');
    // At about the picture's own pace: it catches up at nearly every step,
    // and the next step holds the key again.
    await drag(page, 200, 100, 160, {stepMs: 90});
    const back = up + Math.trunc(-60 * perPixel);
    await settledLine(page, env, pictures, back, label + '-finger-down');
    // A flick asks for far more lines than a second scrolls; the tap stops it.
    await drag(page, 200, 650, 450, {stepMs: 0});
    await sleep(300);
    await page.touchscreen.tap(200, 700);
    const stopped = await settledLine(page, env, pictures, null, label + '-flick-tapped');
    const flicked = back + Math.trunc(200 * perPixel);
    check(stopped > back && stopped < flicked - 40,
          `${label}: a flick from line ${back} toward ${flicked} stopped by a tap at ${stopped}`);
    shown = await viewState(page);
    check(shown.state === 'running' && shown.close, `${label}: after the taps: ${JSON.stringify(shown)}`);
    await tapElement(page, '#close');
    check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    shown = await viewState(page);
    check(shown.title === 'TESSARIN' && !shown.close, `${label}: after the view: ${JSON.stringify(shown)}`);
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// A view of TALL.ANS on a desktop: the wheel moves it as far as its pixels
// at the canvas's scale (a wheel's line is 8 of the display's), Page Down
// and Page Up by the display's 200 lines, Home to the top, a stream of
// turns as fast as the picture moves by all their lines; Tab reaches Close,
// labelled for a screen reader, and Enter there ends the view as Esc does.
async function caseViewDesktop(env) {
  const label = 'view desktop';
  const {h, pictures} = linePictures(env, DEMO_DIR, ['TALL.ANS'], 300);
  const page = await S.openPage(env.browser, env.url + 'index.html?file=TALL.ANS', {width: 1280, height: 800});
  try {
    await S.waitForMatch(page, env.artifacts, label + '-faded', pictures[0]);
    await page.waitForFunction(() => !document.getElementById('close').hidden, {timeout: 5000});
    const perPixel = 200 / await canvasHeight(page);
    await page.mouse.move(640, 400);
    await page.mouse.wheel({deltaY: 300});
    let line = Math.trunc(300 * perPixel);
    await settledLine(page, env, pictures, line, label + '-wheel-pixels');
    await page.$eval('#stage', (stage) => stage.dispatchEvent(new WheelEvent('wheel',
        {deltaY: 3, deltaMode: WheelEvent.DOM_DELTA_LINE, bubbles: true, cancelable: true})));
    line += 24;
    await settledLine(page, env, pictures, line, label + '-wheel-lines');
    await press(page, 'PageDown');
    await settledLine(page, env, pictures, line + 200, label + '-page-down');
    await press(page, 'PageUp');
    await settledLine(page, env, pictures, line, label + '-page-up');
    await press(page, 'Home');
    line = 0;
    await settledLine(page, env, pictures, line, label + '-home');
    // Ten turns of 10 lines at the pace the picture moves them (as a touchpad
    // sends them): each hold ends about when the next begins.
    await page.evaluate(() => new Promise((done) => {
      let turns = 0;
      const turn = () => {
        document.getElementById('stage').dispatchEvent(new WheelEvent('wheel', {deltaY: 40, bubbles: true,
                                                                                cancelable: true}));
        if (++turns < 10) setTimeout(turn, 143); else done();
      };
      turn();
    }));
    line = 10 * Math.trunc(40 * perPixel);
    await settledLine(page, env, pictures, line, label + '-wheel-stream');
    const name = await page.$eval('#close', (b) => b.getAttribute('aria-label'));
    check(name === 'Close the view', `${label}: Close is labelled ${JSON.stringify(name)}`);
    let focused = null;
    for (let i = 0; i < 6 && focused !== 'close'; ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.id);
    }
    check(focused === 'close', `${label}: Tab does not reach Close (the focus is on ${focused})`);
    await settledLine(page, env, pictures, line, label + '-after-tab');
    await page.keyboard.press('Enter');
    check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

// The page's main thread answers within a second, over a few seconds.
async function checkResponsive(page, label, seconds = 3) {
  for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
    const started = Date.now();
    await page.evaluate(() => 1);
    const took = Date.now() - started;
    check(took < 1000, `${label}: the page took ${took} ms to answer`);
    await sleep(100);
  }
}

// One file through the file input, viewed at once as the command line
// shows it: its picture exactly as tessarin-headless's, Esc, exit code 0.
// With first, the page starts with its address's run, which shows its
// picture before the file is given.
async function viewGivenFile(env, name, data, give, label, first = null) {
  const folder = folderWith({[name]: data});
  const h = new Headless(env.headless, folder).shot(FADED_MS, 'faded').press(FADED_MS + 1000, 'Esc')
                .run([name], {color: true});
  const page = await S.openPage(env.browser, env.url + 'index.html' + (first ? first.query : ''));
  try {
    if (first) await S.waitForMatch(page, env.artifacts, label + '-first', first.picture);
    const startedAt = Date.now();
    await give(page, folder, name);
    await checkResponsive(page, label, 1);
    await S.waitForMatch(page, env.artifacts, label, h.picture('faded'));
    await pastFadeIn(startedAt);
    await press(page, 'Escape');
    const code = await waitForExit(page, label);
    check(code === h.exitCode, `${label}: exit code ${code}, headless ${h.exitCode}`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    S.checkNoProblems(page, label);
  } finally {
    await page.closeContext();
  }
}

const throughInput = async (page, folder, name) => {
  await (await page.$('input[type=file]')).uploadFile(path.join(folder, name));
};

// Drops files made in the page (a name need not be a valid file name on
// this machine) through a drop event with their DataTransfer.
async function dropMadeFiles(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    const stage = document.getElementById('stage');
    stage.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: transfer}));
    stage.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));
  }, files.map(([name, data]) => [name, data.toString('base64')]));
}

// Drops files or folders of this machine as a user's drag and drop does.
async function dropPaths(page, paths) {
  const session = await page.createCDPSession();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
  }
  await session.detach();
}

function tallText() {
  const rows = [];
  for (let r = 0; r < 120; ++r) {
    rows.push(`\x1b[${r % 2};${30 + r % 8};${40 + (r >> 3) % 8}mROW${String(r).padStart(3, '0')} ` +
              '\xb0\xb1\xb2\xdb'.repeat(1 + r % 9));
  }
  return Buffer.from(rows.join('\r\n'), 'latin1');
}

// A repeatable stream of bytes.
function noise(length, seed) {
  const out = Buffer.alloc(length);
  let s = seed >>> 0;
  for (let i = 0; i < length; ++i) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    out[i] = s >>> 24;
  }
  return out;
}

async function caseFileInput(env) {
  await viewGivenFile(env, 'GIVEN.ANS', tallText(), throughInput, 'file input');
}

// A run that follows another in the page starts as a fresh page's: TALL.ANS
// shown after its fade-in (a given file takes the address's view mode too),
// then a file given through the input shows exactly what it shows alone.
async function caseRunAfterRun(env) {
  const tall = fs.readFileSync(path.join(DEMO_DIR, 'TALL.ANS'));
  const h = new Headless(env.headless, folderWith({'TALL.ANS': tall})).shot(FADED_MS, 'faded')
                .press(FADED_MS + 1000, 'Esc').run(['TALL.ANS']);
  check(h.exitCode === 0, `run after run: headless exit code ${h.exitCode}`);
  await viewGivenFile(env, 'GIVEN.ANS', tallText(), throughInput, 'run after run',
                      {query: '?file=TALL.ANS', picture: h.picture('faded')});
}

// Bad input, each as the native program takes it: a 0-byte file, a 10 MB
// file and a binary file are viewed; a name with spaces and one that is no
// valid UTF-8 are listed; a folder of 2,000 files is listed. No page error,
// the page keeps answering.
async function caseBadInput(env) {
  await viewGivenFile(env, 'EMPTY.ANS', Buffer.alloc(0), throughInput, 'bad input: 0-byte file');
  const huge = Buffer.concat([tallText(), noise(10 * 1024 * 1024, 7)]);
  await viewGivenFile(env, 'HUGE.ANS', huge, throughInput, 'bad input: 10 MB file');
  await viewGivenFile(env, 'BINARY.BIN', noise(70000, 11), (page, folder, name) => dropMadeFiles(page, [[name, fs.readFileSync(path.join(folder, name))]]),
                      'bad input: binary file, dropped');

  // Two awkward names dropped together: the selector lists them.
  {
    const label = 'bad input: names with a space and a lone surrogate';
    const page = await S.openPage(env.browser, env.url + 'index.html');
    try {
      await dropMadeFiles(page, [['MY ART.ANS', tallText()], ['\ud800ART.ANS', noise(3000, 3)]]);
      await checkResponsive(page, label, 1);
      await page.waitForFunction(() => Module.FS.readdir('/art').length === 7, {timeout: 5000});
      const files = await pageFolderFiles(page);
      const names = files.map((f) => f.name.toString('latin1'));
      check(names.includes('MY ART.ANS') && names.includes('\xef\xbf\xbdART.ANS'),
            `${label}: the folder holds ${JSON.stringify(names)}`);
      const h = new Headless(env.headless, folderInOrder(files));
      const visit = selectorShots(h, 3000, 'visit');
      h.press(6000, 'Esc').run([]);
      const v = visit();
      await S.waitForMatch(page, env.artifacts, 'bad-names-selector', v.expected, v.allowed);
      S.checkNoProblems(page, label);
    } finally {
      await page.closeContext();
    }
  }

  // A folder of 2,000 files dropped: it joins the folder, the selector lists
  // the first of them, the page keeps answering; Esc ends normally.
  {
    const label = 'bad input: folder of 2,000 files';
    const dropped = S.makeTempDir('tessarin-web-folder-');
    for (let i = 0; i < 2000; ++i) {
      fs.writeFileSync(path.join(dropped, `F${String(i).padStart(4, '0')}.ANS`),
                       Buffer.from(`\x1b[1;${31 + i % 7}mFILE ${i}\r\n`, 'latin1'));
    }
    const page = await S.openPage(env.browser, env.url + 'index.html');
    try {
      await dropPaths(page, [dropped]);
      await checkResponsive(page, label, 2);
      await page.waitForFunction(() => Module.FS.readdir('/art').length === 2005, {timeout: 20000});
      const files = await pageFolderFiles(page);
      const h = new Headless(env.headless, folderInOrder(files));
      const visit = selectorShots(h, 3000, 'visit');
      h.press(6000, 'Esc').run([]);
      const v = visit();
      await S.waitForMatch(page, env.artifacts, 'folder-selector', v.expected, v.allowed);
      await checkResponsive(page, label, 1);
      await press(page, 'Escape');
      check(await waitForExit(page, label) === 0, `${label}: exit code not 0`);
      S.checkNoProblems(page, label);
    } finally {
      await page.closeContext();
    }
  }
}

// ---- packs ------------------------------------------------------------------------------

// A pack made by a real archiver from files (name as bytes -> contents), the
// names stored as those bytes: `zip`, 7-Zip's `7zz` or `tar` with bzip2.
// The archiver runs beside the other cases, which keep their pace.
async function makePack(archiver, packName, files) {
  const source = S.makeTempDir('tessarin-web-pack-files-');
  for (const file of files) fs.writeFileSync(Buffer.concat([Buffer.from(source + '/'), file.name]), file.data);
  const pack = path.join(S.makeTempDir('tessarin-web-pack-'), packName);
  const [command, args] = {
    zip: ['zip', ['-q', '-X', '-r', pack, '.']],
    '7z': ['7zz', ['a', '-bd', '-bso0', '-y', pack, '.']],
    'tar.bz2': ['tar', ['-cjf', pack, '.']],
  }[archiver];
  await new Promise((resolve, reject) => {
    const child = childProcess.spawn(command, args, {cwd: source, stdio: ['ignore', 'ignore', 'pipe'],
                                                     env: Object.assign({}, process.env, {LC_ALL: 'C.UTF-8'})});
    let errors = '';
    child.stderr.on('data', (text) => { errors += text; });
    child.on('error', reject);
    child.on('close', (code) => code === 0 ? resolve() : reject(new Failure(`${command} failed (${code}): ${errors}`)));
  });
  return fs.readFileSync(pack);
}

// Art for the packs: each entry a picture of its own.
function packArt() {
  const art = (text, colour) => Buffer.from(`\x1b[1;${colour}m${text}\r\n`.repeat(30), 'latin1');
  return [
    {name: Buffer.from('CAF\x82.ANS', 'latin1'), data: tallText()},
    {name: Buffer.from('\x8eSTH\x94.ANS', 'latin1'), data: art('\xdb\xb2 AESTHETIC \xb1\xb0', 35)},
    {name: Buffer.from('LOGO.ANS'), data: fs.readFileSync(path.join(DEMO_DIR, 'LOGO.ANS'))},
    {name: Buffer.from('README.TXT'), data: Buffer.from('plain text\r\n')},
  ];
}

// A ZIP whose third entry's local header is overwritten: damage that the
// listing reports.
async function damagedZip() {
  const zip = await makePack('zip', 'DAMAGED.ZIP', packArt());
  const signature = Buffer.from('PK\x03\x04', 'latin1');
  const third = zip.indexOf(signature, zip.indexOf(signature, 4) + 4);
  zip.fill(0xA5, third, third + 30);
  return zip;
}

// A pack given to the page (through the file input, or dropped) is a
// folder: the selector lists its entries exactly as tessarin-headless does
// over the same pack, Space views the first entry as headless does, Esc goes
// back, Esc ends as headless does. Returns the headless run and the lines
// the page wrote on the browser's console (the program's standard error).
async function viewGivenPack(env, label, packName, data, give = throughInput) {
  const folder = folderWith({[packName]: data});
  const h = new Headless(env.headless, folder);
  const listed = selectorShots(h, 3000, 'listed');
  h.press(6000, 'Space');
  h.shot(10000, 'view');
  h.press(11000, 'Esc');
  h.press(13500, 'Esc');
  h.run([packName], {color: true});
  const page = await S.openPage(env.browser, env.url + 'index.html');
  const logged = [];
  page.on('console', (message) => logged.push(message.text()));
  try {
    await give(page, folder, packName);
    await checkResponsive(page, label, 2);
    const visit = listed();
    await S.waitForMatch(page, env.artifacts, label + '-selector', visit.expected, visit.allowed);
    await press(page, 'Space');
    await S.waitForMatch(page, env.artifacts, label + '-view', h.picture('view'));
    await press(page, 'Escape');
    await S.waitForMatch(page, env.artifacts, label + '-back', visit.expected, visit.allowed);
    await press(page, 'Escape');
    const code = await waitForExit(page, label);
    check(code === h.exitCode, `${label}: exit code ${code}, headless ${h.exitCode}`);
    await checkConsoleMatches(page, h, label + ' exit screen');
    S.checkNoProblems(page, label);
    return {h, logged};
  } finally {
    await page.closeContext();
  }
}

function packCases() {
  return {
    'pack:dos-names-zip': async (env) => {
      await viewGivenPack(env, 'DOS-named ZIP', 'DOSNAMES.ZIP', await makePack('zip', 'DOSNAMES.ZIP', packArt()));
    },
    // The page hands the pack's name to the run as its first argument,
    // blank and all, as a command line does.
    'pack:name-with-blank': async (env) => {
      await viewGivenPack(env, 'ZIP named with a blank', 'My Pack.zip', await makePack('zip', 'My Pack.zip', packArt()));
    },
    'pack:7z': async (env) => {
      // 7-Zip keeps names in UTF-16, made from the UTF-8 names here.
      const files = packArt().slice(2).concat([{name: Buffer.from('SOLID.ANS'), data: tallText()},
                                               {name: Buffer.from('\u00c6STH\u00d6.ANS', 'utf8'), data: tallText()}]);
      await viewGivenPack(env, '7-Zip', 'ART.7Z', await makePack('7z', 'ART.7Z', files));
    },
    'pack:tar-bz2': async (env) => {
      await viewGivenPack(env, 'tar.bz2', 'ART.TBZ', await makePack('tar.bz2', 'ART.TBZ', packArt().slice(2)));
    },
    'pack:damaged-zip': async (env) => {
      const {h, logged} = await viewGivenPack(env, 'damaged ZIP', 'DAMAGED.ZIP', await damagedZip());
      const damage = /^tessarin-headless: (DAMAGED\.ZIP: .+)$/m.exec(h.stderr);
      check(damage !== null, `damaged ZIP: headless did not find the damage: ${h.stderr}`);
      check(logged.includes('tessarin: ' + damage[1]),
            `damaged ZIP: the page's console has no "tessarin: ${damage[1]}": ${JSON.stringify(logged)}`);
    },
    // A solid 7-Zip of 100 MB, dropped: its decoder's dictionary alone is
    // as big as the page's first memory.
    'pack:100-mb-7z': async (env) => {
      const random = await util.promisify(crypto.randomFill)(Buffer.alloc(100 << 20));
      const files = packArt().slice(2).concat([{name: Buffer.from('NOISE.BIN'), data: random}]);
      const drop = (page, folder, name) => dropPaths(page, [path.join(folder, name)]);
      await viewGivenPack(env, '100 MB 7-Zip', 'BIG.7Z', await makePack('7z', 'BIG.7Z', files), drop);
    },
  };
}

// ---- running --------------------------------------------------------------------------------

function viewCases() {
  const files = demoNames().map((n) => path.join(DEMO_DIR, n));
  for (const name of SAMPLE_NAMES) {
    const file = path.join(SAMPLES_DIR, name);
    if (fs.existsSync(file)) files.push(file);
  }
  const cases = {};
  for (const file of files) {
    for (const mode of ['', 'small']) {
      cases[`view:${path.basename(file)}:${mode || 'normal'}`] = (env) => caseView(env, file, mode);
    }
  }
  return cases;
}

function parseArguments() {
  const options = {jobs: 4, cases: []};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--site') options.site = path.resolve(argv[++i]);
    else if (a === '--headless') options.headless = path.resolve(argv[++i]);
    else if (a === '--artifacts') options.artifacts = path.resolve(argv[++i]);
    else if (a === '--jobs') options.jobs = Number(argv[++i]);
    else if (a === '--screenshot') options.screenshot = path.resolve(argv[++i]);
    else options.cases.push(a);
  }
  if (!options.site || !options.headless || !options.artifacts) {
    console.error('usage: web_tests.js --site DIR --headless BIN --artifacts DIR [--jobs N] [--screenshot FILE] [CASE...]');
    process.exit(2);
  }
  return options;
}

async function main() {
  const options = parseArguments();
  const all = Object.assign({selector: caseSelector, display: caseDisplay, touch: caseTouch,
                             'view-touch': caseViewTouch, 'view-desktop': caseViewDesktop,
                             'file-input': caseFileInput, 'run-after-run': caseRunAfterRun,
                             'bad-input': caseBadInput, 'folder-argument': caseFolderArgument,
                             'fetched-name': caseFetchedName},
                            viewCases(), packCases());
  const chosen = options.cases.length > 0
      ? options.cases.flatMap((c) => Object.keys(all).filter((name) => name === c || name.startsWith(c + ':')))
      : Object.keys(all);
  check(chosen.length > 0, 'no such case: ' + options.cases.join(' '));
  if (!fs.existsSync(SAMPLES_DIR)) console.log(`(no ${SAMPLES_DIR}: the sample views are skipped)`);
  fs.rmSync(options.artifacts, {recursive: true, force: true});
  const server = await S.startServer(options.site);
  const browser = await S.launchBrowser();
  const env = {browser, url: server.url, headless: options.headless, artifacts: options.artifacts,
               screenshot: options.screenshot};
  const failures = [];
  const started = Date.now();
  try {
    const queue = chosen.slice();
    const worker = async () => {
      while (queue.length > 0) {
        const name = queue.shift();
        const t0 = Date.now();
        try {
          const note = await all[name](env);
          console.log(`PASS ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)${note ? ': ' + note : ''}`);
        } catch (error) {
          failures.push(name);
          console.log(`FAIL ${name}: ${error instanceof Failure ? error.message : error.stack}`);
        }
      }
    };
    await Promise.all(Array.from({length: Math.max(1, options.jobs)}, worker));
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${chosen.length - failures.length} of ${chosen.length} passed in ` +
              `${((Date.now() - started) / 1000).toFixed(0)} s`);
  process.exitCode = failures.length > 0 ? 1 : 0;
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 2;
});
