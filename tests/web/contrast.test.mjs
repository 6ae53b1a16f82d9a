// The page for those who ask for more contrast, and in forced colours: with
// "prefers-contrast: more" every text passes WCAG 2.1 AA contrast (measured
// by axe-core) and every control stands out from what is behind it; with
// "forced-colors: active" every control keeps a visible outline. Every view
// and the states that show more text (recording, a toast, the help dialog,
// the notices and reports, the run lengths, the editor's step families with
// a window being chosen, a missed picture beside its template) are measured.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { useBrowser, openPage, PAGE_FILE_URL, DESKTOP, PHONE, step } from './lib/harness.mjs';
import { solidPng } from './lib/png.mjs';

const AXE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const PICTURE = solidPng(40, 30).toString('base64');
const notepad = { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 100, y: 50 } };
// Every step family the editor shows, with a window, a mark, outcomes and jumps.
const STORED = {
  events: [
    step('click', { x: 300, y: 200, button: 'left', delay_ms: 1000, label: '시작' }),
    step('wait', { ms: 500 }),
    step('click', { x: 10, y: 20, button: 'left', window: notepad, on_timeout: 'jump', on_timeout_to: '시작' }),
    step('type_text', { text: '안녕하세요' }),
    step('wait_color', { x: 5, y: 5, color: '#ffffff', tolerance: 16, until: 'appears', ms: 3000, on_timeout: 'next' }),
    step('wait_image', { image: PICTURE, x: 0, y: 0, w: 400, h: 300, until: 'appears', ms: 5000, on_timeout: 'next' }),
    step('jump', { to: '시작', times: 2 }),
  ],
  profiles: { 보관함: { events: [] } },
};

// A run whose picture wait missed, as the agent reports it, beside the template.
async function showMissedPicture(picture) {
  const app = window.Orvane;
  app.link.missedPicture = async () => ({ run: 7, step: 6, image: picture, x: 0, y: 0, w: 400, h: 300 });
  await app.showMissedPicture({ id: 7, ended: 'finished', images: [{ step: 6, found: false, score: 16, x: 120, y: 80 }] },
    ['clickRunPicture', 'recordRunPicture']);
}

// The editor as its button opens it, with a row for every step.
async function openEditor(page) {
  await page.evaluate(showView, 'record');
  await page.click('#openTimelineRecord');
  await page.waitForSelector('#timelineList .step-row');
}

const choose = (length) => async (page) => {
  await page.evaluate(showView, 'click');
  await page.click(`label:has(input[name=clickLength][value=${length}])`);
};

// Lines the page shows only beside an agent or after a run, with sample texts.
function showNotices() {
  const lines = [['clickRunReport', '마지막 실행은 4.02초 걸렸어요'], ['recordRunReport', '마지막 실행은 4.02초 걸렸어요'],
    ['recordNotice', '녹화가 잠시 끊겨 다시 연결했어요.'], ['recordLiveCount', '지금까지 37개 동작'],
    ['recordKeyHint', 'F7로 녹화를 시작하고 끝내요'], ['hotkeyNotice', '단축키 파일이 손상되어 기본값으로 돌렸어요.'],
    ['hotkeyMessage', 'F9 키는 다른 프로그램이 쓰고 있어요']];
  for (const [id, text] of lines) {
    const node = document.getElementById(id);
    node.textContent = text;
    node.hidden = false;
  }
  for (const id of ['clickWarnings', 'recordWarnings']) {
    const item = document.createElement('li');
    item.textContent = '위치 1곳이 지금 화면 밖에 있어요';
    document.getElementById(id).replaceChildren(item);
    document.getElementById(id).hidden = false;
  }
}

function showView(view) {
  for (const section of document.querySelectorAll('main > section.view')) section.hidden = section.id !== 'view-' + view;
  for (const details of document.querySelectorAll('details')) details.open = true;
}

// Each state to measure: a name and how to bring the page there.
const STATES = [
  ...['home', 'click', 'record', 'saved'].map((view) => [view, (page) => page.evaluate(showView, view)]),
  ['timeline', openEditor],
  ['click, until stopped', choose('stopped')],
  ['click, for some minutes', choose('minutes')],
  ['click, where the mouse is', async (page) => {
    await page.evaluate(showView, 'click');
    await page.click('label:has(input[name=clickWhere][value=here])');
  }],
  ['record, by window, for some minutes', async (page) => {
    await page.evaluate(showView, 'record');
    await page.check('#recordWindowRelative');
    await page.click('label:has(input[name=recordLength][value=minutes])');
  }],
  ['a window being chosen in the editor', async (page) => {
    await openEditor(page);
    await page.locator('#timelineList [data-part-action="choose"]').first().click();
    await page.waitForSelector('#timelineList .step-window-new select');
  }],
  ['a missed picture', async (page) => {
    await page.evaluate(showMissedPicture, PICTURE);
    await page.evaluate(showView, 'record');
  }],
  ['recording', async (page) => {
    await page.evaluate(showView, 'record');
    await page.click('#recordMainButton');
  }],
  ['a toast', (page) => page.evaluate(() => {
    const box = document.getElementById('toast');
    box.textContent = '작업을 불러왔어요.';
    box.classList.add('show');
  })],
  ['the help dialog', (page) => page.evaluate(() => document.getElementById('helpDialog').showModal())],
];

