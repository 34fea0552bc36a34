// Writes the text-in-layers scenes and their browser goldens:
//
//   cd vorn/tools/paint-browser && npm ci && node goldens.mjs
//
// Each seeded scene (scenes.mjs) goes to fixtures/scene-SEED.json; Chromium draws its page
// (page.mjs) at device scale 1 and 2 into goldens/scene-SEED@1.png and @2.png, and once more with
// its text transparent into scene-SEED@1-bare.png and @2-bare.png (what the text covers).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, shoot } from './chromium.mjs';
import { pageHtml } from './page.mjs';
import { SCALES, SEEDS, scene } from './scenes.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const fonts = path.join(root, 'deps/npm/node_modules/geist/dist/fonts');

const fixtures = path.join(here, 'fixtures'), goldens = path.join(here, 'goldens');
fs.mkdirSync(fixtures, { recursive: true });
fs.mkdirSync(goldens, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'paint-browser-'));
const browser = await launch();
try {
  for (const seed of SEEDS) {
    const doc = scene(seed);
    const name = `scene-${seed}`;
    fs.writeFileSync(path.join(fixtures, `${name}.json`), JSON.stringify(doc) + '\n');
    for (const scale of SCALES) {
      for (const bare of [false, true]) {
        const file = path.join(goldens, `${name}@${scale}${bare ? '-bare' : ''}.png`);
        fs.writeFileSync(file, await shoot(browser, pageHtml(doc, { fonts, bare }), doc, scale, work));
      }
    }
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`paint-browser: ${SEEDS.length} scenes at scales ${SCALES.join(' and ')}`);
