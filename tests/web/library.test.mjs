// The saved view in preview: save under a name, load, delete, and the
// export and import of macro files with the import's checks.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createHash } from 'node:crypto';
import {
  useBrowser, openPage, PREVIEW_MODES, PAGE_FILE_URL, expectToast, storedPreview, noPageErrors, step,
  lines, visibleView, importFile, until,
} from './lib/harness.mjs';
import { agentMissing } from './lib/agent.mjs';
import { useLiveAgent } from './lib/live.mjs';

const ctx = useBrowser({ before, after });

const DEFAULT_SETTINGS = {
  clickInterval: 1, clickRepeat: 10, clickCountdown: 3, recordRepeat: 1, recordSpeed: 1,
  clickJitter: 0, clickScatter: 0, recordJitter: 0, recordScatter: 0,
  clickUntilStopped: 0, clickMinutes: 0, recordUntilStopped: 0, recordMinutes: 0, recordWindowRelative: 0,
};
const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });

async function openSaved(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('.menu-item[data-route="saved"]');
  return opened;
}

async function saveAs(page, name) {
  await page.fill('#saveName', name);
  await page.click('#saveNamed');
}

async function controls(page) {
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
    const control = document.getElementById(id);
    return [id, control.type === 'checkbox' ? String(Number(control.checked)) : control.value];
  })), Object.keys(DEFAULT_SETTINGS));
}

