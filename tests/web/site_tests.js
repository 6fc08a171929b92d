// Browser tests of the gallery (tessarin-render --site) in Debian's chromium:
// a site made from the test tree of tests/site/make_site_tree.py, served on
// 127.0.0.1 by the test itself. A person's path through it, by clicks: the
// front page, a year, a pack, a picture, View, where the canvas must show
// exactly what tessarin-headless shows of that file after the fade-in, and
// Back when the program ends; search finds a picture by its author; every
// page of hostile names and fields loads without a problem and runs no
// script of theirs (the test page counts every alert).
//
// usage: node tests/web/site_tests.js --render PATH --headless PATH [--artifacts DIR]
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const S = require('./web_support.js');

const ROOT = path.resolve(__dirname, '..', '..');
const FADED_MS = 4000;

function parseArguments() {
  const options = {artifacts: path.join(ROOT, 'build', 'web', 'site-artifacts')};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  S.check(options.render && options.headless, 'usage: site_tests.js --render PATH --headless PATH');
  options.render = path.resolve(options.render);
  options.headless = path.resolve(options.headless);
  return options;
}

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

// A page of the site with every alert counted, its problems collected.
async function visit(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  S.collectProblems(page);
  page.on('dialog', (dialog) => {
    page.problems.push('a script ran: ' + dialog.message());
    dialog.dismiss();
  });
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

async function caseSearchByAuthor(env) {
  const page = await visit(env.browser, env.url + 'search.html');
  try {
    await page.type('#query', 'ann artist');
    await page.waitForFunction(() => document.querySelectorAll('#results a').length > 0, {timeout: 5000});
    const links = await page.$$eval('#results a', (as) => as.map((a) => a.getAttribute('href')));
    S.check(links.includes('art/1996/TEST-DEFLATE/LOGO.ANS/index.html'), 'search found ' + links.join(' '));
    S.check(page.problems.length === 0, page.problems.join('; '));
  } finally {
    await page.closeContext();
  }
}

// A name's bytes as one part of a URL path.
const urlPart = (bytes) => Array.from(bytes, (b) => /[A-Za-z0-9._~-]/.test(String.fromCharCode(b))
    ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');

// Every page made from a hostile name or field, and the pages that list them.
async function caseHostileRunsNothing(env) {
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
  walk(Buffer.from(env.site), []);
  const hostile = pages.filter((p) => !p.text.startsWith('art/') || /hostile/i.test(p.text));
  S.check(hostile.length > 10, 'few pages to look at: ' + hostile.length);
  for (const {text: rel, url: relUrl} of hostile) {
    const page = await visit(env.browser, env.url + relUrl);
    try {
      S.check(page.problems.length === 0, rel + ': ' + page.problems.join('; '));
    } finally {
      await page.closeContext();
    }
  }
  return hostile.length + ' pages';
}

async function main() {
  const options = parseArguments();
  fs.rmSync(options.artifacts, {recursive: true, force: true});
  const site = makeSite(options.render);
  const server = await S.startServer(site);
  const browser = await S.launchBrowser();
  const env = {browser, url: server.url, site, headless: options.headless, artifacts: options.artifacts};
  const cases = {'click to view': caseClickToView, 'search by author': caseSearchByAuthor,
                 'hostile names run nothing': caseHostileRunsNothing};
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

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 2;
});
