// What the page shows while it works with the agent: the steps recorded so
// far, the point picture in the proportions of the agent's screen, a refusal
// said once, and the agent's desktop named in the page's own lines. Runs
// against the test agent; answers it cannot give are shaped by page routes.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { expectToast, step, until, lines, toastAfter } from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';

const skip = agentMissing();
const click = (x, y) => step('click', { x, y, button: 'left' });

// The page's lines that name the desktop, as index.html has them.
const DESKTOP_LINES = [
  '✓ Windows 전체 화면 지원',
  '버튼으로 Windows 화면에서 선택하거나, 직접 입력하세요.',
  'Windows 로컬 실행 도구 연결 · F8 긴급 중지',
  'Windows 전체 화면을 조작하려면 최초 한 번 실행 도구 설치가 필요해요. 녹화 중 민감한 정보 입력은 피하고, 문제 발생 시 F8로 중지하세요.',
];

describe('what the page shows while it works', { skip }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('while recording, the record screen counts the steps recorded so far', async () => {
    await live.start();
    let count = null;
    const { page } = await live.open({
      routes: (p) => p.route('**/api/status', async (route) => {
        const response = await route.fetch();
        const json = await response.json();
        await route.fulfill({ response, json: count === null ? json : { ...json, count } });
      }),
    });
    const shown = async () => ((await page.locator('#recordLiveCount').isVisible()) ? page.textContent('#recordLiveCount') : null);
    await page.click('#chooseRecord');
    assert.equal(await shown(), null, 'nothing while idle');
    await page.click('#recordMainButton');
    await expectToast(page, 'Linux 전체 화면 녹화를 시작했어요.');
    assert.equal(await shown(), '지금까지 0개 동작');
    count = 37;
    await until(async () => (await shown()) === '지금까지 37개 동작', { what: 'the live count' });
    count = null;
    await page.click('#recordStopButton');
    await expectToast(page, '중지했어요.');
    assert.equal(await shown(), null, 'gone once the recording ends');
  });

  for (const screen of [
    { left: 0, top: 0, width: 1920, height: 1080 },
    { left: 0, top: 0, width: 1280, height: 1024 },
    { left: -1280, top: -200, width: 3200, height: 1224 },
  ]) {
    const { left, top, width, height } = screen;
    test(`the point picture stands for a ${width}×${height} screen at ${left},${top}`, async () => {
      const agent = await live.start({ args: ['--screen', `${left},${top},${width},${height}`] });
      const points = [[0.5, 0.5], [0.25, 0.75], [1, 0]].map(([fx, fy]) => [left + fx * width, top + fy * height]);
      await agent.post('api/events', { events: points.map(([x, y]) => click(x, y)) });
      const { page } = await live.open();
      await page.click('#chooseClick');
      assert.equal(await page.textContent('#demoScreen .screen-label'), `미리보기 화면 · ${width} × ${height} 기준`);
      const box = await page.locator('#demoScreen').boundingBox();
      assert.ok(Math.abs(box.width / box.height - width / height) < 0.01, `${box.width}×${box.height}`);
      const markers = await page.locator('#screenMarkers .marker').evaluateAll((nodes) => nodes.map((node) => [node.style.left, node.style.top]));
      assert.deepEqual(markers, [['50%', '50%'], ['25%', '75%'], ['100%', '0%']]);
    });
  }

  test('a point dragged on the agent\'s picture is saved at its place on that screen', async () => {
    const agent = await live.start({ args: ['--screen', '-1920,0,3840,1080'] });
    await agent.post('api/events', { events: [click(0, 540)] });
    const { page } = await live.open();
    await page.click('#chooseClick');
    // The mouse reaches only what is in view.
    await page.locator('#demoScreen').evaluate((node) => node.scrollIntoView({ block: 'center', behavior: 'instant' }));
    const box = await page.locator('#demoScreen').boundingBox();
    const marker = page.locator('#screenMarkers .marker');
    const from = await marker.boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 4, box.y + box.height / 4, { steps: 4 });
    await page.mouse.up();
    await until(async () => {
      const [moved] = await agent.events();
      return Math.abs(moved.x - -960) <= 8 && Math.abs(moved.y - 270) <= 8;
    }, { what: 'the dragged point at the agent' });
  });

  test('a refused start says what failed once', async () => {
    await live.start();
    let reply = '';
    const { page } = await live.open({
      routes: (p) => p.route('**/api/record', (route) => route.fulfill({ status: 409, body: reply })),
    });
    await page.click('#chooseRecord');
    const cases = [
      { reply: '녹화 시작 실패\n', shown: '녹화 시작 실패' },
      { reply: '녹화 시작 실패: 후크를 설치하지 못했습니다\n', shown: '녹화 시작 실패: 후크를 설치하지 못했습니다' },
      { reply: '녹화/재생이 이미 진행 중입니다\n', shown: '녹화 시작 실패: 녹화/재생이 이미 진행 중입니다' },
    ];
    for (const c of cases) {
      reply = c.reply;
      await toastAfter(page, () => page.click('#recordMainButton'), c.shown);
    }
  });

  describe('the page\'s lines name the agent\'s desktop', () => {
    for (const c of [
      { os: 'linux', desktop: 'Linux' },
      { os: 'windows', desktop: 'Windows' },
    ]) {
      test(c.desktop, async () => {
        await live.start();
        const { page } = await live.open({
          routes: (p) => p.route('**/api/about', (route) => route.fulfill({ json: { os: c.os, version: '7.0.0-beta1' } })),
        });
        assert.deepEqual(await lines(page, '[data-desktop]'), DESKTOP_LINES.map((line) => line.replaceAll('Windows', c.desktop)));
        await page.click('#chooseRecord');
        await page.click('#recordMainButton');
        await expectToast(page, `${c.desktop} 전체 화면 녹화를 시작했어요.`);
        await page.click('#recordStopButton');
      });
    }
  });
});
