// The click screen in preview: the point list, presets and summary, the
// preview screen with draggable markers, and the clicker's run.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PREVIEW_MODES, PAGE_FILE_URL, expectToast, storedPreview,
  noPageErrors, step, lines,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });

const click = (x, y, extra = {}) => step('click', { x, y, button: 'left', ...extra });

async function openClick(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('#chooseClick');
  return opened;
}

// Fake timers that move only when the test says so.
async function pauseClock(page) {
  const now = Date.now();
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1000);
}

const storedEvents = async (page) => (await storedPreview(page)).events;
const selected = (page, group) => page.locator(`#${group} .preset.selected`).evaluateAll((n) => n.map((b) => b.textContent));

describe('click points', () => {
  test('adding points: rows, accessible names, summary and stored steps', async () => {
    const { page, errors, close } = await openClick(PAGE_FILE_URL);
    try {
      assert.equal(await page.textContent('#pointList'), '아직 클릭할 위치가 없어요.');
      assert.equal(await page.textContent('#clickSummary'), '클릭 위치를 추가하세요');
      await page.click('#addPoint');
      await page.click('#addPoint');
      assert.equal(await page.locator('.point-row').count(), 2);
      assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '500');
      assert.equal(await page.inputValue('[aria-label="1번 Y 좌표"]'), '340');
      assert.equal(await page.getAttribute('[aria-label="2번 삭제"]', 'title'), '위치 삭제');
      assert.equal(await page.textContent('#clickSummary'), '2곳을 10번 반복해요');
      assert.deepEqual(await storedEvents(page), [
        { type: 'click', x: 500, y: 340, button: 'left', delay_ms: 1000 },
        { type: 'click', x: 500, y: 340, button: 'left', delay_ms: 1000 },
      ]);
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('a coordinate is read, clamped and rounded, and Tab moves on', async () => {
    const cases = [
      ['123', 123],
      ['200000', 100000],
      ['-250000', -100000],
      ['', 0],
      ['12.5', 13],
      ['-12.5', -12],
    ];
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [click(1, 2)] });
    try {
      for (const [typed, stored] of cases) {
        await page.fill('[aria-label="1번 X 좌표"]', typed);
        await page.keyboard.press('Tab');
        assert.equal((await storedEvents(page))[0].x, stored, `X typed as "${typed}"`);
        assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), String(stored));
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '1번 Y 좌표');
      }
      await page.fill('[aria-label="1번 Y 좌표"]', '77');
      await page.keyboard.press('Enter');
      assert.equal((await storedEvents(page))[0].y, 77);
    } finally {
      await close();
    }
  });

  test('deleting a point removes that very step and keeps the others in order', async () => {
    const events = [step('move', { x: 9, y: 9 }), click(1, 1), step('wait', { ms: 5 }), click(2, 2), step('key_down', { key: 13 })];
    const { page, close } = await openClick(PAGE_FILE_URL, { events });
    try {
      assert.equal(await page.locator('.point-row').count(), 2);
      await page.click('[aria-label="1번 삭제"]');
      assert.deepEqual(await storedEvents(page), [events[0], events[2], events[3], events[4]]);
      assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '2');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 10번 반복해요');
      await page.click('[aria-label="1번 삭제"]');
      assert.equal(await page.textContent('#pointList'), '아직 클릭할 위치가 없어요.');
    } finally {
      await close();
    }
  });

  test('missing coordinates show as 0', async () => {
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [step('click', { button: 'left' })] });
    try {
      assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), '0');
      assert.equal(await page.inputValue('[aria-label="1번 Y 좌표"]'), '0');
    } finally {
      await close();
    }
  });
});

