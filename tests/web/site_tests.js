// Browser tests of the gallery (tessarin-render --site) in Debian's chromium:
// a site made from the test tree of tests/site/make_site_tree.py, served on
// 127.0.0.1 by the test itself. A person's path through it, by clicks: the
// front page, a year, a pack, a picture, View, where the canvas must show
// exactly what tessarin-headless shows of that file after the fade-in, the
// page is the gallery's viewer (the piece in its title, no Open files), and
// Back when the program ends; the viewer names every piece by its SAUCE
// record or its file's name, as text; search finds a picture by its author; every
// page of hostile names and fields loads without a problem, runs no script
// of theirs even with the page's policy off, and shows them as text;
// every kind of entry is shown as what it is (text art alone with View, an
// image at its own size, an MP3 with a player whose media loads, a
// module's title as its heading, the rest as a card), a pack's cover is its
// first picture and its DIZ its description;
// linkinator finds every link and image of the site; a page of every kind
// passes html-validate and axe-core; Tab and Enter alone open a picture.
//
// usage: node tests/web/site_tests.js --render PATH --headless PATH [--artifacts DIR]
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const S = require('./web_support.js');

const ROOT = path.resolve(__dirname, '..', '..');
const FADED_MS = 4000;

// The site of the test tree, made with the tool as a user makes it.
function makeSite(render) {
  const work = S.makeTempDir('tessarin-site-test-');
  const tree = path.join(work, 'tree');
  const site = path.join(work, 'site');
  childProcess.execFileSync('python3', [path.join(ROOT, 'tests', 'site', 'make_site_tree.py'), tree]);
  const run = childProcess.spawnSync(render, ['--site', site, tree], {stdio: ['ignore', 'pipe', 'pipe']});
  // The tree holds a pack cut short on purpose: the run ends with 1.
  S.check(run.status === 1, `tessarin-render --site: exit ${run.status}: ${run.stderr}`);
  S.check(fs.existsSync(path.join(site, 'viewer', 'index.html')), 'the site has no viewer');
  return site;
}

// A page of the site with every alert and every blocked script, style or
// image counted, its problems collected. With bypassCsp the page's policy is
// off, so that only the escaping stands between a hostile name and a script.
async function visit(browser, url, {bypassCsp = false} = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  S.collectProblems(page);
  page.on('dialog', (dialog) => {
    page.problems.push('a script ran: ' + dialog.message());
    dialog.dismiss();
  });
  await page.exposeFunction('reportViolation', (what) => page.problems.push('blocked by the policy: ' + what));
  await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation',
      (event) => window.reportViolation(event.violatedDirective + ' ' + event.blockedURI)));
  await page.setBypassCSP(bypassCsp);
  await page.setViewport({width: 960, height: 720});
  await page.goto(url, {waitUntil: 'networkidle0'});
  page.closeContext = () => context.close();
  return page;
}

async function clickThrough(page, selector) {
  const link = await page.waitForSelector(selector, {timeout: 5000});
  await Promise.all([page.waitForNavigation({waitUntil: 'networkidle0'}), link.click()]);
}

async function caseClickToView(env) {
  const page = await visit(env.browser, env.url + 'index.html');
  try {
    await clickThrough(page, 'a[href="art/1996/index.html"]');
    await clickThrough(page, 'a[href$="TEST-DEFLATE/index.html"]');
    await clickThrough(page, 'ul.grid a[href$="LOGO.ANS/index.html"]');
    const picturePage = page.url();
    const art = fs.readFileSync(path.join(env.site, 'art', '1996', 'TEST-DEFLATE', 'LOGO.ANS', '~art'));
    const folder = S.makeTempDir('tessarin-site-view-');
    fs.writeFileSync(path.join(folder, 'LOGO.ANS'), art);
    const h = new S.Headless(env.headless, folder).shot(FADED_MS, 'faded').press(FADED_MS + 1000, 'Esc').run(
        ['LOGO.ANS']);
    await clickThrough(page, 'a.view');
    await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: 10000});
    await S.waitForMatch(page, env.artifacts, 'site view', h.picture('faded'));
    await checkViewerNames(page, 'Logo by Ann Artist', 'site view');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 15000});
    const back = await page.$eval('#back', (a) => [!a.hidden, document.activeElement === a]);
    S.check(back[0] && back[1], 'no Back link, shown and focused, when the program ended');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    S.check(page.url() === picturePage, `Back went to ${page.url()}, not ${picturePage}`);
    S.check(page.problems.length === 0, page.problems.join('; '));
  } finally {
    await page.closeContext();
  }
}

