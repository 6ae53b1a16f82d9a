// Shared helpers of the page tests: one headless Chromium, pages opened as
// files or over a loopback server, dialogs answered from a queue, and small
// readers of the page's visible state.
import { chromium } from 'playwright-core';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../../..');
export const WEB = path.join(ROOT, 'web');
export const PAGE_FILE_URL = pathToFileURL(path.join(WEB, 'index.html')).href;
export const SHOTS = path.join(ROOT, 'build', 'web-shots');
export const PREVIEW_KEY = 'orvane-clean-preview-v1';

// The same policy the agent sends with its page files.
export const CSP = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'";

export const DESKTOP = { width: 1280, height: 800 };
export const PHONE = { width: 375, height: 812 };

const LAUNCH_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// playwright-core gives every launch its own new temporary user-data-dir and
// removes it afterwards.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: LAUNCH_ARGS,
    headless: true,
  });
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// Serves web/ on a loopback port with the agent's security headers. Without
// an agent behind it every /api/ path answers 404, like an agent that does
// not know the path. `hits` records the paths requested.
export async function startPageServer() {
  const hits = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    hits.push(url.pathname);
    const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.join(WEB, name);
    const inside = file.startsWith(WEB + path.sep) && !name.includes('..');
    res.setHeader('Content-Security-Policy', CSP);
    res.setHeader('Cache-Control', 'no-store');
    res.setHeader('X-Content-Type-Options', 'nosniff');
    if (!inside || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('404 page not found\n');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  server.keepAliveTimeout = 200;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    hits,
    apiHits: () => hits.filter((p) => p.startsWith('/api/')),
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// Opens the page in a fresh context (its own local storage). `storage` is
// put into the preview store before the page script runs; `init` is any
// further script to run first; `beforeLoad(page)` may set up routes and
// listeners and return members to add to the result. Page errors are
// collected in `errors`.
export async function openPage(browser, url, { viewport = DESKTOP, storage, init, beforeLoad, timezoneId } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, locale: 'ko-KR', ...(timezoneId ? { timezoneId } : {}) });
  context.setDefaultTimeout(10000);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  // The seed goes in before the first load only: a reload must show what the
  // page saved since (a mark in session storage is not enough, as a reload
  // soon after a save can come before the tab's session storage shows it).
  let seed = null;
  if (storage !== undefined) {
    const text = typeof storage === 'string' ? storage : JSON.stringify(storage);
    seed = await page.addInitScript(([key, value]) => {
      if (!sessionStorage.getItem('orvane-test-seeded')) {
        localStorage.setItem(key, value);
        sessionStorage.setItem('orvane-test-seeded', '1');
      }
    }, [PREVIEW_KEY, text]);
  }
  if (init) await page.addInitScript(init);
  const dialogs = answerDialogs(page);
  const extra = beforeLoad ? await beforeLoad(page) : {};
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  if (seed) await seed.dispose();
  return { ...extra, context, page, errors, dialogs, close: () => context.close() };
}

// Answers confirm and prompt dialogs from a queue (true/false for confirm,
// a text or null for prompt) and remembers every message. An unexpected
// dialog is dismissed and recorded, so tests notice it.
export function answerDialogs(page) {
  const queue = [];
  const seen = [];
  page.on('dialog', async (dialog) => {
    seen.push({ type: dialog.type(), message: dialog.message() });
    const answer = queue.length ? queue.shift() : undefined;
    if (answer === undefined || answer === false || answer === null) await dialog.dismiss();
    else if (dialog.type() === 'prompt') await dialog.accept(answer === true ? '' : String(answer));
    else await dialog.accept();
  });
  return {
    seen,
    next: (...answers) => queue.push(...answers),
    messages: () => seen.map((d) => d.message),
  };
}

export async function toastText(page) {
  return page.locator('#toast').textContent();
}

// Waits until the toast shows exactly `text` (a string) or matches `text`
// (a RegExp), and is visible.
export async function expectToast(page, text, timeout = 4000) {
  await page.waitForFunction(([want, isRegex]) => {
    const box = document.getElementById('toast');
    const shown = box.classList.contains('show');
    const value = box.textContent;
    return shown && (isRegex ? new RegExp(want).test(value) : value === want);
  }, [text instanceof RegExp ? text.source : text, text instanceof RegExp], { timeout });
  return toastText(page);
}

export async function storedPreview(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) || 'null'), PREVIEW_KEY);
}

export async function visibleView(page) {
  return page.evaluate(() => [...document.querySelectorAll('main > section.view')]
    .filter((section) => !section.hidden && getComputedStyle(section).display !== 'none')
    .map((section) => section.id));
}

export async function lines(page, selector) {
  return page.locator(selector).evaluateAll((nodes) => nodes.map((node) => node.textContent));
}

export async function goTo(page, selector, view) {
  await page.click(selector);
  assert.deepEqual(await visibleView(page), [view]);
}

export function noPageErrors(errors) {
  assert.deepEqual(errors, [], 'the page script threw');
}

export function step(type, extra = {}) {
  return { type, delay_ms: 0, ...extra };
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a truthy value or the deadline passes.
export async function until(probe, { timeout = 5000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

export async function importFile(page, content, name = 'orvane.json') {
  const buffer = Buffer.from(typeof content === 'string' ? content : JSON.stringify(content));
  await page.setInputFiles('#importJSON', { name, mimeType: 'application/json', buffer });
}

// One browser and one page server for a test file; the suites read them
// from the returned record once `before` has run.
export function useBrowser(hooks) {
  const ctx = {};
  hooks.before(async () => {
    ctx.browser = await launchBrowser();
    ctx.server = await startPageServer();
  });
  hooks.after(async () => {
    if (ctx.browser) await ctx.browser.close();
    if (ctx.server) await ctx.server.close();
  });
  return ctx;
}

// The two ways the page starts as a preview: opened from a file, or served
// with the "demo" query parameter (then under the agent's CSP).
export const PREVIEW_MODES = [
  { name: 'file', url: () => PAGE_FILE_URL },
  { name: '?demo', url: (ctx) => ctx.server.base + '?demo' },
];

export async function openMore(page, view) {
  const details = page.locator(`#view-${view} details.more`);
  if (!(await details.evaluate((node) => node.open))) await details.locator('summary').click();
}

// Clears the toast, runs `action` and waits for the toast it must show, so a
// message repeated from an earlier action cannot pass for the new one.
export async function toastAfter(page, action, text, timeout) {
  await page.evaluate(() => {
    const box = document.getElementById('toast');
    box.classList.remove('show');
    box.textContent = '';
  });
  await action();
  return expectToast(page, text, timeout);
}