describe('presets and the summary', () => {
  test('the repeat field drives the preset highlight and the summary text', async () => {
    const cases = [
      ['50', ['50번'], '1곳을 50번 반복해요'],
      ['7', [], '1곳을 7번 반복해요'],
      ['20000', [], '1곳을 20000번 반복해요'],
      ['', [], '1곳을 10번 반복해요'],
      ['100', ['100번'], '1곳을 100번 반복해요'],
    ];
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [click(1, 1)] });
    try {
      assert.deepEqual(await selected(page, 'repeatPresets'), ['10번']);
      assert.deepEqual(await selected(page, 'intervalPresets'), ['1초']);
      for (const [typed, highlighted, summary] of cases) {
        await page.fill('#clickRepeat', typed);
        assert.deepEqual(await selected(page, 'repeatPresets'), highlighted, `repeat "${typed}"`);
        assert.equal(await page.textContent('#clickSummary'), summary);
      }
      await page.click('#repeatPresets >> text=50번');
      assert.equal(await page.inputValue('#clickRepeat'), '50');
      assert.deepEqual(await selected(page, 'repeatPresets'), ['50번']);
      assert.equal(await page.textContent('#clickSummary'), '1곳을 50번 반복해요');
    } finally {
      await close();
    }
  });

  test('the interval sets the delay of every click step, and only of those', async () => {
    const cases = [
      ['preset', '3초', '3', 3000, ['3초']],
      ['field', '0.7', '0.7', 700, []],
      ['field', '', '', 100, []],
      ['field', '1000', '1000', 600000, []],
      ['field', '0.5', '0.5', 500, ['0.5초']],
      ['preset', '1초', '1', 1000, ['1초']],
    ];
    const events = [click(1, 1, { delay_ms: 5 }), step('wait', { ms: 9, delay_ms: 7 }), click(2, 2, { delay_ms: 6 })];
    const { page, close } = await openClick(PAGE_FILE_URL, { events });
    try {
      for (const [how, input, fieldText, delay, highlighted] of cases) {
        if (how === 'preset') {
          await page.click(`#intervalPresets >> text=${input}`);
        } else {
          await page.fill('#clickInterval', input);
          await page.press('#clickInterval', 'Enter');
        }
        const stored = await storedEvents(page);
        assert.equal(await page.inputValue('#clickInterval'), fieldText);
        assert.deepEqual(stored.map((s) => s.delay_ms), [delay, 7, delay], `interval ${how} "${input}"`);
        assert.deepEqual(await selected(page, 'intervalPresets'), highlighted);
      }
      await page.click('#addPoint');
      assert.equal((await storedEvents(page))[3].delay_ms, 1000, 'a new point takes the interval');
    } finally {
      await close();
    }
  });
});

