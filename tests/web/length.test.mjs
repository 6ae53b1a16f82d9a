// How long a run goes on: by its repeat count, until stopped, or for some
// minutes, chosen beside the count on the click and record screens, sent in
// the play request, saved with the macro's settings, told while it plays,
// and simulated by the preview.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, DESKTOP, PHONE, step, until, expectToast, storedPreview, noPageErrors,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, holdClock } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });

const progress = (page, id) => page.$eval(id, (node) => (node.hidden ? null : [...node.children].map((line) => line.textContent)));
// What the length part of a screen shows: the option chosen and which of its parts are visible.
const shown = (page, kind) => page.evaluate((k) => {
  const visible = (id) => !document.getElementById(id).hidden;
  return {
    chosen: document.querySelector(`input[name="${k}Length"]:checked`).value,
    count: visible(`${k}CountPart`),
    minutes: visible(`${k}MinutesPart`),
    note: visible(`${k}StoppedNote`) ? document.getElementById(`${k}StoppedNote`).textContent : null,
  };
}, kind);
const choose = (page, kind, label) => page.locator(`#${kind}Length label`, { hasText: label }).click();

describe('the run length in the preview', () => {
  for (const viewport of [DESKTOP, PHONE]) {
    test(`the three choices at ${viewport.width} px: each shows its own field and the summary says it`, async () => {
      const { page, errors, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage: { events: [click(1, 1), click(2, 2)] } });
      try {
        await page.click('#chooseClick');
        const labels = await page.locator('#clickLength label').allTextContents();
        assert.deepEqual(labels, ['반복 횟수', '멈출 때까지', '몇 분 동안']);
        assert.deepEqual(await shown(page, 'click'), { chosen: 'count', count: true, minutes: false, note: null });
        assert.equal(await page.textContent('#clickSummary'), '2곳을 10번 반복해요');

        await choose(page, 'click', '멈출 때까지');
        assert.deepEqual(await shown(page, 'click'), {
          chosen: 'stopped', count: false, minutes: false, note: 'F8키나 중지 버튼을 누를 때까지 계속 반복해요.',
        });
        assert.equal(await page.textContent('#clickSummary'), '2곳을 멈출 때까지 반복해요');

        await choose(page, 'click', '몇 분 동안');
        assert.deepEqual(await shown(page, 'click'), { chosen: 'minutes', count: false, minutes: true, note: null });
        assert.equal(await page.textContent('#clickSummary'), '2곳을 10분 동안 반복해요');
        // Typed minutes are read within 1 to 1,440, an empty field as 0, as every field of the page.
        for (const [typed, said] of [['25', '25분'], ['0', '1분'], ['5000', '1440분'], ['', '1분'], ['2.6', '3분']]) {
          await page.fill('#clickMinutesField', typed);
          assert.equal(await page.textContent('#clickSummary'), `2곳을 ${said} 동안 반복해요`, typed);
        }
        const box = await page.locator('#clickLength').boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= viewport.width, 'the choices stand inside the screen');
        for (const option of await page.locator('#clickLength label').all()) {
          assert.ok((await option.boundingBox()).height >= (viewport === PHONE ? 44 : 24), 'each choice is easy to hit');
        }

        await page.click('#view-click .back-link');
        await page.click('#chooseRecord');
        assert.deepEqual(await shown(page, 'record'), { chosen: 'count', count: true, minutes: false, note: null }, 'each screen has its own');
        await choose(page, 'record', '멈출 때까지');
        assert.equal((await shown(page, 'record')).chosen, 'stopped');
        assert.equal((await shown(page, 'click')).chosen, 'minutes');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });
  }

  test('until stopped plays pass after pass, told as such, until the stop', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [click(1, 1), click(2, 2)] } });
    try {
      await holdClock(page);
      await page.click('#chooseClick');
      await choose(page, 'click', '멈출 때까지');
      await page.click('#runClicks');
      await page.clock.runFor(10);
      assert.deepEqual(await progress(page, '#clickProgress'), ['1번째 반복 · 동작 0 / 2 · 멈출 때까지', '지난 시간 0:00']);
      await page.clock.runFor(62500);
      assert.deepEqual(await progress(page, '#clickProgress'), ['63번째 반복 · 동작 1 / 2 · 멈출 때까지', '지난 시간 1:03']);
      assert.equal(await page.textContent('#clickReadyText'), '동작 중');
      await page.click('#stopClicks');
      await expectToast(page, '체험 실행을 중지했어요.');
      assert.equal(await progress(page, '#clickProgress'), null);
    } finally {
      await close();
    }
  });

  test('a run for some minutes counts down in minutes, then seconds, and ends at its time', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [step('wait', { ms: 10 }), click(1, 1)] } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await choose(page, 'record', '몇 분 동안');
      await page.fill('#recordMinutesField', '2');
      await page.click('#recordPlay');
      await page.clock.runFor(10);
      assert.deepEqual(await progress(page, '#recordProgress'), ['1번째 반복 · 동작 0 / 2 · 2분 동안', '지난 시간 0:00 · 남은 시간 2분']);
      await page.clock.runFor(60000);
      assert.deepEqual(await progress(page, '#recordProgress'), ['61번째 반복 · 동작 0 / 2 · 2분 동안', '지난 시간 1:00 · 남은 시간 1분']);
      await page.clock.runFor(15000);
      assert.deepEqual((await progress(page, '#recordProgress'))[1], '지난 시간 1:15 · 남은 시간 45초');
      await page.clock.runFor(44900);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
      assert.equal(await page.textContent('#toast'), '체험 실행이 끝났어요.');
    } finally {
      await close();
    }
  });

  test('a macro key plays its macro for as long as it was saved to', async () => {
    const storage = {
      events: [click(1, 1)],
      profiles: { 계속: { events: [click(5, 5)], settings: { clickRepeat: 2, clickUntilStopped: 1 } } },
      hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: { 계속: 'Ctrl+1' } },
    };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      await holdClock(page);
      await page.click('#chooseClick');
      await page.keyboard.press('Control+1');
      await page.clock.runFor(60010);
      assert.deepEqual(await progress(page, '#clickProgress'), ['61번째 반복 · 동작 0 / 1 · 멈출 때까지', '지난 시간 1:00']);
      assert.equal((await shown(page, 'click')).chosen, 'stopped');
      await page.keyboard.press('F8');
      await expectToast(page, '체험 실행을 중지했어요.');
    } finally {
      await close();
    }
  });

  test('a saved macro with both rows plays until stopped, as the agent plays it, and is saved back with one', async () => {
    const profiles = { 둘다: { events: [click(1, 1)], settings: { clickUntilStopped: 1, clickMinutes: 30, recordMinutes: 5000 } } };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [], profiles } });
    try {
      await page.click('.menu-item[data-route="saved"]');
      await page.locator('.library-row', { hasText: '둘다' }).locator('text=불러오기').click();
      await expectToast(page, '작업을 불러왔어요.');
      assert.equal((await shown(page, 'click')).chosen, 'stopped');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 멈출 때까지 반복해요');
      assert.equal(await page.inputValue('#recordMinutesField'), '1440', 'minutes beyond the range are cut to it');
      await page.click('.menu-item[data-route="saved"]');
      await page.fill('#saveName', '다시');
      await page.click('#saveNamed');
      const { settings } = (await storedPreview(page)).profiles['다시'];
      assert.deepEqual([settings.clickUntilStopped, settings.clickMinutes, settings.recordUntilStopped, settings.recordMinutes], [1, 0, 0, 1440]);
    } finally {
      await close();
    }
  });

  test('a run whose loop goes on until stopped tells no time left', async () => {
    const endless = [step('wait', { ms: 10, label: 'B' }), step('jump', { to: 'B', times: 0 })];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: endless } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      await page.clock.runFor(5010);
      assert.deepEqual(await progress(page, '#recordProgress'), ['반복 1 / 1 · 동작 0 / 2', '지난 시간 0:05']);
    } finally {
      await close();
    }
  });

  test('the choice is saved with the macro and comes back with it; an older save leaves it', async () => {
    const profiles = { 예전: { events: [click(1, 1)], settings: { clickRepeat: 7 } } };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [click(1, 1)], profiles } });
    try {
      await page.click('#chooseClick');
      await choose(page, 'click', '몇 분 동안');
      await page.fill('#clickMinutesField', '30');
      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      await choose(page, 'record', '멈출 때까지');
      await page.click('.menu-item[data-route="saved"]');
      await page.fill('#saveName', '오래');
      await page.click('#saveNamed');
      const { settings } = (await storedPreview(page)).profiles['오래'];
      assert.deepEqual([settings.clickUntilStopped, settings.clickMinutes, settings.recordUntilStopped, settings.recordMinutes], [0, 30, 1, 0]);

      // Back to the count on both screens, then the saved macro again.
      await page.click('#brandHome');
      await page.click('#chooseClick');
      await choose(page, 'click', '반복 횟수');
      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      await choose(page, 'record', '반복 횟수');
      await page.click('.menu-item[data-route="saved"]');
      await page.locator('.library-row', { hasText: '오래' }).locator('text=불러오기').click();
      await expectToast(page, '작업을 불러왔어요.');
      assert.deepEqual(await shown(page, 'click'), { chosen: 'minutes', count: false, minutes: true, note: null });
      assert.equal(await page.inputValue('#clickMinutesField'), '30');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 30분 동안 반복해요');
      assert.equal((await shown(page, 'record')).chosen, 'stopped');

      await page.click('.menu-item[data-route="saved"]');
      await page.locator('.library-row', { hasText: '예전' }).locator('text=불러오기').click();
      await expectToast(page, '작업을 불러왔어요.');
      assert.equal((await shown(page, 'click')).chosen, 'minutes', 'a save without the rows leaves the choice');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 30분 동안 반복해요');
    } finally {
      await close();
    }
  });
});

