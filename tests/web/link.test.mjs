// The page's link to the agent beyond the basic flows: several tabs on one
// agent, controls while their request is under way, a fetch that fails after
// a stop or load, the last edit when the tab closes, the connection label and
// the icon, and what the agent tells about runs (the last run, warnings before
// a run, the recording's hook notice). Runs against the test agent; answers
// of endpoints it may not have yet are given by page routes.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, openPage, expectToast, step, until, toastAfter, lines, PAGE_FILE_URL, WEB,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, settled, holdClock } from './lib/live.mjs';

const skip = agentMissing();
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });
const firstX = (page) => page.inputValue('[aria-label="1번 X 좌표"]');
const RUNNING = 'Ctrl, Shift, Alt 또는 Win 키가 눌려 있어 기다리는 중이에요. 키에서 손을 떼면 바로 시작해요.';

function lastRun(fields) {
  return {
    run: {
      actualMs: 0, ended: 'finished', error: '', id: 1, maxLateMs: 0, meanLateMs: 0, nominalMs: 0,
      p99LateMs: 0, passes: 1, speed: 1, steps: 1, waiting: '', ...fields,
    },
  };
}

// Answers `pattern` with whatever `answer()` gives at the time of the request.
function stub(page, pattern, answer) {
  return page.route(pattern, (route) => route.fulfill({ json: answer() }));
}

// Holds the first request to `pattern` until `release()`; `reached` resolves
// when it arrives. Later requests pass.
async function holdFirst(page, pattern) {
  let reached;
  let release;
  const arrived = new Promise((resolve) => { reached = resolve; });
  const released = new Promise((resolve) => { release = resolve; });
  let seen = 0;
  await page.route(pattern, async (route) => {
    if (seen++ === 0) {
      reached();
      await released;
    }
    await route.continue();
  });
  return { arrived, release };
}

// GET /api/events fails with 500 while `failing` is set.
async function breakReload(page) {
  const state = { failing: false };
  await page.route('**/api/events', (route) => {
    if (state.failing && route.request().method() === 'GET') return route.fulfill({ status: 500, body: 'boom\n' });
    return route.continue();
  });
  return state;
}

