// The record screen in preview: the simulated recording with its sample
// steps, the simulated run, the mode display and the summary.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PREVIEW_MODES, PAGE_FILE_URL, expectToast, storedPreview, noPageErrors, step, lines,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });

const SAMPLES = [
  { type: 'move', x: 300, y: 240, delay_ms: 0 },
  { type: 'click', x: 300, y: 240, button: 'left', delay_ms: 450 },
  { type: 'key_down', key: 13, delay_ms: 300 },
  { type: 'key_up', key: 13, delay_ms: 80 },
];

async function openRecord(url, storage) {
  const opened = await openPage(ctx.browser, url, { storage });
  await opened.page.click('#chooseRecord');
  return opened;
}

async function modeDisplay(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      status: $('recordStatus').textContent,
      headline: $('recordHeadline').textContent,
      explain: $('recordExplain').textContent,
      mainLabel: $('recordMainButton').getAttribute('aria-label'),
      mainDisabled: $('recordMainButton').disabled,
      stopText: $('recordStopButton').textContent,
      stopDisabled: $('recordStopButton').disabled,
      stopPlayDisabled: $('recordStopPlay').disabled,
      playDisabled: $('recordPlay').disabled,
      live: $('recordStage').classList.contains('live'),
    };
  });
}

const IDLE = {
  status: '녹화 대기 중',
  headline: '녹화 시작을 눌러주세요',
  explain: '마우스 이동, 클릭, 키보드 입력을 기록할 수 있어요.',
  mainLabel: '녹화 시작',
  mainDisabled: false,
  stopText: '■실행 중지',
  stopDisabled: true,
  stopPlayDisabled: true,
  live: false,
};

const RECORDING = {
  status: '● 녹화 중',
  headline: '동작을 기록하고 있어요',
  explain: '평소처럼 작업한 뒤 F8 또는 녹화 끝내기를 눌러주세요.',
  mainLabel: '녹화 끝내기',
  mainDisabled: false,
  stopText: '■녹화 끝내기',
  stopDisabled: false,
  stopPlayDisabled: false,
  playDisabled: true,
  live: true,
};

const PLAYING = {
  status: '▶ 실행 중',
  headline: '매크로 실행 중이에요',
  explain: 'F8로 언제든 중지할 수 있어요.',
  mainLabel: '녹화 시작',
  mainDisabled: true,
  stopText: '■실행 중지',
  stopDisabled: false,
  stopPlayDisabled: false,
  playDisabled: true,
  live: false,
};

for (const mode of PREVIEW_MODES) {
  describe(`simulated recording (${mode.name})`, () => {
    test('record, then stop with each stop control, yields the four sample steps', async () => {
      const stops = [
        ['the stage button', '#recordStopButton'],
        ['the record button itself', '#recordMainButton'],
        ['F8', 'F8'],
      ];
      const { page, errors, dialogs, close } = await openRecord(mode.url(ctx));
      try {
        assert.deepEqual(await modeDisplay(page), { ...IDLE, playDisabled: true });
        assert.equal(await page.textContent('#recentEvents'), '녹화를 완료하면 내용이 여기에 표시돼요.');
        for (const [name, control] of stops) {
          dialogs.next(true);
          await page.click('#recordMainButton');
          await expectToast(page, '체험 모드: 실제 PC 입력은 기록되지 않아요.');
          assert.deepEqual(await modeDisplay(page), RECORDING, `recording before ${name}`);
          assert.equal(await page.textContent('#recordCount'), '0');
          if (control === 'F8') await page.keyboard.press('F8');
          else await page.click(control);
          await expectToast(page, '예시 동작 4개를 추가했어요 (실제 녹화 아님).');
          assert.deepEqual(await modeDisplay(page), { ...IDLE, playDisabled: false }, `idle after ${name}`);
          assert.equal(await page.textContent('#recordCount'), '4');
          assert.equal(await page.textContent('#recordCountText'), '4개의 동작이 기록되어 있어요.');
          assert.deepEqual(await lines(page, '#recentEvents p'), ['1. 마우스 이동', '2. 클릭 (300, 240)', '3. 키 누름', '4. 키 놓음']);
          assert.deepEqual((await storedPreview(page)).events, SAMPLES);
        }
        assert.equal(dialogs.seen.length, 2, 'the first recording started on an empty macro without asking');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });

    test('a recording that follows windows leaves the samples in the preview\'s window', async () => {
      const { page, close } = await openRecord(mode.url(ctx));
      try {
        await page.check('#recordWindowRelative');
        await page.click('#recordMainButton');
        await page.click('#recordStopButton');
        await expectToast(page, '예시 동작 4개를 추가했어요 (실제 녹화 아님).');
        const notepad = { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 120, y: 80 } };
        assert.deepEqual((await storedPreview(page)).events, [
          { ...SAMPLES[0], x: 180, y: 160, window: notepad }, { ...SAMPLES[1], x: 180, y: 160, window: notepad }, SAMPLES[2], SAMPLES[3],
        ]);
      } finally {
        await close();
      }
    });

    test('re-recording asks first; declining changes nothing, and starting does not write the store', async () => {
      const kept = [step('wait', { ms: 5 })];
      const { page, dialogs, close } = await openRecord(mode.url(ctx), { events: kept });
      try {
        dialogs.next(false);
        await page.click('#recordMainButton');
        assert.deepEqual(dialogs.messages(), ['새로 녹화하면 현재 작업 내용이 바뀝니다. 계속할까요?']);
        assert.equal((await modeDisplay(page)).status, '녹화 대기 중');
        assert.equal(await page.textContent('#recordCount'), '1');

        dialogs.next(true);
        await page.click('#recordMainButton');
        assert.equal((await modeDisplay(page)).status, '● 녹화 중');
        assert.equal(await page.textContent('#recordCount'), '0');
        assert.deepEqual((await storedPreview(page)).events, kept, 'the store keeps the old macro while recording');

        await page.click('.menu-item[data-route="saved"]');
        await page.fill('#saveName', '녹화 중 저장');
        await page.click('#saveNamed');
        await expectToast(page, '현재 작업을 먼저 중지해 주세요.');
      } finally {
        await close();
      }
    });
  });
}

