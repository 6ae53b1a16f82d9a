// The step editor in preview: fields per step type with their ranges,
// edits, moves, removal, the add buttons, the 300-row limit, clear and apply.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, PREVIEW_MODES, expectToast, storedPreview, noPageErrors, step, lines,
  visibleView, openMore,
} from './lib/harness.mjs';
import { holdClock } from './lib/live.mjs';

const ctx = useBrowser({ before, after });

const RANGES = {
  '간격(ms)': ['0', '600000'],
  X: ['-100000', '100000'],
  Y: ['-100000', '100000'],
  '대기(ms)': ['0', '600000'],
  휠: ['-12000', '12000'],
  키: ['1', '254'],
};

const ROWS = [
  [step('click', { x: 1, y: 2, button: 'left' }), '클릭', ['간격(ms)', 'X', 'Y']],
  [step('move', { x: 3, y: 4 }), '마우스 이동', ['간격(ms)', 'X', 'Y']],
  [step('wait', { ms: 500 }), '대기', ['간격(ms)', '대기(ms)']],
  [step('scroll', { x: 5, y: 6, delta: -120 }), '스크롤', ['간격(ms)', 'X', 'Y', '휠']],
  [step('mouse_down', { x: 7, y: 8, button: 'right' }), '마우스 누름', ['간격(ms)', 'X', 'Y']],
  [step('mouse_up', { x: 7, y: 8, button: 'right' }), '마우스 놓음', ['간격(ms)', 'X', 'Y']],
  [step('key_down', { key: 65 }), '키 누름', ['간격(ms)', '키']],
  [step('key_up', { key: 65 }), '키 놓음', ['간격(ms)', '키']],
  [step('teleport'), 'teleport', ['간격(ms)']],
];

async function openEditor(url, events, from = 'record') {
  const opened = await openPage(ctx.browser, url, { storage: { events, profiles: {} } });
  const { page } = opened;
  await page.click(from === 'record' ? '#chooseRecord' : '#chooseClick');
  await openMore(page, from);
  await page.click(from === 'record' ? '#openTimelineRecord' : '#openTimelineClick');
  return opened;
}

const stored = async (page) => (await storedPreview(page)).events;
const field = (page, row, label) => page.locator('.step-row').nth(row).locator('.step-field', { hasText: label }).locator('input');
const rowAction = (page, row, title) => page.locator('.step-row').nth(row).locator(`button[title="${title}"]`);