// The gallery's viewer while its view is shown: the document's title and
// the caption name the piece, as text; the page offers no files of the
// user's (no Open files, no file input, no hint of dropping) and a file
// dropped on it changes nothing.
async function checkViewerNames(page, piece, label) {
  await page.waitForFunction(() => !document.getElementById('close').hidden, {timeout: 10000});
  const shown = await page.evaluate(() => ({
    title: document.title, caption: document.getElementById('caption').textContent,
    captionElements: document.getElementById('caption').children.length,
    open: /Open files/.test(document.body.innerText) || document.getElementById('open') !== null,
    fileInputs: document.querySelectorAll('input[type=file]').length,
    dropHints: Array.from(document.querySelectorAll('[title]')).filter((e) => /drop/i.test(e.title)).length,
    files: Module.FS.readdir('/art').length,
  }));
  S.check(shown.title === piece + ' \u2014 TESSARIN' && shown.caption === piece && shown.captionElements === 0,
          `${label}: the viewer names ${JSON.stringify(shown.title)}, caption ${JSON.stringify(shown.caption)}, ` +
              `not ${JSON.stringify(piece)}`);
  S.check(!shown.open && shown.fileInputs === 0 && shown.dropHints === 0,
          `${label}: the gallery's viewer offers files: ${JSON.stringify(shown)}`);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['\x1b[31mDROPPED'], 'DROPPED.ANS'));
    const stage = document.getElementById('stage');
    for (const type of ['dragover', 'drop']) {
      stage.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: transfer}));
    }
  });
  await S.sleep(500);
  const after = await page.evaluate(() => [Module.FS.readdir('/art').length, document.body.dataset.state,
                                           document.getElementById('close').hidden]);
  S.check(after[0] === shown.files && after[1] === 'running' && !after[2],
          `${label}: a dropped file changed the viewer: ${JSON.stringify(after)}`);
}

// The viewer opened for a file without a SAUCE record names it by its
// picture's name; for the hostile record, by its title and (cut to its
// field) author, shown as text with nothing of theirs run. With its view
// shown (Close among its buttons) the viewer passes axe-core, as its page
// passes html-validate.
async function caseViewerNames(env) {
  const {HtmlValidate} = require('html-validate');
  const validator = new HtmlValidate({extends: ['html-validate:recommended'], rules: {'doctype-style': 'off'}});
  const report = await validator.validateFile(path.join(env.site, 'viewer', 'index.html'));
  const messages = report.results.flatMap((r) => r.messages.map((m) => `${m.line}: ${m.ruleId}: ${m.message}`));
  S.check(messages.length === 0, 'viewer/index.html: ' + messages.join('; '));
  const cases = [['art/COLORS.ANS/~art', 'COLORS.ANS'],
                 ['art/HOSTILE.ANS/~art', "<script>alert('title')</script> by \"><img src=x onerror"],
                 ['art/1996/TALL.ANS/~art', 'Tall by Bea Draw']];
  for (const [art, piece] of cases) {
    const page = await visit(env.browser, env.url + 'viewer/index.html?file=' + encodeURIComponent('../' + art));
    try {
      await checkViewerNames(page, piece, art);
      await page.evaluate(require('axe-core').source);
      const violations = await page.evaluate(async () => (await window.axe.run()).violations);
      const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
      S.check(serious.length === 0, art + ': axe ' + serious.map((v) => v.id).join(', '));
      const injected = await page.evaluate(injectedMarkup);
      S.check(injected.length === 0, art + ': ' + injected.join('; '));
      S.check(page.problems.length === 0, art + ': ' + page.problems.join('; '));
    } finally {
      await page.closeContext();
    }
  }
  return cases.length + ' pieces';
}

