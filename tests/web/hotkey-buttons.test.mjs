// The mouse's middle, back and forward buttons as global keys, and keys that
// play only while held: the 단축키 panel takes a button by its press (the
// browser going neither back nor forward meanwhile) and shows it by its
// Korean name; "누르고 있는 동안만" beside the play key and each macro's key,
// refused for keys with modifiers and for buttons, in the preview as by the agent.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, expectToast, toastAfter, storedPreview, noPageErrors, step, until,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';

const ctx = useBrowser({ before, after });
const click = (x, y) => step('click', { x, y, button: 'left', delay_ms: 100 });

const row = (page, label) => page.locator('.hotkey-row', { hasText: label });
const keyField = (page, label) => row(page, label).locator('.key-field');
const holdBox = (page, label) => row(page, label).locator('.hold-toggle');
const pressed = (locator) => locator.getAttribute('aria-pressed').then((value) => value === 'true');
const macroRow = (page, name) => page.locator('.library-row').filter({ has: page.getByText(name, { exact: true }) });
const hint = (page, id) => page.$eval(id, (node) => (node.hidden ? null : node.textContent));

async function openSaved(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('.menu-item[data-route="saved"]');
  return opened;
}

// A real press of a mouse button (CDP's "back" and "forward" too), with
// modifiers (CDP's bits: Alt 1, Ctrl 2, Meta 4, Shift 8), over `locator`.
async function pressButton(page, locator, button, modifiers = 0) {
  const box = await locator.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, modifiers, clickCount: 1, button };
  const cdp = await page.context().newCDPSession(page);
  const buttons = { middle: 4, back: 8, forward: 16 }[button];
  await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', buttons, ...at });
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', buttons: 0, ...at });
  await cdp.detach();
}

// A history entry to go back from: a back press that reached the browser
// would leave '#here'.
async function stayHere(page) {
  await page.evaluate(() => history.pushState(null, '', '#here'));
}

