// The gallery's pack page in the browser: a pack of 100 pictures made into a
// site with tessarin-render --site, its page opened in headless chromium
// (the browser tests' set-up) from a server on 127.0.0.1, each time in a
// fresh browser context with nothing cached. Measured, not asserted:
//
//   bytes   transferred for the page: the HTML, the stylesheet and the
//           thumbnails (goal: under 500 KB)
//   first   time from the start of the navigation until every thumbnail of
//           the grid's first row is decoded and shown (goal: under 1 s)
//
// The pictures are the .ANS files of ../shared/samples when it is there,
// else the demo art, repeated under numbered names up to 100.
//
// usage: node benchmarks/site_page.js [--render PATH] [--samples DIR] [--runs N] [--files N]
// (npm ci --prefix tests/web first; build/release/tessarin-render by default)
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const S = require('../tests/web/web_support.js');

const ROOT = path.resolve(__dirname, '..');

function parseArguments() {
  const options = {render: path.join(ROOT, 'build', 'release', 'tessarin-render'),
                   samples: path.join(ROOT, '..', 'shared', 'samples'), runs: '10', files: '100'};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  options.runs = Number(options.runs);
  options.files = Number(options.files);
  return options;
}

function artFiles(samples) {
  const ansi = (dir) => fs.readdirSync(dir).filter((n) => /\.ans$/i.test(n)).sort().map((n) => path.join(dir, n));
  const found = fs.existsSync(samples) ? ansi(samples) : [];
  return found.length > 0 ? found : ansi(path.join(ROOT, 'demo'));
}

// A site of one pack, PACK.ZIP, of count pictures; returns the site's folder.
function makeSite(render, art, count) {
  const work = S.makeTempDir('tessarin-site-page-');
  const tree = path.join(work, 'tree');
  fs.mkdirSync(tree);
  const entries = Array.from({length: count}, (_, i) => [
    String(i + 1).padStart(3, '0') + '-' + path.basename(art[i % art.length]), art[i % art.length]]);
  childProcess.execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, source in json.load(sys.stdin):
        z.write(source, name)
`, path.join(tree, 'PACK.ZIP')], {input: JSON.stringify(entries)});
  const site = path.join(work, 'site');
  childProcess.execFileSync(render, ['--site', site, tree], {stdio: ['ignore', 'ignore', 'inherit']});
  return site;
}

// One fresh load of the page: bytes over the wire and the time its first
// row of thumbnails is shown.
async function measure(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({width: 1280, height: 800});
    const client = await page.createCDPSession();
    await client.send('Network.enable');
    await client.send('Network.setCacheDisabled', {cacheDisabled: true});
    let bytes = 0;
    client.on('Network.loadingFinished', (event) => { bytes += event.encodedDataLength; });
    await page.goto(url, {waitUntil: 'domcontentloaded'});
    // Polled at each frame: the first moment the whole first row is there.
    const shown = await page.waitForFunction(() => {
      const images = Array.from(document.querySelectorAll('ul.grid img'));
      if (images.length === 0) return false;
      const top = images[0].getBoundingClientRect().top;
      const row = images.filter((img) => img.getBoundingClientRect().top === top);
      return row.every((img) => img.complete && img.naturalWidth > 0) && performance.now();
    }, {polling: 'raf', timeout: 30000});
    const firstRow = await shown.jsonValue();
    await page.waitForNetworkIdle({idleTime: 200});
    const pictures = await page.$$eval('ul.grid img', (images) => images.length);
    return {bytes, firstRow, pictures};
  } finally {
    await context.close();
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const options = parseArguments();
  const art = artFiles(options.samples);
  const site = makeSite(options.render, art, options.files);
  const server = await S.startServer(site);
  const browser = await S.launchBrowser();
  try {
    const url = server.url + 'art/PACK/index.html';
    const runs = [];
    for (let i = 0; i < options.runs; ++i) runs.push(await measure(browser, url));
    const bytes = runs.map((r) => r.bytes);
    const times = runs.map((r) => r.firstRow);
    console.log(`pack page of ${runs[0].pictures} thumbnails (${art.length} distinct files from ` +
                `${path.dirname(art[0])}), ${options.runs} fresh loads:`);
    console.log(`bytes: ${(median(bytes) / 1024).toFixed(0)} KB transferred (goal: under 500 KB)`);
    console.log(`first row shown: median ${median(times).toFixed(0)} ms, ${Math.min(...times).toFixed(0)}-` +
                `${Math.max(...times).toFixed(0)} ms (goal: under 1000 ms)`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 1;
});
