// The page beside an agent on a Wayland session (GET /api/about answers
// "limits"): the permission line at both run buttons, the desktop's own keys
// for orvane --stop and --play with the lines docs/linux.md gives and a copy
// button, the record button's reason, and the check's steps the session
// cannot play named with their reason, and no promise of a stop key where the
// desktop delivers no key. The test agent serves everything else;
// the Wayland answers are page routes.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { expectToast, step, lines, ROOT } from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent, settled } from './lib/live.mjs';

const skip = agentMissing();
const RECORDING = 'Wayland는 다른 프로그램의 입력을 보여 주지 않아 녹화할 수 없어요. 녹화는 X11 세션에서 해 주세요';
const WAYLAND = {
  os: 'linux',
  version: '7.0.0-beta1',
  limits: {
    colors: 'Wayland 세션에서는 다른 프로그램의 화면 색을 읽을 수 없어요',
    pictures: 'Wayland 세션에서는 다른 프로그램의 화면을 볼 수 없어 그림 찾기를 재생할 수 없어요',
    recording: RECORDING,
    windows: 'Wayland 세션에서는 다른 프로그램의 창을 찾을 수 없어 창을 따라가는 단계를 재생할 수 없어요',
  },
};
const PERMISSION = 'Wayland에서는 처음 실행할 때 데스크톱이 입력 권한을 물어봐요. 허용하면 다음부터는 묻지 않아요. sway에서는 묻지 않아요.';

// The shell blocks of docs/linux.md's Wayland part whose first line names the desktop.
function docsBlock(desktop) {
  const text = fs.readFileSync(path.join(ROOT, 'docs', 'linux.md'), 'utf8');
  for (const match of text.matchAll(/```sh\n([\s\S]*?)```/g)) {
    const [first, ...rest] = match[1].trimEnd().split('\n');
    if (first.startsWith(`# ${desktop}`)) return rest.join('\n');
  }
  throw new Error(`docs/linux.md has no ${desktop} block`);
}

const about = (answer) => (p) => p.route('**/api/about', (route) => route.fulfill({ json: answer }));