for (const mode of PREVIEW_MODES) {
  describe(`preview screen and markers (${mode.name})`, () => {
    test('"실제 화면에서 위치 정하기" adds a first point and shows the preview', async () => {
      const { page, errors, close } = await openClick(mode.url(ctx));
      try {
        assert.equal(await page.locator('#demoCanvasCard').isVisible(), true);
        assert.equal(await page.textContent('#demoScreen .screen-label'), '미리보기 화면 · 1280 × 720 기준');
        await page.click('#selectOnScreen');
        await expectToast(page, '미리보기의 번호 아이콘을 드래그해 보세요.');
        assert.deepEqual(await storedEvents(page), [{ type: 'click', x: 500, y: 340, button: 'left', delay_ms: 1000 }]);
        await page.click('#selectOnScreen');
        assert.equal((await storedEvents(page)).length, 1, 'no second point when one exists');
        const marker = page.locator('#screenMarkers .marker');
        assert.equal(await marker.count(), 1);
        assert.equal(await marker.textContent(), '1');
        assert.equal(await marker.getAttribute('aria-label'), '1번 클릭 위치 드래그');
        const [screen, box] = await page.evaluate(() => ['#demoScreen', '#screenMarkers .marker']
          .map((selector) => document.querySelector(selector).getBoundingClientRect().toJSON()));
        assert.ok(Math.abs(box.x + box.width / 2 - (screen.x + screen.width * 500 / 1280)) < 2);
        assert.ok(Math.abs(box.y + box.height / 2 - (screen.y + screen.height * 340 / 720)) < 2);
        noPageErrors(errors);
      } finally {
        await close();
      }
    });

    test('dragging a marker moves its point, clamped at the edges', async () => {
      const { page, errors, close } = await openClick(mode.url(ctx), { events: [step('wait', { ms: 1 }), click(640, 360), click(100, 100)] });
      try {
        await page.locator('#demoScreen').evaluate((node) => node.scrollIntoView({ block: 'center', behavior: 'instant' }));
        const screen = await page.locator('#demoScreen').boundingBox();
        const targets = [
          ['past the bottom right', screen.x + screen.width + 90, screen.y + screen.height + 90, [1280, 720]],
          ['past the top left', screen.x - 60, screen.y - 60, [0, 0]],
          ['to the middle', screen.x + screen.width / 2, screen.y + screen.height / 2, [640, 360]],
          ['to a quarter', screen.x + screen.width / 4, screen.y + screen.height * 3 / 4, [320, 540]],
        ];
        for (const [name, x, y, [wantX, wantY]] of targets) {
          // A marker at an edge is partly clipped by the screen: grab its visible part.
          const marker = await page.locator('#screenMarkers .marker').first().boundingBox();
          const inside = (value, low, size) => Math.min(low + size - 6, Math.max(low + 6, value));
          await page.mouse.move(inside(marker.x + marker.width / 2, screen.x, screen.width),
            inside(marker.y + marker.height / 2, screen.y, screen.height));
          await page.mouse.down();
          await page.mouse.move(x, y, { steps: 4 });
          const during = (await storedEvents(page))[1];
          assert.ok(Math.abs(during.x - wantX) <= 1 && Math.abs(during.y - wantY) <= 1, `stored during the drag ${name}`);
          await page.mouse.up();
          const point = (await storedEvents(page))[1];
          assert.ok(Math.abs(point.x - wantX) <= 1, `${name}: x ${point.x}`);
          assert.ok(Math.abs(point.y - wantY) <= 1, `${name}: y ${point.y}`);
          assert.equal(await page.inputValue('[aria-label="1번 X 좌표"]'), String(point.x), 'list rendered on release');
        }
        assert.deepEqual((await storedEvents(page))[2], click(100, 100), 'the other point stays');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });
  });
}

describe('running the clicker in preview', () => {
  test('without points it asks for one', async () => {
    const { page, close } = await openClick(PAGE_FILE_URL);
    try {
      await page.click('#runClicks');
      await expectToast(page, '먼저 클릭할 위치를 추가해 주세요.');
      assert.equal(await page.textContent('#clickReadyText'), '실행 준비');
    } finally {
      await close();
    }
  });

  test('with other steps it asks first; no keeps everything, yes keeps only the clicks', async () => {
    const events = [step('move', { x: 3, y: 3 }), click(1, 1, { delay_ms: 40 }), step('wait', { ms: 5 }), click(2, 2)];
    const { page, dialogs, close } = await openClick(PAGE_FILE_URL, { events });
    try {
      dialogs.next(false);
      await page.click('#runClicks');
      assert.deepEqual(dialogs.messages(), ['현재 작업에 녹화된 다른 동작도 있어요. 자동 클릭만 남기고 실행할까요?']);
      assert.deepEqual(await storedEvents(page), events);
      assert.equal(await page.textContent('#clickReadyText'), '실행 준비');

      dialogs.next(true);
      await page.click('#runClicks');
      await expectToast(page, '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.deepEqual(await storedEvents(page), [click(1, 1, { delay_ms: 1000 }), click(2, 2, { delay_ms: 1000 })]);
      assert.equal(await page.textContent('#clickReadyText'), '동작 중');
      assert.equal(await page.isDisabled('#runClicks'), true);
      assert.equal(await page.isDisabled('#selectOnScreen'), true);
      assert.equal(await page.isDisabled('#stopClicks'), false);
      await page.click('#addPoint');
      await expectToast(page, '현재 작업을 먼저 중지해 주세요.');
      await page.click('#stopClicks');
      await expectToast(page, '체험 실행을 중지했어요.');
      assert.equal(await page.textContent('#clickReadyText'), '실행 준비');
      assert.equal((await storedEvents(page)).length, 2, 'stopping a run keeps the macro');
    } finally {
      await close();
    }
  });

  test('colour waits stay with the clicks: the question keeps them, and clicks with waits ask nothing', async () => {
    const colour = step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000 });
    const events = [click(1, 1), colour, step('key_down', { key: 13 }), click(2, 2)];
    const { page, dialogs, close } = await openClick(PAGE_FILE_URL, { events });
    try {
      dialogs.next(true);
      await page.click('#runClicks');
      await expectToast(page, /^체험 모드: 화면 색 기다리기 1개는/);
      assert.deepEqual(await storedEvents(page), [click(1, 1, { delay_ms: 1000 }), colour, click(2, 2, { delay_ms: 1000 })]);
      await page.click('#stopClicks');
      await page.click('#runClicks');
      await expectToast(page, /^체험 모드: 화면 색 기다리기 1개는/);
      assert.equal(dialogs.seen.length, 1, 'a macro of clicks and colour waits is a click macro');
    } finally {
      await close();
    }
  });

  test('the play key runs clicks with colour waits as the clicker', async () => {
    const colour = step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000 });
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [click(1, 1, { delay_ms: 7 }), colour] });
    try {
      await page.fill('#clickInterval', '2');
      await page.keyboard.press('F6');
      await expectToast(page, /^체험 모드: 화면 색 기다리기 1개는/);
      assert.deepEqual(await storedEvents(page), [click(1, 1, { delay_ms: 2000 }), colour], 'the clicker\'s interval, so the clicker\'s run');
    } finally {
      await close();
    }
  });

  // Each row: clock steps in ms, each followed by a click (or none), and the
  // ready text expected after each step.
  const timed = [
    ['the run ends by itself after two seconds', [[1900, null, '동작 중'], [200, null, '실행 준비']], '체험 실행이 끝났어요.'],
    ['a run started after a stop is not ended by the earlier run\'s timer',
      [[1000, ['#stopClicks', '#runClicks'], '동작 중'], [1500, null, '동작 중'], [600, null, '실행 준비']], '체험 실행이 끝났어요.'],
  ];
  for (const [name, steps, lastToast] of timed) {
    test(name, async () => {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [click(1, 1)] } });
      try {
        await pauseClock(page);
        await page.click('#chooseClick');
        await page.click('#runClicks');
        assert.equal(await page.textContent('#clickReadyText'), '동작 중');
        for (const [ms, clicks, ready] of steps) {
          await page.clock.runFor(ms);
          for (const selector of clicks || []) await page.click(selector);
          assert.equal(await page.textContent('#clickReadyText'), ready, `after ${ms} ms more`);
        }
        assert.equal(await page.textContent('#toast'), lastToast);
      } finally {
        await close();
      }
    });
  }
});

