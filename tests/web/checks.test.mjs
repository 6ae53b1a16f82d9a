// The preview tells what the agent would tell: after an import that passes
// the page's own checks, the simulated run, save and apply refuse a macro
// the agent would refuse, with the agent's words (held to the agent by a
// live test); an import too large to keep says so.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, step, openMore, importFile, toastAfter, storedPreview,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });
const colour = (extra = {}) => step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000, ...extra });

// [what is wrong, the macro, the agent's refusal]
const BAD = [
  ['a coordinate "abc"', [click('abc', 2)], 'json: "x" must be an integer, not string'],
  ['a coordinate 1.5', [click(1.5, 2)], 'json: "x" must be an integer without fraction or exponent that fits in 64 bits'],
  ['a colour "red"', [click(1, 1), colour({ color: 'red' })], '2: 색상 값 오류'],
  ['a key code 0', [step('key_down', { key: 0 })], '1: 키 코드 범위 오류'],
  ['a button "up"', [click(1, 1, { button: 'up' })], '1: 클릭 버튼 오류'],
  ['a wheel of 20000', [step('scroll', { x: 1, y: 1, delta: 20000 })], '1: 스크롤 값 오류'],
  ['a wait of -1 ms', [step('wait', { ms: -1 })], '1: 잘못된 대기 시간'],
  ['a colour wait of 0 ms', [colour({ ms: 0 })], '1: 잘못된 대기 시간'],
  ['a point beyond the screen range', [click(100001, 1)], '1: 화면 좌표 범위 오류'],
  ['a triple click', [click(1, 1, { count: 3 })], '1: 클릭 횟수 오류'],
  ['a tolerance of 300', [colour({ tolerance: 300 })], '1: 색상 허용 오차 범위 오류'],
  ['a colour wait "soon"', [colour({ until: 'soon' })], '1: 색상 대기 조건 오류'],
  ['a picture on a click', [click(1, 1, { image: 'iVBOR' })], '1: 그림을 넣을 수 없는 동작'],
  ['a button named as a number', [click(1, 1, { button: 1 })], 'json: "button" must be a string, not number'],
  ['a key named in capitals', [step('key_down', { KEY: 300 })], '1: 키 코드 범위 오류'],
];

describe('the preview refuses what the agent refuses', () => {
  test('an imported macro is taken, then the run, the save and the editor refuse it in the agent\'s words', async () => {
    const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      await page.click('#chooseRecord');
      for (const [what, events, message] of BAD) {
        await toastAfter(page, () => importFile(page, { events }), '파일에서 작업을 불러왔어요.');
        await toastAfter(page, () => page.click('#recordPlay'), `실행 실패: ${message}`);
        assert.equal(await page.textContent('#clickReadyText'), '실행 준비', `${what}: nothing plays`);
      }
      await page.click('.menu-item[data-route="saved"]');
      await page.fill('#saveName', '나쁜 작업');
      await toastAfter(page, () => page.click('#saveNamed'), `저장 실패: ${BAD.at(-1)[2]}`);
      assert.deepEqual((await storedPreview(page)).profiles, {}, 'nothing saved');
      await page.click('#brandHome');
      await page.click('#chooseRecord');
      await openMore(page, 'record');
      await page.click('#openTimelineRecord');
      await toastAfter(page, () => page.click('#applyTimeline'), `수정사항 적용 실패: ${BAD.at(-1)[2]}`);
      assert.deepEqual(dialogs.messages(), []);
    } finally {
      await close();
    }
  });

  test('a run\'s settings out of the agent\'s range are refused with its words', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [click(1, 1), step('wait', { ms: 5 })] } });
    try {
      await page.click('#chooseRecord');
      await page.evaluate(() => { document.getElementById('recordSpeed').value = ''; });
      await toastAfter(page, () => page.click('#recordPlay'), '실행 실패: 반복·속도·카운트다운 설정 오류');
    } finally {
      await close();
    }
  });

  test('an import too large to keep in the browser says so, and is not kept', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [click(1, 1)] } });
    try {
      const note = 'x'.repeat(700);
      const events = Array.from({ length: 20000 }, (_, i) => click(i, 1, { note }));
      await toastAfter(page, () => importFile(page, { events }), '파일을 불러왔지만 너무 커서 이 브라우저에 보관하지 못했어요. 새로 고치면 사라져요.', 15000);
      assert.equal(await page.textContent('#recordCount'), '20000', 'it is there until the page goes');
      assert.equal((await storedPreview(page)).events.length, 1, 'the store keeps what it had');
    } finally {
      await close();
    }
  });
});

describe('the preview\'s words are the agent\'s', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('each bad macro: the agent\'s refusal is the preview\'s', async () => {
    const agent = await live.start();
    const { page } = await live.open();
    const cases = [...BAD.map(([what, events]) => [what, events]), ['a step that is null', [null]], ['a step that is a number', [5]]];
    const pageSays = await page.evaluate((macros) => macros.map((events) => window.Orvane.macroRefusal(events)), cases.map(([, events]) => events));
    const differ = [];
    for (const [i, [what, events]] of cases.entries()) {
      const said = await agent.post('api/events', { events }).then(() => '', (err) => err.message.replace(/^api\/events: 400 /, '').trim());
      if (said !== pageSays[i]) differ.push(`${what}: agent ${JSON.stringify(said)}, page ${JSON.stringify(pageSays[i])}`);
    }
    assert.deepEqual(differ, []);
  });
});