// Search finds pictures by author, by the name of their pack and by their
// folder (a year); every result says where it is and shows its thumbnail.
async function caseSearchByAuthor(env) {
  const page = await visit(env.browser, env.url + 'search.html');
  const results = async (query) => {
    await page.$eval('#query', (input) => { input.value = ''; });
    await page.type('#query', query);
    await page.waitForFunction(() => document.querySelectorAll('#results a').length > 0, {timeout: 5000});
    return page.$$eval('#results li', (items) => items.map((li) => ({
      href: li.querySelector('a').getAttribute('href'),
      place: (li.querySelector('.place') || {}).textContent || '',
      thumbnail: li.querySelector('img') !== null && li.querySelector('img').complete &&
          li.querySelector('img').naturalWidth > 0,
    })));
  };
  try {
    const byAuthor = await results('ann artist');
    const links = byAuthor.map((r) => r.href);
    // In a pack, and in a pack inside a pack.
    for (const want of ['art/1996/TEST-DEFLATE/LOGO.ANS/index.html', 'art/1996/NESTED/INNER/LOGO.ANS/index.html']) {
      S.check(links.includes(want), 'search found ' + links.join(' '));
    }
    const nested = byAuthor.find((r) => r.href === 'art/1996/NESTED/INNER/LOGO.ANS/index.html');
    S.check(nested && nested.place === '1996 / NESTED.ZIP / INNER.ZIP', 'its place: ' + (nested && nested.place));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#results img')).every((i) => i.complete),
                               {timeout: 5000});
    const shown = await results('ann artist');
    S.check(shown.every((r) => r.thumbnail), 'every result shows its thumbnail');
    const byPack = await results('test-deflate');
    S.check(byPack.length >= 3 && byPack.every((r) => r.place === '1996 / TEST-DEFLATE.ZIP'),
            'by its pack: ' + JSON.stringify(byPack));
    const byYear = await results('1996');
    S.check(byYear.length >= 10 && byYear.every((r) => r.place.startsWith('1996')), 'by its folder: ' + byYear.length);
    S.check(page.problems.length === 0, page.problems.join('; '));
  } finally {
    await page.closeContext();
  }
}

