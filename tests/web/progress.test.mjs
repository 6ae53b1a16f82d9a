// A run you can watch: while a run counts down and plays, the click and
// record screens say where it is (from the agent's GET /api/progress, or the
// preview's simulation), and the keyboard's focus moves on to the stop control.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, DESKTOP, step, until, openMore, expectToast,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, holdClock } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });
const PHONE_390 = { width: 390, height: 844 };
const DESKTOP_1440 = { width: 1440, height: 900 };

const progress = (page, id) => page.$eval(id, (node) => (node.hidden ? null : [...node.children].map((line) => line.textContent)));

describe('the preview\'s run, watched', () => {
  for (const viewport of [DESKTOP_1440, PHONE_390]) {
    test(`passes, steps and time at ${viewport.width} px, gone when the run ends`, async () => {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage: { events: [click(1, 1), click(2, 2)] } });
      try {
        await holdClock(page);
        await page.click('#chooseClick');
        await page.fill('#clickRepeat', '4');
        await page.click('#runClicks');
        await page.clock.runFor(10);
        assert.deepEqual(await progress(page, '#clickProgress'), ['반복 1 / 4 · 동작 0 / 2', '지난 시간 0:00 · 남은 시간 0:02']);
        await page.clock.runFor(1100);
        assert.deepEqual(await progress(page, '#clickProgress'), ['반복 3 / 4 · 동작 0 / 2', '지난 시간 0:01 · 남은 시간 0:01']);
        const box = await page.locator('#clickProgress').boundingBox();
        assert.ok(box.width > 0 && box.x >= 0 && box.x + box.width <= viewport.width, 'the lines stand inside the screen');
        await page.clock.runFor(1000);
        assert.equal(await progress(page, '#clickProgress'), null);
        assert.equal(await page.textContent('#toast'), '체험 실행이 끝났어요.');
      } finally {
        await close();
      }
    });
  }

  test('the record screen shows the same; 시작 by keyboard leaves the focus on the stop control', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport: DESKTOP, storage: { events: [click(1, 1)] } });
    try {
      await page.click('#chooseRecord');
      await page.focus('#recordPlay');
      await page.keyboard.press('Enter');
      await expectToast(page, '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'recordStopPlay');
      await until(() => progress(page, '#recordProgress'), { what: 'the progress lines' });
      await page.keyboard.press('Enter');
      await expectToast(page, '체험 실행을 중지했어요.');
      assert.equal(await progress(page, '#recordProgress'), null);
      await page.click('#view-record .back-link');
      await page.click('#chooseClick');
      await page.focus('#runClicks');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'stopClicks');
    } finally {
      await close();
    }
  });
});

describe('a run through the agent, watched', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('the countdown, then the pass, the steps and the time; asked only while it plays', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(10, 20, { delay_ms: 100 }), step('wait', { ms: 60000 })] });
    const { page, requests } = await live.open();
    await page.click('#chooseRecord');
    await page.fill('#recordRepeat', '2');
    await page.click('#recordPlay');
    const counting = await until(() => progress(page, '#recordProgress'), { what: 'the countdown' });
    assert.match(counting[0], /^[123]초 뒤에 시작해요$/);
    const playing = await until(async () => {
      const lines = await progress(page, '#recordProgress');
      return lines && lines.length === 2 && lines[0].endsWith('동작 1 / 2') && lines;
    }, { timeout: 6000, what: 'the first step done' });
    assert.equal(playing[0], '반복 1 / 2 · 동작 1 / 2');
    assert.match(playing[1], /^지난 시간 0:0\d · 남은 시간 2:00$/);
    assert.deepEqual(await progress(page, '#clickProgress'), playing, 'the click screen shows the same');
    assert.ok(requests.of('GET', '/api/progress').every((r) => !r.headers['x-macro-token']), 'no token needed');
    await page.click('#recordStopPlay');
    await expectToast(page, '중지했어요.');
    assert.equal(await progress(page, '#recordProgress'), null);
    const asked = requests.of('GET', '/api/progress').length;
    const polls = requests.of('GET', '/api/status').length;
    await until(() => requests.of('GET', '/api/status').length >= polls + 2, { what: 'two status polls' });
    assert.equal(requests.of('GET', '/api/progress').length, asked, 'idle: progress is not asked');
    assert.equal((await agent.get('api/progress')).run.ended, true);
  });
});
