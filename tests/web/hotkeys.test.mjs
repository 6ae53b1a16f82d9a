// Global keys on the page: the "단축키" panel sets a key by pressing it,
// each saved macro has its key field, the click and record screens name the
// keys that start them, and the agent's refusals and notice are shown. In the
// preview the keys live in local storage and work in the page; against the
// test agent they go through GET and POST /api/hotkeys.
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
const macroField = (page, name) => page.locator('.library-row', { hasText: name }).locator('.key-field');
const hint = (page, id) => page.$eval(id, (node) => (node.hidden ? null : node.textContent));

async function openSaved(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('.menu-item[data-route="saved"]');
  return opened;
}

// Presses `keys` (one Playwright chord) on a field waiting for a key.
async function pressInto(field, keys) {
  await field.click();
  assert.equal(await field.textContent(), '키를 눌러 주세요…');
  await field.press(keys);
}

describe('the 단축키 panel in the preview', () => {
  test('each action with its key; the stop key cannot be cleared', async () => {
    const { page, errors, close } = await openSaved(PAGE_FILE_URL);
    try {
      const rows = await page.locator('.hotkey-row').evaluateAll((nodes) => nodes.map((node) => [
        node.querySelector('.hotkey-label').textContent,
        node.querySelector('.key-field').textContent,
        node.querySelector('.key-field').getAttribute('aria-label'),
        node.querySelectorAll('[title="단축키 지우기"]').length,
      ]));
      assert.deepEqual(rows, [
        ['실행 시작·멈춤', 'F6', '실행 시작·멈춤 단축키: F6', 1],
        ['녹화 시작·끝', '없음', '녹화 시작·끝 단축키: 없음', 0],
        ['긴급 중지', 'F8', '긴급 중지 단축키: F8', 0],
      ]);
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  // Each case: the chord pressed, the key's name, and the particle it takes
  // as it is read aloud (으로 after a final consonant other than ㄹ).
  const PRESSES = [
    ['F9', 'F9', '로'],
    ['Control+Shift+F10', 'Ctrl+Shift+F10', '으로'],
    ['Alt+Digit1', 'Alt+1', '로'],
    ['Control+Numpad3', 'Ctrl+Num3', '으로'],
    ['Shift+Meta+KeyM', 'Shift+Win+M', '으로'],
    ['Control+Alt+Shift+Meta+KeyR', 'Ctrl+Alt+Shift+Win+R', '로'],
    ['F11', 'F11', '로'],
  ];

  test('a key is set by pressing it, kept in the store and named on the screens', async () => {
    const { page, errors, close } = await openSaved(PAGE_FILE_URL);
    try {
      const field = keyField(page, '녹화 시작·끝');
      for (const [keys, name, ro] of PRESSES) {
        await toastAfter(page, () => pressInto(field, keys), `녹화 시작·끝 단축키를 ${name}${ro} 정했어요.`);
        assert.equal(await field.textContent(), name, keys);
        assert.deepEqual((await storedPreview(page)).hotkeys, { hotkeys: { play: 'F6', record: name, stop: 'F8' }, macros: {} });
        assert.equal(await hint(page, '#recordKeyHint'), `${name}${ro} 녹화를 시작하고 끝내요`);
      }
      assert.equal(await hint(page, '#clickKeyHint'), 'F6으로 시작하고 멈춰요');
      assert.equal(await hint(page, '#recordPlayKeyHint'), 'F6으로 시작하고 멈춰요');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('while waiting: a lone modifier waits, other keys are refused, Escape gives up, Backspace clears', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      const field = keyField(page, '실행 시작·멈춤');
      await field.click();
      for (const keys of ['Shift', 'Control', 'Enter', 'Space']) {
        await field.press(keys);
        assert.equal(await field.textContent(), '키를 눌러 주세요…', `still waiting after ${keys}`);
      }
      await expectToast(page, 'F1~F24, A~Z, 0~9, 숫자 키패드 키와 마우스 가운데·뒤로·앞으로 버튼을 쓸 수 있어요. Ctrl·Alt·Shift·Win과 함께 눌러도 돼요.');
      await field.press('Escape');
      assert.equal(await field.textContent(), 'F6');
      await pressInto(field, 'Backspace');
      await expectToast(page, '실행 시작·멈춤 단축키를 지웠어요.');
      assert.equal(await field.textContent(), '없음');
      assert.equal(await hint(page, '#clickKeyHint'), null, 'no key, no line');
      assert.equal((await storedPreview(page)).hotkeys.hotkeys.play, '');

      // A key used twice, or no stop key, is refused and changes nothing.
      const refusals = [
        ['녹화 시작·끝', 'F8', 'F8 키를 두 곳에 지정할 수 없어요'],
        ['긴급 중지', 'Delete', '긴급 중지 단축키는 비워 둘 수 없어요'],
      ];
      for (const [label, keys, message] of refusals) {
        await toastAfter(page, () => pressInto(keyField(page, label), keys), `단축키 지정 실패: ${message}`);
        assert.equal(await page.textContent('#hotkeyMessage'), message);
        assert.equal(await page.locator('#hotkeyMessage').isVisible(), true);
      }
      assert.deepEqual((await storedPreview(page)).hotkeys.hotkeys, { play: '', record: '', stop: 'F8' });
      await pressInto(keyField(page, '실행 시작·멈춤'), 'F7');
      assert.equal(await page.locator('#hotkeyMessage').isVisible(), false, 'a change that goes through clears the message');
    } finally {
      await close();
    }
  });

  test('the keys work in the preview page: play, stop of the user\'s choice, a macro\'s key, record', async () => {
    const storage = {
      events: [click(1, 1)],
      profiles: { 일곱: { events: [click(7, 7)], settings: { clickRepeat: 7 } } },
      hotkeys: { hotkeys: { play: 'F6', record: 'Alt+R', stop: 'F9' }, macros: { 일곱: 'Ctrl+1' } },
    };
    const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      const ready = () => page.textContent('#clickReadyText');
      await page.click('#chooseClick');
      await toastAfter(page, () => page.keyboard.press('F6'), '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.equal(await ready(), '동작 중');
      await page.keyboard.press('F8');
      assert.equal(await ready(), '동작 중', 'F8 is no longer the stop key');
      assert.equal(await page.textContent('#recordExplain'), 'F9로 언제든 중지할 수 있어요.');
      // The two stop hints and the two notes of a run until stopped.
      assert.deepEqual(await page.locator('[data-stop-key]').allTextContents(), ['F9', 'F9', 'F9', 'F9']);
      await toastAfter(page, () => page.keyboard.press('F9'), '체험 실행을 중지했어요.');
      await page.keyboard.press('F6');
      await toastAfter(page, () => page.keyboard.press('F6'), '체험 실행을 중지했어요.');
      assert.equal(await ready(), '실행 준비');

      // A macro's key loads it (asking first, as the run marked the macro
      // edited) and plays it with its settings.
      dialogs.next(true);
      await toastAfter(page, () => page.keyboard.press('Control+Digit1'), '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.deepEqual((await storedPreview(page)).events, [{ ...click(7, 7), delay_ms: 1000 }], 'the clicker\'s interval applied');
      assert.equal(await page.inputValue('#clickRepeat'), '7');
      assert.equal(await ready(), '동작 중');
      await page.keyboard.press('F9');

      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      dialogs.next(true);
      await toastAfter(page, () => page.keyboard.press('Alt+KeyR'), '체험 모드: 실제 PC 입력은 기록되지 않아요.');
      await toastAfter(page, () => page.keyboard.press('Alt+KeyR'), '예시 동작 4개를 추가했어요 (실제 녹화 아님).');
    } finally {
      await close();
    }
  });
});

describe('a key for each saved macro in the preview', () => {
  test('set by pressing it in the macro\'s row, kept across a reload, gone with the macro', async () => {
    const storage = { events: [click(1, 1)], profiles: { 클릭: { events: [click(2, 2)], settings: {} }, 녹화: [step('wait', { ms: 5 })] } };
    const { page, dialogs, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      assert.deepEqual(await page.locator('.library-row .key-field').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('aria-label'))),
        ['"녹화" 작업 단축키: 없음', '"클릭" 작업 단축키: 없음']);
      await toastAfter(page, () => pressInto(macroField(page, '클릭'), 'Control+Digit1'), '"클릭" 작업 단축키를 Ctrl+1로 정했어요.');
      await pressInto(macroField(page, '녹화'), 'Control+Digit2');
      assert.deepEqual((await storedPreview(page)).hotkeys.macros, { 클릭: 'Ctrl+1', 녹화: 'Ctrl+2' });

      await toastAfter(page, () => pressInto(macroField(page, '녹화'), 'Control+Digit1'), '단축키 지정 실패: Ctrl+1 키를 두 곳에 지정할 수 없어요');
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.ready === 'true');
      await page.click('.menu-item[data-route="saved"]');
      assert.equal(await macroField(page, '클릭').textContent(), 'Ctrl+1');
      assert.equal(await macroField(page, '녹화').textContent(), 'Ctrl+2');

      await page.locator('.library-row', { hasText: '클릭' }).locator('[title="단축키 지우기"]').click();
      await expectToast(page, '"클릭" 작업 단축키를 지웠어요.');
      dialogs.next(true);
      await page.locator('.library-row', { hasText: '녹화' }).locator('text=삭제').click();
      await expectToast(page, '저장된 작업을 삭제했어요.');
      assert.deepEqual((await storedPreview(page)).hotkeys.macros, {});
    } finally {
      await close();
    }
  });
});

describe('keys through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('a pressed key goes to POST /api/hotkeys; the answer is what the page shows', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    await agent.post('api/profiles/save', { name: '매크로', settings: {} });
    const { page, requests, errors } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    await pressInto(keyField(page, '녹화 시작·끝'), 'Control+Shift+F10');
    await expectToast(page, '녹화 시작·끝 단축키를 Ctrl+Shift+F10으로 정했어요.');
    await pressInto(macroField(page, '매크로'), 'Alt+Numpad7');
    await expectToast(page, '"매크로" 작업 단축키를 Alt+Num7로 정했어요.');
    const sent = requests.of('POST', '/api/hotkeys').filter((r) => !('capture' in JSON.parse(r.body)));
    assert.deepEqual(sent.map((r) => JSON.parse(r.body)), [{ hotkeys: { record: 'Ctrl+Shift+F10' } }, { macros: { 매크로: 'Alt+Num7' } }]);
    assert.ok(sent.every((r) => r.headers['x-macro-token'] === agent.token));
    assert.deepEqual(await agent.get('api/hotkeys'), { hotkeys: { play: 'F6', record: 'Ctrl+Shift+F10', stop: 'F8' }, macros: { 매크로: 'Alt+Num7' } });
    assert.equal(await hint(page, '#recordKeyHint'), 'Ctrl+Shift+F10으로 녹화를 시작하고 끝내요');
    noPageErrors(errors);
  });

  test('a key another program holds: the agent\'s message is shown and nothing changes', async () => {
    const agent = await live.start();
    const message = 'F9 키는 다른 프로그램이 쓰고 있어요';
    const { page } = await live.open({
      routes: (p) => p.route('**/api/hotkeys', (route) => (route.request().method() === 'POST'
        ? route.fulfill({ status: 409, contentType: 'text/plain; charset=utf-8', body: message + '\n' })
        : route.continue())),
    });
    await page.click('.menu-item[data-route="saved"]');
    await toastAfter(page, () => pressInto(keyField(page, '실행 시작·멈춤'), 'F9'), `단축키 지정 실패: ${message}`);
    assert.equal(await page.textContent('#hotkeyMessage'), message);
    assert.equal(await keyField(page, '실행 시작·멈춤').textContent(), 'F6');
    assert.equal((await agent.get('api/hotkeys')).hotkeys.play, 'F6');
  });

  test('the agent\'s one-time notice is shown; an agent without keys shows no panel rows', async () => {
    await live.start();
    const notice = '단축키 파일이 손상되어 기본값으로 돌렸어요.';
    const cases = [
      [{ status: 200, json: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: {}, notice } }, notice, 3],
      [{ status: 404, body: '404 page not found\n' }, null, 0],
    ];
    for (const [reply, shown, rows] of cases) {
      const { page } = await live.open({ routes: (p) => p.route('**/api/hotkeys', (route) => route.fulfill(reply)) });
      if (shown) await expectToast(page, shown);
      await page.click('.menu-item[data-route="saved"]');
      assert.equal(await page.locator('.hotkey-row').count(), rows);
      assert.equal(await page.locator('#hotkeyNotice').isVisible(), !!shown);
      assert.equal(await page.locator('#hotkeyUnavailable').isVisible(), !rows);
      assert.equal(await until(() => hint(page, '#clickKeyHint').then((text) => text ?? 'none')), rows ? 'F6으로 시작하고 멈춰요' : 'none');
    }
  });
});