describe('the page beside an agent on Wayland', { skip }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('the permission line and the keys to bind show only where the agent names limits', async () => {
    const cases = [
      { name: 'Wayland', answer: WAYLAND, shown: true },
      { name: 'X11', answer: { os: 'linux', version: '7.0.0-beta1' }, shown: false },
      { name: 'limits that are no object', answer: { os: 'linux', version: '7.0.0-beta1', limits: 'yes' }, shown: false },
    ];
    await live.start();
    for (const c of cases) {
      const { page } = await live.open({ routes: about(c.answer) });
      await page.click('#chooseClick');
      assert.equal(await page.locator('#view-click [data-wayland-permission]').isVisible(), c.shown, c.name);
      if (c.shown) assert.equal(await page.textContent('#view-click [data-wayland-permission]'), PERMISSION);
      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      assert.equal(await page.locator('#view-record [data-wayland-permission]').isVisible(), c.shown, c.name);
      await page.click('.menu-item[data-route="saved"]');
      assert.equal(await page.locator('#waylandKeys').isVisible(), c.shown, c.name);
      assert.equal(await page.locator('#recordMainButton').isDisabled(), c.shown, c.name);
      assert.equal(await page.locator('#recordWindowRelative').isDisabled(), c.shown, c.name);
    }
  });

  test('the lines to copy are docs/linux.md\'s, and the copy button puts them on the clipboard', async () => {
    await live.start();
    const { page, context } = await live.open({ routes: about(WAYLAND) });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: live.agent.base });
    await page.click('.menu-item[data-route="saved"]');
    for (const [desktop, id] of [['sway', 'swayKeys'], ['GNOME', 'gnomeKeys']]) {
      const lines = await page.textContent(`#${id}`);
      assert.equal(lines, docsBlock(desktop), desktop);
      await page.click(`[data-copy="${id}"]`);
      await expectToast(page, '복사했어요. 붙여 넣어 쓰세요.');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), lines, desktop);
    }
    // Without the clipboard the lines are selected for the user to copy.
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) } });
    });
    await page.click('[data-copy="swayKeys"]');
    await expectToast(page, '브라우저가 복사를 막았어요. 선택된 글을 Ctrl+C로 복사해 주세요.');
    assert.equal(await page.evaluate(() => String(window.getSelection())), docsBlock('sway'));
  });

  test('on a phone the lines scroll sideways, and the keyboard reaches and scrolls them', async () => {
    await live.start();
    const { page } = await live.open({ routes: about(WAYLAND), viewport: { width: 390, height: 844 } });
    await page.click('.menu-item[data-route="saved"]');
    for (const [id, name] of [['swayKeys', 'sway 설정'], ['gnomeKeys', 'GNOME 명령']]) {
      await page.click(`[data-copy="${id}"]`);
      await page.keyboard.press('Tab');
      const block = await page.evaluate(() => {
        const node = document.activeElement;
        return { id: node.id, name: node.getAttribute('aria-label'), wider: node.scrollWidth > node.clientWidth, outline: getComputedStyle(node).outlineStyle };
      });
      assert.deepEqual(block, { id, name, wider: true, outline: 'solid' });
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((which) => document.getElementById(which).scrollLeft > 0, id);
    }
  });

  test('the record button says why it cannot record and asks nothing of the agent', async () => {
    await live.start();
    const { page, requests } = await live.open({ routes: about(WAYLAND) });
    await page.click('#chooseRecord');
    assert.equal(await page.locator('#recordMainButton').isDisabled(), true);
    assert.equal(await page.locator('#recordWindowRelative').isDisabled(), true, 'the choice of how to record is off too');
    assert.equal(await page.textContent('#recordHeadline'), '이 세션에서는 녹화할 수 없어요');
    assert.equal(await page.textContent('#recordExplain'), RECORDING + '.');
    assert.equal(await page.getAttribute('#recordMainButton', 'aria-describedby'), 'recordExplain');
    // The record key's path (the button's action) says the same and sends nothing.
    await page.evaluate(() => window.Orvane.startRecord());
    await expectToast(page, RECORDING + '.');
    await settled(page);
    assert.deepEqual(requests.of('POST', '/api/record'), []);
  });

  test('where the desktop delivers no key, the page promises no stop key and says how to stop', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [step('click', { x: 1, y: 1, button: 'left' })] });
    const why = 'XWayland가 없어 전역 단축키를 쓸 수 없어요. 데스크톱의 키보드 설정에서 orvane --stop을 단축키로 지정해 주세요';
    const keys = {
      hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: {}, warnings: { F6: why, F8: why }, unheard: why,
    };
    const { page } = await live.open({
      routes: async (p) => {
        await about(WAYLAND)(p);
        await p.route('**/api/hotkeys', (route) => (route.request().method() === 'GET' ? route.fulfill({ json: keys }) : route.continue()));
      },
    });
    const line = `${why}. 실행은 중지 버튼이나 orvane --stop으로 멈출 수 있어요.`;
    for (const view of ['click', 'record']) {
      await page.click(`[data-route="${view}"].choice-card`);
      assert.equal(await page.locator(`#view-${view} [data-stop-hint]`).isVisible(), false, view);
      assert.equal(await page.textContent(`#view-${view} [data-stop-unheard]`), line, view);
      assert.equal(await page.locator(`#view-${view} [data-stop-unheard]`).isVisible(), true, view);
      await page.click(`#view-${view} .back-link`);
    }
    await page.click('.menu-item[data-route="saved"]');
    assert.deepEqual(await lines(page, '#hotkeyList .key-warning'), [`주의 ${why}`, `주의 ${why}`]);
    await page.click('.menu-item[data-route="home"]');
    await page.click('#chooseClick');
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. 중지 버튼이나 orvane --stop으로 멈출 수 있어요.');
    await page.click('#stopClicks');
    await expectToast(page, '중지했어요.');
  });

  test('steps the session cannot play are named with their first step and the reason, as text', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [step('click', { x: 1, y: 1, button: 'left' })] });
    const warnings = [
      { code: 'session_color', count: 2, x: 5, y: 6, step: 3, reason: WAYLAND.limits.colors },
      { code: 'session_image', count: 1, x: 0, y: 0, step: 7, reason: '<b id="bold">그림</b>' },
      { code: 'session_window', count: 4, x: 0, y: 0, step: 1 },
    ];
    const { page } = await live.open({
      routes: async (p) => {
        await about(WAYLAND)(p);
        await p.route('**/api/preflight', (route) => route.fulfill({ json: { warnings } }));
      },
    });
    await page.click('#chooseClick');
    await page.click('#runClicks');
    await expectToast(page, '실행 중이에요. F8을 누르면 멈출 수 있어요.');
    assert.deepEqual(await lines(page, '#clickWarnings li'), [
      '3번 단계부터 화면 색 기다리기 2개는 이 세션에서 할 수 없어요. Wayland 세션에서는 다른 프로그램의 화면 색을 읽을 수 없어요. 실행하면 3번 단계에서 멈춰요.',
      '7번 단계부터 그림 찾기 1개는 이 세션에서 할 수 없어요. <b id="bold">그림</b>. 실행하면 7번 단계에서 멈춰요.',
      '1번 단계부터 창을 따라가는 단계 4개는 이 세션에서 할 수 없어요. Wayland 세션에서는 다른 프로그램의 창을 찾을 수 없어요. 실행하면 1번 단계에서 멈춰요.',
    ]);
    assert.equal(await page.locator('#bold').count(), 0);
    await page.click('#stopClicks');
    await expectToast(page, '중지했어요.');
  });
});
