// The look: screenshots of every view at desktop and phone size (written to
// build/web-shots/ for people to look at) and computed-style checks of the
// main tokens, components and the two narrow-screen steps.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  useBrowser, openPage, PAGE_FILE_URL, DESKTOP, PHONE, SHOTS, step, openMore,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });

const SAMPLE = {
  events: [
    step('click', { x: 420, y: 260, button: 'left', delay_ms: 1000 }),
    step('click', { x: 900, y: 520, button: 'left', delay_ms: 1000 }),
    step('move', { x: 300, y: 240 }),
    step('key_down', { key: 13, delay_ms: 300 }),
    step('key_up', { key: 13, delay_ms: 80 }),
    step('scroll', { x: 500, y: 350, delta: 120, delay_ms: 100 }),
    step('wait', { ms: 500 }),
  ],
  profiles: {
    '문서 반복 클릭': { events: [], settings: {} },
    '메일 확인 매크로': { events: [], settings: {} },
  },
};

const VIEWS = [
  ['home', async () => {}],
  ['click', (page) => page.click('#chooseClick')],
  ['record', (page) => page.click('#chooseRecord')],
  ['saved', (page) => page.click('.menu-item[data-route="saved"]')],
  ['timeline', async (page) => {
    await page.click('#chooseClick');
    await openMore(page, 'click');
    await page.click('#openTimelineClick');
  }],
];

const SIZES = [['desktop', DESKTOP], ['phone', PHONE]];

describe('screenshots', () => {
  before(() => fs.mkdirSync(SHOTS, { recursive: true }));

  for (const [sizeName, viewport] of SIZES) {
    test(`every view and the help dialog at ${viewport.width}x${viewport.height}`, async () => {
      const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage: SAMPLE });
      try {
        for (const [view, show] of VIEWS) {
          await page.click('#brandHome');
          await show(page);
          await page.evaluate(() => document.fonts.ready);
          const wide = await page.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(wide <= viewport.width, `${view} is ${wide}px wide at ${viewport.width}px`);
          const file = path.join(SHOTS, `${view}-${sizeName}.png`);
          await page.screenshot({ path: file, fullPage: true, animations: 'disabled' });
          assert.ok(fs.statSync(file).size > 5000, `${file} was written`);
        }
        await page.click('#brandHome');
        if (await page.isVisible('#helpButton')) {
          await page.click('#helpButton');
        } else {
          await page.evaluate(() => document.getElementById('helpDialog').showModal());
        }
        await page.screenshot({ path: path.join(SHOTS, `help-${sizeName}.png`), animations: 'disabled' });
        await page.keyboard.press('Escape');
        await page.click('#chooseRecord');
        dialogs.next(true);
        await page.click('#recordMainButton');
        await page.screenshot({ path: path.join(SHOTS, `record-live-${sizeName}.png`), fullPage: true, animations: 'disabled' });
      } finally {
        await close();
      }
    });
  }
});