describe('the page and the agent', { skip }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const open = live.open;
  let agent;

  describe('the connection label names the agent\'s desktop', () => {
    const cases = [
      { name: 'Linux', reply: { json: { os: 'linux', version: '7.0.0-beta1' } }, label: 'Linux 연결됨' },
      { name: 'Windows', reply: { json: { os: 'windows', version: '7.0.0-beta1' } }, label: 'Windows 연결됨' },
      { name: 'an agent without /api/about', reply: { status: 404, body: '404 page not found\n' }, label: 'Windows 연결됨' },
    ];
    for (const c of cases) {
      test(c.name, async () => {
        agent = await live.start();
        const { page } = await open({ routes: (p) => p.route('**/api/about', (route) => route.fulfill(c.reply)) });
        assert.equal(await page.getAttribute('#connection', 'data-kind'), 'online');
        assert.equal(await page.textContent('#connectionLabel'), c.label);
      });
    }
  });

  test('the browser finds the page\'s icon, at its link and at /favicon.ico', async () => {
    agent = await live.start();
    const failed = [];
    const { page } = await open({
      routes: (p) => p.on('response', (response) => {
        const { pathname } = new URL(response.url());
        if (response.status() >= 400 && !pathname.startsWith('/api/')) failed.push(pathname);
      }),
    });
    const mark = fs.readFileSync(path.join(WEB, 'favicon.svg'));
    const href = await page.evaluate(() => document.querySelector('link[rel="icon"]').href);
    for (const url of [href, agent.base + 'favicon.ico']) {
      const reply = await fetch(url);
      assert.equal(reply.status, 200, url);
      assert.equal(reply.headers.get('content-type'), 'image/svg+xml', url);
      assert.ok(Buffer.from(await reply.arrayBuffer()).equals(mark), url);
    }
    await settled(page);
    assert.deepEqual(failed, []);
  });

  describe('another tab changed the agent\'s macro', () => {
    const returns = [
      { name: 'the window gets the focus', fire: () => window.dispatchEvent(new Event('focus')) },
      { name: 'the tab becomes visible', fire: () => document.dispatchEvent(new Event('visibilitychange')) },
    ];
    for (const back of returns) {
      test(`${back.name}: the macro is fetched first, and the next edit builds on it`, async () => {
        agent = await live.start();
        await agent.post('api/events', { events: [click(9, 9)] });
        await agent.post('api/profiles/save', { name: 'B' });
        await agent.post('api/events', { events: [click(1, 1)] });
        const { page } = await open();
        await page.click('#chooseClick');
        assert.equal(await firstX(page), '1');
        // What the other tab does when it loads a saved macro.
        await agent.post('api/profiles/load', { name: 'B' });
        await page.evaluate(back.fire);
        await until(async () => (await firstX(page)) === '9', { what: 'the other tab\'s macro' });
        await page.click('#addPoint');
        await until(async () => (await agent.events()).length === 2, { what: 'the autosave' });
        assert.deepEqual(await agent.events(), [click(9, 9), click(500, 340, { delay_ms: 1000 })]);
      });
    }
  });

  describe('a control stays disabled while its request is under way', () => {
    const cases = [
      { control: '#runClicks', view: '#chooseClick', path: '/api/play', shown: '실행 중이에요. F8을 누르면 멈출 수 있어요.' },
      { control: '#recordPlay', view: '#chooseRecord', path: '/api/play', shown: '실행 중이에요. F8을 누르면 멈출 수 있어요.' },
      { control: '#recordMainButton', view: '#chooseRecord', path: '/api/record', shown: 'Linux 전체 화면 녹화를 시작했어요.', confirm: true },
      { control: '#selectOnScreen', view: '#chooseClick', path: '/api/overlay', shown: 'Linux 화면에서 클릭 아이콘을 배치하고 Enter로 완료하세요.' },
    ];
    for (const c of cases) {
      test(`${c.control} (${c.path})`, async () => {
        agent = await live.start();
        await agent.post('api/events', { events: [click(1, 1)] });
        const { page, requests, dialogs } = await open();
        const held = await holdFirst(page, '**' + c.path);
        await page.click(c.view);
        if (c.confirm) dialogs.next(true, true);
        await page.click(c.control);
        await held.arrived;
        assert.equal(await page.isDisabled(c.control), true, 'disabled while the request is under way');
        await page.$eval(c.control, (control) => control.click());
        held.release();
        await expectToast(page, c.shown);
        await settled(page);
        assert.equal(requests.of('POST', c.path).length, 1, 'one request');
        assert.equal(dialogs.seen.length, c.confirm ? 1 : 0, 'asked once at most');
        await agent.post('api/stop');
      });
    }
  });

  test('a stop whose reload fails says so, and the stale list is never sent', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    const { page, requests, dialogs } = await open();
    const reload = await breakReload(page);
    await page.click('#chooseRecord');
    dialogs.next(true);
    await page.click('#recordMainButton');
    await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
    reload.failing = true;
    await page.click('#recordStopButton');
    await expectToast(page, '중지했어요. 다만 작업 목록을 불러오지 못했어요: boom');
    assert.equal(await page.textContent('#recordStatus .status-text'), '녹화 대기 중');
    assert.equal((await agent.status()).mode, 'idle');

    // The page still shows the list from before the recording.
    await page.click('#view-record .back-link');
    await page.click('#chooseClick');
    await holdClock(page);
    await page.click('#addPoint');
    await page.click('#addPoint');
    await page.clock.runFor(2000);
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 0, 'the stale list is not autosaved');
    await page.click('#runClicks');
    await expectToast(page, '실행 실패: 작업 목록을 아직 받아오지 못했어요. 잠시 후 다시 해 주세요');
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length + requests.of('POST', '/api/play').length, 0,
      'nor sent to be played');

    reload.failing = false;
    const held = await agent.events();
    await until(async () => (await page.locator('.point-row').count()) === held.filter((s) => s.type === 'click').length,
      { what: 'a poll to fetch the agent\'s list' });
    assert.deepEqual(await agent.events(), held);
  });

  test('a load whose reload fails says so, and the old list never lands on the loaded one', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(7, 7)] });
    await agent.post('api/profiles/save', { name: 'P' });
    await agent.post('api/events', { events: [click(1, 1)] });
    const { page, requests, dialogs } = await open();
    const reload = await breakReload(page);
    await page.click('#chooseClick');
    await holdClock(page);
    await page.click('#addPoint');
    reload.failing = true;
    await page.click('.menu-item[data-route="saved"]');
    dialogs.next(true);
    await page.click('.library-row >> text=불러오기');
    await expectToast(page, '작업을 불러왔지만 목록을 아직 받아오지 못했어요: boom');
    await page.clock.runFor(2000);
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 0, 'the old list is not autosaved');
    assert.deepEqual(await agent.events(), [click(7, 7)]);

    reload.failing = false;
    await until(async () => (await firstX(page)) === '7', { what: 'a poll to fetch the loaded list' });
  });

  test('an edit waiting for its autosave reaches the agent when the tab closes', async () => {
    agent = await live.start();
    const { page, requests } = await open();
    await page.click('#chooseClick');
    await holdClock(page);
    await page.click('#addPoint');
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 0, 'the autosave is still waiting');
    await page.goto('about:blank');
    await until(async () => (await agent.events()).length === 1, { what: 'the flushed save' });
    // The agent takes a list only with its token.
    assert.deepEqual(await agent.events(), [click(500, 340, { delay_ms: 1000 })]);
  });

  test('an autosave already under way when the tab closes still reaches the agent', async () => {
    agent = await live.start();
    let held = null;
    const { page } = await open({
      // The first save stalls on its way to the agent; later requests pass.
      routes: (p) => p.route('**/api/events', (route) => {
        if (route.request().method() === 'POST' && !held) {
          held = route;
          return;
        }
        route.continue().catch(() => {});
      }),
    });
    await page.click('#chooseClick');
    await holdClock(page);
    await page.click('#addPoint');
    await page.clock.runFor(700);
    await until(() => held, { what: 'the first autosave' });
    await page.click('#addPoint');
    await page.clock.runFor(700);
    await settled(page);
    await page.goto('about:blank');
    await until(async () => (await agent.events()).length === 2, { what: 'the save under way' });
    assert.deepEqual(await agent.events(), [click(500, 340, { delay_ms: 1000 }), click(500, 340, { delay_ms: 1000 })]);
  });

  test('the last run: nothing before one, why it waits, then one line of text', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    let answer = { run: null };
    const { page } = await open({ routes: (p) => stub(p, '**/api/last-run', () => answer) });
    const report = async (id) => ((await page.locator(id).isVisible()) ? page.textContent(id) : null);
    await page.click('#chooseClick');
    assert.equal(await report('#clickRunReport'), null, 'no run yet');

    answer = lastRun({ ended: 'running', waiting: 'modifiers', id: 1 });
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    await until(async () => (await report('#clickRunReport')) === RUNNING, { what: 'the waiting line' });

    answer = lastRun({ ended: 'finished', id: 1, actualMs: 4020.4, nominalMs: 4000, maxLateMs: 1.34, steps: 10 });
    await page.click('#stopClicks');
    const line = '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요.';
    await until(async () => (await report('#clickRunReport')) === line, { what: 'the report line' });
    await page.click('#view-click .back-link');
    await page.click('#chooseRecord');
    assert.equal(await report('#recordRunReport'), line);

    // A text from the agent stays text.
    answer = lastRun({ ended: 'failed', id: 2, actualMs: 1000, error: '<b id="bold">굵게</b>' });
    const again = await open({ routes: (p) => stub(p, '**/api/last-run', () => answer) });
    await again.page.click('#chooseRecord');
    assert.equal(await again.page.textContent('#recordRunReport'), '마지막 실행이 1.00초 만에 멈췄어요: <b id="bold">굵게</b>');
    assert.equal(await again.page.locator('#bold').count(), 0);
  });

  test('warnings before a run are shown as text, and the run starts anyway', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    let warnings = [
      { code: 'offscreen', count: 2, x: -3000, y: 40 },
      { code: 'wayland' },
      { code: 'elevated', count: '<i id="italic">1</i>', x: 10, y: 20 },
      { code: 'image_missing', count: 3, step: 1, score: 61.4, x: -5, y: 6 },
      { code: 'image_present', count: 1, step: '<b>2</b>', score: 100, x: 7, y: 8 },
      { code: 'unknown-to-this-page' },
    ];
    const { page, requests } = await open({ routes: (p) => stub(p, '**/api/preflight', () => ({ warnings })) });
    await page.click('#chooseClick');
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.deepEqual(await lines(page, '#clickWarnings li'), [
      '위치 2곳이 지금 화면 밖에 있어요 (첫 위치 -3000, 40). 모니터 구성이 바뀌었다면 위치를 다시 정해 주세요.',
      'Wayland 화면이에요. 입력은 X11 창에만 전달되고, 다른 창에서는 동작하지 않을 수 있어요.',
      '위치 0곳이 관리자 권한으로 실행 중인 창 위에 있어요 (첫 위치 10, 20). 실행 도구도 관리자 권한으로 열어야 입력이 전달돼요.',
      '그림 찾기 3개의 그림이 지금 화면에 보이지 않아요 (1번: 가장 비슷한 곳 61\u00a0% (-5, 6)). 실행하면 그림이 나타날 때까지 기다려요. 그림과 찾을 곳을 다시 확인해 주세요.',
      '그림 찾기 1개의 그림이 지금 화면에 그대로 있어요 (1번: 7, 8에서 100\u00a0%). 실행하면 그림이 사라질 때까지 기다려요.',
    ]);
    assert.equal(await page.locator('#italic').count(), 0);
    const [save] = requests.of('POST', '/api/events').slice(-1);
    const [check] = requests.of('GET', '/api/preflight');
    const [play] = requests.of('POST', '/api/play');
    assert.ok(save.done <= check.at && check.at <= play.at, 'saved, then checked, then started');
    assert.equal((await agent.status()).mode, 'playing');
    await page.click('#stopClicks');
    await expectToast(page, '중지했어요.');

    warnings = [];
    await page.click('#view-click .back-link');
    await page.click('#chooseRecord');
    await page.click('#recordPlay');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.equal(await page.locator('#recordWarnings').isVisible(), false);
    await page.click('#recordStopPlay');
  });

  test('a recording whose hooks were put back shows a notice until the next one', async () => {
    agent = await live.start();
    let restored = 0;
    const { page } = await open({ routes: (p) => stub(p, '**/api/notices', () => ({ hooksRestored: restored })) });
    const notice = '녹화가 잠시 끊겨 다시 연결했어요. 끊긴 사이의 동작은 빠졌을 수 있어요.';
    await page.click('#chooseRecord');
    await page.click('#recordMainButton');
    await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
    restored = 1;
    await until(async () => (await page.locator('#recordNotice').isVisible())
      && (await page.textContent('#recordNotice')) === notice, { what: 'the notice' });
    await page.click('#recordStopButton');
    await expectToast(page, '중지했어요.');
    assert.equal(await page.textContent('#recordNotice'), notice, 'kept after the recording');

    restored = 0;
    await page.click('#recordMainButton');
    await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
    assert.equal(await page.locator('#recordNotice').isVisible(), false);
    await page.click('#recordStopButton');
  });
});

test('the preview shows no run report and no warnings', async () => {
  const browser = await launchBrowser();
  try {
    const { page } = await openPage(browser, PAGE_FILE_URL);
    await page.click('#chooseClick');
    await page.click('#addPoint');
    await toastAfter(page, () => page.click('#runClicks'), '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
    await expectToast(page, '체험 실행이 끝났어요.');
    for (const id of ['#clickRunReport', '#clickWarnings', '#recordRunReport', '#recordWarnings', '#recordNotice']) {
      assert.equal(await page.locator(id).isVisible(), false, id);
    }
  } finally {
    await browser.close();
  }
});