describe('simulated run of a recording', () => {
  test('plays for two seconds, then returns to idle by itself', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events: SAMPLES } });
    try {
      const now = Date.now();
      await page.clock.install({ time: now });
      await page.clock.pauseAt(now + 1000);
      await page.click('#chooseRecord');
      await page.click('#recordPlay');
      assert.equal(await page.textContent('#toast'), '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.');
      assert.deepEqual(await modeDisplay(page), PLAYING);
      await page.clock.runFor(1999);
      assert.equal((await modeDisplay(page)).status, '▶ 실행 중');
      await page.clock.runFor(2);
      assert.deepEqual(await modeDisplay(page), { ...IDLE, playDisabled: false });
      assert.equal(await page.textContent('#toast'), '체험 실행이 끝났어요.');
    } finally {
      await close();
    }
  });

  test('F8 stops the run and leaves the macro as it was', async () => {
    const { page, close } = await openRecord(PAGE_FILE_URL, { events: SAMPLES.slice(0, 2) });
    try {
      await page.click('#recordPlay');
      await page.keyboard.press('F8');
      await expectToast(page, '체험 실행을 중지했어요.');
      assert.deepEqual((await storedPreview(page)).events, SAMPLES.slice(0, 2));
      assert.equal(await page.textContent('#recordCount'), '2');
    } finally {
      await close();
    }
  });
});

describe('record summary', () => {
  const cases = [
    ['five steps of every kind', [
      step('click', { x: 1, y: 2, button: 'left' }), step('scroll', { x: 5, y: 5, delta: 120 }),
      step('mouse_down', { x: 1, y: 1, button: 'right' }), step('mouse_up', { x: 1, y: 1, button: 'right' }), step('wait', { ms: 1 }),
    ], ['1. 클릭 (1, 2)', '2. 스크롤', '3. 마우스 누름', '4. 마우스 놓음', '외 1개 동작']],
    ['an unknown type shown raw', [step('teleport'), step('wait', { ms: 2 })], ['1. teleport', '2. 대기']],
    ['a click without coordinates', [step('click', { button: 'left' })], ['1. 클릭 (0, 0)']],
  ];

  test('a key step names its key after the line', async () => {
    const events = [step('key_down', { key: 13 }), step('key_up', { key: 65 }), step('key_down', { key: 250 }), step('key_up', { key: 119 })];
    const { page, close } = await openRecord(PAGE_FILE_URL, { events });
    try {
      const shown = await page.locator('#recentEvents p').evaluateAll((nodes) => nodes.map((node) => node.textContent + getComputedStyle(node, '::after').content));
      assert.deepEqual(shown, ['1. 키 누름" · Enter"', '2. 키 놓음" · A"', '3. 키 누름none', '4. 키 놓음" · F8"']);
    } finally {
      await close();
    }
  });
  for (const [name, events, expected] of cases) {
    test(name, async () => {
      const { page, close } = await openRecord(PAGE_FILE_URL, { events });
      try {
        assert.deepEqual(await lines(page, '#recentEvents p'), expected);
        assert.equal(await page.textContent('#recordCount'), String(events.length));
        assert.equal(await page.isDisabled('#recordPlay'), false);
      } finally {
        await close();
      }
    });
  }
});