describe('the run length through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('the play request carries until_stopped or minutes beside the count, never both', async () => {
    const agent = await live.start();
    const cases = [
      ['click', '반복 횟수', null, {}],
      ['click', '멈출 때까지', null, { until_stopped: true }],
      ['click', '몇 분 동안', '90', { minutes: 90 }],
      ['record', '멈출 때까지', null, { until_stopped: true }],
      ['record', '몇 분 동안', null, { minutes: 10 }],
      ['record', '몇 분 동안', '', { minutes: 1 }],
    ];
    for (const [kind, label, minutes, sent] of cases) {
      await agent.post('api/events', { events: kind === 'click' ? [click(1, 1, { delay_ms: 200 })] : [step('wait', { ms: 200 }), click(1, 1)] });
      const { page, requests, errors } = await live.open();
      await page.click(kind === 'click' ? '#chooseClick' : '#chooseRecord');
      if (kind === 'click') await page.fill('#clickRepeat', '3');
      await choose(page, kind, label);
      if (minutes !== null) await page.fill(`#${kind}MinutesField`, minutes);
      await page.click(kind === 'click' ? '#runClicks' : '#recordPlay');
      await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
      const body = JSON.parse(requests.of('POST', '/api/play')[0].body);
      const base = { repeat: kind === 'click' ? 3 : 1, speed: 1, countdown: 3, jitter: 0, scatter: 0 };
      assert.deepEqual(body, { ...base, ...sent }, `${kind} ${label}`);
      await page.click(kind === 'click' ? '#stopClicks' : '#recordStopPlay');
      await expectToast(page, '중지했어요.');
      noPageErrors(errors);
    }
  });

  test('a run whose loop goes on until stopped is told without the time left', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [step('wait', { ms: 50, label: '처음' }), step('jump', { to: '처음', times: 0 })] });
    const { page } = await live.open();
    await page.click('#chooseRecord');
    await page.click('#recordPlay');
    const lines = await until(async () => {
      const now = await progress(page, '#recordProgress');
      return now && now.length === 2 && now;
    }, { timeout: 15000, what: 'the pass under way' });
    assert.match(lines[0], /^반복 1 \/ 1 · 동작 [0-2] \/ 2$/);
    assert.match(lines[1], /^지난 시간 0:0\d$/);
    await page.click('#recordStopPlay');
    await expectToast(page, '중지했어요.');
  });

  test('a run until stopped is told by its pass and the time gone; one for some minutes by the time left', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1, { delay_ms: 100 }), step('wait', { ms: 100 })] });
    for (const [label, how] of [['멈출 때까지', '멈출 때까지'], ['몇 분 동안', '3분 동안']]) {
      const { page } = await live.open();
      await page.click('#chooseRecord');
      await choose(page, 'record', label);
      if (how !== '멈출 때까지') await page.fill('#recordMinutesField', '3');
      await page.click('#recordPlay');
      const lines = await until(async () => {
        const now = await progress(page, '#recordProgress');
        return now && now.length === 2 && /^([3-9]|\d\d+)번째 반복/.test(now[0]) && now;
      }, { timeout: 15000, what: 'the third pass' });
      assert.match(lines[0], new RegExp(`^\\d+번째 반복 · 동작 [0-2] / 2 · ${how}$`));
      if (how === '멈출 때까지') assert.match(lines[1], /^지난 시간 0:0\d$/);
      else assert.match(lines[1], /^지난 시간 0:0\d · 남은 시간 3분$/);
      await page.click('#recordStopPlay');
      await expectToast(page, '중지했어요.');
    }
  });
});
