// Runs through the page against the real test agent: the report after a run
// comes from the agent's GET /api/last-run and the warnings before it from its
// GET /api/preflight. Skipped while the test agent is not built.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { expectToast, step, until, openMore } from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';
import { pixelPng, solidPng } from './lib/png.mjs';

const skip = agentMissing();
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });

// A w×h piece at (left, top) of what the test agent's screen shows with
// --frames noise, as a PNG in base64.
function noiseAt(left, top, w, h) {
  return pixelPng(w, h, (x, y) => {
    let v = (Math.imul(left + x, 73856093) ^ Math.imul(top + y, 19349663)) >>> 0;
    v = (v ^ (v >>> 13)) >>> 0;
    v = Math.imul(v, 0x5bd1e995) >>> 0;
    v = (v ^ (v >>> 15)) >>> 0;
    return [(v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  }).toString('base64');
}

// The clicker with its shortest interval, `repeat` passes and no countdown.
async function quickClicker(page, repeat) {
  await page.click('#chooseClick');
  await page.fill('#clickInterval', '0.1');
  await page.fill('#clickRepeat', String(repeat));
  await openMore(page, 'click');
  await page.selectOption('#clickCountdown', '0');
}

// Waits for the run report under `id`: its text and how many elements it holds.
function reportShown(page, id, timeout) {
  return until(async () => {
    const shown = await page.$eval(id, (node) => ({ text: node.textContent, elements: node.childElementCount, visible: !node.hidden }));
    return shown.visible && shown.text && shown;
  }, { timeout, what: `the run report in ${id}` });
}

describe('runs against the test agent', { skip }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('after a clicker run the page shows the figures of the agent\'s last run', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(10, 20), click(30, 40)] });
    const { page, errors } = await live.open();
    assert.equal(await page.locator('#clickRunReport').isVisible(), false, 'no report before any run');
    await quickClicker(page, 2);
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');

    const report = await reportShown(page, '#clickRunReport', 15000);
    const { run } = await agent.get('api/last-run');
    assert.equal(run.ended, 'finished');
    assert.equal(run.passes, 2);
    assert.equal(run.steps, 4, 'two points, two passes');
    const took = (run.actualMs / 1000).toFixed(2);
    const planned = (run.nominalMs / 1000).toFixed(2);
    assert.equal(report.text,
      `마지막 실행은 ${took}초 걸렸어요 (예정 ${planned}초). 가장 늦은 동작은 ${run.maxLateMs.toFixed(1)}ms 늦었어요.`);
    assert.equal(report.elements, 0);
    assert.notEqual(await page.textContent('#clickReadyText'), '동작 중', 'the page is idle again');
    assert.deepEqual(errors, []);
  });

  test('a failed replay shows the agent\'s error as text', async () => {
    const error = '<b id="x">주입 실패</b> & <img src=x>';
    const agent = await live.start({ args: ['--fail-injection', `1,${error}`] });
    await agent.post('api/events', { events: [click(10, 20, { delay_ms: 10 }), click(30, 40, { delay_ms: 10 })] });
    const { page, errors } = await live.open();
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#recordPlay');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');

    // The replay counts down 3 s before its first step.
    const report = await reportShown(page, '#recordRunReport', 20000);
    const { run } = await agent.get('api/last-run');
    assert.equal(run.ended, 'failed');
    assert.ok(run.error.includes(error), `the agent's error: ${run.error}`);
    assert.equal(report.text, `마지막 실행이 ${(run.actualMs / 1000).toFixed(2)}초 만에 멈췄어요: ${run.error}`);
    assert.equal(report.elements, 0, 'the error text is not read as markup');
    assert.equal(await page.locator('#x').count(), 0);
    assert.deepEqual(errors, []);
  });

  // Each case: the agent's flags, its macro, and the warnings the page shows.
  const WARNING_CASES = [
    {
      name: 'a point outside the screen',
      args: [],
      events: [click(10, 20), click(5000, 30)],
      codes: ['offscreen'],
      texts: ['위치 1곳이 지금 화면 밖에 있어요 (첫 위치 5000, 30). 모니터 구성이 바뀌었다면 위치를 다시 정해 주세요.'],
    },
    {
      name: 'a picture not on the screen, and one on it that the run waits to see go',
      args: ['--frames', 'noise'],
      screen: 'record',
      events: [
        step('wait_image', { image: solidPng(8, 6).toString('base64'), until: 'appears', ms: 5000 }),
        step('wait_image', { image: noiseAt(300, 200, 16, 12), until: 'disappears', ms: 5000 }),
      ],
      codes: ['image_missing', 'image_present'],
      // Beside the warnings: the first picture warned of and what its area shows now.
      picture: { title: '1번 그림을 찾을 곳이 지금 이렇게 보여요', size: [512, 320] },
      texts: [
        /^그림 찾기 1개의 그림이 지금 화면에 보이지 않아요 \(1번: 가장 비슷한 곳 \d+\u00a0% \(\d+, \d+\)\)\. 실행하면 그림이 나타날 때까지 기다려요\. 그림과 찾을 곳을 다시 확인해 주세요\.$/,
        '그림 찾기 1개의 그림이 지금 화면에 그대로 있어요 (2번: 300, 200에서 100\u00a0%). 실행하면 그림이 사라질 때까지 기다려요.',
      ],
    },
    {
      name: 'a window the macro follows that is not open, and the macro pressing the stop key',
      screen: 'record',
      events: [
        click(10, 20, { window: { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', wait_ms: 60000 } }),
        step('key_down', { key: 119 }),
        step('key_up', { key: 119 }),
      ],
      codes: ['stop_key', 'window_missing'],
      texts: [
        '긴급 중지 키(F8)를 누르는 동작이 1개 있어요 (첫 동작 2번). 실행하면 그 동작에서 모든 실행이 멈춰요.',
        '메모장 · notepad.exe 창이 지금 열려 있지 않아요 (이 창의 동작 1개). 실행하면 창이 열릴 때까지 기다려요.',
      ],
    },
    {
      name: 'a Wayland session',
      args: ['--session-warning', 'wayland'],
      events: [click(10, 20)],
      codes: ['wayland'],
      texts: ['Wayland 화면이에요. 입력은 X11 창에만 전달되고, 다른 창에서는 동작하지 않을 수 있어요.'],
    },
  ];

  for (const item of WARNING_CASES) {
    test(`warnings before a run: ${item.name}; the run still starts`, async () => {
      const agent = await live.start({ args: item.args });
      await agent.post('api/events', { events: item.events });
      const { page, requests, errors } = await live.open();
      // The clicker plays its clicks (and colour waits) alone: other steps from the record screen.
      const [choose, run, list, stop] = item.screen === 'record'
        ? ['#chooseRecord', '#recordPlay', '#recordWarnings', '#recordStopPlay']
        : ['#chooseClick', '#runClicks', '#clickWarnings', '#stopClicks'];
      await page.click(choose);
      assert.equal(await page.locator(list).isVisible(), false);
      await page.click(run);
      await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');

      const { warnings } = await agent.get('api/preflight');
      assert.deepEqual(warnings.map((w) => w.code), item.codes, 'the agent\'s own check');
      assert.equal(await page.locator(list).isVisible(), true);
      const shown = await page.locator(`${list} li`).allTextContents();
      assert.equal(shown.length, item.texts.length, shown.join('\n'));
      for (const [i, text] of item.texts.entries()) {
        if (text instanceof RegExp) assert.match(shown[i], text);
        else assert.equal(shown[i], text);
      }
      const pictureBox = list.replace('Warnings', 'CheckPicture');
      if (item.picture) {
        await page.waitForSelector(`${pictureBox}:not([hidden]) .run-picture-seen img`);
        const shown = await page.$eval(pictureBox, (box) => ({
          title: box.querySelector('.run-picture-title').textContent,
          wanted: box.querySelector('.run-picture-wanted img').src,
          size: ['naturalWidth', 'naturalHeight'].map((k) => box.querySelector('.run-picture-seen img')[k]),
          marked: box.querySelectorAll('.run-picture-mark').length,
        }));
        assert.deepEqual(shown, { title: item.picture.title, wanted: `data:image/png;base64,${item.events[0].image}`, size: item.picture.size, marked: 1 });
      } else {
        assert.equal(await page.locator(pictureBox).isHidden(), true);
      }
      const [preflight] = requests.of('GET', '/api/preflight');
      const [play] = requests.of('POST', '/api/play');
      assert.ok(preflight && play && preflight.at <= play.at, 'asked before the run');
      assert.equal((await play.request.response()).status(), 200);
      assert.equal((await agent.status()).mode, 'playing', 'the run started despite the warning');
      await page.click(stop);
      await expectToast(page, '중지했어요.');
      assert.deepEqual(errors, []);
    });
  }

  // Each case: the screen, the values typed into its variation fields, and
  // the play request's body.
  const VARIATION_CASES = [
    ['click', { clickJitter: '20', clickScatter: '5' }, { repeat: 2, speed: 1, countdown: 0, jitter: 20, scatter: 5 }],
    ['click', { clickJitter: '5000', clickScatter: '-3' }, { repeat: 2, speed: 1, countdown: 0, jitter: 1000, scatter: 0 }],
    ['record', { recordJitter: '12.4', recordScatter: '100' }, { repeat: 1, speed: 1, countdown: 3, jitter: 12, scatter: 100 }],
    ['record', {}, { repeat: 1, speed: 1, countdown: 3, jitter: 0, scatter: 0 }],
  ];

  test('the variation of a run goes in its play request', async () => {
    const agent = await live.start();
    for (const [kind, typed, body] of VARIATION_CASES) {
      await agent.post('api/events', { events: kind === 'click' ? [click(1, 1)] : [step('wait', { ms: 10 }), click(1, 1)] });
      const { page, requests, errors } = await live.open();
      if (kind === 'click') await quickClicker(page, 2);
      else {
        await page.click('#chooseRecord');
        await openMore(page, 'record');
      }
      for (const [id, value] of Object.entries(typed)) await page.fill(`#${id}`, value);
      await page.click(kind === 'click' ? '#runClicks' : '#recordPlay');
      await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
      const [play] = requests.of('POST', '/api/play');
      assert.deepEqual(JSON.parse(play.body), body, `${kind} ${JSON.stringify(typed)}`);
      await page.click(kind === 'click' ? '#stopClicks' : '#recordStopPlay');
      await expectToast(page, '중지했어요.');
      assert.deepEqual(errors, []);
    }
  });

  // Each case: the agent's last run and the line the page shows for it.
  const REPORT_CASES = [
    [{ jitter: 20, scatter: 5 }, '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요. 간격 ±20ms, 위치 5px 안에서 조금씩 다르게 했어요.'],
    [{ jitter: 30, scatter: 0 }, '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요. 간격 ±30ms 안에서 조금씩 다르게 했어요.'],
    [{ jitter: 0, scatter: 7 }, '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요. 위치 7px 안에서 조금씩 다르게 했어요.'],
    [{ jitter: 0, scatter: 0 }, '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요.'],
    [{ ended: 'stopped', jitter: 15, scatter: 2 }, '마지막 실행은 4.02초 만에 멈췄어요 (그때까지 예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요. 간격 ±15ms, 위치 2px 안에서 조금씩 다르게 했어요.'],
    [{ ended: 'failed', error: '2번째 동작: (10, 20)에 #ff0000 색이 나타나기를 5000ms 기다렸지만 나타나지 않았어요' },
      '마지막 실행이 4.02초 만에 멈췄어요: 2번째 동작: (10, 20)에 #ff0000 색이 나타나기를 5000ms 기다렸지만 나타나지 않았어요'],
  ];

  test('the run report names the variation and the failure of a colour wait', async () => {
    await live.start();
    for (const [fields, line] of REPORT_CASES) {
      const run = {
        actualMs: 4020.4, ended: 'finished', error: '', id: 1, maxLateMs: 1.34, meanLateMs: 0, nominalMs: 4000,
        p99LateMs: 0, passes: 1, speed: 1, steps: 10, waiting: '', ...fields,
      };
      const { page } = await live.open({ routes: (p) => p.route('**/api/last-run', (route) => route.fulfill({ json: { run } })) });
      await page.click('#chooseClick');
      assert.equal((await reportShown(page, '#clickRunReport', 5000)).text, line);
    }
  });

  test('a colour wait already met is warned of; one that times out ends the run with the agent\'s message', async () => {
    // The test agent's screen is black.
    const wait = (color, ms) => step('wait_color', { x: 10, y: 20, color, tolerance: 0, until: 'appears', ms });
    const agent = await live.start();
    await agent.post('api/events', { events: [wait('#000000', 1000), wait('#ffffff', 100), click(1, 1)] });
    const { page, errors } = await live.open();
    await page.click('#chooseRecord');
    await page.click('#recordPlay');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.deepEqual(await page.locator('#recordWarnings li').allTextContents(),
      ['화면 색 기다리기 1개는 지금 이미 조건이 맞아 기다리지 않고 넘어가요 (첫 위치 10, 20). 색과 조건을 다시 확인해 주세요.']);

    const report = await reportShown(page, '#recordRunReport', 15000);
    const { run } = await agent.get('api/last-run');
    assert.equal(run.ended, 'failed');
    assert.ok(run.error.includes('#ffffff'), `the agent names the colour: ${run.error}`);
    assert.equal(report.text, `마지막 실행이 ${(run.actualMs / 1000).toFixed(2)}초 만에 멈췄어요: ${run.error}`);
    assert.deepEqual(errors, []);
  });
  // A flow's figures, as the agent reports them, and the words the page adds
  // after the report's own line. The page's macro tells back from ahead.
  const FLOW_CASES = [
    [{ played: 120, loops: [{ step: 5, to: '다시 시도', passes: 10 }], outcomes: [] },
      ['동작 120개를 했어요.', "'다시 시도' 구간을 10번 반복했어요."]],
    [{ played: 9, loops: [{ step: 2, to: '끝', passes: 3 }, { step: 6, to: '어딘가', passes: 1 }],
      outcomes: [{ step: 3, on: 'timeout', then: 'jump', to: '대체 클릭', times: 3 }] },
      ['동작 9개를 했어요.', "'끝'으로 3번 건너뛰었어요.", "'어딘가'로 1번 갔어요.", "3번째 동작: 못 찾아서 '대체 클릭'으로 3번 갔어요."]],
    [{ played: 40, loops: [], outcomes: [
      { step: 1, on: 'timeout', then: 'next', times: 12 }, { step: 2, on: 'found', then: 'jump', to: '다시 시도', times: 4 },
      { step: 4, on: 'timeout', then: 'end', times: 1 }, { step: 7, on: 'timeout', then: 'next', times: 2 },
      { step: 8, on: 'timeout', then: 'next', times: 1 }] },
      ['동작 40개를 했어요.', '1번째 동작: 못 찾아서 다음 동작으로 12번 넘어갔어요.', "2번째 동작: 찾아서 '다시 시도'로 4번 갔어요.",
        '4번째 동작: 못 찾아서 실행을 끝냈어요.', '그 밖에 2가지가 더 있어요.',
        "처음부터 차례로: 1번째 동작 못 찾음 → 다음 동작, 2번째 동작 찾음 → '다시 시도', 4번째 동작 못 찾음 → 끝 …"]],
    [{ played: 7, loops: [], outcomes: [
      { step: 2, on: 'found', then: 'jump', to: '끝', times: 1 }, { step: 1, on: 'timeout', then: 'next', times: 2 }],
    firstOutcomes: [{ step: 1, on: 'timeout', then: 'next', times: 1 }, { step: 1, on: 'timeout', then: 'next', times: 1 },
      { step: 2, on: 'found', then: 'jump', to: '끝', times: 1 }] },
    ['동작 7개를 했어요.', "2번째 동작: 찾아서 '끝'으로 1번 갔어요.", '1번째 동작: 못 찾아서 다음 동작으로 2번 넘어갔어요.',
      "처음부터 차례로: 1번째 동작 못 찾음 → 다음 동작, 1번째 동작 못 찾음 → 다음 동작, 2번째 동작 찾음 → '끝'."]],
  ];

  test('the run report tells of jumps and outcomes in words, after its own line', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1, { label: '다시 시도' }), click(2, 2), click(3, 3, { label: '끝' })] });
    const own = '마지막 실행은 4.02초 걸렸어요 (예정 4.00초). 가장 늦은 동작은 1.3ms 늦었어요.';
    for (const [flow, words] of FLOW_CASES) {
      const run = {
        actualMs: 4020.4, ended: 'finished', error: '', id: 1, maxLateMs: 1.34, meanLateMs: 0, nominalMs: 4000,
        p99LateMs: 0, passes: 1, speed: 1, steps: 10, waiting: '', firstOutcomes: flow.outcomes, ...flow,
      };
      const { page } = await live.open({ routes: (p) => p.route('**/api/last-run', (route) => route.fulfill({ json: { run } })) });
      await page.click('#chooseClick');
      assert.equal((await reportShown(page, '#clickRunReport', 5000)).text, [own, ...words].join(' '));
    }
  });

  test('a colour wait that times out and jumps is told as such after the run', async () => {
    // The test agent's screen is black: the white never appears.
    const agent = await live.start();
    await agent.post('api/events', { events: [
      click(1, 1, { label: '다시 시도', delay_ms: 10 }),
      step('wait_color', { x: 10, y: 20, color: '#ffffff', tolerance: 0, until: 'appears', ms: 50, on_timeout: 'jump', on_timeout_to: '대체 클릭' }),
      step('jump', { to: '끝', delay_ms: 0 }),
      click(2, 2, { label: '대체 클릭', delay_ms: 10 }),
      step('jump', { to: '다시 시도', times: 2, delay_ms: 0 }),
      step('wait', { ms: 1, label: '끝' }),
    ] });
    const { page, errors } = await live.open();
    await page.click('#chooseRecord');
    await page.click('#recordPlay');
    const report = await reportShown(page, '#recordRunReport', 15000);
    const { run } = await agent.get('api/last-run');
    assert.equal(run.ended, 'finished');
    assert.ok(report.text.endsWith(` 동작 ${run.played}개를 했어요. '다시 시도' 구간을 3번 반복했어요. `
      + "2번째 동작: 못 찾아서 '대체 클릭'으로 3번 갔어요."), report.text);
    assert.deepEqual(errors, []);
  });
});
