// How the controls added beside the described ones line up with their
// neighbours at a desktop width and at a phone's: the editor's rows keep
// their number, type and buttons on the fields' first line whatever the
// step's family adds below it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, openPage, PAGE_FILE_URL, step, openMore } from './lib/harness.mjs';
import { solidPng } from './lib/png.mjs';

const ctx = useBrowser({ before, after });
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
const notepad = { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 100, y: 50 } };

// One step of each family whose fields take more than one line.
const FAMILIES = [
  step('click', { x: 420, y: 260, button: 'left', label: '시작' }),
  step('click', { x: 10, y: 20, button: 'left', window: notepad, on_timeout: 'jump', on_timeout_to: '끝' }),
  step('type_text', { text: '안녕하세요\n둘째 줄' }),
  step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000, on_timeout: 'next' }),
  step('wait_image', { image: solidPng(40, 30).toString('base64'), until: 'appears', ms: 5000, on_timeout: 'jump', on_timeout_to: '시작' }),
  step('jump', { to: '시작', times: 2 }),
  step('wait', { ms: 500, label: '끝' }),
];

async function openEditor(viewport) {
  const opened = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage: { events: FAMILIES, profiles: {} } });
  await opened.page.click('#chooseRecord');
  await openMore(opened.page, 'record');
  await opened.page.click('#openTimelineRecord');
  return opened;
}

// Per row: how far below the row's first field line the number, the type and
// the buttons sit, and whether the fields start beside the type or under it.
function rowGeometry() {
  return [...document.querySelectorAll('.step-row')].map((row) => {
    const top = (selector) => row.querySelector(selector).getBoundingClientRect().top;
    const fields = row.querySelector('.step-fields').getBoundingClientRect();
    const type = row.querySelector('.step-type').getBoundingClientRect();
    const first = row.querySelector('.step-fields > *').getBoundingClientRect().top;
    return {
      type: row.querySelector('.step-type').textContent,
      badge: Math.round(top('.step-badge-small') - first),
      label: Math.round(type.top - first),
      buttons: Math.round(top('.step-actions') - first),
      beside: fields.left >= type.right,
    };
  });
}

// The texts of check boxes' labels and of text-only buttons that begin a
// line of a row's fields, with how far their first letter stands from the
// line's start: their tap area may reach further, their text may not.
function lineStartIndents() {
  const range = document.createRange();
  const firstLetter = (node) => {
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const at = walker.currentNode.data.search(/\S/);
      if (at < 0) continue;
      range.setStart(walker.currentNode, at);
      range.setEnd(walker.currentNode, at + 1);
      return range.getBoundingClientRect().left;
    }
    return null;
  };
  const items = document.querySelectorAll('.step-fields .step-part-check, .step-fields .btn.quiet');
  return [...items].flatMap((item) => {
    const line = item.parentElement.getBoundingClientRect().left;
    const before = item.previousElementSibling;
    const starts = !before || before.getBoundingClientRect().bottom <= item.getBoundingClientRect().top + 1;
    return starts ? [{ text: item.textContent.trim(), indent: Math.round(firstLetter(item) - line) }] : [];
  });
}

describe("the editor's rows", () => {
  test('at 1280 px the fields sit beside the type, with the number and the buttons on their first line', async () => {
    const { page, close } = await openEditor(DESKTOP);
    try {
      const off = (await page.evaluate(rowGeometry))
        .filter((row) => !row.beside || [row.badge, row.label, row.buttons].some((d) => Math.abs(d) > 4));
      assert.deepEqual(off, [], 'rows whose number, type or buttons leave the first line of their fields');
    } finally {
      await close();
    }
  });

  test('at 1280 px a step\'s own buttons are no taller than its fields', async () => {
    const { page, close } = await openEditor(DESKTOP);
    try {
      const field = await page.$eval('.step-row select.step-input', (node) => node.getBoundingClientRect().height);
      const tall = await page.locator('.step-row .step-part-button').evaluateAll((buttons, most) => buttons
        .map((b) => [b.textContent, Math.round(b.getBoundingClientRect().height)]).filter(([, h]) => h > most), field + 1);
      assert.ok(tall.length === 0, `taller than the ${field} px fields: ${JSON.stringify(tall)}`);
    } finally {
      await close();
    }
  });

  test('a window with a long title offered by "창 지정" keeps the row within a phone\'s width', async () => {
    const long = {
      exe: 'C:\\Program Files\\Some Long Vendor\\application-with-a-long-name.exe',
      class: 'VeryLongWindowClassName_0123456789',
      title: '아주 긴 문서 제목이 들어간 창 - 보고서 최종본 (2027년 1월 3일) 수정본 - 워드프로세서 프로그램',
      origin: { x: 10, y: 10 },
    };
    const { page, close } = await openEditor(PHONE);
    try {
      await page.evaluate((target) => { window.Orvane.link.windows = async () => [target]; }, long);
      await page.locator('.step-row [data-part-action="choose"]').first().click();
      await page.waitForSelector('.step-window-new select');
      const wide = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        rows: [...document.querySelectorAll('.step-row')].filter((row) => row.scrollWidth > row.clientWidth).length,
        label: (() => {
          const range = document.createRange();
          range.selectNodeContents(document.querySelector('.step-window-new .step-part-label'));
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        })(),
      }));
      assert.deepEqual(wide, { page: PHONE.width, rows: 0, label: 1 });
    } finally {
      await close();
    }
  });

  test('at 390 px the fields take their own line under the number, the type and the buttons', async () => {
    const { page, close } = await openEditor(PHONE);
    try {
      const rows = await page.evaluate(() => [...document.querySelectorAll('.step-row')].map((row) => {
        const box = (selector) => row.querySelector(selector).getBoundingClientRect();
        return { head: Math.abs(box('.step-actions').top - box('.step-type').top) < 8, under: box('.step-fields').top >= box('.step-type').bottom, fits: row.scrollWidth <= row.clientWidth };
      }));
      assert.deepEqual(rows.filter((row) => !row.head || !row.under || !row.fits), []);
    } finally {
      await close();
    }
  });

  test('a check box\'s label or a text button that begins a line starts where the line\'s fields start', async () => {
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, close } = await openEditor(viewport);
      try {
        const indents = await page.evaluate(lineStartIndents);
        assert.ok(indents.some((item) => item.text === '창 지정'), `"창 지정" begins a line at ${viewport.width} px`);
        assert.deepEqual(indents.filter((item) => Math.abs(item.indent) > 1), [], `at ${viewport.width} px`);
      } finally {
        await close();
      }
    }
  });
});