// Every visible control: buttons, fields, lists, summaries and markers.
function visibleControls() {
  const controls = document.querySelectorAll('button, input:not([type="file"]), select, textarea, summary, [role="button"], a[href], [tabindex="0"]');
  return [...controls].filter((node) => {
    const box = node.getBoundingClientRect();
    const style = getComputedStyle(node);
    return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && !node.closest('[hidden], dialog:not([open])');
  });
}

// Controls drawn as a box (a border, or a fill of their own) whose edge and
// fill both fail to stand out 3:1 from what is behind them (WCAG 2.1, 1.4.11).
// A control drawn as text alone is its text, which axe-core measures.
function faintControls() {
  const rgb = (text) => (text.match(/[\d.]+/g) || []).map(Number);
  const luminance = ([r, g, b]) => [r, g, b].map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const opaque = (color) => color.length < 4 || color[3] > 0.5;
  const behind = (node) => {
    for (let up = node.parentElement; up; up = up.parentElement) {
      const color = rgb(getComputedStyle(up).backgroundColor);
      if (opaque(color)) return color;
    }
    return [255, 255, 255];
  };
  const faint = [];
  for (const node of window.visibleControlsForTest()) {
    const style = getComputedStyle(node);
    const ground = behind(node);
    const fill = rgb(style.backgroundColor);
    // A ring drawn inside the box (an inset shadow) is an edge as well.
    const ring = style.boxShadow.match(/^(rgba?\([^)]*\)) 0px 0px 0px (\d+)px inset$/);
    const bordered = style.borderTopStyle !== 'none' && parseFloat(style.borderTopWidth) >= 1;
    const edge = rgb(ring && Number(ring[2]) >= 1 ? ring[1] : style.borderTopColor);
    const edged = (bordered || Boolean(ring)) && opaque(edge);
    const filled = opaque(fill) && ratio(fill, ground) > 1.05;
    const stands = (edged && ratio(edge, ground) >= 3) || (opaque(fill) && ratio(fill, ground) >= 3);
    if ((edged || filled) && !stands) faint.push(`${node.tagName.toLowerCase()}#${node.id}.${node.className} "${node.textContent.trim().slice(0, 20)}"`);
  }
  return faint;
}

describe('contrast on request', () => {
  const ctx = useBrowser({ before, after });

  async function openWith(media, viewport = DESKTOP) {
    const opened = await openPage(ctx.browser, PAGE_FILE_URL, { storage: STORED, viewport });
    await opened.page.emulateMedia(media);
    await opened.page.evaluate(AXE);
    await opened.page.evaluate(`window.visibleControlsForTest = ${visibleControls.toString()};`);
    await opened.page.evaluate(showNotices);
    return opened;
  }

  for (const [size, viewport] of [['wide', DESKTOP], ['narrow', PHONE]]) {
    test(`prefers-contrast: more (${size}): every text passes AA contrast and every control stands out`, async () => {
      const { page, close } = await openWith({ contrast: 'more' }, viewport);
      try {
        const problems = [];
        for (const [name, reach] of STATES) {
          await reach(page);
          const result = await page.evaluate(() => axe.run(document, { runOnly: { type: 'rule', values: ['color-contrast'] } }));
          for (const rule of result.violations) {
            for (const node of rule.nodes) problems.push(`${name}: text ${node.target.join(' ')}: ${node.any[0].message}`);
          }
          for (const control of await page.evaluate(faintControls)) problems.push(`${name}: control ${control}`);
        }
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  test('without the request the described palette stays', async () => {
    const { page, close } = await openWith({ contrast: 'no-preference' });
    try {
      const color = (selector) => page.$eval(selector, (node) => getComputedStyle(node).color);
      assert.equal(await color('.section-sub'), 'rgb(146, 155, 171)');
      assert.equal(await color('#connectionLabel'), 'rgb(119, 128, 146)');
    } finally {
      await close();
    }
  });

  test('forced-colors: active: every control is outlined', async () => {
    const { page, close } = await openWith({ forcedColors: 'active' });
    try {
      const bare = [];
      for (const [name, reach] of STATES) {
        await reach(page);
        bare.push(...(await page.evaluate(() => window.visibleControlsForTest().filter((node) => {
          const style = getComputedStyle(node);
          return ['Top', 'Right', 'Bottom', 'Left'].some((side) => style[`border${side}Style`] === 'none'
            || parseFloat(style[`border${side}Width`]) < 1 || style[`border${side}Color`] === 'rgba(0, 0, 0, 0)');
        }).map((node) => `${node.tagName.toLowerCase()}#${node.id}.${node.className}`))).map((control) => `${name}: ${control}`));
      }
      assert.deepEqual([...new Set(bare)], [], 'controls without an outline');
    } finally {
      await close();
    }
  });
});
