// Prints Chromium's rectangles for layout documents given as files, one line per node:
//
//   node measure_one.mjs doc.json...
import fs from 'node:fs';
import { fixtureHtml, measure, openBrowser } from './goldens.mjs';

const { page, close } = await openBrowser();
try {
  for (const file of process.argv.slice(2)) {
    const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (process.env.SHOW_HTML) console.log(fixtureHtml(doc));
    console.log(`# ${file}`);
    for (const r of await measure(page, doc)) console.log(JSON.stringify(r.map((v) => Number(v.toFixed(4)))));
  }
} finally {
  await close();
}
