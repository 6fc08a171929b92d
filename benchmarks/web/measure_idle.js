#!/usr/bin/env node
// The web page's cost at rest in headless chromium: the share of the page's
// main thread spent in tasks (the DevTools protocol's Performance metrics,
// TaskDuration in thread time, against the wall clock), in two states:
//   view      a view with no key held (index.html?file=TALL.ANS, after its
//             fade-in): goal under 2 %
//   selector  the selector after its fade, stars moving every frame: goal
//             under 10 %
// Each state is measured ROUNDS times (3) for SECONDS (10) in a fresh page;
// the figures printed are the lowest, the median and the highest.
//
// usage: node benchmarks/web/measure_idle.js [build/web/site]
// (npm ci in tests/web first; benchmarks/web/measure_idle.sh does both)
// Exit status 1 when the median of a state misses its goal.
'use strict';

const path = require('path');
const support = require('../../tests/web/web_support.js');

const site = path.resolve(process.argv[2] || 'build/web/site');
const seconds = Number(process.env.SECONDS_PER_STATE || 10);
const rounds = Number(process.env.ROUNDS || 3);

async function mainThreadShare(page, settleMs) {
  await support.sleep(settleMs);
  const session = await page.createCDPSession();
  await session.send('Performance.enable', {timeDomain: 'threadTicks'});
  const metrics = async () => {
    const list = (await session.send('Performance.getMetrics')).metrics;
    return Object.fromEntries(list.map((m) => [m.name, m.value]));
  };
  const before = await metrics();
  const started = Date.now();
  await support.sleep(seconds * 1000);
  const after = await metrics();
  const wall = (Date.now() - started) / 1000;
  await session.detach();
  return {
    task: 100 * (after.TaskDuration - before.TaskDuration) / wall,
    script: 100 * (after.ScriptDuration - before.ScriptDuration) / wall,
    layouts: after.LayoutCount - before.LayoutCount,
  };
}

async function main() {
  const server = await support.startServer(site);
  const browser = await support.launchBrowser();
  let missed = false;
  try {
    const states = [
      {name: 'view', url: 'index.html?file=TALL.ANS', settleMs: 4000, goal: 2},
      {name: 'selector', url: 'index.html', settleMs: 4000, goal: 10},
    ];
    console.log(`web page at rest, headless chromium, ${rounds} x ${seconds} s per state`);
    for (const state of states) {
      const figures = [];
      for (let round = 0; round < rounds; ++round) {
        const page = await support.openPage(browser, server.url + state.url);
        figures.push(await mainThreadShare(page, state.settleMs));
        support.checkNoProblems(page, state.name);
        await page.closeContext();
      }
      const tasks = figures.map((f) => f.task).sort((a, b) => a - b);
      const scripts = figures.map((f) => f.script).sort((a, b) => a - b);
      const median = tasks[Math.floor(tasks.length / 2)];
      const met = median < state.goal;
      missed = missed || !met;
      console.log(`${state.name.padEnd(9)} main thread ${tasks.map((t) => t.toFixed(2)).join(' / ')} % ` +
                  `(goal < ${state.goal} %: ${met ? 'met' : 'MISSED'}); of it script ` +
                  `${scripts.map((s) => s.toFixed(2)).join(' / ')} %; layouts ${figures.map((f) => f.layouts).join(' / ')}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
  process.exitCode = missed ? 1 : 0;
}

main().catch((error) => {
  console.error('measure_idle.js: ' + (error.stack || error));
  process.exitCode = 2;
});