// [selector, property, expected value] read with getComputedStyle.
const DESKTOP_STYLES = [
  [':root', '--blue', '#4264ed'],
  [':root', '--line', '#e9edf5'],
  [':root', '--shadow', '0 14px 40px rgba(22,34,75,.045)'],
  ['html', 'font-size', '15px'],
  ['html', 'color', 'rgb(23, 29, 44)'],
  ['html', 'background-color', 'rgb(250, 251, 254)'],
  ['html', 'font-synthesis-weight', 'none'],
  ['html', 'scroll-behavior', 'smooth'],
  ['body', 'box-sizing', 'border-box'],
  ['.topbar', 'height', '83px'],
  ['.topbar', 'backdrop-filter', 'blur(14px)'],
  ['.topbar', 'background-color', 'rgba(255, 255, 255, 0.88)'],
  ['.brand-logo', 'width', '39px'],
  ['.brand-logo', 'background-color', 'rgb(66, 100, 237)'],
  ['.brand-logo', 'border-radius', '12px'],
  ['.brand-name', 'font-size', '20px'],
  ['.brand-accent', 'color', 'rgb(69, 100, 240)'],
  ['.menu-item.active', 'background-color', 'rgb(240, 243, 255)'],
  ['.menu-item.active', 'color', 'rgb(66, 100, 237)'],
  ['.connection', 'border-radius', '999px'],
  ['.connection-dot', 'background-color', 'rgb(127, 150, 244)'],
  ['.help-button', 'width', '31px'],
  ['.demo-notice', 'background-color', 'rgb(237, 242, 255)'],
  ['.demo-notice', 'margin-bottom', '-22px'],
  ['.home-title', 'font-size', '57px'],
  ['.home-title', 'font-weight', '850'],
  ['.home-title', 'letter-spacing', '-2.7px'],
  ['.home-title .accent', 'color', 'rgb(66, 100, 237)'],
  ['.choices', 'grid-template-columns', '455px 455px'],
  ['.choice-card', 'min-height', '258px'],
  ['.choice-card', 'border-radius', '22px'],
  // The browser keeps colour alpha in 8 bits: .045 reads back as 0.043.
  ['.choice-card', 'box-shadow', 'rgba(22, 34, 75, 0.043) 0px 14px 40px 0px'],
  ['.choice-icon.blue', 'background-color', 'rgb(234, 240, 255)'],
  ['.choice-icon.coral', 'color', 'rgb(234, 121, 101)'],
  ['.wide-break', 'display', 'inline'],
  ['.card', 'border-top', '1px solid rgb(233, 237, 245)'],
  ['.card', 'border-radius', '18px'],
  ['.card', 'padding-top', '25px'],
  ['#selectOnScreen', 'background-color', 'rgb(66, 100, 237)'],
  ['#selectOnScreen', 'color', 'rgb(255, 255, 255)'],
  ['#selectOnScreen', 'min-height', '43px'],
  ['#selectOnScreen', 'border-radius', '11px'],
  ['#selectOnScreen', 'font-weight', '750'],
  ['#runClicks', 'min-height', '54px'],
  ['#stopClicks', 'width', '50px'],
  ['#stopClicks', 'opacity', '0.48'],
  ['#stopClicks', 'cursor', 'not-allowed'],
  ['#addPoint', 'background-color', 'rgb(244, 246, 251)'],
  ['.preset.selected', 'border-top-color', 'rgb(186, 200, 255)'],
  ['.unit-field', 'min-height', '45px'],
  ['.grid-click', 'column-gap', '22px'],
  ['.action-card', 'background-color', 'rgb(239, 243, 255)'],
  ['.marker', 'width', '34px'],
  ['.marker', 'background-color', 'rgb(72, 104, 232)'],
  ['.demo-screen', 'touch-action', 'none'],
  ['#recordMainButton', 'width', '102px'],
  ['#recordMainButton', 'background-color', 'rgb(237, 118, 104)'],
  ['.record-stage', 'min-height', '390px'],
  ['#recordCount', 'font-size', '37px'],
  ['#recordCount', 'color', 'rgb(69, 102, 235)'],
  ['.toast', 'position', 'fixed'],
  ['.toast', 'bottom', '25px'],
  ['.toast', 'opacity', '0'],
  ['.toast', 'pointer-events', 'none'],
  ['.modal', 'border-radius', '21px'],
  ['.footer', 'font-size', '11px'],
  ['#view-click', 'display', 'none'],
  ['#demoNotice', 'display', 'flex'],
];

const NARROW_STYLES = [
  ['.topbar', 'height', '83px'],
  ['.topbar', 'padding-left', '22px'],
  ['.menu', 'margin-left', '5px'],
  ['.grid-click', 'grid-template-columns', null],
  ['.help-button', 'display', 'grid'],
  ['.choice-card', 'min-height', '240px'],
];

const PHONE_STYLES = [
  ['.topbar', 'height', '68px'],
  ['.topbar', 'padding-left', '15px'],
  ['.brand-name', 'font-size', '17px'],
  ['.brand-logo', 'width', '34px'],
  ['.help-button', 'display', 'none'],
  ['.connection-label', 'width', '1px'],
  ['.connection-dot', 'display', 'block'],
  ['.demo-notice', 'flex-direction', 'column'],
  ['.home-title', 'font-size', '36px'],
  ['.home-title', 'letter-spacing', '-1.8px'],
  ['.wide-break', 'display', 'none'],
  ['.choices', 'grid-template-columns', null],
  ['.choice-card', 'flex-direction', 'row'],
  ['.choice-card', 'min-height', '164px'],
  ['.choice-icon', 'width', '48px'],
  ['.choice-title', 'font-size', '18px'],
  ['.view-title', 'font-size', '23px'],
  ['.head-icon', 'width', '53px'],
  ['.card', 'padding-top', '18px'],
  ['.grid-click', 'grid-template-columns', null],
  ['.grid', 'row-gap', '14px'],
  ['.record-stage', 'min-height', '345px'],
  ['.name-row', 'flex-direction', 'column'],
  ['.footer', 'flex-direction', 'column'],
  ['.step-fields', 'flex-basis', '100%'],
];

async function readStyles(page, rows) {
  return page.evaluate((list) => list.map(([selector, property]) => {
    const node = selector === ':root' ? document.documentElement : document.querySelector(selector);
    if (!node) return `missing ${selector}`;
    const style = getComputedStyle(node);
    const value = property.startsWith('--') ? style.getPropertyValue(property).trim() : style[property.replace(/-([a-z])/g, (_, c) => c.toUpperCase())];
    // A single grid track shows as one length: report how many tracks there are.
    if (property === 'grid-template-columns') return value.split(' ').length === 1 ? null : value;
    return value;
  }), rows);
}

