// Korean typography and the phone's layout: text breaks between words at
// every width (a screenshot of each view at 390 px beside the check), tap
// targets of at least 44 × 44 px where the layout leaves the size free, help
// from the footer and what it says, and where the keyboard's focus goes.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  useBrowser, openPage, PAGE_FILE_URL, SHOTS, step, openMore, storedPreview,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });
const PHONE_390 = { width: 390, height: 844 };
const DESKTOP_1440 = { width: 1440, height: 900 };

const SAMPLE = {
  events: [step('click', { x: 420, y: 260, button: 'left', delay_ms: 1000 }), step('key_down', { key: 13 }), step('wait', { ms: 500 })],
  profiles: { '문서 반복 클릭': { events: [], settings: {} } },
};

const VIEWS = [
  ['home', async () => {}],
  ['click', async (page) => { await page.click('#chooseClick'); await openMore(page, 'click'); }],
  ['record', async (page) => { await page.click('#chooseRecord'); await openMore(page, 'record'); }],
  ['saved', (page) => page.click('.menu-item[data-route="saved"]')],
  ['timeline', async (page) => { await page.click('#chooseClick'); await openMore(page, 'click'); await page.click('#openTimelineClick'); }],
  ['help', (page) => page.evaluate(() => document.getElementById('helpDialog').showModal())],
];

// Every visible place where a line ends between two letters of one word
// (a Hangul syllable beside a syllable, letter or digit): "않아/요".
function midWordBreaks() {
  const hangul = /[\uAC00-\uD7A3]/;
  const letter = /[\uAC00-\uD7A3A-Za-z0-9]/;
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const box = (node, at) => {
    range.setStart(node, at);
    range.setEnd(node, at + 1);
    return range.getBoundingClientRect();
  };
  while (walker.nextNode()) {
    const node = walker.currentNode;
    const text = node.data;
    if (!node.parentElement || !node.parentElement.checkVisibility()) continue;
    for (let i = 0; i + 1 < text.length; i++) {
      const [a, b] = [text[i], text[i + 1]];
      if (!letter.test(a) || !letter.test(b) || !(hangul.test(a) || hangul.test(b))) continue;
      const [one, two] = [box(node, i), box(node, i + 1)];
      if (one.width && two.width && two.top > one.top + one.height / 2) found.push(`${text.slice(Math.max(0, i - 4), i + 1)}/${text.slice(i + 1, i + 5)}`);
    }
  }
  return found;
}

// Controls smaller than 44 × 44 px, but for those whose size the design
// layout fixes (buttons 43 px high, presets, the menu, icon buttons, markers,
// drop-downs, the editor's fields, the fields in a unit box and the name
// field, the dialog's ×).
function smallTargets() {
  const fixed = '.btn, .preset, .menu-item, .icon-button, .marker, select, .step-input, .unit-field input, .name-row input, .modal-close, .help-button';
  const small = [];
  // A choice inside a label that is itself measured is tapped through it.
  const labels = 'label.where-option, label.record-option';
  for (const node of document.querySelectorAll(`button, [role="button"], summary, input:not([type="radio"]):not([type="file"]), ${labels}`)) {
    if (!node.checkVisibility() || node.matches(fixed)) continue;
    if (node.matches('input') && node.closest(labels)) continue;
    const { width, height } = node.getBoundingClientRect();
    if (width < 44 || height < 44) small.push(`${node.id || node.className} ${Math.round(width)}×${Math.round(height)}`);
  }
  return small;
}

describe('Korean breaks between words', () => {
  for (const viewport of [PHONE_390, DESKTOP_1440]) {
    test(`every view at ${viewport.width} px`, async () => {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage: SAMPLE });
      try {
        fs.mkdirSync(SHOTS, { recursive: true });
        for (const [view, show] of VIEWS) {
          await page.click('#brandHome');
          await show(page);
          await page.evaluate(() => document.fonts.ready);
          if (viewport === PHONE_390) await page.screenshot({ path: path.join(SHOTS, `${view}-390.png`), fullPage: true, animations: 'disabled' });
          assert.deepEqual(await page.evaluate(midWordBreaks), [], `${view}: lines end inside a word`);
          if (view === 'help') await page.keyboard.press('Escape');
        }
      } finally {
        await close();
      }
    });
  }
});

describe('the phone', () => {
  test('tap targets of 44 × 44 px where the layout leaves the size free', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport: PHONE_390, storage: { ...SAMPLE, hotkeys: { hotkeys: { play: 'F6', record: '', stop: 'F8' }, macros: {} } } });
    try {
      for (const [view, show] of VIEWS) {
        await page.click('#brandHome');
        await show(page);
        assert.deepEqual(await page.evaluate(smallTargets), [], view);
        if (view === 'help') await page.keyboard.press('Escape');
      }
    } finally {
      await close();
    }
  });

  test('help opens from the footer, where the top bar has no help button', async () => {
    for (const [viewport, footer] of [[PHONE_390, true], [DESKTOP_1440, false]]) {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport });
      try {
        assert.equal(await page.isVisible('#helpButton'), !footer);
        assert.equal(await page.isVisible('#footerHelp'), footer);
        await page.click(footer ? '#footerHelp' : '#helpButton');
        assert.equal(await page.evaluate(() => document.getElementById('helpDialog').matches(':modal')), true);
        assert.deepEqual(await page.locator('#helpDialog .help-title').allTextContents(), ['내 작업', '단축키', '실행 순서 편집', '기다리기', '얼마나 오래', '되돌아가기']);
        await page.click('#helpDialog .btn.primary');
        assert.equal(await page.evaluate(() => document.getElementById('helpDialog').open), false);
      } finally {
        await close();
      }
    }
  });
});

describe('where the keyboard goes', () => {
  test('after a choice card, the chosen view\'s heading', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      for (const [card, heading] of [['#chooseClick', 'clickTitle'], ['#chooseRecord', 'recordTitle']]) {
        await page.click('#brandHome');
        await page.focus(card);
        await page.keyboard.press('Enter');
        assert.equal(await page.evaluate(() => document.activeElement.id), heading);
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement !== document.body), true, 'Tab goes on from there');
      }
    } finally {
      await close();
    }
  });

  test('the preview\'s markers move with the arrow keys, by ten with Shift, within the screen', async () => {
    const storage = { events: [step('click', { x: 5, y: 715, button: 'left' })], profiles: {} };
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      await page.click('#chooseClick');
      await page.evaluate(() => document.querySelector('#screenMarkers .marker').scrollIntoView({ block: 'center', behavior: 'instant' }));
      await page.focus('#screenMarkers .marker');
      const scrolled = await page.evaluate(() => window.scrollY);
      const moves = [['ArrowRight', 6, 715], ['Shift+ArrowLeft', 0, 715], ['ArrowLeft', 0, 715], ['Shift+ArrowDown', 0, 720], ['ArrowUp', 0, 719]];
      for (const [key, x, y] of moves) {
        await page.keyboard.press(key);
        const [stored] = (await storedPreview(page)).events;
        assert.deepEqual([stored.x, stored.y], [x, y], key);
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '1번 클릭 위치 드래그', 'the marker keeps the focus');
      }
      assert.deepEqual(await page.locator('#pointList input').evaluateAll((inputs) => inputs.map((input) => input.value)), ['0', '719']);
      assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the arrows do not scroll the page');
    } finally {
      await close();
    }
  });
});
