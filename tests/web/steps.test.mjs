// The step families beyond the plain fields, in the editor and the preview:
// typing, double-clicks, picture waits, marks, jumps and outcomes, windows.
import { describe, test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PAGE_FILE_URL, storedPreview, noPageErrors, step, openMore, expectToast, until,
} from './lib/harness.mjs';
import { holdClock, useLiveAgent } from './lib/live.mjs';
import { agentMissing } from './lib/agent.mjs';
import { solidPng } from './lib/png.mjs';

const ctx = useBrowser({ before, after });
const DESKTOP = { width: 1440, height: 900 };
const PHONE = { width: 390, height: 844 };

async function openEditor(events, { viewport = DESKTOP, url = PAGE_FILE_URL } = {}) {
  const opened = await openPage(ctx.browser, url, { viewport, storage: { events, profiles: {} } });
  const { page } = opened;
  await page.click('#chooseRecord');
  await openMore(page, 'record');
  await page.click('#openTimelineRecord');
  return opened;
}

const stored = async (page) => (await storedPreview(page)).events;
// A family's control by the start of its label.
const startsWith = (label) => new RegExp('^' + label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
const part = (page, row, label) => page.locator('.step-row').nth(row).locator('.step-part', { hasText: startsWith(label) })
  .locator('input, select, textarea').first();

// Sets a control's value as typing or pasting would, then leaves it.
async function enter(control, value) {
  await control.evaluate((node, text) => {
    node.value = text;
    node.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

// No row is wider than the list that holds it.
async function rowsFit(page) {
  return page.locator('.step-row').evaluateAll((rows) => rows.every((row) => row.scrollWidth <= row.clientWidth + 1
    && row.getBoundingClientRect().right <= document.documentElement.clientWidth + 1));
}

describe('typing steps and double-clicks', () => {
  test('the editor edits the text and its gap, and keeps the fields it does not know', async () => {
    const typed = step('type_text', { text: '안녕', label: '처음', future: { kept: [1, 2] } });
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, close } = await openEditor([typed], { viewport });
      try {
        assert.equal(await page.textContent('.step-row .step-type'), '글자 입력');
        const text = part(page, 0, '입력할 글자');
        assert.equal(await text.evaluate((node) => node.tagName), 'TEXTAREA');
        assert.equal(await text.inputValue(), '안녕');
        await enter(text, '첫 줄\r\n둘째 줄\r셋째\n😀');
        assert.deepEqual((await stored(page))[0], { ...typed, text: '첫 줄\n둘째 줄\n셋째\n😀' });
        // Each edit of the gap: typed, kept (undefined: left out, the default).
        for (const [value, want] of [['1500', 1000], ['12.4', 12], ['-3', undefined], ['250', 250]]) {
          await enter(part(page, 0, '글자 간격(ms)'), value);
          assert.equal((await stored(page))[0].char_delay_ms, want, `gap "${value}"`);
          assert.equal(await part(page, 0, '글자 간격(ms)').inputValue(), String(want ?? 0));
        }
        assert.deepEqual((await stored(page))[0].future, { kept: [1, 2] });
        assert.equal((await stored(page))[0].label, '처음');
        assert.ok(await rowsFit(page), `the row fits at ${viewport.width} px`);
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  test('"+ 글자 입력" adds a typing step', async () => {
    const { page, close } = await openEditor([]);
    try {
      assert.equal(await page.textContent('#addTimelineText'), '+ 글자 입력');
      await page.click('#addTimelineText');
      assert.deepEqual(await stored(page), [{ type: 'type_text', text: '안녕하세요', delay_ms: 0 }]);
    } finally {
      await close();
    }
  });

  test('clicks offer a double-click, written as count 2 and left out when single', async () => {
    const events = [step('click', { x: 1, y: 2, button: 'left' }), step('click_here', { button: 'right', count: 2 })];
    const { page, close } = await openEditor(events);
    try {
      const box = (row) => part(page, row, '두 번 클릭');
      assert.equal(await box(0).isChecked(), false);
      assert.equal(await box(1).isChecked(), true);
      await box(0).check();
      await box(1).uncheck();
      assert.deepEqual(await stored(page), [{ ...events[0], count: 2 }, step('click_here', { button: 'right' })]);
      await box(0).uncheck();
      assert.deepEqual((await stored(page))[0], events[0]);
    } finally {
      await close();
    }
  });

  test('the preview types the text at its gap divided by the speed', async () => {
    const events = [step('type_text', { text: '가나다', char_delay_ms: 1000 }), step('type_text', { text: 'ab' })];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await openMore(page, 'record');
      await page.selectOption('#recordSpeed', '2');
      await page.click('#recordPlay');
      const typed = () => page.textContent('#previewTyped');
      await page.clock.runFor(100);
      assert.equal(await typed(), '체험 화면에 입력 중: 가');
      await page.clock.runFor(500);
      assert.equal(await typed(), '체험 화면에 입력 중: 가나');
      await page.clock.runFor(1000);
      assert.equal(await typed(), '체험 화면에 입력 중: 가나다ab', 'the second text at once, after the first');
      // Two seconds and the 1.5 s of typing.
      await page.clock.runFor(1800);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
      assert.equal(await page.isHidden('#previewTyped'), true);
    } finally {
      await close();
    }
  });
});

// A picture handed to the page as a paste or a drop of `bytes` onto `selector`.
async function handPicture(page, selector, how, bytes, type = 'image/png') {
  await page.evaluate(([sel, kind, data, mime]) => {
    const target = document.querySelector(sel);
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'shot.png', { type: mime }));
    target.focus();
    if (kind === 'paste') target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    else target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [selector, how, [...bytes], type]);
}

const picture = (extra = {}) => step('wait_image', { image: solidPng(8, 6).toString('base64'), until: 'appears', ms: 5000, ...extra });

describe('picture waits', () => {
  test('the editor shows the picture and edits the area, the match, the sizes, the limit and the action', async () => {
    const wait = picture({ future: 'kept' });
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, close } = await openEditor([wait], { viewport });
      try {
        assert.equal(await page.textContent('.step-row .step-type'), '화면에서 그림 찾기');
        assert.equal(await page.getAttribute('.step-picture img', 'src'), `data:image/png;base64,${wait.image}`);
        assert.ok(await page.$eval('.step-picture img', (img) => img.complete && img.naturalWidth === 8), 'the picture is drawn');
        const labels = () => page.locator('.step-row .step-part-label').allTextContents();
        assert.deepEqual(await labels(), ['찾을 곳', '일치 기준(%)', '크기 최소(%)', '크기 최대(%)', '기다릴 때', '최대 대기(ms)', '찾은 곳에서', '못 찾으면 →', '찾으면 →']);
        // Each edit: the control, what is chosen or typed, and the step kept.
        const edits = [
          ['찾을 곳', 'rect', { w: 400, h: 300 }],
          ['너비', '-5', { w: 1 }],
          ['X', '-20', { x: -20 }],
          ['너비', '640', { w: 640 }],
          ['일치 기준(%)', '40', { threshold: 50 }],
          ['일치 기준(%)', '90', {}],
          ['크기 최소(%)', '150', { scale_min: 150, scale_max: 150 }],
          ['크기 최대(%)', '120', { scale_min: 120, scale_max: 120 }],
          ['크기 최대(%)', '300', { scale_min: 120, scale_max: 200 }],
          ['최대 대기(ms)', '0', { ms: 1 }],
          ['찾은 곳에서', 'double_click', { action: 'double_click' }],
          ['중심에서 X', '12', { action: 'double_click', dx: 12 }],
          ['기다릴 때', 'disappears', { until: 'disappears' }],
          ['찾을 곳', 'screen', {}],
        ];
        let want = { ...wait };
        for (const [label, value, change] of edits) {
          const control = part(page, 0, label);
          if (await control.evaluate((node) => node.tagName === 'SELECT')) await control.selectOption(value);
          else await enter(control, value);
          want = { ...want, ...change };
          if (label === '일치 기준(%)' && value === '90') delete want.threshold;
          if (value === 'disappears') for (const key of ['action', 'dx']) delete want[key];
          if (value === 'screen') for (const key of ['x', 'y', 'w', 'h']) delete want[key];
          assert.deepEqual((await stored(page))[0], want, `${label} given "${value}"`);
        }
        assert.equal(await part(page, 0, '찾은 곳에서').isDisabled(), true, 'nothing is done at a picture that goes');
        assert.ok(await rowsFit(page), `the row fits at ${viewport.width} px`);
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  test('"+ 화면에서 그림 찾기" takes a chosen file, a paste or a drop, keeping a PNG\'s bytes', async () => {
    const { page, errors, close } = await openEditor([]);
    try {
      assert.equal(await page.textContent('#addTimelinePicture'), '+ 화면에서 그림 찾기');
      await page.click('#addTimelinePicture');
      assert.equal(await page.isVisible('#pictureSource'), true);
      const chosen = solidPng(16, 16, [0, 120, 255]);
      await page.setInputFiles('#pictureFile', { name: 'button.png', mimeType: 'image/png', buffer: chosen });
      await expectToast(page, '찾을 그림을 넣었어요.');
      assert.deepEqual(await stored(page), [{ type: 'wait_image', until: 'appears', ms: 10000, delay_ms: 0, image: chosen.toString('base64') }]);
      assert.equal(await page.isHidden('#pictureSource'), true);

      await page.click('#addTimelinePicture');
      const pasted = solidPng(20, 10, [10, 200, 10]);
      await handPicture(page, '#pictureSource', 'paste', pasted);
      await until(async () => (await stored(page)).length === 2, { what: 'the pasted picture' });
      assert.equal((await stored(page))[1].image, pasted.toString('base64'));

      const dropped = solidPng(4, 4);
      await handPicture(page, '.step-row:nth-child(1) .step-picture', 'drop', dropped);
      await expectToast(page, '찾을 그림을 바꿨어요.');
      await until(async () => (await stored(page))[0].image === dropped.toString('base64'), { what: 'the dropped picture' });
      assert.deepEqual((await stored(page)).map((s) => s.image), [dropped.toString('base64'), pasted.toString('base64')]);
      assert.equal(await page.locator('.step-row').count(), 2);

      // A picture the browser reads but that is not a PNG is written as one, at its own size.
      const canvasPicture = await page.evaluate(async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 30;
        canvas.height = 20;
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/webp'));
        return [...new Uint8Array(await blob.arrayBuffer())];
      });
      await handPicture(page, '.step-row:nth-child(2) .step-picture', 'paste', canvasPicture, 'image/webp');
      await until(async () => (await stored(page))[1].image !== pasted.toString('base64'), { what: 'the pasted picture' });
      const written = Buffer.from((await stored(page))[1].image, 'base64');
      assert.equal(written.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([written.readUInt32BE(16), written.readUInt32BE(20)], [30, 20]);
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('a picture the agent would refuse is not put in, with the agent\'s words', async () => {
    const { page, close } = await openEditor([step('wait', { ms: 5 })]);
    try {
      const cases = [
        [solidPng(600, 10), '그림을 넣지 못했어요: 2: 그림이 너무 커요 (최대 512×512 픽셀)'],
        [Buffer.from('not a picture'), '그림을 넣지 못했어요: 그림 파일이 아니에요. PNG나 JPG 그림을 골라 주세요.'],
      ];
      for (const [bytes, message] of cases) {
        await page.click('#addTimelinePicture');
        await handPicture(page, '#pictureSource', 'paste', bytes);
        await expectToast(page, message);
        assert.deepEqual(await stored(page), [step('wait', { ms: 5 })]);
        assert.equal(await page.locator('.step-row').count(), 1);
      }
    } finally {
      await close();
    }
  });

  test('the preview counts a picture wait as met after a second', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [picture(), step('wait_color', { x: 1, y: 1, color: '#000000', until: 'appears', ms: 900 })] } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      await expectToast(page, '체험 모드: 화면 색 기다리기 1개, 그림 찾기 1개는 1초 뒤 조건이 맞은 것으로 쳐요.');
      await page.clock.runFor(3900);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
    } finally {
      await close();
    }
  });
});

describe('picture waits through the test agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('a picture the agent refuses is shown in its words and taken out again', async () => {
    await live.start();
    const { page } = await live.open();
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#openTimelineRecord');
    await page.click('#addTimelinePicture');
    await handPicture(page, '#pictureSource', 'paste', solidPng(513, 4));
    await expectToast(page, '그림을 넣지 못했어요: 1: 그림이 너무 커요 (최대 512×512 픽셀)');
    assert.equal(await page.locator('.step-row').count(), 0);
    const { events } = await live.agent.get('api/events');
    assert.deepEqual(events, []);
  });

  test('the preview refuses typing and picture steps in the agent\'s words', async () => {
    const agent = await live.start();
    const { page } = await live.open();
    const png = (w, h) => solidPng(w, h).toString('base64');
    const cases = [
      [step('type_text', { text: 'ok\n\t끝', char_delay_ms: 1000 })],
      [step('type_text', { text: 'a', char_delay_ms: 1001 })],
      [step('type_text', { text: 'x'.repeat(10001) })],
      [step('type_text', { text: 'ab\u0007' })],
      [step('type_text', { text: 'a\r\n' })],
      [picture()],
      [picture({ image: '' })],
      [picture({ image: `data:image/png;base64,${png(2, 2)}` })],
      [picture({ image: Buffer.from('GIF89a, not a PNG at all').toString('base64') })],
      [picture({ image: png(513, 2) })],
      [picture({ image: png(2, 512) })],
      [picture({ w: 10 })],
      [picture({ w: 10, h: 10, x: -100001 })],
      [picture({ threshold: 49 })],
      [picture({ scale_min: 120, scale_max: 110 })],
      [picture({ scale_max: 201 })],
      [picture({ until: 'soon' })],
      [picture({ action: 'jump' })],
      [picture({ until: 'disappears', action: 'click' })],
      [picture({ ms: 0 })],
      [picture({ dx: 100001, action: 'click' })],
      [step('click', { x: 1, y: 1, button: 'left' }), picture({ image: png(2, 2) })],
      [picture({ x: 5, y: 5, w: 40, h: 30, action: 'click', window: { exe: 'a.exe', background: true } })],
      [picture({ window: {} })],
    ];
    const pageSays = await page.evaluate((macros) => macros.map((events) => window.Orvane.macroRefusal(events)), cases);
    const differ = [];
    for (const [i, events] of cases.entries()) {
      const said = await agent.post('api/events', { events }).then(() => '', (err) => err.message.replace(/^api\/events: 400 /, '').trim());
      if (said !== pageSays[i]) differ.push(`case ${i + 1}: agent ${JSON.stringify(said)}, page ${JSON.stringify(pageSays[i])}`);
    }
    assert.deepEqual(differ, []);
  });

  test('a picture the run did not find is reported with its best score and place', async () => {
    const agent = await live.start();
    const events = [picture({ ms: 30, on_timeout: 'next' }), step('wait', { ms: 1 })];
    await agent.post('api/events', { events });
    const { page } = await live.open();
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#recordPlay');
    const report = await until(async () => {
      const node = await page.$eval('#recordRunReport', (n) => (n.hidden ? '' : n.textContent));
      return node || false;
    }, { timeout: 20000, what: 'the run report' });
    const { run } = await agent.get('api/last-run');
    assert.equal(run.ended, 'finished');
    const [seen] = run.images;
    assert.equal(seen.found, false);
    assert.ok(report.endsWith(` 1번 그림은 찾지 못했어요: 가장 비슷한 곳 ${seen.score}\u00a0% (${seen.x}, ${seen.y}).`), report);
  });

  test('a missed picture is shown beside what its area showed, the best place boxed', async () => {
    const agent = await live.start({ args: ['--frames', 'noise'] });
    const wait = picture({ x: 100, y: 40, w: 640, h: 400, ms: 30, on_timeout: 'next' });
    await agent.post('api/events', { events: [wait, step('wait', { ms: 1 })] });
    const { page, errors } = await live.open();
    await page.click('#chooseRecord');
    await page.click('#recordPlay');
    await page.waitForSelector('#recordRunPicture:not([hidden]) .run-picture-seen img', { timeout: 20000 });
    const { run } = await agent.get('api/last-run');
    const [seen] = run.images;
    const shown = await page.$eval('#recordRunPicture', (box) => ({
      title: box.querySelector('.run-picture-title').textContent,
      captions: [...box.querySelectorAll('figcaption')].map((c) => c.textContent),
      sources: [...box.querySelectorAll('img')].map((img) => img.src.slice(0, 40)),
      wanted: box.querySelector('.run-picture-wanted img').src,
      seenSize: [box.querySelector('.run-picture-seen img').naturalWidth, box.querySelector('.run-picture-seen img').naturalHeight],
      mark: ['left', 'top', 'width', 'height'].map((k) => box.querySelector('.run-picture-mark').style[k]),
    }));
    assert.equal(shown.title, '1번 그림을 찾던 곳이에요');
    assert.deepEqual(shown.captions, ['찾던 그림', `찾을 곳에서 마지막으로 본 화면 · 네모가 가장 비슷했던 곳(${seen.score}\u00a0%)이에요`]);
    assert.equal(shown.wanted, `data:image/png;base64,${wait.image}`);
    assert.deepEqual(shown.seenSize, [512, 320], 'the 640×400 area, made small');
    const share = (value, whole) => `${Number(((value / whole) * 100).toFixed(2))}%`;
    assert.deepEqual(shown.mark, [share(seen.x - 100, 640), share(seen.y - 40, 400), share(8, 640), share(6, 400)]);
    // The click page's report shows it too; the next run takes it away until it misses again.
    assert.equal(await page.isVisible('#clickRunPicture .run-picture-seen img') || await page.isHidden('#clickRunPicture'), true);
    await agent.post('api/events', { events: [step('wait', { ms: 1 })] });
    await page.click('#recordPlay');
    await until(async () => page.isHidden('#recordRunPicture'), { what: 'the picture gone with a run that missed none' });
    noPageErrors(errors);
  });
});

describe('marks, jumps and outcomes', () => {
  const colour = (extra = {}) => step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000, ...extra });
  const words = (page, row, label) => page.locator('.step-row').nth(row).locator('.step-part', { hasText: startsWith(label) })
    .evaluate((node) => `${node.querySelector('.step-part-label').textContent} ${node.querySelector('select').selectedOptions[0].textContent}`);

  test('a mark is a label on its step, a jump a line naming its target and count, an outcome words', async () => {
    const events = [
      step('click', { x: 1, y: 1, button: 'left', label: '다시 시도' }),
      colour({ on_timeout: 'jump', on_timeout_to: '다시 시도' }),
      step('jump', { to: '다시 시도', times: 2 }),
    ];
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, close } = await openEditor(events, { viewport });
      try {
        assert.equal(await part(page, 0, '이름표').inputValue(), '다시 시도');
        assert.equal(await words(page, 1, '못 찾으면'), "못 찾으면 → '다시 시도'로");
        assert.equal(await words(page, 1, '찾으면 →'), '찾으면 → 다음 동작으로');
        assert.equal(await page.locator('.step-row').nth(2).locator('.step-type').textContent(), '되돌아가기');
        assert.equal(await page.locator('.step-row').nth(2).locator('.step-flow-line').textContent(), "↩ '다시 시도'로 2번 돌아가기");
        assert.ok(await rowsFit(page), `the rows fit at ${viewport.width} px`);
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  test('a jump to a mark further down reads as a skip, and as a repeat once the mark is moved above it', async () => {
    const point = (x, extra = {}) => step('click', { x, y: 1, button: 'left', ...extra });
    const events = [point(1), step('jump', { to: '끝' }), point(2, { label: '끝' })];
    const { page, close } = await openEditor(events);
    try {
      const line = () => page.locator('.step-row .step-flow-line').textContent();
      assert.equal(await line(), "↪ '끝'으로 건너뛰기");
      await enter(part(page, 1, '횟수'), '3');
      assert.equal(await line(), "↪ '끝'으로 3번 건너뛰기");
      await enter(part(page, 1, '횟수'), '0');
      assert.equal(await line(), "↪ '끝'으로 매번 건너뛰기");
      await page.locator('.step-row').nth(2).locator('button[title="위로"]').click();
      assert.equal(await line(), "↩ '끝'으로 돌아가기 · 멈출 때까지 계속");
    } finally {
      await close();
    }
  });

  test('a jump and an outcome are added in a click or two; marks follow renames and deletions', async () => {
    const { page, close } = await openEditor([step('wait', { ms: 100 }), step('click', { x: 1, y: 1, button: 'left' }), colour()]);
    try {
      await page.click('#addTimelineJump');
      let want = [step('wait', { ms: 100, label: '구간 1' }), step('click', { x: 1, y: 1, button: 'left' }), colour(), { type: 'jump', to: '구간 1', delay_ms: 0 }];
      assert.deepEqual(await stored(page), want);
      assert.equal(await page.locator('.step-row').nth(3).locator('.step-flow-line').textContent(), "↩ '구간 1'로 한 번 돌아가기");

      // The outcome: one choice in the wait's "못 찾으면" list, a step marked on the way.
      await part(page, 2, '못 찾으면').selectOption({ label: '2번 동작으로' });
      want[1] = { ...want[1], label: '구간 2' };
      want[2] = { ...want[2], on_timeout: 'jump', on_timeout_to: '구간 2' };
      assert.deepEqual(await stored(page), want);
      assert.equal(await words(page, 2, '못 찾으면'), "못 찾으면 → '구간 2'로");
      await part(page, 2, '찾으면 →').selectOption({ label: "'구간 1'로" });
      want[2] = { ...want[2], on_found: 'jump', on_found_to: '구간 1' };
      assert.deepEqual((await stored(page))[2], want[2]);
      await part(page, 2, '찾으면 →').selectOption({ label: '다음 동작으로' });
      await part(page, 2, '못 찾으면').selectOption({ label: '실행 끝내기' });
      want[2] = { ...colour(), on_timeout: 'end' };
      assert.deepEqual((await stored(page))[2], want[2]);

      // The count: 0 is until stopped and written, 1 is left out.
      await enter(part(page, 3, '횟수'), '0');
      assert.equal((await stored(page))[3].times, 0);
      assert.equal(await page.locator('.step-row').nth(3).locator('.step-flow-line').textContent(), "↩ '구간 1'로 돌아가기 · 멈출 때까지 계속");
      await enter(part(page, 3, '횟수'), '1');
      assert.equal('times' in (await stored(page))[3], false);

      // A rename is followed by the jump; a mark in use is kept, with why.
      await enter(part(page, 0, '이름표'), '처음');
      assert.equal((await stored(page))[3].to, '처음');
      await enter(part(page, 0, '이름표'), '구간 2');
      await expectToast(page, "'구간 2' 이름표는 이미 다른 동작에 있어요.");
      await enter(part(page, 0, '이름표'), '');
      await expectToast(page, "'처음'으로 가는 동작이 있어서 이름표를 지울 수 없어요.");
      assert.equal((await stored(page))[0].label, '처음');

      // A deleted step hands its mark to the step after it.
      await page.locator('.step-row').nth(0).locator('button[title="삭제"]').click();
      assert.deepEqual((await stored(page))[0], step('click', { x: 1, y: 1, button: 'left', label: '구간 2' }));
      await page.locator('.step-row').nth(1).locator('button[title="삭제"]').click();
      assert.equal((await stored(page))[0].label, '구간 2', 'the heir keeps its own mark');
    } finally {
      await close();
    }
  });

  test('the preview follows jumps and outcomes, and a wait that says what follows its time-out times out', async () => {
    const loop = [colour({ label: 'A', on_timeout: 'next', delay_ms: 100 }), step('jump', { to: 'A', times: 2 }), colour({ on_timeout: 'end' }), colour()];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: loop } });
    try {
      await holdClock(page);
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      await expectToast(page, "체험 모드: '못 찾으면'을 정한 대기 2개는 1초 뒤 시간이 다 된 것으로, 다른 대기는 찾은 것으로 쳐요.");
      // Three passes of the first wait, the second ends the run: 4 s and the 2 s of every run.
      await page.clock.runFor(5900);
      assert.equal(await page.textContent('#recordStatus'), '▶ 실행 중');
      await page.clock.runFor(200);
      assert.equal(await page.textContent('#recordStatus'), '녹화 대기 중');
    } finally {
      await close();
    }
    const endless = [step('wait', { ms: 10, label: 'B' }), step('jump', { to: 'B', times: 0 })];
    const again = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: endless } });
    try {
      await holdClock(again.page);
      await again.page.click('#chooseRecord');
      await again.page.click('#recordPlay');
      await again.page.clock.runFor(60000);
      assert.equal(await again.page.textContent('#recordStatus'), '▶ 실행 중', 'until stopped');
      await again.page.click('#recordStopPlay');
      await expectToast(again.page, '체험 실행을 중지했어요.');
    } finally {
      await again.close();
    }
  });
});

