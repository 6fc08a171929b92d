// Browser tests of the whole-piece pictures (tessarin-render INPUT OUT.png
// --piece) in Debian's chromium, as a page shows them: each picture in an
// <img>, read back through a canvas band by band. A tall real file (more
// than 400 rows) has its height (16 pixels a row) and the browser shows
// exactly the project's own picture of its cells; an NFO with line feeds
// alone shows the same picture as its text with CR LF line ends; a piece
// past the program's 64 KB buffer shows rows below what its first 64 KB
// draws, through its last row. Needs ../shared/samples (skipped without).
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

function parseArguments() {
  const options = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  S.check(options.render, 'usage: piece_tests.js --render PATH');
  options.render = path.resolve(options.render);
  return options;
}

// The whole piece of input as out/name.png, made with the tool as a user makes it.
function piece(render, input, out, name) {
  const picture = path.join(out, name + '.png');
  const run = childProcess.spawnSync(render, [input, picture, '--piece'], {stdio: ['ignore', 'pipe', 'pipe']});
  S.check(run.status === 0, `tessarin-render ${input} --piece: exit ${run.status}: ${run.stderr}`);
  return name + '.png';
}

// The picture as the browser shows it: its natural size, and its rows from
// first to first + count drawn on a canvas at one pixel a pixel.
async function shownRows(page, src, first, count) {
  const shown = await page.evaluate(async (src, first, count) => {
    const img = new Image();
    img.src = src;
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
  }, src, first, count);
  return {width: shown[0], height: shown[1], rows: shown[2], pixels: new Uint8Array(Buffer.from(shown[3], 'base64'))};
}

// Every band of the shown picture against the PNG as the project wrote it.
async function checkShownWhole(page, url, file) {
  const written = S.readPng(file);
  for (let first = 0; first < written.height; first += BAND) {
    const band = await shownRows(page, url, first, BAND);
    S.check(band.width === written.width && band.height === written.height,
            `${url}: shown ${band.width} x ${band.height}, written ${written.width} x ${written.height}`);
    const expected = written.rows(first, band.rows);
    for (let i = 0; i < expected.length; ++i) {
      if (band.pixels[i] !== expected[i]) {
        const p = Math.floor(i / 3);
        throw new S.Failure(`${url}: pixel (${p % written.width}, ${first + Math.floor(p / written.width)}) ` +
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
  const name = piece(env.render, path.join(SAMPLES, 'LDA-ANSIACADEMY.ANS'), env.out, 'tall');
  const written = await checkShownWhole(env.page, env.url + name, path.join(env.out, name));
  const rows = written.height / ROW;
  S.check(rows === 404, `${rows} rows, the file draws 404`);
  return `${written.width} x ${written.height}: 404 rows shown whole`;
}

async function caseLineFeedsReadAsLines(env) {
  const nfo = fs.readFileSync(path.join(SAMPLES, 'ACDU0692.NFO'));
  const text = nfo.toString('latin1');
  S.check(!text.includes('\r\n') && text.includes('\n'), 'the NFO has CR LF line ends');
  const crlf = path.join(env.out, 'crlf.nfo');
  fs.writeFileSync(crlf, Buffer.from(text.replace(/\n/g, '\r\n'), 'latin1'));
  const lf = piece(env.render, path.join(SAMPLES, 'ACDU0692.NFO'), env.out, 'lf');
  const cr = piece(env.render, crlf, env.out, 'crlf');
  const lines = text.split('\n').length - 1;
  const a = await shownRows(env.page, env.url + lf, 0, 100000);
  const b = await shownRows(env.page, env.url + cr, 0, 100000);
  S.check(a.height === lines * ROW, `${a.height / ROW} rows for ${lines} lines`);
  S.check(a.width === b.width && a.height === b.height && a.pixels.every((v, i) => v === b.pixels[i]),
          'the LF-only NFO differs from its text with CR LF line ends');
  return `${lines} lines, as with CR LF`;
}

async function casePastTheBuffer(env) {
  const input = path.join(SAMPLES, 'zv-tutorial.ans');
  const bytes = fs.readFileSync(input);
  S.check(bytes.length > 2 * 65534, 'the tutorial is under 128 KB');
  const firstPart = path.join(env.out, 'first.ans');
  fs.writeFileSync(firstPart, bytes.subarray(0, 65534));
  const whole = piece(env.render, input, env.out, 'whole');
  const first = piece(env.render, firstPart, env.out, 'first');
  const top = await shownRows(env.page, env.url + first, 0, 1);
  const end = await shownRows(env.page, env.url + whole, top.height, ROW * 3);
  S.check(end.height > top.height + 100 * ROW, `${end.height} lines, the first 64 KB draw ${top.height}`);
  const last = await shownRows(env.page, env.url + whole, end.height - 3 * ROW, 3 * ROW);
  S.check(hasInk(end.pixels) && hasInk(last.pixels), 'the rows past the first 64 KB, or the last rows, are black');
  return `${end.height / ROW} rows shown, ${top.height / ROW} from the first 64 KB`;
}

async function main() {
  const options = parseArguments();
  if (!fs.existsSync(SAMPLES)) {
    console.log('SKIP piece: no ' + SAMPLES);
    return;
  }
  const out = S.makeTempDir('tessarin-piece-test-');
  fs.writeFileSync(path.join(out, 'index.html'), '<!doctype html><title>pieces</title>');
  const server = await S.startServer(out);
  const browser = await S.launchBrowser();
  let failed = 0;
  try {
    const page = await browser.newPage();
    S.collectProblems(page);
    await page.goto(server.url + 'index.html');
    const env = {render: options.render, out, url: server.url, page};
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