describe('points typed into the list show up in the record summary', () => {
  test('recent lines follow the edited coordinates', async () => {
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [click(1, 2)] });
    try {
      await page.fill('[aria-label="1번 X 좌표"]', '300');
      await page.keyboard.press('Tab');
      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      assert.deepEqual(await lines(page, '#recentEvents p'), ['1. 클릭 (300, 2)']);
    } finally {
      await close();
    }
  });
});

describe('clicking where the mouse is', () => {
  const choose = (page, value) => page.click(`#clickWhere >> text=${value === 'here' ? '마우스가 있는 곳' : '내가 정한 위치'}`);
  const chosen = (page) => page.$eval('input[name="clickWhere"]:checked', (node) => node.value);
  const shown = (page) => page.evaluate(() => ['pointsPart', 'hereNote', 'clickScatter']
    .map((id) => (id === 'clickScatter' ? !document.getElementById(id).disabled : !document.getElementById(id).hidden)));

  test('the choice builds one click where the mouse is; declining keeps the points', async () => {
    const events = [click(1, 1), step('wait', { ms: 5 })];
    const { page, dialogs, errors, close } = await openClick(PAGE_FILE_URL, { events });
    try {
      assert.equal(await chosen(page), 'points');
      assert.deepEqual(await shown(page), [true, false, true]);
      assert.deepEqual(await lines(page, '#clickWhere label'), ['내가 정한 위치', '마우스가 있는 곳']);

      dialogs.next(false);
      await choose(page, 'here');
      assert.deepEqual(dialogs.messages(), ['정해 둔 클릭 위치와 다른 동작은 지우고, 마우스가 있는 곳을 클릭할까요?']);
      assert.equal(await chosen(page), 'points');
      assert.deepEqual(await storedEvents(page), events);

      dialogs.next(true);
      await choose(page, 'here');
      const here = { type: 'click_here', button: 'left', delay_ms: 1000 };
      assert.deepEqual(await storedEvents(page), [here]);
      assert.deepEqual(await shown(page), [false, true, false], 'no points, a note, and no scatter for these clicks');
      assert.equal(await page.textContent('#clickSummary'), '마우스가 있는 곳을 10번 클릭해요');
      await page.click('#intervalPresets >> text=3초');
      assert.deepEqual(await storedEvents(page), [{ ...here, delay_ms: 3000 }], 'the interval is its delay');

      await page.click('#runClicks');
      await expectToast(page, '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.equal(dialogs.seen.length, 2, 'the run keeps it without asking');
      await page.click('#stopClicks');

      await choose(page, 'points');
      assert.deepEqual(await storedEvents(page), []);
      assert.deepEqual(await shown(page), [true, false, true]);
      await choose(page, 'here');
      assert.equal(dialogs.seen.length, 2, 'nothing to drop, nothing asked');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('a macro holding such a click opens on that choice', async () => {
    const { page, close } = await openClick(PAGE_FILE_URL, { events: [step('click_here', { button: 'left' })] });
    try {
      assert.equal(await chosen(page), 'here');
      assert.equal(await page.textContent('#clickSummary'), '마우스가 있는 곳을 10번 클릭해요');
    } finally {
      await close();
    }
  });
});