describe('the record summary', () => {
  test('names the new steps', async () => {
    const events = [step('type_text', { text: 'a' }), picture(), step('jump', { to: 'x' })];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events } });
    try {
      await page.click('#chooseRecord');
      assert.deepEqual(await page.locator('#recentEvents p').allTextContents(), ['1. 글자 입력', '2. 화면에서 그림 찾기', '3. 되돌아가기']);
    } finally {
      await close();
    }
  });
});

describe('windows', () => {
  const notepad = { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 100, y: 50 } };

  test('the editor names a step\'s window, changes it field by field and clears it', async () => {
    const click = step('click', { x: 10, y: 20, button: 'left', window: notepad });
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, close } = await openEditor([click], { viewport });
      try {
        assert.equal(await page.textContent('.step-window-name'), '창: 메모장 · notepad.exe');
        const window = async () => (await stored(page))[0].window;
        await part(page, 0, '제목 비교').selectOption('contains');
        await enter(part(page, 0, '창 기다림(ms)'), '0');
        await part(page, 0, '창에 직접 보내기').check();
        assert.deepEqual(await window(), { ...notepad, title_match: 'contains', wait_ms: 0, background: true });
        await enter(part(page, 0, '창 기다림(ms)'), '10000');
        await part(page, 0, '창에 직접 보내기').uncheck();
        await part(page, 0, '제목 비교').selectOption('any');
        await enter(part(page, 0, '제목'), '');
        assert.deepEqual(await window(), { exe: 'notepad.exe', class: 'Notepad', origin: { x: 100, y: 50 } });
        assert.equal(await page.textContent('.step-window-name'), '창: Notepad · notepad.exe');
        assert.ok(await rowsFit(page), `the row fits at ${viewport.width} px`);
        await page.click('.step-row button:has-text("창 지우기")');
        await expectToast(page, '창 지정을 지웠어요. 이제 화면 전체의 위치로 동작해요.');
        assert.deepEqual((await stored(page))[0], step('click', { x: 110, y: 70, button: 'left' }));
        assert.equal(await page.locator('.step-window').count(), 0);
        assert.equal(await page.locator('.step-row button:has-text("창 지정")').count(), 1, 'it can have one again');
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  // A step that waits for its window alone says so in its outcomes' words.
  test('a window wait\'s outcomes in words', async () => {
    const events = [
      step('click', { x: 1, y: 1, button: 'left', window: notepad, on_timeout: 'jump', on_timeout_to: '다른 곳' }),
      step('click', { x: 2, y: 2, button: 'left', label: '다른 곳' }),
      step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000, window: notepad, on_timeout: 'next' }),
    ];
    const { page, errors, close } = await openEditor(events);
    try {
      const words = (row, label) => page.locator('.step-row').nth(row).locator('.step-part', { hasText: label })
        .evaluate((node) => `${node.querySelector('.step-part-label').textContent} ${node.querySelector('select').selectedOptions[0].textContent}`);
      assert.equal(await words(0, '창을 못 찾으면'), "창을 못 찾으면 → '다른 곳'으로");
      assert.equal(await words(0, '창을 찾으면'), '창을 찾으면 → 다음 동작으로');
      await page.locator('.step-row').nth(0).locator('.step-part', { hasText: '창을 못 찾으면' }).locator('select').selectOption({ label: '다음 동작으로' });
      assert.equal((await stored(page))[0].on_timeout, 'next');
      assert.equal(await page.locator('.step-row').nth(1).locator('.step-outcome').count(), 0, 'a step without a window waits for nothing');
      assert.equal(await words(2, '못 찾으면'), '못 찾으면 → 다음 동작으로', 'a colour wait keeps its words');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('a picture in a window looks in the whole window or in an area of it', async () => {
    const wait = picture({ window: notepad });
    const { page, errors, close } = await openEditor([wait]);
    try {
      assert.equal(await page.textContent('.step-window-name'), '창: 메모장 · notepad.exe');
      const area = part(page, 0, '찾을 곳');
      assert.deepEqual(await area.locator('option').allTextContents(), ['창 전체', '창 안의 정한 영역']);
      await area.selectOption('rect');
      assert.deepEqual((await stored(page))[0], { ...wait, w: 400, h: 300 });
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  // A step with no window gets one from the windows open now (the
  // preview's two), its point made relative to where the window is; or one
  // named by its program file. A step that takes none offers none.
  test('a window is given to a step that has none', async () => {
    const events = [
      step('click', { x: 130, y: 100, button: 'left' }),
      step('key_down', { key: 13 }),
      step('wait', { ms: 100 }),
    ];
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, errors, dialogs, close } = await openEditor(events, { viewport });
      try {
        const row = (n) => page.locator('.step-row').nth(n);
        assert.equal(await row(2).locator('button:has-text("창 지정")').count(), 0);
        await row(0).locator('button:has-text("창 지정")').click();
        const pick = part(page, 0, '어느 창인가요?');
        assert.deepEqual(await pick.locator('option').allTextContents(), ['창을 고르세요', '메모장 · notepad.exe', '계산기 · calc.exe', '직접 입력…']);
        assert.ok(await rowsFit(page), `the rows fit at ${viewport.width} px`);
        await pick.selectOption({ label: '메모장 · notepad.exe' });
        await expectToast(page, '창을 지정했어요. 이제 이 창 안의 위치로 동작해요.');
        assert.deepEqual((await stored(page))[0], step('click', {
          x: 10, y: 20, button: 'left', window: { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 120, y: 80 } },
        }));
        assert.equal(await row(0).locator('.step-window-name').textContent(), '창: 메모장 · notepad.exe');

        await row(1).locator('button:has-text("창 지정")').click();
        dialogs.next('  game.exe ');
        await part(page, 1, '어느 창인가요?').selectOption({ label: '직접 입력…' });
        assert.equal(dialogs.seen.at(-1).message, '프로그램 파일 이름을 적어 주세요 (예: notepad.exe)');
        await expectToast(page, '창을 지정했어요. 이제 이 창 안의 위치로 동작해요.');
        assert.deepEqual((await stored(page))[1], step('key_down', { key: 13, window: { exe: 'game.exe' } }));
        noPageErrors(errors);
      } finally {
        await close();
      }
    }
  });

  test('the preview counts a step\'s window as found', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: [step('click', { x: 1, y: 1, button: 'left', window: notepad })] } });
    try {
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      await expectToast(page, '체험 모드: 창 1개는 바로 찾은 것으로 쳐요.');
    } finally {
      await close();
    }
  });
});