describe('step rows', () => {
  test('each type shows its name and its fields, with their ranges and values', async () => {
    const { page, errors, close } = await openEditor(PAGE_FILE_URL, ROWS.map(([s]) => s));
    try {
      const rows = await page.locator('.step-row').evaluateAll((nodes) => nodes.map((row) => ({
        badge: row.querySelector('.step-badge-small').textContent,
        type: row.querySelector('.step-type').textContent,
        fields: [...row.querySelectorAll('.step-field')].map((f) => [
          f.querySelector('.step-field-label').textContent, f.querySelector('input').min, f.querySelector('input').max, f.querySelector('input').value]),
        buttons: [...row.querySelectorAll('button')].map((b) => [b.textContent, b.title]),
      })));
      assert.equal(rows.length, ROWS.length);
      rows.forEach((row, index) => {
        const [source, name, labels] = ROWS[index];
        assert.equal(row.badge, String(index + 1));
        assert.equal(row.type, name);
        const keys = { '간격(ms)': 'delay_ms', X: 'x', Y: 'y', '대기(ms)': 'ms', 휠: 'delta', 키: 'key' };
        assert.deepEqual(row.fields, labels.map((label) => [label, ...RANGES[label], String(source[keys[label]] ?? 0)]), name);
        // A type whose input may go to a window offers to give it one.
        const windowed = ['click', 'move', 'mouse_down', 'mouse_up', 'scroll', 'key_down', 'key_up'].includes(source.type);
        assert.deepEqual(row.buttons, [...(windowed ? [['창 지정', '']] : []), ['↑', '위로'], ['↓', '아래로'], ['×', '삭제']], name);
      });
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('an edit is clamped to the field\'s range and rounded', async () => {
    const edits = [
      [0, 'X', '99999999', 'x', 100000],
      [0, 'Y', '-12.5', 'y', -12],
      [0, '간격(ms)', '700000', 'delay_ms', 600000],
      [0, '간격(ms)', '12.5', 'delay_ms', 13],
      [2, '대기(ms)', '', 'ms', 0],
      [3, '휠', '-20000', 'delta', -12000],
      [6, '키', '0', 'key', 1],
      [6, '키', '300', 'key', 254],
      [7, '키', '13', 'key', 13],
    ];
    const { page, close } = await openEditor(PAGE_FILE_URL, ROWS.map(([s]) => s));
    try {
      for (const [row, label, typed, key, want] of edits) {
        await field(page, row, label).fill(typed);
        await field(page, row, label).press('Tab');
        assert.equal((await stored(page))[row][key], want, `${label} of row ${row + 1} typed "${typed}"`);
        assert.equal(await field(page, row, label).inputValue(), String(want));
      }
      assert.equal((await stored(page))[0].button, 'left', 'the button is not touched');
    } finally {
      await close();
    }
  });

  test('moves swap neighbours; the first cannot go up nor the last down', async () => {
    const events = [step('wait', { ms: 1 }), step('wait', { ms: 2 }), step('wait', { ms: 3 })];
    const ms = async () => (await stored(page)).map((s) => s.ms);
    const { page, close } = await openEditor(PAGE_FILE_URL, events);
    try {
      const moves = [
        [0, '위로', [1, 2, 3]],
        [2, '아래로', [1, 2, 3]],
        [0, '아래로', [2, 1, 3]],
        [2, '위로', [2, 3, 1]],
        [1, '위로', [3, 2, 1]],
      ];
      for (const [row, title, order] of moves) {
        await rowAction(page, row, title).click();
        assert.deepEqual(await ms(), order, `${title} on row ${row + 1}`);
        const shown = await page.locator('.step-row .step-field input').evaluateAll((inputs) => inputs.map((i) => i.value));
        assert.deepEqual(shown, order.flatMap((n) => ['0', String(n)]), 'rows rendered again');
      }
      assert.equal(await page.evaluate(() => document.activeElement.title), '위로', 'focus stays on the control');
    } finally {
      await close();
    }
  });

  test('removing a step renders the rows, the points and the summary again', async () => {
    const events = [step('click', { x: 1, y: 1, button: 'left' }), step('wait', { ms: 2 })];
    const { page, close } = await openEditor(PAGE_FILE_URL, events, 'click');
    try {
      await rowAction(page, 0, '삭제').click();
      assert.deepEqual(await stored(page), [events[1]]);
      assert.equal(await page.locator('.step-row').count(), 1);
      assert.equal(await page.textContent('.step-row .step-type'), '대기');
      assert.equal(await page.textContent('#clickSummary'), '클릭 위치를 추가하세요');
      assert.equal(await page.textContent('#recordCount'), '1');
    } finally {
      await close();
    }
  });

  test('the add buttons append their steps', async () => {
    const adds = [
      ['#addTimelineClick', '+ 클릭', [{ type: 'click', x: 500, y: 340, button: 'left', delay_ms: 1000 }]],
      ['#addTimelineWait', '+ 대기', [{ type: 'wait', delay_ms: 0, ms: 500 }]],
      ['#addTimelineKey', '+ Enter', [{ type: 'key_down', key: 13, delay_ms: 50 }, { type: 'key_up', key: 13, delay_ms: 50 }]],
      ['#addTimelineScroll', '+ 스크롤', [{ type: 'scroll', x: 500, y: 350, delta: 120, delay_ms: 100 }]],
    ];
    const first = step('move', { x: 1, y: 1 });
    const { page, close } = await openEditor(PAGE_FILE_URL, [first]);
    try {
      let expected = [first];
      for (const [id, label, appended] of adds) {
        assert.equal(await page.textContent(id), label);
        await page.click(id);
        expected = [...expected, ...appended];
        assert.deepEqual(await stored(page), expected, label);
        assert.equal(await page.locator('.step-row').count(), expected.length);
      }
    } finally {
      await close();
    }
  });

  test('300 rows at most, with a note giving the total', async () => {
    for (const [count, rows, note] of [[300, 300, null], [301, 300, '처음 300개 동작만 표시 중 (전체 301개)']]) {
      const { page, close } = await openEditor(PAGE_FILE_URL, Array.from({ length: count }, (_, i) => step('wait', { ms: i })));
      try {
        assert.equal(await page.locator('.step-row').count(), rows);
        assert.equal(await page.locator('.step-row').last().locator('.step-badge-small').textContent(), '300');
        const notes = await lines(page, '#timelineList .timeline-note');
        assert.deepEqual(notes, note ? [note] : []);
      } finally {
        await close();
      }
    }
  });
});

for (const mode of PREVIEW_MODES) {
  describe(`clear and apply (${mode.name})`, () => {
    test('clear asks; no keeps the steps, yes empties the macro', async () => {
      const events = [step('wait', { ms: 1 })];
      const { page, dialogs, close } = await openEditor(mode.url(ctx), events);
      try {
        dialogs.next(false);
        await page.click('#clearTimeline');
        assert.deepEqual(dialogs.messages(), ['현재 작업의 모든 동작을 삭제할까요?']);
        assert.deepEqual(await stored(page), events);
        dialogs.next(true);
        await page.click('#clearTimeline');
        assert.deepEqual(await stored(page), []);
        assert.equal(await page.textContent('#timelineList'), '아직 동작이 없어요. 위의 버튼으로 추가해 보세요.');
      } finally {
        await close();
      }
    });

    test('apply saves and returns to the view the editor came from', async () => {
      for (const from of ['record', 'click']) {
        const { page, close } = await openEditor(mode.url(ctx), [], from);
        try {
          await page.click('#addTimelineWait');
          await page.click('#applyTimeline');
          await expectToast(page, '수정사항을 적용했어요.');
          assert.deepEqual(await visibleView(page), [`view-${from}`]);
          assert.equal((await stored(page)).length, 1);
        } finally {
          await close();
        }
      }
    });
  });
}

describe('clicks where the mouse is and colour waits', () => {
  const labels = (page, row) => page.locator('.step-row').nth(row).locator('.step-field-label').evaluateAll((n) => n.map((l) => l.textContent));
  const control = async (page, row, label) => page.locator('.step-row').nth(row).locator('.step-field')
    .nth((await labels(page, row)).indexOf(label)).locator('input, select');

  test('each is shown with its fields; a colour wait is added and every field checked', async () => {
    const here = step('click_here', { button: 'left', delay_ms: 250 });
    const { page, errors, close } = await openEditor(PAGE_FILE_URL, [here]);
    try {
      assert.equal(await page.textContent('.step-row .step-type'), '마우스 위치 클릭');
      assert.deepEqual(await labels(page, 0), ['간격(ms)', '버튼']);
      await (await control(page, 0, '버튼')).selectOption('right');
      assert.deepEqual((await stored(page))[0], { ...here, button: 'right' });

      assert.equal(await page.textContent('#addTimelineWaitColor'), '+ 화면 색 기다리기');
      await page.click('#addTimelineWaitColor');
      const wait = { type: 'wait_color', x: 500, y: 340, color: '#ffffff', tolerance: 16, until: 'appears', ms: 10000, delay_ms: 0 };
      assert.deepEqual((await stored(page))[1], wait);
      assert.equal(await page.locator('.step-row .step-type').nth(1).textContent(), '화면 색 기다리기');
      assert.deepEqual(await labels(page, 1), ['간격(ms)', 'X', 'Y', '색', '허용 차이', '기다릴 때', '최대 대기(ms)']);
      assert.deepEqual(await (await control(page, 1, '기다릴 때')).locator('option').evaluateAll((n) => n.map((o) => [o.value, o.textContent])),
        [['appears', '색이 나타날 때까지'], ['disappears', '색이 사라질 때까지']]);

      // Each edit: the field, what is typed or chosen, the key and the value kept.
      const edits = [
        ['색', '#33aa00', 'color', '#33aa00'],
        ['허용 차이', '300', 'tolerance', 255],
        ['허용 차이', '-5', 'tolerance', 0],
        ['허용 차이', '40.5', 'tolerance', 41],
        ['기다릴 때', 'disappears', 'until', 'disappears'],
        ['최대 대기(ms)', '0', 'ms', 1],
        ['최대 대기(ms)', '700000', 'ms', 600000],
        ['최대 대기(ms)', '2500', 'ms', 2500],
        ['X', '-20', 'x', -20],
      ];
      for (const [label, value, key, want] of edits) {
        const input = await control(page, 1, label);
        if (label === '기다릴 때') await input.selectOption(value);
        else {
          await input.fill(value);
          await input.dispatchEvent('change');
        }
        assert.equal((await stored(page))[1][key], want, `${label} given "${value}"`);
      }
      assert.deepEqual((await stored(page))[1], { ...wait, x: -20, color: '#33aa00', tolerance: 41, until: 'disappears', ms: 2500 });
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('the preview counts a colour wait as met after a second', async () => {
    const wait = step('wait_color', { x: 1, y: 1, color: '#000000', tolerance: 0, until: 'appears', ms: 60000 });
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [wait, wait, step('wait', { ms: 1 })] } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      await expectToast(page, '체험 모드: 화면 색 기다리기 2개는 1초 뒤 조건이 맞은 것으로 쳐요.');
      await page.clock.runFor(3900);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중', 'two seconds and a second for each wait');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
      assert.equal(await page.textContent('#toast'), '체험 실행이 끝났어요.');
    } finally {
      await close();
    }
  });
});

describe('keys in the editor', () => {
  test('a key field names its key, also after an edit', async () => {
    const { page, close } = await openEditor(PAGE_FILE_URL, [step('key_down', { key: 13 }), step('key_up', { key: 250 })]);
    try {
      const names = () => page.locator('.step-key-name').allTextContents();
      assert.deepEqual(await names(), ['· Enter', '']);
      await field(page, 1, '키').fill('27');
      await field(page, 1, '키').press('Tab');
      assert.deepEqual(await names(), ['· Enter', '· Esc']);
    } finally {
      await close();
    }
  });

  // [stop key, the macro's key presses, warned]
  const CASES = [
    ['F8', [119], true],
    ['F8', [118, 120], false],
    ['Ctrl+Shift+F9', [120], true],
    ['F9', [119], false],
  ];
  for (const [stop, keys, warned] of CASES) {
    test(`a macro pressing ${keys.join(', ')} with the stop key ${stop} is ${warned ? '' : 'not '}warned of`, async () => {
      const events = keys.flatMap((key) => [step('key_down', { key }), step('key_up', { key })]);
      const storage = { events, profiles: {}, hotkeys: { hotkeys: { play: 'F6', record: '', stop }, macros: {} } };
      const opened = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
      const { page } = opened;
      try {
        await page.click('#chooseRecord');
        await openMore(page, 'record');
        await page.click('#openTimelineRecord');
        const warning = await page.$eval('#timelineWarning', (node) => (node.hidden ? null : node.textContent));
        assert.equal(warning, warned ? `긴급 중지 키(${stop})를 누르는 동작이 있어요. 실행하면 그 동작에서 모든 실행이 멈춰요.` : null);
      } finally {
        await opened.close();
      }
    });
  }

  test('the warning follows an edit of the key', async () => {
    const { page, close } = await openEditor(PAGE_FILE_URL, [step('key_down', { key: 118 }), step('key_up', { key: 118 })]);
    try {
      assert.equal(await page.isHidden('#timelineWarning'), true);
      await field(page, 0, '키').fill('119');
      await field(page, 0, '키').press('Tab');
      assert.equal(await page.isVisible('#timelineWarning'), true);
      await page.click('#addTimelineWait');
      await rowAction(page, 0, '삭제').click();
      assert.equal(await page.isHidden('#timelineWarning'), true);
    } finally {
      await close();
    }
  });
});