// A name's bytes as one part of a URL path.
const urlPart = (bytes) => Array.from(bytes, (b) => /[A-Za-z0-9._~-]/.test(String.fromCharCode(b))
    ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');

// Every page of the site but the viewer's: its path as text (bytes read as
// Latin-1) and as a URL relative to the site.
function sitePages(site) {
  const pages = [];
  // Names as bytes: some are not UTF-8.
  const walk = (dir, below) => {
    for (const entry of fs.readdirSync(dir, {encoding: 'buffer', withFileTypes: true})) {
      const rel = below.concat([entry.name]);
      const text = rel.map((b) => b.toString('latin1')).join('/');
      if (entry.isDirectory()) {
        if (text !== 'viewer' && text !== '~staging') walk(Buffer.concat([dir, Buffer.from('/'), entry.name]), rel);
      } else if (text.endsWith('.html')) {
        pages.push({text, url: rel.map(urlPart).join('/')});
      }
    }
  };
  walk(Buffer.from(site), []);
  return pages;
}

// What markup injected into a page would leave in its document: handlers,
// inline scripts, links and images that leave the site.
function injectedMarkup() {
  const found = [];
  for (const element of document.querySelectorAll('*')) {
    for (const attribute of element.attributes) {
      if (/^on/i.test(attribute.name)) found.push(`${element.tagName} ${attribute.name}`);
    }
  }
  for (const script of document.scripts) if (!script.src) found.push('an inline script');
  for (const element of document.querySelectorAll('[href], [src]')) {
    const target = element.href || element.src;
    if (!target.startsWith(location.origin + '/')) found.push(`${element.tagName} to ${target}`);
  }
  return found;
}

// Hostile names and fields as each page must show them: as text.
const HOSTILE_TEXTS = {
  'art/HOSTILE.ANS/index.html': {h1: ["<script>alert('title')</script>"],
                                 dd: ['"><img src=x onerror', 'javascript:alert(3)']},
  'art/hostile/index.html': {'.name': ["<script>alert('name')<_script>.ans", '"><img src=x onerror=alert(1)>.ans',
                                       'javascript:alert(1).ans', 'ctrl\u263a\u2190[31mred\u2302.ans', 'index.html',
                                       '~tilde.ans', '\u2591\u2592\u2593\u2588.ans']},
  'art/1996/HOSTILE/index.html': {'.name': ['"><img src=x onerror=alert(1)>.ans', 'javascript:alert(1).ans']},
  'artists/index.html': {'li a': ['"><img src=x onerror']},
  'groups/index.html': {'li a': ['javascript:alert(3)']},
};

// Every page made from a hostile name or field, and the pages that list
// them: with the page's policy, nothing is blocked (no script was there to
// block); without it, no script runs and no markup of theirs is in the
// document; the names show as text.
async function caseHostileRunsNothing(env) {
  const hostile = sitePages(env.site).filter((p) => !p.text.startsWith('art/') || /hostile/i.test(p.text));
  S.check(hostile.length > 10, 'few pages to look at: ' + hostile.length);
  for (const {text: rel, url: relUrl} of hostile) {
    for (const bypassCsp of [false, true]) {
      const page = await visit(env.browser, env.url + relUrl, {bypassCsp});
      try {
        S.check(page.problems.length === 0, rel + ': ' + page.problems.join('; '));
        const injected = await page.evaluate(injectedMarkup);
        S.check(injected.length === 0, rel + ': ' + injected.join('; '));
        for (const [selector, texts] of Object.entries(HOSTILE_TEXTS[rel] || {})) {
          const shown = await page.$$eval(selector, (elements) => elements.map((e) => e.textContent.trim()));
          for (const text of texts) S.check(shown.includes(text), `${rel}: no ${selector} "${text}" in ${shown}`);
        }
      } finally {
        await page.closeContext();
      }
    }
  }
  const looked = hostile.filter((p) => p.text in HOSTILE_TEXTS).length;
  S.check(looked === Object.keys(HOSTILE_TEXTS).length, 'pages of the hostile names missing from the site');
  return hostile.length + ' pages';
}

// linkinator over the whole site from its front page: every link, image,
// stylesheet and script of every page is there.
async function caseNoBrokenLink(env) {
  // An ES module: import() loads it on Debian 12's Node 18 as on newer ones.
  const {LinkChecker} = await import('linkinator');
  const result = await new LinkChecker().check({path: env.url, recurse: true, concurrency: 8});
  const broken = result.links.filter((link) => link.state === 'BROKEN');
  S.check(broken.length === 0, 'broken: ' + broken.map((l) => `${l.url} (${l.status}) on ${l.parent}`).join('; '));
  S.check(result.links.length > 100, 'linkinator looked at only ' + result.links.length + ' links');
  return result.links.length + ' links';
}

// The kinds pack (tests/site/make_site_tree.py), in its order: each entry
// page's kind line, the View links (text art only) and what it shows: the
// whole piece and the program's view, a picture libansilove drew, the
// image itself at its pixel size, a player, or its card alone.
const KINDS = 'art/1996/KINDS/';
const KIND_ENTRIES = [
  {entry: 'FILE_ID.DIZ', kind: 'text art', shows: 'piece'},
  {entry: 'README.HTM', kind: 'HTML document', shows: 'card'},
  {entry: 'SILENCE.MP3', kind: 'MP3 music', shows: 'player'},
  {entry: 'TUNE.MOD', kind: 'MOD module', shows: 'card', heading: 'Kinds Test Tune'},
  {entry: 'HELLO.PRG', kind: 'C64 program', shows: 'card'},
  {entry: 'PICTURE.ANS', kind: 'PNG image', shows: 'image', size: '24 \u00d7 10 pixels'},
  {entry: 'COLOURS.TXT', kind: 'text art', shows: 'piece'},
  {entry: 'DOTS.GIF', kind: 'GIF image', shows: 'image', size: '20 \u00d7 12 pixels'},
  {entry: 'TINY.XB', kind: 'XBin picture', shows: 'picture'},
];

// What an entry page shows in its main part, as the browser has it.
function entryShown() {
  const main = document.querySelector('main');
  const image = (selector) => {
    const img = main.querySelector(selector);
    return img && {file: img.getAttribute('src').split('/').pop(), loaded: img.complete && img.naturalWidth > 0,
                   size: img.naturalWidth + ' \u00d7 ' + img.naturalHeight + ' pixels'};
  };
  const download = main.querySelector('a[download]');
  return {
    h1: main.querySelector('h1').textContent, kind: main.querySelector('p.kind').textContent,
    views: main.querySelectorAll('a.view').length, download: download && download.href,
    figures: Array.from(main.querySelectorAll('figure'), (f) => f.className).join(' + '),
    images: main.querySelectorAll('img').length, players: main.querySelectorAll('audio').length,
    piece: image('figure.piece img'), view: image('figure.view img'), picture: image('figure.picture img'),
    caption: (main.querySelector('figure.picture figcaption') || {}).textContent,
  };
}

// What an entry page must show of its kind (a row of KIND_ENTRIES); ""
// when it does. Its heading is its name, or a module's title.
function kindFault(shown, row) {
  const loaded = (image, file) => image && image.loaded && image.file === file;
  const expected = {
    piece: () => shown.figures === 'piece + view' && loaded(shown.piece, '~piece.png') &&
        loaded(shown.view, '~normal.png'),
    picture: () => shown.figures === 'picture' && loaded(shown.picture, '~normal.png'),
    image: () => shown.figures === 'picture image' && loaded(shown.picture, '~art') &&
        shown.picture.size === row.size && shown.caption === row.size,
    player: () => shown.figures === '' && shown.images === 0 && shown.players === 1,
    card: () => shown.figures === '' && shown.images === 0 && shown.players === 0,
  }[row.shows];
  if (!shown.kind.startsWith(row.kind + ' \u00b7 ')) return `its kind line says ${JSON.stringify(shown.kind)}`;
  if (shown.views !== (row.kind === 'text art' ? 2 : 0)) return `${shown.views} View links`;
  if (!expected()) return `it does not show ${row.shows} ${row.size || ''}: ${JSON.stringify(shown)}`;
  if (shown.h1 !== (row.heading || row.entry)) return `its heading is ${JSON.stringify(shown.h1)}`;
  if (!/\/~art$/.test(shown.download || '')) return `its Download goes to ${shown.download}`;
  return '';
}

// Every player of the page, made to read its media's header (a visitor's
// Play): its ready state and duration, or why it has none.
function loadPlayers() {
  return Promise.all(Array.from(document.querySelectorAll('audio'), (audio) => new Promise((resolve) => {
    const done = () => resolve({canPlay: audio.canPlayType('audio/mpeg'), readyState: audio.readyState,
                                duration: audio.duration, error: audio.error && audio.error.message,
                                src: audio.currentSrc});
    audio.addEventListener('loadedmetadata', done);
    audio.addEventListener('error', done);
    setTimeout(done, 10000);
    audio.preload = 'metadata';
    audio.load();
  })));
}

// The MP3's player on its page and on the pack page has media that loads,
// where the browser plays MP3 (canPlayType says so). Once it has read the
// header the player may stop its fetch (a failed request): that is no
// problem of the page, whose player has loaded or not as checked here.
async function checkPlayers(page, label) {
  const players = await page.evaluate(loadPlayers);
  S.check(players.length === 1, `${label}: ${players.length} players`);
  const p = players[0];
  page.problems = page.problems.filter((problem) => problem !== 'request failed: ' + p.src);
  if (p.canPlay === '') return `${label}: this chromium cannot play MP3 (canPlayType is empty)`;
  S.check(p.readyState >= 1 && p.duration > 0, `${label}: the player's media did not load: ${JSON.stringify(p)}`);
  return `${label}: ${p.duration.toFixed(2)} s`;
}

async function caseEveryKindShown(env) {
  const notes = [];
  for (const row of KIND_ENTRIES) {
    const name = row.entry;
    const page = await visit(env.browser, env.url + KINDS + name + '/index.html');
    try {
      const fault = kindFault(await page.evaluate(entryShown), row);
      S.check(fault === '', `${name}: ${fault}`);
      if (row.shows === 'player') notes.push(await checkPlayers(page, name));
      if (name === 'README.HTM') {
        const note = await page.$eval('a[download]', (a) => fetch(a.href).then((r) => r.text()));
        S.check(note.includes('<title>Read me</title>'), 'the note\'s Download holds ' + JSON.stringify(note));
      }
      S.check(page.problems.length === 0, name + ': ' + page.problems.join('; '));
    } finally {
      await page.closeContext();
    }
  }
  const pack = await visit(env.browser, env.url + KINDS + 'index.html');
  try {
    notes.push(await checkPlayers(pack, 'the pack page'));
    const diz = await pack.$eval('pre.description', (pre) => pre.textContent);
    S.check(diz === 'KINDS pack\none entry of each kind', 'the pack page\'s description: ' + JSON.stringify(diz));
    S.check(pack.problems.length === 0, 'the pack page: ' + pack.problems.join('; '));
  } finally {
    await pack.closeContext();
  }
  // Its card: the first picture as its cover (not the DIZ, the note, the
  // music or the program before it), the DIZ's words.
  const folder = await visit(env.browser, env.url + 'art/1996/index.html');
  try {
    const card = await folder.$eval(`ul.cards a[href$="KINDS/index.html"]`, (a) => {
      const img = a.querySelector('.thumb img');
      return {cover: img && img.getAttribute('src'), loaded: img !== null && img.complete && img.naturalWidth > 0,
              words: a.parentElement.querySelector('p.description').textContent};
    });
    S.check(/\/KINDS\/PICTURE\.ANS\/~small\.png$/.test(card.cover) && card.loaded,
            `the pack's cover is ${card.cover} (loaded: ${card.loaded}), not its first picture's`);
    S.check(card.words === 'KINDS pack\none entry of each kind', 'the card\'s words: ' + JSON.stringify(card.words));
  } finally {
    await folder.closeContext();
  }
  return KIND_ENTRIES.length + ' entries; players ' + notes.join(', ');
}

// What html-validate's recommended rules check from its release 10 on, which
// its last release for Node 18 lacks (valid-for, autocomplete-password), as
// the browser sees the page: a label's "for" names a form control, and a
// password field asks to be filled in.
function formFindings() {
  const findings = [];
  for (const label of document.querySelectorAll('label[for]')) {
    if (label.control === null) findings.push(`label for="${label.htmlFor}" names no form control`);
  }
  for (const input of document.querySelectorAll('input[type="password"]')) {
    const fill = input.getAttribute('autocomplete');
    if (fill === null || fill.trim().toLowerCase().split(/\s+/).includes('off')) {
      findings.push(`password field ${input.outerHTML}: autocomplete missing or off`);
    }
  }
  return findings;
}

// One page of every kind (and an entry page of each kind of entry), checked
// by html-validate (its recommended rules; the lower-case doctype is
// HTML's own), its forms as above and by axe-core in the browser (no
// serious or critical finding).
async function caseValidPages(env) {
  const samples = ['index.html', 'art/1996/index.html', 'art/1996/TEST-DEFLATE/index.html',
                   'art/1996/TEST-DEFLATE/LOGO.ANS/index.html', 'art/1996/NESTED/INNER/index.html',
                   'art/HOSTILE.ANS/index.html', KINDS + 'index.html',
                   ...KIND_ENTRIES.map((row) => KINDS + row.entry + '/index.html'),
                   'artists/index.html', 'groups/index.html', 'search.html'];
  const list = (folder) => fs.readdirSync(path.join(env.site, folder)).filter((n) => n !== 'index.html');
  samples.push('artists/' + list('artists')[0], 'groups/' + list('groups')[0]);
  const {HtmlValidate} = require('html-validate');
  const validator = new HtmlValidate({extends: ['html-validate:recommended'], rules: {'doctype-style': 'off'}});
  const axe = require('axe-core');
  const findings = [];
  for (const rel of samples) {
    const report = await validator.validateFile(path.join(env.site, rel));
    for (const result of report.results) {
      for (const m of result.messages) findings.push(`${rel}:${m.line}: ${m.ruleId}: ${m.message}`);
    }
    const page = await visit(env.browser, env.url + rel);
    try {
      if (rel === 'search.html') {
        await page.type('#query', 'logo');
        await page.waitForFunction(() => document.querySelectorAll('#results a').length > 0, {timeout: 5000});
      }
      for (const finding of await page.evaluate(formFindings)) findings.push(`${rel}: ${finding}`);
      await page.evaluate(axe.source);
      const violations = await page.evaluate(async () => (await window.axe.run()).violations);
      for (const v of violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')) {
        findings.push(`${rel}: axe ${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      }
      S.check(page.problems.length === 0, rel + ': ' + page.problems.join('; '));
    } finally {
      await page.closeContext();
    }
  }
  S.check(findings.length === 0, findings.join('; '));
  return samples.length + ' pages';
}

// Keyboard alone on a pack page: Tab reaches the pictures' links, in the
// page's order, and Enter follows the one that has the focus.
async function caseKeyboard(env) {
  const page = await visit(env.browser, env.url + 'art/1996/TEST-DEFLATE/index.html');
  try {
    const links = await page.$$eval('a[href]', (as) => as.map((a) => a.href));
    const grid = await page.$$eval('ul.grid a', (as) => as.map((a) => a.href));
    S.check(grid.length >= 2, 'the pack page lists ' + grid.length + ' pictures');
    const reached = [];
    for (let i = 0; i < links.length && reached.length < links.length; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.href || document.activeElement.tagName));
    }
    S.check(JSON.stringify(reached) === JSON.stringify(links), 'Tab went ' + reached.join(' ') + ', not ' + links);
    // Back from the last link to the second picture's.
    await page.keyboard.down('Shift');
    for (let i = links.length - 1; i > links.indexOf(grid[1]); --i) await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await Promise.all([page.waitForNavigation({waitUntil: 'networkidle0'}), page.keyboard.press('Enter')]);
    S.check(page.url() === grid[1], `Enter went to ${page.url()}, not ${grid[1]}`);
    S.check(page.problems.length === 0, page.problems.join('; '));
  } finally {
    await page.closeContext();
  }
}

async function main() {
  const options = S.parseArguments('site_tests.js', ['render', 'headless'],
                                   {artifacts: path.join(ROOT, 'build', 'web', 'site-artifacts')});
  fs.rmSync(options.artifacts, {recursive: true, force: true});
  const site = makeSite(options.render);
  const server = await S.startServer(site);
  const browser = await S.launchBrowser();
  const env = {browser, url: server.url, site, headless: options.headless, artifacts: options.artifacts};
  const cases = {'click to view': caseClickToView, 'viewer names the piece': caseViewerNames,
                 'search by author': caseSearchByAuthor,
                 'hostile names run nothing': caseHostileRunsNothing, 'every kind shown': caseEveryKindShown,
                 'no broken link': caseNoBrokenLink,
                 'valid, accessible pages': caseValidPages, 'keyboard alone': caseKeyboard};
  let failed = 0;
  try {
    for (const [name, run] of Object.entries(cases)) {
      try {
        const note = await run(env);
        console.log(`PASS site: ${name}${note ? ': ' + note : ''}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL site: ${name}: ${error instanceof S.Failure ? error.message : error.stack}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  process.exitCode = failed > 0 ? 1 : 0;
}

if (require.main === module) {
  main().catch((error) => {
    console.error(error.stack || String(error));
    process.exitCode = 2;
  });
}

module.exports = {makeSite};
