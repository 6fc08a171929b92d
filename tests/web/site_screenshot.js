// A picture of a pack page of the test tree's site (tests/site/make_site_tree.py,
// the project's own demo art) as the browser tests' chromium shows it, for
// the documentation.
//
// usage: node tests/web/site_screenshot.js [--render PATH] [--out FILE]
// (default: build/release/tessarin-render, docs/site-pack.png)
'use strict';

const path = require('path');
const S = require('./web_support.js');
const {makeSite} = require('./site_tests.js');

const ROOT = path.resolve(__dirname, '..', '..');

async function main() {
  const options = {render: path.join(ROOT, 'build', 'release', 'tessarin-render'),
                   out: path.join(ROOT, 'docs', 'site-pack.png')};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  const server = await S.startServer(makeSite(path.resolve(options.render)));
  const browser = await S.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1000, height: 700});
    await page.goto(server.url + 'art/1996/TEST-DEFLATE/index.html', {waitUntil: 'networkidle0'});
    await page.screenshot({path: path.resolve(options.out)});
    console.log('wrote ' + options.out);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 1;
});