describe('the stop key the user chose, named everywhere', () => {
  // [stop key, the particle 로 or 으로 after it]
  const KEYS = [['F8', '로'], ['F10', '으로'], ['Ctrl+Shift+F6', '으로']];
  const named = (page) => page.evaluate(() => ({
    home: [...document.querySelectorAll('.assurances li')].at(-1).textContent,
    footer: document.querySelector('.footer [data-desktop]').textContent,
    help: document.querySelectorAll('#helpDialog p')[1].textContent,
  }));
  for (const [stop, ro] of KEYS) {
    test(`${stop}: the home line, the footer and the help dialog`, async () => {
      const storage = { events: [], profiles: {}, hotkeys: { hotkeys: { play: 'F7', record: '', stop }, macros: {} } };
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
      try {
        assert.deepEqual(await named(page), {
          home: `✓ ${stop} 키로 언제든 중지`,
          footer: `Windows 로컬 실행 도구 연결 · ${stop} 긴급 중지`,
          help: `Windows 전체 화면을 조작하려면 최초 한 번 실행 도구 설치가 필요해요. 녹화 중 민감한 정보 입력은 피하고, 문제 발생 시 ${stop}${ro} 중지하세요.`,
        });
      } finally {
        await close();
      }
    });
  }

  test('a new stop key set in the panel is named at once', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      await pressInto(keyField(page, '긴급 중지'), 'F9');
      await expectToast(page, '긴급 중지 단축키를 F9로 정했어요.');
      assert.equal((await named(page)).footer, 'Windows 로컬 실행 도구 연결 · F9 긴급 중지');
      assert.equal(await page.textContent('#helpDialog strong'), 'F9');
    } finally {
      await close();
    }
  });
});

