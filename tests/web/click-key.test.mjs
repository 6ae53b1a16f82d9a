// The click screen's action: "마우스 클릭", or "키 누르기" with a key chosen by
// pressing it (modifiers allowed), named as the page's key table and the run
// report name it; sent as press_key and press_key_mods with the run, saved
// with the macro's settings (left out at their defaults), simulated by the
// preview, and the agent's report of a key run names its key.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, toastAfter, storedPreview, noPageErrors, step, until, openMore,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', delay_ms: 1000, ...extra });

async function openClick(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('#chooseClick');
  return opened;
}

const hidden = (page) => page.evaluate(() => [document.getElementById('clickKey').value, document.getElementById('clickKeyMods').value]);

// Presses `keys` (one Playwright chord) on the waiting key field.
async function chooseKey(page, keys) {
  await page.click('#clickKeyField');
  assert.equal(await page.textContent('#clickKeyField'), '누를 키를 눌러 주세요…');
  await page.press('#clickKeyField', keys);
}

describe('the click screen\'s action (preview)', () => {
  // [chord pressed, the key's name, its code, its modifier bits]
  const KEYS = [
    ['Enter', 'Enter', '13', '0'],
    ['ArrowLeft', '←', '37', '0'],
    ['Control+ArrowDown', 'Ctrl+↓', '40', '2'],
    ['KeyQ', 'Q', '81', '0'],
    ['Shift+Digit7', 'Shift+7', '55', '4'],
    ['Control+Alt+Shift+Meta+F5', 'Ctrl+Alt+Shift+Win+F5', '116', '15'],
    ['Semicolon', ';', '186', '0'],
    ['Numpad4', 'Num4', '100', '0'],
    ['Space', 'Space', '32', '0'],
  ];

  test('"키 누르기" shows the key, Space at first; a key is chosen by pressing it, and named', async () => {
    const { page, errors, close } = await openClick(PAGE_FILE_URL, { events: [click(5, 5)] });
    try {
      assert.equal(await page.isVisible('#clickKeyPart'), false, 'clicks: no key');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 10번 반복해요');
      await page.selectOption('#clickAction', '1');
      assert.equal(await page.isVisible('#clickKeyPart'), true);
      assert.equal(await page.textContent('#clickKeyField'), 'Space');
      assert.equal(await page.getAttribute('#clickKeyField', 'aria-label'), '누를 키: Space');
      assert.equal(await page.textContent('#clickSummary'), 'Space 키를 10번 눌러요');
      for (const [keys, name, code, mods] of KEYS) {
        await toastAfter(page, () => chooseKey(page, keys), `누를 키를 ${name}${/[036MN]$/.test(name) ? '으로' : '로'} 정했어요.`);
        assert.equal(await page.textContent('#clickKeyField'), name, keys);
        assert.deepEqual(await hidden(page), [code, mods], keys);
      }
      // A mouse button is no key to press, and the browser stays on the page.
      await page.evaluate(() => history.pushState(null, '', '#here'));
      await page.click('#clickKeyField');
      const box = await page.locator('#clickKeyField').boundingBox();
      const cdp = await page.context().newCDPSession(page);
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, button: 'back', clickCount: 1 };
      await toastAfter(page, async () => {
        await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', buttons: 8, ...at });
        await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', buttons: 0, ...at });
      }, '마우스 버튼은 누를 키로 정할 수 없어요. 키보드의 키를 눌러 주세요.');
      assert.equal(await page.evaluate(() => location.hash), '#here');
      assert.equal(await page.textContent('#clickKeyField'), '누를 키를 눌러 주세요…');
      await page.press('#clickKeyField', 'Escape');

      // A lone modifier waits for its key; Escape gives up.
      await page.click('#clickKeyField');
      await page.press('#clickKeyField', 'Shift');
      assert.equal(await page.textContent('#clickKeyField'), '누를 키를 눌러 주세요…');
      await page.press('#clickKeyField', 'Escape');
      assert.equal(await page.textContent('#clickKeyField'), 'Space');
      await page.click('#addPoint');
      assert.equal(await page.textContent('#clickSummary'), 'Space 키를 한 번에 2번씩, 10번 반복해서 눌러요');
      await page.selectOption('#clickAction', '0');
      assert.equal(await page.textContent('#clickSummary'), '2곳을 10번 반복해요');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('a key run without points presses where the mouse is; the preview shows the presses', async () => {
    const { page, errors, close } = await openClick(PAGE_FILE_URL, { events: [] });
    try {
      await page.selectOption('#clickAction', '1');
      await chooseKey(page, 'Control+KeyS');
      await toastAfter(page, () => page.click('#runClicks'), '체험 모드: PC를 제어하지 않고 Ctrl+S 키를 누르는 것처럼 보여드려요.');
      assert.deepEqual((await storedPreview(page)).events, [{ type: 'click_here', button: 'left', delay_ms: 1000 }]);
      // The line comes with the run's first tick, just after its toast.
      const line = () => page.evaluate(() => {
        const node = document.getElementById('previewPresses');
        return node && !node.hidden && node.textContent;
      });
      assert.match(await until(line, { what: 'the presses line' }), /^체험: Ctrl\+S 키를 \d+번 눌렀어요$/);
      await page.click('#stopClicks');
      await until(() => page.$eval('#previewPresses', (n) => n.hidden), { what: 'the line gone with the run' });
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('saved with the macro\'s settings, left out at their defaults; a macro without them clicks', async () => {
    const storage = { events: [click(5, 5)], profiles: { 예전: { events: [click(1, 1)], settings: { clickRepeat: 3 } } } };
    const { page, dialogs, close } = await openClick(PAGE_FILE_URL, storage);
    try {
      const save = async (name) => {
        await page.click('.menu-item[data-route="saved"]');
        await page.fill('#saveName', name);
        await page.click('#saveNamed');
        await until(async () => (await storedPreview(page)).profiles[name], { what: `"${name}" saved` });
        return (await storedPreview(page)).profiles[name].settings;
      };
      const keyRows = (settings) => Object.fromEntries(Object.entries(settings).filter(([key]) => /^clickAction|^clickKey/.test(key)));
      assert.deepEqual(keyRows(await save('클릭')), {}, 'defaults are never written');
      await page.click('#brandHome');
      await page.click('#chooseClick');
      await page.selectOption('#clickAction', '1');
      await chooseKey(page, 'Alt+Enter');
      assert.deepEqual(keyRows(await save('엔터')), { clickAction: 1, clickKey: 13, clickKeyMods: 1 });

      // Loaded again, the key comes back; a macro saved without the rows clicks.
      for (const [name, action, key] of [['예전', '0', 'Space'], ['엔터', '1', 'Alt+Enter']]) {
        dialogs.next(true);
        await page.click('.menu-item[data-route="saved"]');
        await page.locator('.library-row').filter({ has: page.getByText(name, { exact: true }) }).locator('text=불러오기').click();
        await until(() => page.isVisible('#view-click'), { what: `"${name}" loaded` });
        assert.equal(await page.inputValue('#clickAction'), action, name);
        assert.equal(await page.textContent('#clickKeyField'), key, name);
      }
    } finally {
      await close();
    }
  });
});

describe('key runs through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('press_key and press_key_mods go with the run; the report names the key the agent pressed', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(10, 20)] });
    const { page, requests, errors } = await live.open();
    await page.click('#chooseClick');
    await page.fill('#clickInterval', '0.1');
    await page.fill('#clickRepeat', '2');
    await openMore(page, 'click');
    await page.selectOption('#clickCountdown', '0');
    await page.selectOption('#clickAction', '1');
    await chooseKey(page, 'Control+ArrowLeft');
    await page.click('#runClicks');
    const report = await until(() => page.$eval('#clickRunReport', (n) => !n.hidden && n.textContent), { timeout: 15000, what: 'the run report' });
    assert.deepEqual(JSON.parse(requests.of('POST', '/api/play')[0].body),
      { repeat: 2, speed: 1, countdown: 0, jitter: 0, scatter: 0, press_key: 37, press_key_mods: 2 });
    const { run } = await agent.get('api/last-run');
    assert.equal(run.key, 'Ctrl+←', 'the agent names it as the page does');
    assert.match(report, / 누른 키: Ctrl\+←\.$/);

    // Without modifiers none are sent.
    await chooseKey(page, 'Space');
    await page.click('#runClicks');
    await until(() => requests.of('POST', '/api/play').length === 2, { what: 'the second run' });
    assert.deepEqual(JSON.parse(requests.of('POST', '/api/play')[1].body),
      { repeat: 2, speed: 1, countdown: 0, jitter: 0, scatter: 0, press_key: 32 });
    noPageErrors(errors);
  });
});
