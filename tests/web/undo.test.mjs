// Undo: the editor's undo and redo of every change to the working macro (its
// buttons, Ctrl+Z and Ctrl+Shift+Z outside text fields), and "되돌리기" beside
// the toast after a step or point is deleted, after the click run's
// reduction and after a saved macro is deleted, putting back exactly what was there.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, step, openMore, storedPreview, expectToast, until,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, holdClock } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', delay_ms: 1000, ...extra });
const stored = async (page) => (await storedPreview(page)).events;
const field = (page, row, label) => page.locator('.step-row').nth(row).locator('.step-field', { hasText: label }).locator('input');
const offer = (page) => page.$eval('#undoBar', (node) => (node.hidden ? null : node.querySelector('#undoText').textContent));

async function openEditor(events) {
  const opened = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events, profiles: {} } });
  await opened.page.click('#chooseRecord');
  await openMore(opened.page, 'record');
  await opened.page.click('#openTimelineRecord');
  return opened;
}

describe('undo and redo in the editor', () => {
  test('every change goes back and forth, by the buttons and by the keys outside fields', async () => {
    const start = [click(1, 1), step('wait', { ms: 500 })];
    const { page, close } = await openEditor(start);
    try {
      assert.equal(await page.isDisabled('#undoEdit'), true);
      await field(page, 0, 'X').fill('5');
      await field(page, 0, 'X').press('Tab');
      const edited = [click(5, 1), step('wait', { ms: 500 })];
      assert.deepEqual(await stored(page), edited);
      await page.click('#addTimelineClick');
      await page.locator('.step-row').nth(2).locator('button[title="위로"]').click();
      const moved = [click(5, 1), click(500, 340), step('wait', { ms: 500 })];
      assert.equal((await stored(page)).length, 3);

      await page.click('#undoEdit');
      await page.click('#undoEdit');
      assert.deepEqual(await stored(page), edited);
      await page.click('#redoEdit');
      assert.equal((await stored(page)).length, 3);
      await page.click('#redoEdit');
      assert.deepEqual((await stored(page)).map((s) => s.type), moved.map((s) => s.type));
      assert.equal(await page.isDisabled('#redoEdit'), true);

      // Keys: not while a field has the focus (it keeps its own undo).
      await field(page, 0, 'X').focus();
      await page.keyboard.press('Control+KeyZ');
      assert.equal((await stored(page)).length, 3, 'a field keeps Ctrl+Z');
      await page.locator('#timelineTitle').evaluate((node) => { node.tabIndex = -1; node.focus(); });
      await page.keyboard.press('Control+KeyZ');
      await page.keyboard.press('Control+KeyZ');
      await page.keyboard.press('Control+KeyZ');
      assert.deepEqual(await stored(page), start);
      assert.equal(await field(page, 0, 'X').inputValue(), '1', 'the rows follow');
      await page.keyboard.press('Control+Shift+KeyZ');
      assert.deepEqual(await stored(page), edited);
      // A new change after an undo drops what could be redone.
      await page.click('#addTimelineWait');
      assert.equal(await page.isDisabled('#redoEdit'), true);
    } finally {
      await close();
    }
  });
});

