// Browser tests of the gallery of the real packs (../shared/packs/*.ZIP,
// made with tessarin-render --site as a user makes it) in Debian's chromium,
// every page visited in a phone's layout (390 x 844, touch): each image's
// thumbnail has its image's aspect ratio as the browser decodes both; each
// XBin entry's picture is, pixel for pixel as the browser shows them, what
// Debian's ansilove command draws of the entry's copy with its default
// options; no page of these packs without MP3 has a player; an entry page
// has View links exactly when its kind line says text art; every pack card
// shows a cover that loaded; a pack page shows two thumbnails a row, no page
// needs scrolling sideways and the whole piece fits the width; every page
// loads without a failed request or a script error. Skipped without
// ../shared/packs.
//
// usage: node tests/web/archive_tests.js --render PATH
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const S = require('./web_support.js');

const ROOT = path.resolve(__dirname, '..', '..');
const PACKS = path.join(ROOT, '..', 'shared', 'packs');
const PHONE = {width: 390, height: 844, isMobile: true, hasTouch: true};

// The site of the packs in work/site; ansilove's pictures go to work/ansilove,
// served beside it.
function makeSite(render, work) {
  const packs = fs.readdirSync(PACKS).filter((n) => /\.zip$/i.test(n)).sort().map((n) => path.join(PACKS, n));
  S.check(packs.length > 0, 'no packs in ' + PACKS);
  const site = path.join(work, 'site');
  const run = childProcess.spawnSync(render, ['--site', site, ...packs], {stdio: ['ignore', 'pipe', 'pipe']});
  S.check(run.status === 0, `tessarin-render --site: exit ${run.status}: ${run.stderr}`);
  fs.mkdirSync(path.join(work, 'ansilove'));
}

// Every page of the site as a path below it.
function sitePages(dir, below = '') {
  return fs.readdirSync(path.join(dir, below), {withFileTypes: true}).flatMap((entry) => {
    const rel = below ? below + '/' + entry.name : entry.name;
    if (entry.isDirectory()) return sitePages(dir, rel);
    return rel.endsWith('.html') ? [rel] : [];
  });
}

// A page's URL path, decoded, as the key that joins a card to its page.
const pageKey = (url) => decodeURIComponent(new URL(url).pathname);

// What a page shows, as the browser has laid it out.
function pageFacts() {
  const natural = (img) => img && {src: img.src, loaded: img.complete && img.naturalWidth > 0,
                                   width: img.naturalWidth, height: img.naturalHeight};
  const piece = document.querySelector('figure.piece img');
  const cards = (list) => Array.from(document.querySelectorAll(list + ' > li'), (li) => ({
    href: li.querySelector('a').href, name: li.querySelector('.name').textContent,
    top: li.getBoundingClientRect().top, thumb: natural(li.querySelector('.thumb img')),
  }));
  const kind = document.querySelector('p.kind');
  return {
    audios: document.querySelectorAll('audio').length, scrollWidth: document.documentElement.scrollWidth,
    kind: kind && kind.textContent, views: document.querySelectorAll('a.view').length,
    piece: piece && {right: piece.getBoundingClientRect().right, shown: piece.getBoundingClientRect().width},
    picture: natural(document.querySelector('figure.picture img')),
    isPack: document.querySelector('p.pack') !== null, entries: cards('ul.grid'), packs: cards('ul.cards'),
  };
}

// Every page of the site in the phone's layout, its facts and problems.
async function visitAll(browser, url, pages) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  S.collectProblems(page);
  await page.setViewport(PHONE);
  const facts = [];
  try {
    for (const rel of pages) {
      page.problems = [];
      await page.goto(url + rel.split('/').map(encodeURIComponent).join('/'), {waitUntil: 'load'});
      facts.push(Object.assign({rel, url: page.url(), problems: page.problems}, await page.evaluate(pageFacts)));
    }
  } finally {
    await context.close();
  }
  return facts;
}

// The entry's kind as its page's kind line names it ("XBin picture · 8,640 bytes").
const kindOf = (f) => f.kind && f.kind.split(' \u00b7 ')[0];

// Whether the thumbnail is the picture scaled, each side within a pixel:
// the scale is the thumbnail's longer side over the picture's.
function keepsAspect(picture, thumb) {
  const scale = thumb.width >= thumb.height ? thumb.width / picture.width : thumb.height / picture.height;
  return Math.abs(picture.width * scale - thumb.width) <= 1 && Math.abs(picture.height * scale - thumb.height) <= 1;
}