describe('mouse buttons in the 단축키 panel (preview)', () => {
  // [button, CDP modifiers, the agent's name, as the page shows it, its particle 으로]
  const PRESSES = [
    ['back', 0, 'MouseBack', '마우스 뒤로 버튼'],
    ['forward', 8, 'Shift+MouseForward', 'Shift+마우스 앞으로 버튼'],
    ['middle', 2, 'Ctrl+MouseMiddle', 'Ctrl+마우스 가운데 버튼'],
    ['middle', 1 | 2, 'Ctrl+Alt+MouseMiddle', 'Ctrl+Alt+마우스 가운데 버튼'],
  ];

  test('a button is taken by its press, named in Korean, kept by its agent name; the browser stays on the page', async () => {
    const { page, errors, close } = await openSaved(PAGE_FILE_URL);
    try {
      await stayHere(page);
      const field = keyField(page, '녹화 시작·끝');
      for (const [button, modifiers, name, shown] of PRESSES) {
        await field.click();
        await toastAfter(page, () => pressButton(page, field, button, modifiers), `녹화 시작·끝 단축키를 ${shown}으로 정했어요.`);
        assert.equal(await field.textContent(), shown, name);
        assert.equal(await field.getAttribute('aria-label'), `녹화 시작·끝 단축키: ${shown}`);
        assert.equal((await storedPreview(page)).hotkeys.hotkeys.record, name);
        assert.equal(await hint(page, '#recordKeyHint'), `${shown}으로 녹화를 시작하고 끝내요`);
        assert.equal(await page.evaluate(() => location.hash), '#here', `the browser stayed after ${name}`);
      }
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('the middle button alone is refused kindly and the field goes on waiting', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      const field = keyField(page, '실행 시작·멈춤');
      await field.click();
      await toastAfter(page, () => pressButton(page, field, 'middle'),
        '마우스 가운데 버튼은 브라우저와 편집기에서 혼자 눌러 쓰는 버튼이라, Ctrl·Alt·Shift·Win 중 하나를 누른 채로 눌러 주세요.');
      assert.equal(await field.textContent(), '키를 눌러 주세요…');
      await toastAfter(page, () => pressButton(page, field, 'middle', 4), '실행 시작·멈춤 단축키를 Win+마우스 가운데 버튼으로 정했어요.');
      assert.equal(await hint(page, '#clickKeyHint'), 'Win+마우스 가운데 버튼으로 시작하고 멈춰요');
    } finally {
      await close();
    }
  });

  test('the play key on the back button plays in the preview, and the browser does not go back', async () => {
    const storage = { events: [click(1, 1)], profiles: {}, hotkeys: { hotkeys: { play: 'MouseBack', record: '', stop: 'F8' }, macros: {} } };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      await stayHere(page);
      await page.click('#chooseClick');
      await toastAfter(page, () => pressButton(page, page.locator('#clickTitle'), 'back'), '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.equal(await page.textContent('#clickReadyText'), '동작 중');
      assert.equal(await page.evaluate(() => location.hash), '#here', 'the browser did not go back');
    } finally {
      await close();
    }
  });
});

describe('keys that play while held (preview)', () => {
  test('the play key: ticked, kept, named in the hints; refused for a key with modifiers; released, it stops', async () => {
    const storage = { events: [click(1, 1)], profiles: {}, hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: {} } };
    const { page, errors, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      const hold = holdBox(page, '실행 시작·멈춤');
      assert.equal(await pressed(hold), false);
      assert.equal(await hold.getAttribute('aria-label'), '실행 시작·멈춤 단축키를 누르고 있는 동안만 실행');
      await toastAfter(page, () => hold.click(), '이제 F6을 누르고 있는 동안만 실행해요.');
      assert.deepEqual((await storedPreview(page)).hotkeys.modes, { play: 'hold' });
      assert.equal(await hint(page, '#clickKeyHint'), 'F6을 누르고 있는 동안만 실행하고, 떼면 멈춰요');
      assert.equal(await hint(page, '#recordPlayKeyHint'), 'F6을 누르고 있는 동안만 실행하고, 떼면 멈춰요');

      // A key with modifiers cannot hold a run: the agent's refusal, shown as others are.
      const refusal = 'Ctrl+F6 키는 누르고 있는 동안만 모드로 쓸 수 없어요. 실행은 Ctrl, Alt, Shift, Win이 눌려 있는 동안 첫 입력을 기다리니, 조합키 없는 키를 지정해 주세요';
      await keyField(page, '실행 시작·멈춤').click();
      await toastAfter(page, () => keyField(page, '실행 시작·멈춤').press('Control+F6'), `단축키 지정 실패: ${refusal}`);
      assert.equal(await page.textContent('#hotkeyMessage'), refusal);
      assert.equal((await storedPreview(page)).hotkeys.hotkeys.play, 'F6');

      // Held, it plays; let go, it stops.
      await page.click('#view-saved .back-link');
      await page.click('#chooseClick');
      await page.keyboard.down('F6');
      await until(() => page.textContent('#clickReadyText').then((text) => text === '동작 중'), { what: 'the run' });
      await toastAfter(page, () => page.keyboard.up('F6'), '체험 실행을 중지했어요.');
      assert.equal(await page.textContent('#clickReadyText'), '실행 준비');

      await page.click('.menu-item[data-route="saved"]');
      assert.equal(await pressed(hold), true);
      await toastAfter(page, () => hold.click(), '이제 F6으로 실행을 시작하고 멈춰요.');
      assert.equal((await storedPreview(page)).hotkeys.modes, undefined, 'toggle is never written');
      assert.equal(await hint(page, '#clickKeyHint'), 'F6으로 시작하고 멈춰요');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('disabled with its reason for a key with modifiers or a mouse button; hidden without a key', async () => {
    const storage = {
      events: [], profiles: { 일: { events: [click(1, 1)], settings: {} }, 이: { events: [click(2, 2)], settings: {} } },
      hotkeys: { hotkeys: { play: 'Ctrl+F7', record: '', stop: 'F8' }, macros: { 일: 'MouseBack', 이: 'F9' } },
    };
    const { page, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      const choice = (locator) => locator.locator('.hold-choice').evaluate((node) => [
        node.hidden, node.querySelector('.hold-toggle')?.disabled ?? null, node.querySelector('.hold-why')?.textContent ?? '',
      ]);
      assert.deepEqual(await choice(row(page, '실행 시작·멈춤')), [false, true, 'Ctrl·Alt·Shift·Win 없이 누르는 키에서만 쓸 수 있어요']);
      assert.deepEqual(await choice(macroRow(page, '일')), [false, true, '마우스 버튼에서는 쓸 수 없어요']);
      assert.deepEqual(await choice(macroRow(page, '이')), [false, false, '']);
      assert.equal(await row(page, '녹화 시작·끝').locator('.hold-choice').count(), 0, 'the record key has none');

      await toastAfter(page, () => macroRow(page, '이').locator('.hold-toggle').click(), '이제 F9를 누르고 있는 동안만 "이" 작업을 실행해요.');
      assert.deepEqual((await storedPreview(page)).hotkeys.modes, { macros: { 이: 'hold' } });
      // The mode goes with its macro's key.
      await macroRow(page, '이').locator('[title="단축키 지우기"]').click();
      await expectToast(page, '"이" 작업 단축키를 지웠어요.');
      assert.equal((await storedPreview(page)).hotkeys.modes, undefined);
    } finally {
      await close();
    }
  });
});

describe('mouse buttons and hold modes through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const changes = (requests) => requests.of('POST', '/api/hotkeys').map((r) => JSON.parse(r.body)).filter((b) => !('capture' in b));

  test('a button pressed and a mode ticked go to POST /api/hotkeys; the agent\'s refusal is shown', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    await agent.post('api/profiles/save', { name: '매크로', settings: {} });
    const { page, requests, errors } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    const field = keyField(page, '실행 시작·멈춤');
    await field.click();
    await toastAfter(page, () => pressButton(page, field, 'forward', 2), '실행 시작·멈춤 단축키를 Ctrl+마우스 앞으로 버튼으로 정했어요.');
    // The agent's words, with the button called by its Korean name.
    const refusal = 'Ctrl+마우스 앞으로 버튼 키는 누르고 있는 동안만 모드로 쓸 수 없어요. 실행은 Ctrl, Alt, Shift, Win이 눌려 있는 동안 첫 입력을 기다리니, 조합키 없는 키를 지정해 주세요';
    assert.equal(await holdBox(page, '실행 시작·멈춤').isDisabled(), true);

    await field.click();
    await toastAfter(page, () => field.press('F7'), '실행 시작·멈춤 단축키를 F7로 정했어요.');
    await toastAfter(page, () => holdBox(page, '실행 시작·멈춤').click(), '이제 F7을 누르고 있는 동안만 실행해요.');
    const macroField = macroRow(page, '매크로').locator('.key-field');
    await macroField.click();
    await toastAfter(page, () => macroField.press('F9'), '"매크로" 작업 단축키를 F9로 정했어요.');
    await toastAfter(page, () => macroRow(page, '매크로').locator('.hold-toggle').click(), '이제 F9를 누르고 있는 동안만 "매크로" 작업을 실행해요.');
    assert.deepEqual(await agent.get('api/hotkeys'), {
      hotkeys: { play: 'F7', record: '', stop: 'F8' }, macros: { 매크로: 'F9' }, modes: { play: 'hold', macros: { 매크로: 'hold' } },
    });
    assert.equal(await hint(page, '#clickKeyHint'), 'F7을 누르고 있는 동안만 실행하고, 떼면 멈춰요');

    // The agent refuses a key with modifiers for the held play key, in its words.
    await field.click();
    await toastAfter(page, () => pressButton(page, field, 'forward', 2), `단축키 지정 실패: ${refusal}`);
    assert.equal(await page.textContent('#hotkeyMessage'), refusal);
    assert.deepEqual(changes(requests), [
      { hotkeys: { play: 'Ctrl+MouseForward' } }, { hotkeys: { play: 'F7' } }, { modes: { play: 'hold' } },
      { macros: { 매크로: 'F9' } }, { modes: { macros: { 매크로: 'hold' } } }, { hotkeys: { play: 'Ctrl+MouseForward' } },
    ]);
    assert.equal((await agent.get('api/hotkeys')).hotkeys.play, 'F7');
    noPageErrors(errors);
  });

  test('the preview refuses hold modes as the agent does, in its words', async () => {
    const agent = await live.start();
    const { page } = await live.open();
    const cases = [
      { hotkeys: { play: 'Alt+F6' }, modes: { play: 'hold' } },
      { hotkeys: { play: 'MouseBack' }, modes: { play: 'hold' } },
      { modes: { macros: { 없음: 'hold' } } },
    ];
    for (const change of cases) {
      const agentSays = await agent.post('api/hotkeys', change).then(() => '', (err) => err.message.replace(/^api\/hotkeys: 400 /, '').trim());
      const pageSays = await page.evaluate((given) => {
        const app = window.Orvane;
        const next = { hotkeys: { ...app.state.hotkeys.hotkeys, ...given.hotkeys }, macros: Object.create(null) };
        try {
          app.checkedModes(given, next);
          return '';
        } catch (err) {
          return err.message;
        }
      }, change);
      assert.notEqual(agentSays, '', JSON.stringify(change));
      assert.equal(pageSays, agentSays, JSON.stringify(change));
    }
  });
});
