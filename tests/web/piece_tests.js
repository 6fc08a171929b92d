// Browser tests of the whole piece as the gallery's entry pages show it, in
// Debian's chromium: a site of real samples (tessarin-render --site), each
// entry page opened and its figure.piece picture read back from the page
// through a canvas, band by band. A tall file (more than 400 rows) is shown
// at its height (16 pixels a row), exactly as the project's own picture of
// its cells (tessarin-render FILE OUT.png --piece), and its page's notes say
// that the piece is taller than the program's view (a short one's do not);
// an NFO with line feeds alone shows the same picture as its text with
// CR LF line ends, a row a line; a piece past the program's 64 KB buffer
// shows rows below what its first 64 KB draw, through its last row. Needs
// ../shared/samples (skipped without).
//
// usage: node tests/web/piece_tests.js --render PATH
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const S = require('./web_support.js');

const ROOT = path.resolve(__dirname, '..', '..');
const SAMPLES = path.join(ROOT, '..', 'shared', 'samples');
const ROW = 16;
const BAND = 512;
const BUFFER = 65534;
const TALLER_NOTE = /more rows than the program's 200/;

// The inputs in work/in: the samples, the NFO with CR LF line ends and the
// tutorial's first 64 KB; their site in work/site, made as a user makes it.
function makeSite(render, work) {
  const input = path.join(work, 'in');
  fs.mkdirSync(input);
  for (const name of ['LDA-ANSIACADEMY.ANS', 'ACDU0692.NFO', 'zv-tutorial.ans']) {
    fs.copyFileSync(path.join(SAMPLES, name), path.join(input, name));
  }
  const nfo = fs.readFileSync(path.join(SAMPLES, 'ACDU0692.NFO')).toString('latin1');
  S.check(!nfo.includes('\r\n') && nfo.includes('\n'), 'the NFO has CR LF line ends');
  fs.writeFileSync(path.join(input, 'ACDU-CRLF.NFO'), Buffer.from(nfo.replace(/\n/g, '\r\n'), 'latin1'));
  const tutorial = fs.readFileSync(path.join(SAMPLES, 'zv-tutorial.ans'));
  S.check(tutorial.length > 2 * BUFFER, 'the tutorial is under 128 KB');
  fs.writeFileSync(path.join(input, 'zv-first.ans'), tutorial.subarray(0, BUFFER));
  const inputs = fs.readdirSync(input).sort().map((n) => path.join(input, n));
  const run = childProcess.spawnSync(render, ['--site', path.join(work, 'site'), ...inputs],
                                     {stdio: ['ignore', 'pipe', 'pipe']});
  S.check(run.status === 0, `tessarin-render --site: exit ${run.status}: ${run.stderr}`);
}

// The entry page of a file of the site's input.
async function openEntry(env, name) {
  await env.page.goto(env.url + 'art/' + name + '/index.html', {waitUntil: 'load'});
  const notes = await env.page.$$eval('ul.notes li', (items) => items.map((li) => li.textContent));
  return {notes};
}