describe('keys that would take typing or a system shortcut', () => {
  // [chord pressed, key name, refused because]
  const REFUSED = [
    ['KeyA', 'A', 'typing'], ['Shift+Digit5', 'Shift+5', 'typing'], ['Numpad7', 'Num7', 'typing'], ['Shift+Numpad0', 'Shift+Num0', 'typing'],
    ['Control+KeyC', 'Ctrl+C', 'shortcut'], ['Control+KeyV', 'Ctrl+V', 'shortcut'], ['Control+KeyX', 'Ctrl+X', 'shortcut'],
    ['Control+KeyZ', 'Ctrl+Z', 'shortcut'], ['Control+KeyY', 'Ctrl+Y', 'shortcut'], ['Control+KeyA', 'Ctrl+A', 'shortcut'],
    ['Control+KeyS', 'Ctrl+S', 'shortcut'], ['Alt+F4', 'Alt+F4', 'shortcut'], ['Meta+KeyL', 'Win+L', 'shortcut'], ['Meta+KeyD', 'Win+D', 'shortcut'],
  ];
  const ALLOWED = [['Shift+F5', 'Shift+F5'], ['Control+Shift+KeyC', 'Ctrl+Shift+C'], ['Alt+KeyA', 'Alt+A'], ['Meta+Digit1', 'Win+1'], ['Control+Alt+KeyS', 'Ctrl+Alt+S']];
  const USES = { 'Ctrl+C': '복사', 'Ctrl+V': '붙여넣기', 'Ctrl+X': '잘라내기', 'Ctrl+Z': '실행 취소', 'Ctrl+Y': '다시 실행', 'Ctrl+A': '모두 선택', 'Ctrl+S': '저장', 'Alt+F4': '창 닫기', 'Win+L': '화면 잠금', 'Win+D': '바탕 화면 보기' };
  const use = {
    typing: () => '글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요',
    shortcut: (key) => `${USES[key]}에 쓰는 시스템 단축키예요`,
  };
  const why = {
    typing: (key) => `${key} 키는 단축키로 지정할 수 없어요. ${use.typing()}`,
    shortcut: (key) => `${key} 키는 단축키로 지정할 수 없어요. ${use.shortcut(key)}`,
  };

  test('the preview refuses them as the agent does, says why, and keeps the others', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      assert.match(await page.textContent('#hotkeyRules'), /Ctrl\+C·V·X·Z·Y·A·S, Alt\+F4, Win\+L, Win\+D/);
      const field = keyField(page, '녹화 시작·끝');
      for (const [keys, name, reason] of REFUSED) {
        await toastAfter(page, () => pressInto(field, keys), `단축키 지정 실패: ${why[reason](name)}`);
        assert.equal(await page.textContent('#hotkeyMessage'), why[reason](name), keys);
        assert.equal((await storedPreview(page))?.hotkeys?.hotkeys?.record ?? '', '', keys);
      }
      for (const [keys, name] of ALLOWED) {
        await toastAfter(page, () => pressInto(field, keys), /정했어요\.$/);
        assert.equal(await field.textContent(), name, keys);
      }
    } finally {
      await close();
    }
  });

  test('a stored key that would be refused now still works and is warned of beside it', async () => {
    const storage = {
      events: [click(1, 1)], profiles: { 메모: { events: [], settings: {} } },
      hotkeys: { hotkeys: { play: 'Ctrl+S', record: 'F7', stop: 'F8' }, macros: { 메모: 'Shift+A' } },
    };
    const { page, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      assert.equal(await row(page, '실행 시작·멈춤').locator('.key-warning').textContent(), `주의 ${use.shortcut('Ctrl+S')}`);
      assert.equal(await row(page, '녹화 시작·끝').locator('.key-warning').count(), 0);
      assert.equal(await page.locator('.library-row', { hasText: '메모' }).locator('.key-warning').textContent(), `주의 ${use.typing()}`);
      await page.keyboard.press('Control+KeyS');
      assert.equal(await page.textContent('#clickReadyText'), '동작 중', 'the stored key still plays');
    } finally {
      await close();
    }
  });
});