// Sets controls of views that are not shown, as a user would have before.
async function setControls(page, values) {
  await page.evaluate((entries) => {
    for (const [id, value] of Object.entries(entries)) {
      const control = document.getElementById(id);
      control.value = value;
      control.dispatchEvent(new Event('input', { bubbles: true }));
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, values);
}

const names = (page) => lines(page, '#libraryList .library-name');

for (const mode of PREVIEW_MODES) {
  describe(`library (${mode.name})`, () => {
    test('save under a typed name: trimmed, listed, stored with the run settings', async () => {
      const events = [click(10, 20), step('wait', { ms: 300 })];
      const { page, errors, close } = await openSaved(mode.url(ctx), { events });
      try {
        assert.equal(await page.textContent('#libraryList'), '아직 저장한 작업이 없어요. 위에 이름을 적고 저장해 보세요.');
        assert.equal(await page.getAttribute('#saveName', 'maxlength'), '48');
        assert.equal(await page.getAttribute('#saveName', 'placeholder'), '작업 이름 입력 (예: 문서 반복 클릭)');
        await saveAs(page, '  매크로 A  ');
        await expectToast(page, '"매크로 A" 작업을 저장했어요.');
        assert.equal(await page.inputValue('#saveName'), '매크로 A', 'the name stays in the field');
        assert.deepEqual(await names(page), ['매크로 A']);
        assert.deepEqual((await storedPreview(page)).profiles, { '매크로 A': { events, settings: DEFAULT_SETTINGS } });
        const row = page.locator('.library-row');
        assert.deepEqual(await row.locator('button').evaluateAll((b) => b.map((x) => x.textContent)), ['없음', '불러오기', '이름 바꾸기', '삭제'], 'its key, load, rename and delete');
        assert.equal(await row.locator('.library-icon').textContent(), '▤');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });

    test('one entry per name, listed in ascending code order', async () => {
      const { page, close } = await openSaved(mode.url(ctx));
      try {
        for (const name of ['b', '가', 'A', 'a', 'b']) await saveAs(page, name);
        assert.deepEqual(await names(page), ['A', 'a', 'b', '가']);
        assert.deepEqual(Object.keys((await storedPreview(page)).profiles).sort(), ['A', 'a', 'b', '가']);
      } finally {
        await close();
      }
    });

    test('an empty field asks for the name; the answer is taken as typed', async () => {
      const { page, dialogs, close } = await openSaved(mode.url(ctx));
      try {
        const answers = [
          [null, []],
          ['', []],
          ['x'.repeat(49), []],
          [' 공백 이름 ', [' 공백 이름 ']],
          ['y'.repeat(48), [' 공백 이름 ', 'y'.repeat(48)]],
        ];
        for (const [answer, listed] of answers) {
          await page.fill('#saveName', '   ');
          dialogs.next(answer);
          await page.click('#saveNamed');
          assert.equal(dialogs.seen.at(-1).message, '이 작업의 이름을 입력해 주세요.');
          if (answer && answer.length > 48) await expectToast(page, '이름은 48자 이내로 입력해 주세요.');
          assert.deepEqual(await names(page), listed, `prompt answer ${JSON.stringify(answer)}`);
        }
      } finally {
        await close();
      }
    });

    test('load: asks when there are unsaved edits, applies steps and settings, shows the click view', async () => {
      const profiles = {
        P: {
          events: [click(7, 8, { delay_ms: 70 })],
          settings: {
            clickInterval: 3, clickRepeat: 50, clickCountdown: 5, recordRepeat: 2, recordSpeed: 2,
            clickJitter: 20, clickScatter: 5, recordJitter: 1000, recordScatter: 100, recordWindowRelative: 1,
          },
        },
        L: [step('wait', { ms: 9 }), click(1, 1)],
      };
      const { page, dialogs, close } = await openSaved(mode.url(ctx), { events: [], profiles });
      try {
        await page.click('#brandHome');
        await page.click('#chooseClick');
        await page.click('#addPoint');
        await page.click('.menu-item[data-route="saved"]');
        const loadP = page.locator('.library-row', { hasText: 'P' }).locator('text=불러오기');
        dialogs.next(false);
        await loadP.click();
        assert.deepEqual(dialogs.messages(), ['저장하지 않은 변경 내용이 덮어써집니다. 불러올까요?']);
        assert.deepEqual(await visibleView(page), ['view-saved']);
        assert.equal((await storedPreview(page)).events.length, 1);

        dialogs.next(true);
        await loadP.click();
        await expectToast(page, '작업을 불러왔어요.');
        assert.deepEqual(await visibleView(page), ['view-click']);
        assert.deepEqual((await storedPreview(page)).events, profiles.P.events, 'the loaded steps keep their own delays');
        assert.deepEqual(await controls(page), {
          clickInterval: '3', clickRepeat: '50', clickCountdown: '5', recordRepeat: '2', recordSpeed: '2',
          clickJitter: '20', clickScatter: '5', recordJitter: '1000', recordScatter: '100',
          clickUntilStopped: '0', clickMinutes: '0', recordUntilStopped: '0', recordMinutes: '0', recordWindowRelative: '1',
        });
        assert.deepEqual(await page.locator('.preset.selected').evaluateAll((n) => n.map((b) => b.textContent)), ['3초', '50번']);
        assert.equal(await page.textContent('#clickSummary'), '1곳을 50번 반복해요');

        await page.click('.menu-item[data-route="saved"]');
        await page.locator('.library-row', { hasText: 'L' }).locator('text=불러오기').click();
        assert.equal(dialogs.seen.length, 2, 'no question once the macro was loaded');
        assert.deepEqual((await storedPreview(page)).events, profiles.L);
        assert.equal((await controls(page)).clickRepeat, '50', 'an entry without settings leaves the controls');
      } finally {
        await close();
      }
    });

    test('delete asks with the name; no keeps it, yes removes it', async () => {
      const profiles = { 하나: { events: [], settings: DEFAULT_SETTINGS }, 둘: { events: [], settings: DEFAULT_SETTINGS } };
      const { page, dialogs, close } = await openSaved(mode.url(ctx), { events: [], profiles });
      try {
        const remove = page.locator('.library-row', { hasText: '하나' }).locator('text=삭제');
        dialogs.next(false);
        await remove.click();
        assert.deepEqual(dialogs.messages(), ['"하나" 작업을 삭제할까요?']);
        assert.deepEqual(await names(page), ['둘', '하나']);
        dialogs.next(true);
        await remove.click();
        await expectToast(page, '저장된 작업을 삭제했어요.');
        assert.deepEqual(await names(page), ['둘']);
        assert.deepEqual(Object.keys((await storedPreview(page)).profiles), ['둘']);
      } finally {
        await close();
      }
    });
  });
}

describe('settings that match no choice', () => {
  test('countdown 15 and speed 0.7 leave the drop-downs without a choice and save as 0 and 0.1', async () => {
    const profiles = { odd: { events: [click(1, 1)], settings: { clickCountdown: 15, recordSpeed: 0.7, clickRepeat: 'x', recordRepeat: null, clickInterval: -2 } } };
    const { page, close } = await openSaved(PAGE_FILE_URL, { events: [], profiles });
    try {
      await page.locator('.library-row', { hasText: 'odd' }).locator('text=불러오기').click();
      assert.deepEqual(await controls(page), { ...Object.fromEntries(Object.entries(DEFAULT_SETTINGS).map(([k, v]) => [k, String(v)])), clickCountdown: '', recordSpeed: '' });
      await page.click('.menu-item[data-route="saved"]');
      await saveAs(page, 'again');
      assert.deepEqual((await storedPreview(page)).profiles.again.settings, { ...DEFAULT_SETTINGS, clickCountdown: 0, recordSpeed: 0.1 });
    } finally {
      await close();
    }
  });
});

describe('export and import', () => {
  test('an exported file imports back to the same macro and settings', async () => {
    const events = [click(10, 20, { delay_ms: 1000 }), step('wait', { ms: 500 }), step('key_down', { key: 13, extra: 'kept' }), step('key_up', { key: 13 })];
    const { page, errors, dialogs, close } = await openSaved(PAGE_FILE_URL, { events });
    try {
      await setControls(page, { recordSpeed: '2', clickRepeat: '50' });
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportJSON')]);
      assert.equal(download.suggestedFilename(), 'orvane.json');
      const text = fs.readFileSync(await download.path(), 'utf8');
      const file = JSON.parse(text);
      assert.deepEqual(Object.keys(file), ['version', 'events', 'settings']);
      assert.deepEqual(file, { version: 3, events, settings: { ...DEFAULT_SETTINGS, clickRepeat: 50, recordSpeed: 2 } });
      assert.equal(text, JSON.stringify(file, null, 2), 'two-space indentation');

      for (let round = 0; round < 2; round++) {
        // Replace the macro (a simulated recording) and the settings first.
        await setControls(page, { recordSpeed: '1', clickRepeat: '10' });
        await page.click('#brandHome');
        await page.click('#chooseRecord');
        dialogs.next(true);
        await page.click('#recordMainButton');
        await page.keyboard.press('F8');
        assert.equal(await page.textContent('#recordCount'), '4');
        await page.click('.menu-item[data-route="saved"]');
        await importFile(page, text);
        await expectToast(page, '파일에서 작업을 불러왔어요.');
        assert.equal(await page.inputValue('#importJSON'), '', 'the chooser is cleared for the same file');
        assert.deepEqual((await storedPreview(page)).events, events);
        assert.equal((await controls(page)).recordSpeed, '2');
        assert.equal((await controls(page)).clickRepeat, '50');
      }
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  const wait = step('wait', { ms: 1 });
  const refusals = [
    ['no events member', { version: 3 }, '매크로 동작 목록이 없어요'],
    ['events that are a record', { events: { 0: wait } }, '매크로 동작 목록이 없어요'],
    ['a list at the top', [wait], '매크로 동작 목록이 없어요'],
    ['the value null', null, '매크로 동작 목록이 없어요'],
    ['20,001 steps', { events: Array(20001).fill(wait) }, '동작은 최대 20,000개까지 가능해요'],
    ['a type in the wrong case', { events: [step('Click', { button: 'left' })] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['a type that is no text', { events: [{ type: 1, delay_ms: 0 }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['delay written as text', { events: [{ type: 'wait', delay_ms: '50' }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['delay missing', { events: [{ type: 'wait' }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['delay below 0', { events: [{ type: 'wait', delay_ms: -1 }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['delay above 600000', { events: [{ type: 'wait', delay_ms: 600001 }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['delay with a fraction', { events: [{ type: 'wait', delay_ms: 1.5 }] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['a step that is null', { events: [wait, null] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
    ['a step that is a list', { events: [['wait', 0]] }, '지원하지 않는 동작이나 대기 시간이 있어요'],
  ];
  test('refused files leave the macro and settings unchanged', async () => {
    const kept = [click(1, 1)];
    const { page, errors, close } = await openSaved(PAGE_FILE_URL, { events: kept });
    try {
      for (const [name, content, message] of refusals) {
        await importFile(page, JSON.stringify(content));
        await expectToast(page, '읽기 실패: ' + message);
        assert.deepEqual((await storedPreview(page)).events, kept, name);
        assert.equal(await page.textContent('#recordCount'), '1', name);
        await page.evaluate(() => document.getElementById('toast').classList.remove('show'));
      }
      await importFile(page, '{"events": [');
      const shown = await expectToast(page, /^읽기 실패: ./);
      assert.ok(!refusals.some(([, , message]) => shown.endsWith(message)), `the browser's own message: ${shown}`);
      assert.deepEqual((await storedPreview(page)).events, kept);
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  const accepted = [
    ['exactly 20,000 steps', { events: Array(20000).fill(wait) }, 20000],
    ['a key code the agent would refuse', { events: [step('key_down', { key: 0 })] }, 1],
    ['a workspace file', { version: 3, events: [step('move', { x: 1, y: 1 })] }, 1],
    ['a saved macro document', { name: 'n', version: 3, events: [], settings: { clickRepeat: 7 } }, 0],
    ['delays at both bounds', { events: [{ type: 'wait', delay_ms: 0 }, { type: 'wait', delay_ms: 600000 }] }, 2],
  ];
  test('files the page accepts', async () => {
    const { page, close } = await openSaved(PAGE_FILE_URL, { events: [click(1, 1)] });
    try {
      for (const [name, content, count] of accepted) {
        await importFile(page, JSON.stringify(content));
        await expectToast(page, '파일에서 작업을 불러왔어요.');
        assert.equal((await storedPreview(page)).events.length, count, name);
        await page.evaluate(() => document.getElementById('toast').classList.remove('show'));
      }
      assert.equal((await controls(page)).clickRepeat, '7', 'the document\'s settings were applied');
    } finally {
      await close();
    }
  });
});

describe('a library that says what it holds', () => {
  test('a macro\'s key button names itself; the name field says how much it still takes', async () => {
    const storage = { events: [click(1, 1)], profiles: { 키: { events: [], settings: {} } }, hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: { 키: 'F7' } } };
    const { page, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      const shown = await page.locator('#view-saved .key-field').evaluateAll((nodes) => nodes.map((node) => getComputedStyle(node, '::before').content.replace(/^none$/, '') + node.textContent));
      assert.deepEqual(shown, ['"단축키: "F7', 'F6', '없음', 'F8'], 'the library row, then the panel');
      assert.equal(await page.textContent('#saveNameLeft'), '48자까지 쓸 수 있어요.');
      await page.fill('#saveName', '가나다');
      assert.equal(await page.textContent('#saveNameLeft'), '45자 더 쓸 수 있어요.');
      await page.fill('#saveName', 'x'.repeat(48));
      assert.equal(await page.textContent('#saveNameLeft'), '0자 더 쓸 수 있어요.');
    } finally {
      await close();
    }
  });

  test('saving over a name in the library asks first', async () => {
    const { page, dialogs, close } = await openSaved(PAGE_FILE_URL, { events: [click(1, 1)] });
    try {
      await saveAs(page, '같은 이름');
      await expectToast(page, '"같은 이름" 작업을 저장했어요.');
      await setControls(page, { clickRepeat: '77' });
      dialogs.next(false);
      await saveAs(page, '같은 이름');
      assert.deepEqual(dialogs.messages(), ['"같은 이름" 작업이 이미 있어요. 지금 작업으로 바꿔 저장할까요?']);
      assert.equal((await storedPreview(page)).profiles['같은 이름'].settings.clickRepeat, 10, 'no: nothing saved');
      dialogs.next(true);
      await saveAs(page, '같은 이름');
      await expectToast(page, '"같은 이름" 작업을 저장했어요.');
      assert.equal((await storedPreview(page)).profiles['같은 이름'].settings.clickRepeat, 77);
      await saveAs(page, '다른 이름');
      assert.equal(dialogs.seen.length, 2, 'a new name asks nothing');
    } finally {
      await close();
    }
  });

  for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
    test(`the click screen says when recorded steps come with the clicks, at ${viewport.width} px`, async () => {
      const colour = step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000 });
      const storage = { events: [click(1, 1), step('key_down', { key: 13 }), step('key_up', { key: 13 }), colour] };
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage });
      try {
        await page.click('#chooseClick');
        assert.equal(await page.textContent('#recordedNote'), '녹화된 동작 2개가 함께 있어요 · 녹화 화면에서 실행');
        const box = await page.locator('#recordedNote').boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= viewport.width);
        await page.click('#recordedNote button');
        assert.deepEqual(await visibleView(page), ['view-record']);
        await page.click('#view-record .back-link');
        await page.click('#chooseClick');
        await page.click('#pointList [aria-label="1번 삭제"]');
        await page.evaluate(() => { window.Orvane.state.events = window.Orvane.state.events.filter((s) => !s.type.startsWith('key')); window.Orvane.markEdited(); });
        assert.equal(await page.isHidden('#recordedNote'), true, 'clicks and colour waits alone say nothing');
      } finally {
        await close();
      }
    });
  }
});

describe('each saved macro says what it holds', () => {
  const info = (page) => page.locator('.library-name').evaluateAll((nodes) => nodes.map((node) => [node.textContent, getComputedStyle(node, '::after').content]));
  const colour = step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000 });

  for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
    test(`its kind and its number of steps, at ${viewport.width} px`, async () => {
      const storage = {
        events: [click(1, 1)],
        profiles: { 클릭들: { events: [click(1, 1), colour, click(2, 2)], settings: {} }, 녹화: [step('key_down', { key: 13 }), step('key_up', { key: 13 })] },
      };
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage });
      try {
        await page.click('.menu-item[data-route="saved"]');
        await until(async () => (await info(page)).every(([, after]) => after !== 'none'), { what: 'the rows told' });
        assert.deepEqual(await info(page), [['녹화', '"녹화 · 동작 2개"'], ['클릭들', '"클릭 · 동작 3개"']]);
        await saveAs(page, '새 작업');
        await until(async () => JSON.stringify(await info(page)) === JSON.stringify([['녹화', '"녹화 · 동작 2개"'], ['새 작업', '"클릭 · 동작 1개"'], ['클릭들', '"클릭 · 동작 3개"']]), { what: 'the new row told' });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(overflow <= viewport.width);
      } finally {
        await close();
      }
    });
  }
});

describe('each saved macro says what it holds, through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('read without loading it: the agent\'s macro stays', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1), click(2, 2)] });
    await agent.post('api/profiles/save', { name: '두 곳', settings: {} });
    await agent.post('api/events', { events: [step('key_down', { key: 65 })] });
    const { page } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    await until(async () => (await page.locator('.library-name').evaluate((node) => getComputedStyle(node, '::after').content)) === '"클릭 · 동작 2개"', { what: 'the row told' });
    assert.deepEqual((await agent.events()).map((s) => s.type), ['key_down']);
  });
});

describe('each saved macro says when it was saved, through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });
  const fileOf = (agent, name) => path.join(agent.data, 'profiles', `${createHash('sha256').update(name).digest('hex')}.json`);
  const savedLines = (page) => page.locator('.library-row').evaluateAll((rows) => rows.map((row) => [
    row.querySelector('.library-name').textContent, row.querySelector('.library-saved')?.textContent ?? null]));

  test('in the user\'s own time: today, a day of this year, a day of another; none in preview', async () => {
    const agent = await live.start();
    // The page's "now" is 12:00 on 20 May 2026 in Seoul (03:00 UTC).
    const files = { '오늘 것': '2026-05-19T15:05:00Z', '올해 것': '2026-01-03T07:10:00Z', '지난해 것': '2025-12-31T14:59:00Z' };
    for (const [name, at] of Object.entries(files)) {
      await agent.post('api/profiles/save', { name, settings: {} });
      fs.utimesSync(fileOf(agent, name), new Date(at), new Date(at));
    }
    assert.equal((await agent.post('api/profiles/read', { name: '올해 것' })).saved, Date.parse(files['올해 것']));
    for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
      const routes = (page) => page.clock.install({ time: new Date('2026-05-20T03:00:00Z') });
      const { page } = await live.open({ routes, viewport, timezoneId: 'Asia/Seoul' });
      await page.click('.menu-item[data-route="saved"]');
      await until(async () => (await savedLines(page)).every(([, saved]) => saved !== null), { what: 'the rows dated' });
      assert.deepEqual(Object.fromEntries(await savedLines(page)), {
        '오늘 것': '오늘 오전 12:05 저장', '올해 것': '1월 3일 오후 4:10 저장', '지난해 것': '2025년 12월 31일 오후 11:59 저장',
      });
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= viewport.width);
    }
    const { page, close } = await openSaved(PAGE_FILE_URL, { events: [], profiles: { 예전: { events: [click(1, 1)], settings: {} } } });
    try {
      await until(async () => (await page.locator('.library-name').evaluate((node) => getComputedStyle(node, '::after').content)) !== 'none', { what: 'the preview row told' });
      assert.deepEqual(await savedLines(page), [['예전', null]]);
    } finally {
      await close();
    }
  });
});

describe('renaming a saved macro', () => {
  test('its steps, settings and key follow it; a name in use is refused (preview)', async () => {
    const storage = {
      events: [], profiles: { 옛: { events: [click(1, 1)], settings: { clickRepeat: 7 } }, 다른: { events: [], settings: {} } },
      hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: { 옛: 'Ctrl+3' } },
    };
    const { page, dialogs, close } = await openSaved(PAGE_FILE_URL, storage);
    try {
      const renameOf = (name) => page.locator('.library-row', { has: page.locator('.library-name', { hasText: name }) }).locator('text=이름 바꾸기');
      dialogs.next('다른');
      await renameOf('옛').click();
      await expectToast(page, '이름 바꾸기 실패: 같은 이름의 작업이 이미 있어요: "다른"');
      dialogs.next('  새 이름 ');
      await renameOf('옛').click();
      await expectToast(page, '"새 이름" 이름으로 바꿨어요.');
      assert.deepEqual(dialogs.seen.map((d) => d.message), ['새 이름을 입력해 주세요.', '새 이름을 입력해 주세요.']);
      const after = await storedPreview(page);
      assert.deepEqual(after.profiles, { 다른: storage.profiles.다른, '새 이름': storage.profiles.옛 });
      assert.deepEqual(after.hotkeys.macros, { '새 이름': 'Ctrl+3' });
      assert.deepEqual(await names(page), ['다른', '새 이름']);
    } finally {
      await close();
    }
  });
});

describe('renaming through the agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('POST /api/profiles/rename moves the macro and its key', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [click(1, 1)] });
    await agent.post('api/profiles/save', { name: '옛', settings: { clickRepeat: 7 } });
    await agent.post('api/hotkeys', { macros: { 옛: 'Ctrl+3' } });
    const { page, dialogs } = await live.open();
    await page.click('.menu-item[data-route="saved"]');
    dialogs.next('새');
    await page.locator('.library-row').locator('text=이름 바꾸기').click();
    await expectToast(page, '"새" 이름으로 바꿨어요.');
    assert.deepEqual((await agent.get('api/profiles')).profiles, ['새']);
    assert.deepEqual((await agent.get('api/hotkeys')).macros, { 새: 'Ctrl+3' });
    assert.deepEqual((await agent.post('api/profiles/read', { name: '새' })).settings, { clickRepeat: 7 });
    await until(async () => (await page.locator('.library-row .key-field').textContent()) === 'Ctrl+3', { what: 'the key shown' });
  });
});