// The page's whole piece as it shows it: the picture's natural size, and its
// rows from first to first + count drawn on a canvas at one pixel a pixel.
async function shownRows(page, first, count) {
  const shown = await page.evaluate(async (first, count) => {
    const img = document.querySelector('figure.piece img');
    if (img === null) return null;
    await img.decode();
    const rows = Math.max(0, Math.min(count, img.naturalHeight - first));
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = Math.max(rows, 1);
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(img, 0, first, img.naturalWidth, rows, 0, 0, img.naturalWidth, rows);
    const rgba = context.getImageData(0, 0, canvas.width, rows || 1).data;
    let text = '';
    for (let i = 0; i < rgba.length && rows > 0; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return [img.naturalWidth, img.naturalHeight, rows, btoa(text)];
  }, first, count);
  S.check(shown !== null, page.url() + ' shows no whole piece');
  return {width: shown[0], height: shown[1], rows: shown[2], pixels: new Uint8Array(Buffer.from(shown[3], 'base64'))};
}

// Every band of the page's piece against the PNG the project wrote.
async function checkShownWhole(page, file) {
  const written = S.readPng(file);
  for (let first = 0; first < written.height; first += BAND) {
    const band = await shownRows(page, first, BAND);
    S.check(band.width === written.width && band.height === written.height,
            `shown ${band.width} x ${band.height}, written ${written.width} x ${written.height}`);
    const expected = written.rows(first, band.rows);
    for (let i = 0; i < expected.length; ++i) {
      if (band.pixels[i] !== expected[i]) {
        const p = Math.floor(i / 3);
        throw new S.Failure(`pixel (${p % written.width}, ${first + Math.floor(p / written.width)}) ` +
                            'differs from the picture written');
      }
    }
  }
  return written;
}

function hasInk(pixels) {
  return pixels.some((v) => v !== 0);
}

async function caseTallFile(env) {
  const input = path.join(env.work, 'in', 'LDA-ANSIACADEMY.ANS');
  const file = path.join(env.work, 'tall.png');
  const run = childProcess.spawnSync(env.render, [input, file, '--piece'], {stdio: ['ignore', 'pipe', 'pipe']});
  S.check(run.status === 0, `tessarin-render ${input} --piece: exit ${run.status}: ${run.stderr}`);
  const entry = await openEntry(env, 'LDA-ANSIACADEMY.ANS');
  const written = await checkShownWhole(env.page, file);
  const rows = written.height / ROW;
  S.check(rows === 404, `${rows} rows, the file draws 404`);
  S.check(entry.notes.some((note) => TALLER_NOTE.test(note)),
          'the notes do not say the piece is taller than the view: ' + JSON.stringify(entry.notes));
  const short = await openEntry(env, 'ACDU0692.NFO');
  S.check(!short.notes.some((note) => TALLER_NOTE.test(note)), 'a short piece is said to be taller than the view');
  return `${written.width} x ${written.height}: 404 rows shown whole`;
}

async function caseLineFeedsReadAsLines(env) {
  const text = fs.readFileSync(path.join(SAMPLES, 'ACDU0692.NFO')).toString('latin1');
  const lines = text.split('\n').length - 1;
  await openEntry(env, 'ACDU0692.NFO');
  const lf = await shownRows(env.page, 0, 100000);
  await openEntry(env, 'ACDU-CRLF.NFO');
  const crlf = await shownRows(env.page, 0, 100000);
  S.check(lf.height === lines * ROW, `${lf.height / ROW} rows for ${lines} lines`);
  S.check(lf.width === crlf.width && lf.height === crlf.height && lf.pixels.every((v, i) => v === crlf.pixels[i]),
          'the LF-only NFO differs from its text with CR LF line ends');
  return `${lines} lines, as with CR LF`;
}

async function casePastTheBuffer(env) {
  await openEntry(env, 'zv-first.ans');
  const top = await shownRows(env.page, 0, 1);
  await openEntry(env, 'zv-tutorial.ans');
  const end = await shownRows(env.page, top.height, ROW * 3);
  S.check(end.height > top.height + 100 * ROW, `${end.height} lines, the first 64 KB draw ${top.height}`);
  const last = await shownRows(env.page, end.height - 3 * ROW, 3 * ROW);
  S.check(hasInk(end.pixels) && hasInk(last.pixels), 'the rows past the first 64 KB, or the last rows, are black');
  return `${end.height / ROW} rows shown, ${top.height / ROW} from the first 64 KB`;
}

async function main() {
  const options = S.parseArguments('piece_tests.js', ['render']);
  if (!fs.existsSync(SAMPLES)) {
    console.log('SKIP piece: no ' + SAMPLES);
    return;
  }
  const work = S.makeTempDir('tessarin-piece-test-');
  makeSite(options.render, work);
  const server = await S.startServer(path.join(work, 'site'));
  const browser = await S.launchBrowser();
  let failed = 0;
  try {
    const page = await browser.newPage();
    S.collectProblems(page);
    const env = {render: options.render, work, url: server.url, page};
    const cases = {'a tall real file': caseTallFile, 'line feeds read as lines': caseLineFeedsReadAsLines,
                   'past the 64 KB buffer': casePastTheBuffer};
    for (const [name, run] of Object.entries(cases)) {
      try {
        const note = await run(env);
        S.checkNoProblems(page, name);
        console.log(`PASS piece: ${name}${note ? ': ' + note : ''}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL piece: ${name}: ${error instanceof S.Failure ? error.message : error.stack}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  process.exitCode = failed > 0 ? 1 : 0;
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 2;
});