describe('a key field waiting for a press', () => {
  test('Tab moves on and gives up; other keys are taken', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      const field = keyField(page, '실행 시작·멈춤');
      await field.click();
      await field.press('Tab');
      assert.equal(await field.textContent(), 'F6');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '실행 시작·멈춤 단축키 지우기');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'F6', 'Shift+Tab comes back');
    } finally {
      await close();
    }
  });
});

describe('keys through the agent, while a field waits and after a notice', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const bodies = (requests) => requests.of('POST', '/api/hotkeys').map((r) => JSON.parse(r.body));

  test('the agent\'s keys rest from the click to the key, to Escape, and to leaving the view', async () => {
    const agent = await live.start();
    const { page, requests } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    const field = keyField(page, '녹화 시작·끝');
    await field.click();
    await until(() => bodies(requests).length === 1, { what: 'the start of the rest' });
    await field.press('Escape');
    await pressInto(field, 'F9');
    await expectToast(page, '녹화 시작·끝 단축키를 F9로 정했어요.');
    await field.click();
    await page.click('#brandHome');
    await until(() => bodies(requests).length === 7, { what: 'every request' });
    assert.deepEqual(bodies(requests), [
      { capture: 'start' }, { capture: 'end' },
      { capture: 'start' }, { capture: 'end' }, { hotkeys: { record: 'F9' } },
      { capture: 'start' }, { capture: 'end' },
    ]);
    assert.ok(requests.of('POST', '/api/hotkeys').every((r) => r.headers['x-macro-token'] === agent.token));
  });

  test('the notice is acknowledged once it is shown; warnings stand beside their keys', async () => {
    await live.start();
    const notice = '단축키 파일이 손상되어 hotkeys.damaged.json으로 옮겼어요.';
    const warning = 'Ctrl+S 키는 저장할 때 쓰는 키예요';
    const reply = { hotkeys: { play: 'Ctrl+S', record: '', stop: 'F8' }, macros: {}, notice, warnings: { 'Ctrl+S': warning, F12: 'unused' } };
    const { page, requests } = await live.open({
      routes: (p) => p.route('**/api/hotkeys', (route) => (route.request().method() === 'GET' ? route.fulfill({ json: reply }) : route.continue())),
    });
    await expectToast(page, notice);
    await until(() => bodies(requests).some((body) => body.notice === 'seen'), { what: 'the acknowledgement' });
    assert.deepEqual(bodies(requests), [{ notice: 'seen' }]);
    await page.click('.menu-item[data-route="saved"]');
    assert.equal(await row(page, '실행 시작·멈춤').locator('.key-warning').textContent(), `주의 ${warning}`);
    assert.equal(await page.locator('.key-warning').count(), 1);
  });
});