describe('"되돌리기" beside the toast', () => {
  test('a deleted step comes back at its place; the offer goes after 10 s', async () => {
    const start = [click(1, 1), step('wait', { ms: 500 }), click(2, 2)];
    const { page, close } = await openEditor(start);
    try {
      await holdClock(page);
      await page.locator('.step-row').nth(1).locator('button[title="삭제"]').click();
      assert.equal(await offer(page), '2번 동작을 지웠어요.');
      await page.click('#undoButton');
      await expectToast(page, '되돌렸어요.');
      assert.deepEqual(await stored(page), start);
      assert.equal(await page.locator('.step-row').count(), 3);
      assert.equal(await offer(page), null);

      await page.locator('.step-row').nth(0).locator('button[title="삭제"]').click();
      await page.clock.runFor(9900);
      assert.equal(await offer(page), '1번 동작을 지웠어요.');
      await page.clock.runFor(200);
      assert.equal(await offer(page), null);
    } finally {
      await close();
    }
  });

  test('a deleted point comes back among the other steps', async () => {
    const start = [step('move', { x: 1, y: 1 }), click(1, 1), click(2, 2)];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: start, profiles: {} } });
    try {
      await page.click('#chooseClick');
      await page.click('#pointList [aria-label="1번 삭제"]');
      assert.equal(await offer(page), '1번 클릭 위치를 지웠어요.');
      await page.click('#undoButton');
      assert.deepEqual(await stored(page), start);
    } finally {
      await close();
    }
  });

  test('the click run\'s reduction, taken back during the run, is put back when it ends', async () => {
    const start = [step('move', { x: 3, y: 3 }), click(1, 1), step('key_down', { key: 13 })];
    const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: start, profiles: {} } });
    try {
      await holdClock(page);
      await page.click('#chooseClick');
      dialogs.next(true);
      await page.click('#runClicks');
      assert.equal(await offer(page), '자동 클릭만 남기고 다른 동작 2개를 지웠어요.');
      assert.deepEqual(await stored(page), [click(1, 1)]);
      await page.click('#undoButton');
      await expectToast(page, '실행이 끝나면 원래대로 되돌려 놓을게요.');
      await page.clock.runFor(2100);
      assert.deepEqual(await stored(page), start);
      assert.equal(await page.textContent('#clickReadyText'), '실행 준비');
    } finally {
      await close();
    }
  });

  test('a deleted saved macro is saved back with its settings, its key and its key\'s hold mode (preview)', async () => {
    const storage = {
      events: [], profiles: { 매크로: { events: [click(4, 4)], settings: { clickRepeat: 7 } } },
      hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: { 매크로: 'F9' }, modes: { macros: { 매크로: 'hold' } } },
    };
    const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      await page.click('.menu-item[data-route="saved"]');
      dialogs.next(true);
      await page.locator('.library-row', { hasText: '매크로' }).locator('text=삭제').click();
      await expectToast(page, '저장된 작업을 삭제했어요.');
      assert.equal(await offer(page), '"매크로" 작업을 삭제했어요.');
      await page.click('#undoButton');
      await expectToast(page, '"매크로" 작업을 되살렸어요.');
      const after = await storedPreview(page);
      assert.deepEqual(after.profiles, storage.profiles);
      assert.deepEqual(after.hotkeys.macros, { 매크로: 'F9' });
      assert.deepEqual(after.hotkeys.modes, { macros: { 매크로: 'hold' } });
      assert.equal(await page.locator('.library-row .key-field').textContent(), 'F9');
      assert.equal(await page.locator('.library-row .hold-toggle').getAttribute('aria-pressed'), 'true');
    } finally {
      await close();
    }
  });
});

describe('"되돌리기" through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('a deleted saved macro is read before it goes and saved back as it was', async () => {
    const agent = await live.start();
    const steps = [click(4, 4), step('wait', { ms: 20 })];
    await agent.post('api/events', { events: steps });
    await agent.post('api/profiles/save', { name: '매크로', settings: { clickRepeat: 7, recordSpeed: 2 } });
    await agent.post('api/hotkeys', { macros: { 매크로: 'F9' }, modes: { macros: { 매크로: 'hold' } } });
    await agent.post('api/events', { events: [click(9, 9)] });
    const { page, dialogs } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    dialogs.next(true);
    await page.locator('.library-row', { hasText: '매크로' }).locator('text=삭제').click();
    await expectToast(page, '저장된 작업을 삭제했어요.');
    assert.deepEqual((await agent.get('api/profiles')).profiles, []);
    await page.click('#undoButton');
    await expectToast(page, '"매크로" 작업을 되살렸어요.');
    assert.deepEqual((await agent.get('api/profiles')).profiles, ['매크로']);
    const back = await agent.post('api/profiles/read', { name: '매크로' });
    assert.deepEqual(back.settings, { clickRepeat: 7, recordSpeed: 2 });
    assert.deepEqual(back.events.map((s) => [s.type, s.x ?? null, s.ms ?? null]), [['click', 4, null], ['wait', null, 20]]);
    const keys = await agent.get('api/hotkeys');
    assert.deepEqual([keys.macros, keys.modes], [{ 매크로: 'F9' }, { macros: { 매크로: 'hold' } }], 'the key and its hold mode');
    assert.deepEqual((await agent.events()).map((s) => s.x), [9], 'the working macro stays');
    await until(async () => (await page.locator('.library-row .key-field').textContent()) === 'F9', { what: 'the key shown' });
  });
});
