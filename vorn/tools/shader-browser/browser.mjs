// Headless Chromium with WebGPU on its CPU adapter, showing page.js from a loopback server (WebGPU
// needs a secure context, and loopback HTTP is one). Shared by the harness's scripts.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));

function serve() {
  const page = fs.readFileSync(path.join(here, 'page.js'));
  const server = http.createServer((req, res) => {
    if (req.url === '/page.js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(page);
    } else {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>shader goldens</title><script src="/page.js"></script>');
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Opens the page and its WebGPU device; answers { page, adapter, close }. CHROMIUM overrides the
// browser (default /usr/bin/chromium).
export async function openHarness() {
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'shader-goldens-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // A loaded machine may take minutes over a large record list.
    protocolTimeout: 30 * 60 * 1000,
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-webgpu', '--use-webgpu-adapter=swiftshader',
      '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', `--user-data-dir=${profile}`],
  });
  const close = async () => {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error(`page: ${e.message}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const adapter = await page.evaluate(() => window.harness.init());
    return { page, adapter, close };
  } catch (e) {
    await close();
    throw e;
  }
}
