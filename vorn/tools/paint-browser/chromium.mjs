// Headless Chromium as the comparison uses it: Debian's build (CHROMIUM overrides the path), no
// GPU, nothing fetched in the background, and a fresh profile each run (the driver makes one).
import fs from 'node:fs';
import path from 'node:path';

export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

export async function launch() {
  const { chromium } = await import('playwright-core');
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--allow-file-access-from-files'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath, headless: true, args });
}

// The page's pixels at `scale` device pixels per point, as PNG bytes.
export async function shoot(browser, html, doc, scale, work) {
  const context = await browser.newContext({ deviceScaleFactor: scale, viewport: { width: doc.width, height: doc.height } });
  try {
    const page = await context.newPage();
    const file = path.join(work, 'page.html');
    fs.writeFileSync(file, html);
    await page.goto(`file://${file}`);
    await page.evaluate(() => document.fonts.ready);
    return await page.screenshot({ clip: { x: 0, y: 0, width: doc.width, height: doc.height } });
  } finally {
    await context.close();
  }
}
