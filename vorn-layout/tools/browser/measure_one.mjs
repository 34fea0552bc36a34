// Prints Chromium's rectangles for layout documents given as files, one line per node:
//
//   node measure_one.mjs doc.json...
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { fixtureHtml, measure } from './goldens.mjs';

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'layout-measure-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1200 });
  for (const file of process.argv.slice(2)) {
    const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (process.env.SHOW_HTML) console.log(fixtureHtml(doc));
    console.log(`# ${file}`);
    for (const r of await measure(page, doc)) console.log(JSON.stringify(r.map((v) => Number(v.toFixed(4)))));
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
