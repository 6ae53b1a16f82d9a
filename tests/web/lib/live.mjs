// Helpers of the page tests against the test agent: the page opened with its
// requests and toasts recorded, a barrier after the page's requests, and the
// page's clock held by the test.
import { openPage, launchBrowser } from './harness.mjs';
import { startAgent } from './agent.mjs';

// Every toast text shown, in order, recorded from before the page script runs.
export const TOAST_LOG = `
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive' || window.__toasts) return;
    window.__toasts = [];
    const box = document.getElementById('toast');
    new MutationObserver(() => window.__toasts.push(box.textContent))
      .observe(box, { childList: true, characterData: true, subtree: true });
  });
`;

// Every request of the page to /api/, with its headers, body and times.
export function recordRequests(page) {
  const log = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (!url.pathname.startsWith('/api/')) return;
    log.push({ request, method: request.method(), path: url.pathname, headers: request.headers(), body: request.postData(), at: Date.now(), done: null });
  });
  const finish = (request) => {
    const entry = log.find((item) => item.request === request);
    if (entry) entry.done = Date.now();
  };
  page.on('requestfinished', finish);
  page.on('requestfailed', finish);
  return {
    log,
    of: (method, path) => log.filter((item) => item.method === method && item.path === path),
  };
}

export const toasts = (page) => page.evaluate(() => window.__toasts.slice());

// Returns once every request the page has started so far has been seen: a
// request the page makes after them is seen after them. With the page's
// clock held, "nothing was sent" is then a fact, not a guess after a sleep.
let barriers = 0;
export async function settled(page) {
  const mark = `/?barrier=${++barriers}`;
  const seen = page.waitForRequest((request) => request.url().endsWith(mark));
  await page.evaluate((url) => { fetch(url).catch(() => {}); }, mark);
  await seen;
}

// Page timers from here on move only with the test.
export async function holdClock(page) {
  const now = Date.now();
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
}

// Opens `base` with its requests (`requests`) and toasts recorded from the
// start; `routes(page)` may set up routes and the clock before it loads;
// `viewport` and `timezoneId` as for openPage.
export async function openLive(browser, base, { routes, viewport, timezoneId } = {}) {
  return openPage(browser, base, {
    viewport,
    timezoneId,
    init: TOAST_LOG,
    beforeLoad: async (page) => {
      const requests = recordRequests(page);
      if (routes) await routes(page);
      return { requests };
    },
  });
}

// One browser for a suite; each test starts its agent with `start` and opens
// pages with `open`; both are closed and stopped after the test.
export function useLiveAgent(hooks) {
  const live = { browser: null, agent: null, opened: [] };
  hooks.before(async () => { live.browser = await launchBrowser(); });
  hooks.after(async () => { if (live.browser) await live.browser.close(); });
  hooks.beforeEach(() => { live.opened = []; live.agent = null; });
  hooks.afterEach(async () => {
    for (const item of live.opened) await item.close();
    if (live.agent) await live.agent.stop();
  });
  live.start = async (options) => {
    live.agent = await startAgent(options);
    return live.agent;
  };
  live.open = async (options) => {
    const item = await openLive(live.browser, live.agent.base, options);
    live.opened.push(item);
    return item;
  };
  return live;
}