// The tops of the lines a text runs over, per part split at "(".
function linesOfParts(selector) {
  const label = document.querySelector(selector);
  const range = document.createRange();
  const parts = [[], []];
  let part = 0;
  const walker = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const node = walker.currentNode;
    for (let i = 0; i < node.data.length; i++) {
      if (node.data[i] === '(') part = 1;
      if (node.data[i] === ' ') continue;
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      parts[part].push(Math.round(range.getBoundingClientRect().top));
    }
  }
  return { text: label.textContent, lines: parts.map((tops) => new Set(tops).size) };
}

describe('the record screen', () => {
  test('"창 기준으로 녹화하기" and what it does each take one whole line, at 1280 and 390 px', async () => {
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport });
      try {
        await page.click('#chooseRecord');
        assert.deepEqual(await page.evaluate(linesOfParts, 'label.record-option'),
          { text: '창 기준으로 녹화하기 (창이 움직여도 같은 곳을 눌러요)', lines: [1, 1] }, `at ${viewport.width} px`);
      } finally {
        await close();
      }
    }
  });
});

describe('the run report and the pre-run check', () => {
  // Each text with a score, drawn where it shows, in every width of its box
  // from a phone's column to a desktop's: the score and its "%" stay together.
  test('a picture\'s score and its "%" never part at a line\'s end', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport: DESKTOP });
    try {
      await page.click('#chooseRecord');
      const parted = await page.evaluate(() => {
        const T = window.Orvane.text;
        const texts = [
          ['#recordWarnings', T.warnings.image_missing(1, 194, 284, { step: 1, score: 16 })],
          ['#recordWarnings', T.warnings.image_present(1, 194, 284, { step: 1, score: 97, inWindow: true })],
          ['#recordRunReport', `동작 2개를 했어요. ${T.steps.pictureMissed(1, 16, 194, 284)}`],
          ['#recordRunReport', T.steps.missed.seenBest(16)],
        ];
        const found = [];
        const range = document.createRange();
        for (const [selector, text] of texts) {
          const box = document.querySelector(selector);
          box.hidden = false;
          const line = document.createElement(box.tagName === 'UL' ? 'li' : 'span');
          line.textContent = text;
          box.replaceChildren(line);
          const node = line.firstChild;
          const unit = text.indexOf('%');
          for (let width = 180; width <= 480; width += 1) {
            box.style.width = `${width}px`;
            range.setStart(node, unit - 2);
            range.setEnd(node, unit - 1);
            const digit = range.getBoundingClientRect();
            range.setStart(node, unit);
            range.setEnd(node, unit + 1);
            if (range.getBoundingClientRect().top > digit.bottom - 2) found.push(`${width}px: ${text.slice(unit - 12, unit + 1)}`);
          }
        }
        return found;
      });
      assert.deepEqual(parted, []);
    } finally {
      await close();
    }
  });
});

describe('the 단축키 panel', () => {
  test('each key\'s name takes one line and the key fields stand in one column, at 1280 and 390 px', async () => {
    for (const viewport of [DESKTOP, PHONE]) {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport });
      try {
        await page.click('.menu-item[data-route="saved"]');
        await page.waitForSelector('.hotkey-row .hold-toggle');
        const rows = await page.locator('.hotkey-row').evaluateAll((nodes) => nodes.map((row) => {
          const range = document.createRange();
          range.selectNodeContents(row.querySelector('.hotkey-label'));
          const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
          return { name: row.querySelector('.hotkey-label').textContent, lines, field: Math.round(row.querySelector('.key-field').getBoundingClientRect().left), fits: row.scrollWidth <= row.clientWidth };
        }));
        assert.deepEqual(rows.filter((row) => row.lines !== 1 || !row.fits), [], `at ${viewport.width} px`);
        assert.equal(new Set(rows.map((row) => row.field)).size, 1, `key fields at ${rows.map((row) => row.field)} (${viewport.width} px)`);
      } finally {
        await close();
      }
    }
  });
});

describe('the library', () => {
  test('on a phone a saved macro\'s three buttons keep one line', async () => {
    const storage = { events: [], profiles: { '아주 긴 이름의 메일 확인 매크로 작업': { events: [step('wait', { ms: 5 })], settings: {} } } };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport: PHONE, storage });
    try {
      await page.click('.menu-item[data-route="saved"]');
      await page.waitForSelector('.library-row .macro-key .key-field');
      const tops = await page.locator('.library-row > .btn').evaluateAll((buttons) => buttons.map((b) => [b.textContent, Math.round(b.getBoundingClientRect().top)]));
      assert.equal(tops.length, 3);
      assert.equal(new Set(tops.map(([, top]) => top)).size, 1, JSON.stringify(tops));
      assert.equal(await page.$eval('.library-row', (row) => row.scrollWidth <= row.clientWidth), true);
    } finally {
      await close();
    }
  });
});
