// Values from names, steps, files and the store are shown as text: markup
// in them is never parsed and never runs. Checked opened as a file (no CSP
// to fall back on) and with ?demo under the agent's CSP.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PREVIEW_MODES, expectToast, storedPreview, noPageErrors, lines, importFile, openMore, sleep, PREVIEW_KEY,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });

const IMG = '<img src=x onerror="window.__pwned=(window.__pwned||[]).concat(\'img\')">';
const SVG = '<svg onload="window.__pwned=(window.__pwned||[]).concat(\'svg\')"></svg>';
const BOLD = '<b id="injected">bold</b>';

async function assertInert(page, errors) {
  await sleep(200);
  const found = await page.evaluate(() => ({
    pwned: window.__pwned || null,
    img: document.querySelectorAll('img').length,
    injected: document.querySelectorAll('#injected, svg[onload], [onerror]').length,
  }));
  assert.deepEqual(found, { pwned: null, img: 0, injected: 0 });
  noPageErrors(errors);
}

for (const mode of PREVIEW_MODES) {
  describe(`markup injection (${mode.name})`, () => {
    test('a saved name holding markup is listed, announced and confirmed as text', async () => {
      const { page, errors, dialogs, close } = await openPage(ctx.browser, mode.url(ctx));
      try {
        await page.click('.menu-item[data-route="saved"]');
        await page.fill('#saveName', IMG.slice(0, 48));
        await page.click('#saveNamed');
        const name = IMG.slice(0, 48);
        await expectToast(page, `"${name}" 작업을 저장했어요.`);
        assert.deepEqual(await lines(page, '.library-name'), [name]);
        dialogs.next(false);
        await page.click('.library-row >> text=삭제');
        assert.deepEqual(dialogs.messages(), [`"${name}" 작업을 삭제할까요?`]);
        await assertInert(page, errors);
      } finally {
        await close();
      }
    });

    test('an imported step holding markup is shown as text everywhere', async () => {
      const file = {
        events: [
          { type: 'click', x: IMG, y: SVG, button: 'left', delay_ms: 0 },
          { type: 'wait', delay_ms: 0, ms: BOLD },
        ],
        settings: { clickRepeat: IMG, recordSpeed: SVG },
      };
      const { page, errors, close } = await openPage(ctx.browser, mode.url(ctx));
      try {
        await page.click('.menu-item[data-route="saved"]');
        await importFile(page, file);
        await expectToast(page, '파일에서 작업을 불러왔어요.');
        assert.deepEqual((await storedPreview(page)).events, file.events);
        await page.click('#brandHome');
        await page.click('#chooseRecord');
        assert.deepEqual(await lines(page, '#recentEvents p'), [`1. 클릭 (${IMG}, ${SVG})`, '2. 대기']);
        await openMore(page, 'record');
        await page.click('#openTimelineRecord');
        assert.equal(await page.locator('.step-row').count(), 2);
        await page.click('#timelineBack');
        await page.click('#view-record .back-link');
        await page.click('#chooseClick');
        assert.equal(await page.locator('.point-row').count(), 1);
        assert.equal(await page.inputValue('#clickRepeat'), '10', 'markup is no number: the setting stays');
        await assertInert(page, errors);
      } finally {
        await close();
      }
    });

    test('a file that is markup, not JSON, is refused with the message as text', async () => {
      const { page, errors, close } = await openPage(ctx.browser, mode.url(ctx));
      try {
        await page.click('.menu-item[data-route="saved"]');
        await importFile(page, IMG + BOLD);
        const shown = await expectToast(page, /^읽기 실패: /);
        assert.equal(await page.locator('#toast *').count(), 0, `toast holds text only: ${shown}`);
        await assertInert(page, errors);
      } finally {
        await close();
      }
    });

    test('stored steps, types and names holding markup are rendered as text', async () => {
      // JSON.parse makes "__proto__" an own key, as the page reads it from storage.
      const profiles = JSON.parse('{"__proto__": {"events": [], "settings": {}}}');
      profiles[SVG] = { events: [], settings: {} };
      profiles.constructor = [];
      const storage = {
        events: [{ type: IMG, delay_ms: 0 }, { type: 'click', x: 1, y: 2, button: BOLD, delay_ms: 0 }],
        profiles,
      };
      const { page, errors, dialogs, close } = await openPage(ctx.browser, mode.url(ctx), { storage: JSON.stringify(storage) });
      try {
        await page.click('#chooseRecord');
        assert.deepEqual(await lines(page, '#recentEvents p'), [`1. ${IMG}`, '2. 클릭 (1, 2)']);
        await openMore(page, 'record');
        await page.click('#openTimelineRecord');
        assert.equal(await page.locator('.step-row .step-type').first().textContent(), IMG);
        await page.click('.menu-item[data-route="saved"]');
        assert.deepEqual(await lines(page, '.library-name'), [SVG, '__proto__', 'constructor'].sort());
        dialogs.next(true);
        await page.locator('.library-row', { hasText: '__proto__' }).locator('text=불러오기').click();
        await expectToast(page, '작업을 불러왔어요.');
        await page.click('.menu-item[data-route="saved"]');
        dialogs.next(true);
        await page.locator('.library-row', { hasText: 'constructor' }).locator('text=삭제').click();
        await expectToast(page, '저장된 작업을 삭제했어요.');
        // Keys read inside the page: copying the record out would turn "__proto__" into a prototype.
        const keys = await page.evaluate((key) => Object.keys(JSON.parse(localStorage.getItem(key)).profiles), PREVIEW_KEY);
        assert.deepEqual(keys.sort(), [SVG, '__proto__'].sort());
        await assertInert(page, errors);
      } finally {
        await close();
      }
    });
  });
}
