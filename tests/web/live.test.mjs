// The page against the real agent API: build/linux/tests/orvane-test-agent
// serves the page and the API on a loopback port (ORVANE_TEST_AGENT names
// another binary with the same command line). Skipped while it is not built.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  expectToast, step, until, importFile, openMore, visibleView, lines, WEB, CSP, toastAfter,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, toasts, settled, holdClock } from './lib/live.mjs';
import fs from 'node:fs';
import path from 'node:path';

const skip = agentMissing();
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });

describe('live flows against the test agent', { skip }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const open = live.open;
  let agent;

  test('the agent serves the page files of this tree', async () => {
    agent = await live.start();
    const files = fs.readdirSync(WEB).filter((name) => !name.startsWith('.'));
    const routes = files.map((name) => [name === 'index.html' ? '' : name, name]);
    for (const [route, file] of [...routes, ['favicon.ico', 'favicon.svg']]) {
      const reply = await fetch(agent.base + route);
      assert.equal(reply.status, 200, `/${route}`);
      assert.equal(reply.headers.get('content-security-policy'), CSP);
      const served = Buffer.from(await reply.arrayBuffer());
      assert.ok(served.equals(fs.readFileSync(path.join(WEB, file))),
        `/${route} differs from web/${file}: the test agent embeds an older copy of web/ (rebuild it)`);
    }
  });

  test('start-up: token from /api/boot on every POST with the JSON content type', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(11, 22)] });
    const { page, errors, requests } = await open();
    assert.deepEqual(requests.log.slice(0, 6).map((r) => `${r.method} ${r.path}`),
      ['GET /api/boot', 'GET /api/about', 'GET /api/events', 'GET /api/profiles', 'GET /api/hotkeys', 'GET /api/status']);
    assert.equal(await page.getAttribute('#connection', 'data-kind'), 'online');
    assert.equal(await page.textContent('#connectionLabel'), 'Linux 연결됨', 'the test agent is a Linux build');
    assert.equal(await page.locator('#demoNotice').isVisible(), false);
    await page.click('#chooseClick');
    assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '11', 'the agent\'s macro was loaded');
    assert.equal(await page.textContent('#demoScreen .screen-label'), '미리보기 화면 · 1280 × 800 기준', 'the picture stands for the agent\'s screen');

    await page.click('#addPoint');
    const [save] = await until(() => requests.of('POST', '/api/events').filter((r) => r.done).length && requests.of('POST', '/api/events'), { what: 'the autosave' });
    assert.equal(save.headers['x-macro-token'], agent.token);
    assert.equal(save.headers['content-type'], 'application/json');
    assert.deepEqual(JSON.parse(save.body), { events: [click(11, 22), click(500, 340, { delay_ms: 1000 })] });
    assert.equal((await save.request.response()).status(), 200);
    assert.deepEqual(await agent.events(), [click(11, 22), click(500, 340, { delay_ms: 1000 })]);

    for (const get of requests.log.filter((r) => r.method === 'GET')) {
      assert.equal(get.headers['x-macro-token'], undefined, `${get.path} carries no token`);
      assert.equal(get.body, null);
    }
    assert.deepEqual(errors, []);
  });

  test('polling: /api/status every 1100 ms, one at a time', async () => {
    agent = await live.start();
    const { requests } = await open();
    const polls = await until(() => {
      const seen = requests.of('GET', '/api/status');
      return seen.length >= 5 && seen;
    }, { timeout: 15000, what: 'five polls' });
    // Single ticks may come late on a busy machine; on average they keep the period.
    const average = (polls[4].at - polls[0].at) / 4;
    assert.ok(average >= 1000 && average <= 1600, `polls every ${average} ms on average`);
    for (let i = 1; i < polls.length; i++) {
      assert.ok(polls[i - 1].done !== null && polls[i - 1].done <= polls[i].at, 'polls do not overlap');
    }
  });

  test('autosave: two edits 400 ms apart give one save, 650 ms after the second', async () => {
    agent = await live.start();
    const { page, requests } = await open();
    await page.click('#chooseClick');
    // A busy machine cannot stretch the 400 ms between the edits.
    await holdClock(page);
    const saves = () => requests.of('POST', '/api/events').length;
    await page.click('#addPoint');
    await page.clock.runFor(400);
    await page.click('#addPoint');
    await page.clock.runFor(649);
    await settled(page);
    assert.equal(saves(), 0, 'nothing is sent before 650 ms of quiet');
    await page.clock.runFor(2);
    await until(saves, { what: 'the autosave' });
    await page.clock.runFor(2000);
    await settled(page);
    assert.equal(saves(), 1, 'one save for the burst');
    await until(async () => (await agent.events()).length === 2, { what: 'both points at the agent' });
  });

  test('a refused save shows the agent\'s message; fixing the step saves it', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    const { page } = await open();
    await page.click('.menu-item[data-route="saved"]');
    await importFile(page, { events: [step('key_down', { key: 0, delay_ms: 5 })] });
    await expectToast(page, '파일에서 작업을 불러왔어요.');
    const shown = await expectToast(page, /^자동 저장 실패: /, 5000);
    assert.match(shown, /^자동 저장 실패: 1: /, 'the agent names the first bad step');
    assert.deepEqual(await agent.events(), [click(1, 1)], 'the agent kept its macro');

    await page.click('#brandHome');
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#openTimelineRecord');
    await page.locator('.step-row .step-field', { hasText: '키' }).locator('input').fill('13');
    await page.keyboard.press('Tab');
    await until(async () => (await agent.events())[0]?.key === 13, { what: 'the fixed step at the agent' });
  });

  test('return to idle reloads the macro and drops edits made while busy', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    const { page, requests } = await open();
    await page.click('#chooseRecord');
    await agent.post('api/record');
    await until(async () => (await page.textContent('#recordStatus .status-text')) === '● 녹화 중', { what: 'the poll to see the recording' });
    assert.equal(await page.isDisabled('#recordStopButton'), false);

    await openMore(page, 'record');
    await page.click('#openTimelineRecord');
    // The autosave's timer runs on the held clock; polling keeps its own.
    await holdClock(page);
    await page.click('#addTimelineWait');
    assert.equal(await page.locator('.step-row').count(), 2);
    await page.clock.runFor(1000);
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 0, 'nothing is sent while the agent records');

    await agent.post('api/stop');
    const count = (await agent.events()).length;
    await until(async () => requests.of('GET', '/api/events').length >= 2, { what: 'the reload' });
    await until(async () => (await page.locator('.step-row').count()) === count, { what: 'the editor to show the agent\'s macro' });
    assert.equal(await page.textContent('#recordCount'), String(count));
    await page.clock.runFor(900);
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 0, 'the dropped edits are not saved later');
  });

  test('record, run, select on screen and stop go through the agent', async () => {
    agent = await live.start();
    const { page, requests } = await open();
    await page.click('#chooseRecord');
    await page.click('#recordMainButton');
    await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
    assert.equal((await agent.status()).mode, 'recording');
    await page.click('#recordStopButton');
    await expectToast(page, '중지했어요.');
    assert.equal((await agent.status()).mode, 'idle');

    await page.click('#view-record .back-link');
    await page.click('#chooseClick');
    await page.click('#addPoint');
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.deepEqual(JSON.parse(requests.of('POST', '/api/play')[0].body), { repeat: 10, speed: 1, countdown: 3, jitter: 0, scatter: 0 });
    assert.equal((await agent.status()).mode, 'playing');
    assert.equal(await page.textContent('#clickReadyText'), '동작 중');
    await page.click('#stopClicks');
    await expectToast(page, '중지했어요.');

    await page.click('#selectOnScreen');
    await expectToast(page, 'Linux 화면에서 클릭 아이콘을 배치하고 Enter로 완료하세요.');
    assert.equal((await agent.status()).mode, 'overlay');
    await page.click('#view-click .back-link');
    await page.click('#chooseRecord');
    assert.equal(await page.textContent('#recordStatus .status-text'), '✥ 위치 선택 중');
    await page.click('#recordStopButton');
    await expectToast(page, '중지했어요.');

    await openMore(page, 'record');
    await page.selectOption('#recordSpeed', '0.5');
    await page.fill('#recordRepeat', '2');
    await page.click('#recordPlay');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.deepEqual(JSON.parse(requests.of('POST', '/api/play')[1].body), { repeat: 2, speed: 0.5, countdown: 3, jitter: 0, scatter: 0 });
    await page.click('#recordStopPlay');
    await expectToast(page, '중지했어요.');

    // A speed with no matching choice is sent as 0; the agent refuses it.
    await page.evaluate(() => { document.getElementById('recordSpeed').value = '0.7'; });
    await page.click('#recordPlay');
    const refused = await expectToast(page, /^실행 실패: /);
    assert.notEqual(refused, '실행 실패: ');
    assert.equal((await agent.status()).mode, 'idle');
    assert.equal(await page.textContent('#recordStatus .status-text'), '녹화 대기 중');
  });

  // The record screen's window option: sent only when chosen, held while
  // a recording runs, and kept with the macro's settings.
  test('a recording that follows windows is asked for only when chosen', async () => {
    agent = await live.start();
    const { page, requests } = await open();
    await page.click('#chooseRecord');
    assert.equal(await page.textContent('label.record-option'), '창 기준으로 녹화하기 (창이 움직여도 같은 곳을 눌러요)');
    for (const chosen of [false, true]) {
      await page.setChecked('#recordWindowRelative', chosen);
      await page.click('#recordMainButton');
      await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
      assert.equal(await page.isDisabled('#recordWindowRelative'), true, 'not changed halfway through a recording');
      await page.click('#recordStopButton');
      await expectToast(page, '중지했어요.');
      assert.equal(await page.isDisabled('#recordWindowRelative'), false);
    }
    assert.deepEqual(requests.of('POST', '/api/record').map((r) => JSON.parse(r.body)), [{}, { window_relative: true }]);
    await page.click('.menu-item[data-route="saved"]');
    await page.fill('#saveName', '창 녹화');
    await page.click('#saveNamed');
    await expectToast(page, '"창 녹화" 작업을 저장했어요.');
    assert.equal(JSON.parse(requests.of('POST', '/api/profiles/save')[0].body).settings.recordWindowRelative, 1);
    await page.click('#brandHome');
    await page.click('#chooseRecord');
    await page.setChecked('#recordWindowRelative', false);
    await page.click('.menu-item[data-route="saved"]');
    await page.click('.library-row >> text=불러오기');
    await expectToast(page, '작업을 불러왔어요.');
    assert.equal(await page.isChecked('#recordWindowRelative'), true, 'the saved choice comes back');
  });

  test('library: save, list, load with settings, delete, and the agent\'s refusals', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(5, 6)] });
    const { page, requests, dialogs } = await open();
    await page.click('#chooseClick');
    await page.fill('#clickRepeat', '50');
    await openMore(page, 'click');
    await page.fill('#clickJitter', '20');
    await page.click('.menu-item[data-route="saved"]');
    await page.fill('#saveName', '  라이브 작업 ');
    await page.click('#saveNamed');
    await expectToast(page, '"라이브 작업" 작업을 저장했어요.');
    const save = requests.of('POST', '/api/profiles/save')[0];
    assert.deepEqual(JSON.parse(save.body), { name: '라이브 작업', settings: {
      clickInterval: 1, clickRepeat: 50, clickCountdown: 3, recordRepeat: 1, recordSpeed: 1,
      clickJitter: 20, clickScatter: 0, recordJitter: 0, recordScatter: 0,
      clickUntilStopped: 0, clickMinutes: 0, recordUntilStopped: 0, recordMinutes: 0, recordWindowRelative: 0,
    } });
    assert.ok(requests.of('POST', '/api/events').some((r) => r.at <= save.at), 'the macro is saved to the agent first');
    assert.deepEqual(await lines(page, '.library-name'), ['라이브 작업']);
    assert.deepEqual((await agent.get('api/profiles')).profiles, ['라이브 작업']);

    await agent.post('api/events', { events: [] });
    await page.evaluate(() => {
      document.getElementById('clickRepeat').value = '10';
      document.getElementById('clickJitter').value = '0';
    });
    await page.click('.library-row >> text=불러오기');
    await expectToast(page, '작업을 불러왔어요.');
    assert.deepEqual(await visibleView(page), ['view-click']);
    assert.equal(await page.inputValue('#clickRepeat'), '50', 'settings from the agent\'s reply');
    assert.equal(await page.inputValue('#clickJitter'), '20');
    assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '5');

    await page.click('.menu-item[data-route="saved"]');
    dialogs.next(' ');
    await page.fill('#saveName', '');
    await page.click('#saveNamed');
    await expectToast(page, /^저장 실패: ./);
    assert.deepEqual((await agent.get('api/profiles')).profiles, ['라이브 작업']);

    await agent.post('api/profiles/delete', { name: '라이브 작업' });
    await page.click('.library-row >> text=불러오기');
    await expectToast(page, /^불러오기 실패: ./);
    dialogs.next(true);
    await page.click('.library-row >> text=삭제');
    await expectToast(page, /^삭제 실패: ./);
  });

  test('loading right after an edit is not overwritten by the pending autosave', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(7, 7)] });
    await agent.post('api/profiles/save', { name: 'P' });
    await agent.post('api/events', { events: [] });
    const { page, dialogs } = await open();
    // The agent's answer to the load is held back while the page's timers
    // run on: an autosave still pending would land between load and reload.
    let loadReached;
    const reached = new Promise((resolve) => { loadReached = resolve; });
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    await page.route('**/api/profiles/load', async (route) => {
      const reply = await route.fetch();
      loadReached();
      await released;
      await route.fulfill({ response: reply });
    });
    await page.click('#chooseClick');
    await holdClock(page);
    await page.click('#addPoint');
    await page.click('.menu-item[data-route="saved"]');
    dialogs.next(true);
    await page.click('.library-row >> text=불러오기');
    await reached;
    await page.clock.runFor(2000);
    await settled(page);
    release();
    await expectToast(page, '작업을 불러왔어요.');
    assert.deepEqual(await agent.events(), [click(7, 7)]);
    assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '7');
  });

  test('saves reach the agent one at a time, in order', async () => {
    agent = await live.start();
    const { page, requests } = await open();
    let held = 0;
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    await page.route('**/api/events', async (route) => {
      if (route.request().method() === 'POST' && held++ === 0) await released;
      await route.continue();
    });
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#openTimelineRecord');
    // The editor stays open until its save is confirmed: the second apply
    // is made while the first save is still held back.
    await page.click('#addTimelineWait');
    await page.click('#applyTimeline');
    await page.click('#addTimelineScroll');
    await page.click('#applyTimeline');
    await settled(page);
    assert.equal(requests.of('POST', '/api/events').length, 1, 'the second save waits for the first');
    release();
    await until(async () => (await agent.events()).length === 2, { what: 'both saves' });
    await until(() => requests.of('POST', '/api/events').every((r) => r.done), { what: 'both saves answered' });
    const saves = requests.of('POST', '/api/events');
    assert.equal(saves.length, 2);
    assert.ok(saves[1].at >= saves[0].done, 'the second save waited for the first');
    assert.deepEqual((await agent.events()).map((s) => s.type), ['wait', 'scroll']);
  });

  test('an agent error is shown once, cut to 130 characters', async () => {
    agent = await live.start({ workspace: '{"version": 2, "events": []}' });
    const { error } = await agent.status();
    assert.notEqual(error, '', 'the agent reports the unreadable workspace');
    const { page, requests } = await open();
    const errorsShown = async () => (await toasts(page)).filter((t) => t.startsWith('실행 오류: '));
    await until(async () => (await errorsShown()).length, { what: 'the error toast' });
    const polled = requests.of('GET', '/api/status').length;
    await until(() => requests.of('GET', '/api/status').length >= polled + 3, { timeout: 10000, what: 'three more polls' });
    const shown = await errorsShown();
    assert.deepEqual(shown, ['실행 오류: ' + error.slice(0, 130)]);
  });

  test('a changed error text is shown, a repeated one is not', async () => {
    agent = await live.start();
    const long = '가'.repeat(200);
    const script = ['E1', 'E1', '', 'E1', long, long, 'E2'];
    const { page } = await open();
    let at = 0;
    await page.route('**/api/status', async (route) => {
      const reply = await route.fetch();
      const status = await reply.json();
      status.error = script[Math.min(at++, script.length - 1)];
      await route.fulfill({ response: reply, json: status });
    });
    await until(() => at >= script.length + 1, { timeout: 12000, what: 'the scripted polls' });
    const shown = (await toasts(page)).filter((t) => t.startsWith('실행 오류: '));
    assert.deepEqual(shown, ['실행 오류: E1', '실행 오류: ' + long.slice(0, 130), '실행 오류: E2']);
  });

  test('after the agent quits: offline indicator, refused actions, no more requests', async () => {
    agent = await live.start();
    await agent.post('api/profiles/save', { name: 'P' });
    // Polling runs on the page's clock, so the test decides when it ticks.
    const { page, requests, dialogs } = await open({ routes: (p) => p.clock.install() });
    await agent.quit();
    await until(async () => {
      await page.clock.runFor(1100);
      return (await page.textContent('#connectionLabel')) === '실행 도구 미연결';
    }, { what: 'the failed poll' });
    assert.equal(await page.getAttribute('#connection', 'data-kind'), 'offline');
    const sent = requests.log.length;

    const refusal = 'Linux 실행 도구를 먼저 설치하고 실행해주세요.';
    await page.click('#chooseRecord');
    await toastAfter(page, () => page.click('#recordMainButton'), refusal);
    await page.click('#view-record .back-link');
    await page.click('#chooseClick');
    await page.click('#addPoint');
    await toastAfter(page, () => page.click('#runClicks'), refusal);
    await page.click('.menu-item[data-route="saved"]');
    await toastAfter(page, () => page.click('.library-row >> text=불러오기'), refusal);
    dialogs.next(true);
    await toastAfter(page, () => page.click('.library-row >> text=삭제'), '삭제 실패: Linux 실행 도구가 연결되어 있지 않아요');
    await page.clock.runFor(2500);
    await settled(page);
    assert.equal(requests.log.length, sent, 'nothing reaches for the agent any more');
    assert.equal(await page.textContent('#connectionLabel'), '실행 도구 미연결');
  });

  test('a start-up failure after the token leaves the page offline', async () => {
    agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    const { page, requests } = await open({
      routes: async (p) => {
        await p.clock.install();
        await p.route('**/api/events', (route) => route.fulfill({ status: 500, body: 'boom\n' }));
      },
    });
    assert.equal(await page.textContent('#connectionLabel'), 'Linux 미연결');
    assert.deepEqual((await toasts(page)).at(-1), '실행 도구가 연결되지 않았어요. 설치 후 다시 열어주세요.');
    assert.deepEqual(requests.log.map((r) => `${r.method} ${r.path}`), ['GET /api/boot', 'GET /api/about', 'GET /api/events']);
    await page.click('#chooseClick');
    await page.click('#addPoint');
    await page.clock.runFor(1500);
    await settled(page);
    assert.equal(requests.log.length, 3, 'no autosave and no polling');
    await toastAfter(page, () => page.click('#runClicks'), 'Linux 실행 도구를 먼저 설치하고 실행해주세요.');
    assert.deepEqual(await agent.events(), [click(1, 1)], 'the agent\'s macro is not overwritten');
  });
});
