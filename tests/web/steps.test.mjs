// The step families beyond the plain fields, in the editor and the preview:
// typing, double-clicks, picture waits, marks, jumps and outcomes, windows.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, storedPreview, noPageErrors, step, openMore, expectToast,
} from './lib/harness.mjs';
import { holdClock } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const DESKTOP = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

async function openEditor(events, { viewport = DESKTOP, url = PAGE_FILE_URL } = {}) {
  const opened = await openPage(ctx.browser, url, { viewport, storage: { events, profiles: {} } });
  const { page } = opened;
  await page.click('#chooseRecord');
  await openMore(page, 'record');
  await page.click('#openTimelineRecord');
  return opened;
}

const stored = async (page) => (await storedPreview(page)).events;
const part = (page, row, label) => page.locator('.step-row').nth(row).locator('.step-part', { hasText: label })
  .locator('input, select, textarea').first();

// Sets a control's value as typing or pasting would, then leaves it.
async function enter(control, value) {
  await control.evaluate((node, text) => {
    node.value = text;
    node.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

// No row is wider than the list that holds it.
async function rowsFit(page) {
  return page.locator('.step-row').evaluateAll((rows) => rows.every((row) => row.scrollWidth <= row.clientWidth + 1
    && row.getBoundingClientRect().right <= document.documentElement.clientWidth + 1));
}

describe('typing steps and double-clicks', () => {
  test('the editor edits the text and its gap, and keeps the fields it does not know', async () => {
    const typed = step('type_text', { text: '안녕', label: '처음', future: { kept: [1, 2] } });
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, close } = await openEditor([typed], { viewport });
      try {
        assert.equal(await page.textContent('.step-row .step-type'), '글자 입력');
        const text = part(page, 0, '입력할 글자');
        assert.equal(await text.evaluate((node) => node.tagName), 'TEXTAREA');
        assert.equal(await text.inputValue(), '안녕');
        await enter(text, '첫 줄\r\n둘째 줄\r셋째\n😀');
        assert.deepEqual((await stored(page))[0], { ...typed, text: '첫 줄\n둘째 줄\n셋째\n😀' });
        // Each edit of the gap: typed, kept (undefined: left out, the default).
        for (const [value, want] of [['1500', 1000], ['12.4', 12], ['-3', undefined], ['250', 250]]) {
          await enter(part(page, 0, '글자 간격(ms)'), value);
          assert.equal((await stored(page))[0].char_delay_ms, want, `gap "${value}"`);
          assert.equal(await part(page, 0, '글자 간격(ms)').inputValue(), String(want ?? 0));
        }
        assert.deepEqual((await stored(page))[0].future, { kept: [1, 2] });
        assert.equal((await stored(page))[0].label, '처음');
        assert.ok(await rowsFit(page), `the row fits at ${viewport.width} px`);
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  test('"+ 글자 입력" adds a typing step', async () => {
    const { page, close } = await openEditor([]);
    try {
      assert.equal(await page.textContent('#addTimelineText'), '+ 글자 입력');
      await page.click('#addTimelineText');
      assert.deepEqual(await stored(page), [{ type: 'type_text', text: '안녕하세요', delay_ms: 0 }]);
    } finally {
      await close();
    }
  });

  test('clicks offer a double-click, written as count 2 and left out when single', async () => {
    const events = [step('click', { x: 1, y: 2, button: 'left' }), step('click_here', { button: 'right', count: 2 })];
    const { page, close } = await openEditor(events);
    try {
      const box = (row) => part(page, row, '두 번 클릭');
      assert.equal(await box(0).isChecked(), false);
      assert.equal(await box(1).isChecked(), true);
      await box(0).check();
      await box(1).uncheck();
      assert.deepEqual(await stored(page), [{ ...events[0], count: 2 }, step('click_here', { button: 'right' })]);
      await box(0).uncheck();
      assert.deepEqual((await stored(page))[0], events[0]);
    } finally {
      await close();
    }
  });

  test('the preview types the text at its gap divided by the speed', async () => {
    const events = [step('type_text', { text: '가나다', char_delay_ms: 1000 }), step('type_text', { text: 'ab' })];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await openMore(page, 'record');
      await page.selectOption('#recordSpeed', '2');
      await page.click('#recordPlay');
      const typed = () => page.textContent('#previewTyped');
      await page.clock.runFor(100);
      assert.equal(await typed(), '체험 화면에 입력 중: 가');
      await page.clock.runFor(500);
      assert.equal(await typed(), '체험 화면에 입력 중: 가나');
      await page.clock.runFor(1000);
      assert.equal(await typed(), '체험 화면에 입력 중: 가나다ab', 'the second text at once, after the first');
      // Two seconds and the 1.5 s of typing.
      await page.clock.runFor(1800);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
      assert.equal(await page.isHidden('#previewTyped'), true);
    } finally {
      await close();
    }
  });
});