describe('windows through the test agent', { skip: agentMissing() }, () => {
  const live = useLiveAgent({ before, after, beforeEach, afterEach });

  test('the preview refuses marks, jumps, outcomes and loops in the agent\'s words', async () => {
    const agent = await live.start();
    const { page } = await live.open();
    const wait = (extra = {}) => step('wait', { ms: 5, ...extra });
    const colour = (extra = {}) => step('wait_color', { x: 1, y: 1, color: '#ffffff', until: 'appears', ms: 100, ...extra });
    const click = (extra = {}) => step('click', { x: 1, y: 1, button: 'left', ...extra });
    const cases = [
      [wait({ label: 'A' }), step('jump', { to: 'A', times: 0 })],
      [wait({ label: 'A' }), wait({ label: 'A' })],
      [step('jump', { to: 'B' })],
      [step('jump', { to: '' })],
      [wait({ label: 'A' }), step('jump', { to: 'A', times: 10001 })],
      [wait({ label: 'x'.repeat(41) })],
      [wait({ label: 'a\nb' })],
      [wait({ to: 'A' })],
      [wait({ times: 2 })],
      [click({ on_timeout: 'next' })],
      [click({ label: 'A', window: { exe: 'a.exe' }, on_timeout: 'jump', on_timeout_to: 'A' })],
      [click({ label: 'A', window: { exe: 'a.exe', wait_ms: 0 }, on_timeout: 'jump', on_timeout_to: 'A' })],
      [colour({ on_timeout: 'later' })],
      [colour({ on_found: 'end' })],
      [colour({ on_timeout: 'jump' })],
      [colour({ on_timeout: 'next', on_timeout_to: 'A' })],
      [click({ label: 'A' }), colour({ on_found: 'jump', on_found_to: 'A' })],
      [click({ label: 'A' }), colour({ on_timeout: 'jump', on_timeout_to: 'A' })],
      [click({ label: 'A', delay_ms: 1 }), colour({ on_found: 'jump', on_found_to: 'A' })],
      [click({ label: 'A' }), step('jump', { to: 'A' }), wait()],
      [click(), step('jump', { to: 'A' }), wait({ label: 'A' })],
      [step('wait', { ms: 1, window: { exe: 'a.exe' } })],
      [click({ window: { exe: '가'.repeat(342) } })],
      [click({ window: { exe: '가'.repeat(341) } })],
      [click({ window: { exe: 'a.exe', title_match: 'like' } })],
      [click({ window: { title: '메모장' } })],
      [click({ window: { title: '메모장', title_match: 'contains' } })],
      [click({ window: {} })],
      [click({ window: { class: 'Notepad', wait_ms: 600001 } })],
      [click({ window: { class: 'Notepad', origin: { x: 100001, y: 0 } } })],
    ];
    const pageSays = await page.evaluate((macros) => macros.map((events) => window.Orvane.macroRefusal(events)), cases);
    const differ = [];
    for (const [i, events] of cases.entries()) {
      const said = await agent.post('api/events', { events }).then(() => '', (err) => err.message.replace(/^api\/events: 400 /, '').trim());
      if (said !== pageSays[i]) differ.push(`case ${i + 1}: agent ${JSON.stringify(said)}, page ${JSON.stringify(pageSays[i])}`);
    }
    assert.deepEqual(differ, []);
  });

  test('"창 지정" asks the agent which windows are open', async () => {
    const agent = await live.start();
    await agent.post('api/events', { events: [step('click', { x: 1, y: 1, button: 'left' })] });
    const { page, requests } = await live.open();
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#openTimelineRecord');
    await page.click('.step-row button:has-text("창 지정")');
    await expectToast(page, '지금 열린 창이 없어요. 프로그램 이름을 직접 입력할 수 있어요.');
    assert.deepEqual(await part(page, 0, '어느 창인가요?').locator('option').allTextContents(), ['창을 고르세요', '직접 입력…']);
    assert.equal(requests.of('POST', '/api/windows').length, 1);
  });

  test('the run report names each window looked for', async () => {
    const agent = await live.start();
    const window = { exe: 'nothing-here.exe', wait_ms: 0 };
    await agent.post('api/events', { events: [step('click', { x: 1, y: 1, button: 'left', window, on_timeout: 'next' }), step('wait', { ms: 1 })] });
    const { page } = await live.open();
    await page.click('#chooseRecord');
    await openMore(page, 'record');
    await page.click('#recordPlay');
    const report = await until(async () => {
      const node = await page.$eval('#recordRunReport', (n) => (n.hidden ? '' : n.textContent));
      return node || false;
    }, { timeout: 20000, what: 'the run report' });
    const { run } = await agent.get('api/last-run');
    assert.equal(run.windows.length, 1, JSON.stringify(run));
    assert.equal(run.windows[0].found, false);
    assert.ok(report.endsWith(' 창 nothing-here.exe: 찾지 못했어요.'), report);
  });
});