async function checkStyles(viewport, rows, storage = SAMPLE) {
  const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { viewport, storage });
  try {
    // Build the step rows once, then read everything from the home view.
    await VIEWS.at(-1)[1](page);
    await page.click('#brandHome');
    const values = await readStyles(page, rows);
    const mismatches = rows.map((row, i) => [...row, values[i]]).filter(([, , want, got]) => want !== got);
    assert.deepEqual(mismatches, [], 'computed styles that differ: [selector, property, expected, actual]');
  } finally {
    await close();
  }
}

describe('computed styles', () => {
  test('desktop tokens and components', () => checkStyles(DESKTOP, DESKTOP_STYLES));
  test('first narrow step (up to 830 px)', () => checkStyles({ width: 700, height: 800 }, NARROW_STYLES));
  test('second narrow step (up to 560 px)', () => checkStyles(PHONE, PHONE_STYLES));

  test('keyboard focus shows the outline; a disabled primary button keeps its colour', async () => {
    const { page, dialogs, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: SAMPLE });
    try {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return [document.activeElement.id, style.outlineStyle, style.outlineWidth, style.outlineColor, style.outlineOffset];
      });
      assert.deepEqual(focused, ['brandHome', 'solid', '3px', 'rgb(164, 181, 255)', '3px']);
      await page.click('#chooseRecord');
      dialogs.next(true);
      await page.click('#recordMainButton');
      const disabled = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('recordPlay'));
        return [document.getElementById('recordPlay').disabled, style.opacity, style.backgroundColor, style.cursor];
      });
      assert.deepEqual(disabled, [true, '0.48', 'rgb(66, 100, 237)', 'not-allowed']);
      await page.hover('#recordPlay', { force: true });
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('recordPlay')).filter), 'none');
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('recordStage').querySelector('.status-dot')).backgroundColor), 'rgb(240, 102, 99)');
      // The glyph turns into a rounded square through a short transition.
      await page.waitForFunction(() => getComputedStyle(document.getElementById('recordGlyph')).borderRadius === '7px');
    } finally {
      await close();
    }
  });

  test('the step families\' controls take the same focus outline as every other field', async () => {
    const events = [step('type_text', { text: '안녕' }), step('click', { x: 1, y: 2, button: 'left', window: { exe: 'notepad.exe' } })];
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: { events, profiles: {} } });
    try {
      await page.click('#chooseRecord');
      await openMore(page, 'record');
      await page.click('#openTimelineRecord');
      const outlines = [];
      for (const selector of ['.step-row textarea', '.step-row input[type="checkbox"]', '.step-row select', '.step-row .btn.quiet']) {
        await page.locator(selector).first().focus();
        await page.keyboard.press('Shift');
        outlines.push(await page.evaluate((sel) => {
          const style = getComputedStyle(document.activeElement);
          return [sel, document.activeElement.matches(sel), style.outlineStyle, style.outlineWidth, style.outlineColor];
        }, selector));
      }
      assert.deepEqual(outlines.filter(([, , ...look]) => look.join() !== 'solid,3px,rgb(164, 181, 255)'), []);
    } finally {
      await close();
    }
  });

  test('the toast shows in place and the connection dot follows the kind', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      await page.click('#chooseClick');
      await page.click('#runClicks');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('toast')).opacity === '1');
      const dots = await page.evaluate(() => ['none', 'online', 'offline', 'demo'].map((kind) => {
        document.getElementById('connection').dataset.kind = kind;
        return getComputedStyle(document.querySelector('.connection-dot')).backgroundColor;
      }));
      assert.deepEqual(dots, ['rgb(203, 164, 82)', 'rgb(49, 190, 142)', 'rgb(203, 164, 82)', 'rgb(127, 150, 244)']);
    } finally {
      await close();
    }
  });

  test('the installed mark is one pixel of #33b980', async () => {
    // Served over http: a canvas that drew a file: image could not be read back.
    const { page, close } = await openPage(ctx.browser, ctx.server.base + '?demo');
    try {
      const pixel = await page.evaluate(async () => {
        const image = new Image();
        image.src = 'installed.svg';
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = 1;
        canvas.height = 1;
        const g = canvas.getContext('2d');
        g.drawImage(image, 0, 0);
        return [image.naturalWidth, image.naturalHeight, ...g.getImageData(0, 0, 1, 1).data];
      });
      assert.deepEqual(pixel, [1, 1, 0x33, 0xb9, 0x80, 255]);
    } finally {
      await close();
    }
  });
});