describe('the preview refuses what the agent refuses, in its words', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const MODIFIERS = ['Ctrl+', 'Alt+', 'Shift+', 'Win+'];
  const BASES = ['A', 'C', 'D', 'L', 'S', 'V', 'X', 'Y', 'Z', '0', '9', 'Num0', 'Num9', 'F1', 'F4', 'F24'];
  // Every base under every set of modifiers, written in the agent's order.
  const NAMES = BASES.flatMap((base) => Array.from({ length: 16 }, (_, bits) => MODIFIERS.filter((_, i) => bits & (1 << i)).join('') + base));

  test('each of 256 keys: refused with the same text, or taken by both', async () => {
    const agent = await live.start();
    const { page } = await live.open();
    const pageSays = await page.evaluate((names) => names.map((name) => window.Orvane.refusedKey(name)), NAMES);
    const differ = [];
    for (const [i, name] of NAMES.entries()) {
      const reply = await fetch(agent.base + 'api/hotkeys', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Macro-Token': agent.token },
        body: JSON.stringify({ hotkeys: { record: name } }),
      });
      const agentSays = reply.ok ? '' : (await reply.text()).trim();
      if (agentSays !== pageSays[i]) differ.push(`${name}: agent ${JSON.stringify(agentSays)}, page ${JSON.stringify(pageSays[i])}`);
    }
    assert.deepEqual(differ, []);
  });

  test('a key on the stop key\'s own key, in the preview', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL);
    try {
      const message = 'Ctrl+F8 키는 긴급 중지 키(F8)와 겹쳐서 지정할 수 없어요. 긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요';
      await toastAfter(page, () => pressInto(keyField(page, '실행 시작·멈춤'), 'Control+F8'), `단축키 지정 실패: ${message}`);
      const agent = await live.start();
      const reply = await agent.post('api/hotkeys', { hotkeys: { play: 'Ctrl+F8' } }).catch((err) => err.message);
      assert.equal(reply, `api/hotkeys: 400 ${message}\n`, 'the agent says the same');
    } finally {
      await close();
    }
  });
});