// Checks over the facts of every page: each names the pages it looked at and
// returns what it found wrong.
const CHECKS = {
  'every page loads without a problem': (all) => [all, all.filter((f) => f.problems.length > 0)
      .map((f) => `${f.rel}: ${f.problems.join('; ')}`)],
  'image thumbnails keep their image\'s aspect': (all) => {
    const thumbs = new Map(all.flatMap((f) => f.entries).map((card) => [pageKey(card.href), card.thumb]));
    const images = all.filter((f) => / image$/.test(kindOf(f) || ''));
    return [images, images.map((f) => [f, thumbs.get(pageKey(f.url))]).filter(([f, thumb]) =>
      !(f.picture && f.picture.loaded && thumb && thumb.loaded && keepsAspect(f.picture, thumb)))
        .map(([f, thumb]) => `${f.rel}: picture ${JSON.stringify(f.picture)}, thumbnail ${JSON.stringify(thumb)}`)];
  },
  'no page has a player': (all) => [all, all.filter((f) => f.audios > 0).map((f) => `${f.rel}: ${f.audios}`)],
  'View exactly on text art': (all) => {
    const entries = all.filter((f) => f.kind !== null);
    return [entries, entries.filter((f) => (f.views > 0) !== (kindOf(f) === 'text art'))
        .map((f) => `${f.rel}: ${f.views} View links, kind line ${JSON.stringify(f.kind)}`)];
  },
  'every pack card has a cover that loaded': (all) => {
    const cards = all.flatMap((f) => f.packs.map((card) => Object.assign({rel: f.rel}, card)))
        .filter((card) => !card.name.endsWith('/'));
    return [cards, cards.filter((card) => !(card.thumb && card.thumb.loaded))
        .map((card) => `${card.rel}: ${card.name}: ${JSON.stringify(card.thumb)}`)];
  },
  'a phone shows two thumbnails a row on a pack page': (all) => {
    const packs = all.filter((f) => f.isPack);
    return [packs, packs.filter((f) => !(f.entries.length >= 2 && f.entries[0].thumb && f.entries[1].thumb &&
                                         f.entries[0].top === f.entries[1].top))
        .map((f) => `${f.rel}: first cards at ${f.entries.slice(0, 2).map((c) => c.top)}`)];
  },
  'no page scrolls sideways on a phone': (all) => [all, all.filter((f) => f.scrollWidth > PHONE.width)
      .map((f) => `${f.rel}: ${f.scrollWidth} pixels wide`)],
  'the whole piece fits a phone\'s width': (all) => {
    const pieces = all.filter((f) => f.piece !== null);
    return [pieces, pieces.filter((f) => f.piece.right > PHONE.width || f.piece.shown > PHONE.width)
        .map((f) => `${f.rel}: shown ${f.piece.shown} wide, to ${f.piece.right}`)];
  },
};

// The first pixel where two pictures the page loads differ, as the
// browser decodes them; null when they are the same.
function firstDifference(a, b) {
  const pixels = (src) => new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0);
      resolve({width: img.naturalWidth, height: img.naturalHeight,
               data: context.getImageData(0, 0, canvas.width, canvas.height).data});
    };
    img.onerror = () => reject(new Error('cannot load ' + src));
    img.src = src;
  });
  return Promise.all([pixels(a), pixels(b)]).then(([p, q]) => {
    if (p.width !== q.width || p.height !== q.height) {
      return `${p.width} x ${p.height} against ${q.width} x ${q.height}`;
    }
    for (let i = 0; i < p.data.length; ++i) {
      if (p.data[i] !== q.data[i]) return `pixel (${(i >> 2) % p.width}, ${Math.floor((i >> 2) / p.width)})`;
    }
    return null;
  });
}

// Each XBin entry's picture on its page against ansilove's of its copy.
async function checkXBins(browser, env, all) {
  const xbins = all.filter((f) => kindOf(f) === 'XBin picture');
  const faults = [];
  const page = await browser.newPage();
  try {
    for (const [n, f] of xbins.entries()) {
      const art = path.join(env.work, 'site', path.dirname(f.rel), '~art');
      const drawn = path.join(env.work, 'ansilove', n + '.png');
      const run = childProcess.spawnSync('ansilove', ['-t', 'xb', '-o', drawn, art],
                                         {stdio: ['ignore', 'pipe', 'pipe']});
      S.check(run.status === 0 && fs.existsSync(drawn), `ansilove ${art}: exit ${run.status}: ${run.stderr}`);
      await page.goto(f.url, {waitUntil: 'load'});
      const shown = await page.$eval('figure.picture img', (img) => img.src);
      const difference = await page.evaluate(firstDifference, shown, env.url + 'ansilove/' + n + '.png');
      if (difference !== null) faults.push(`${f.rel}: the page's picture differs from ansilove's at ${difference}`);
    }
  } finally {
    await page.close();
  }
  return [xbins, faults];
}

async function main() {
  const options = S.parseArguments('archive_tests.js', ['render']);
  if (!fs.existsSync(PACKS)) {
    console.log('SKIP archive: no ' + PACKS);
    return;
  }
  const work = S.makeTempDir('tessarin-archive-test-');
  makeSite(options.render, work);
  const server = await S.startServer(work);
  const browser = await S.launchBrowser();
  const env = {work, url: server.url};
  let failed = 0;
  const report = (name, [looked, faults]) => {
    if (looked.length > 0 && faults.length === 0) {
      console.log(`PASS archive: ${name}: ${looked.length} looked at`);
      return;
    }
    ++failed;
    console.log(`FAIL archive: ${name}: ${looked.length === 0 ? 'nothing to look at' : faults.join('; ')}`);
  };
  try {
    const all = await visitAll(browser, server.url + 'site/', sitePages(path.join(work, 'site')));
    for (const [name, check] of Object.entries(CHECKS)) report(name, check(all));
    report('XBin pictures are what ansilove draws', await checkXBins(browser, env, all));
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
