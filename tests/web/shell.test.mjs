// The page shell in preview: how preview mode is chosen, navigation between
// the five views, the help dialog, the preview store and F8. Also the page
// served without an agent behind it (start-up failure and offline actions).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, openPage, PREVIEW_MODES, PAGE_FILE_URL, PHONE, visibleView, expectToast,
  storedPreview, noPageErrors, openMore, step, lines, toastAfter,
} from './lib/harness.mjs';

const ctx = useBrowser({ before, after });

describe('preview mode is chosen at load', () => {
  const starts = [
    { name: 'opened as a file', url: () => PAGE_FILE_URL },
    { name: 'with ?demo and no value', url: () => ctx.server.base + '?demo' },
    { name: 'with demo=0 among other parameters', url: () => ctx.server.base + '?x=1&demo=0' },
    { name: 'with the global flag ORVANE_PREVIEW', url: () => ctx.server.base, init: 'window.ORVANE_PREVIEW = 1;' },
  ];
  for (const start of starts) {
    test(start.name, async () => {
      const before = ctx.server.apiHits().length;
      const { page, errors, close } = await openPage(ctx.browser, start.url(), { init: start.init });
      try {
        assert.equal(await page.locator('#demoNotice').isVisible(), true);
        assert.equal(await page.textContent('#demoNotice strong'), '디자인 체험 모드');
        assert.equal(await page.getAttribute('#connection', 'data-kind'), 'demo');
        assert.equal(await page.textContent('#connectionLabel'), '디자인 체험 중');
        assert.deepEqual(await visibleView(page), ['view-home']);
        assert.equal(ctx.server.apiHits().length, before, 'a preview never calls the agent');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });
  }

  test('document head and initial markup', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      assert.equal(await page.title(), 'Orvane — 누구나 쉽게 만드는 매크로');
      assert.equal(await page.getAttribute('html', 'lang'), 'ko');
      assert.equal(await page.getAttribute('meta[name="description"]', 'content'),
        'Windows 마우스 자동 클릭과 동작 녹화를 쉽고 빠르게. 복잡한 설정 없이 반복 작업을 자동화하세요.');
      const scripts = await page.locator('script').evaluateAll((nodes) => nodes.map((node) => [node.getAttribute('src'), node.defer]));
      assert.ok(scripts.length > 1 && scripts.every(([src, defer]) => src && defer), 'classic deferred scripts');
      assert.equal(scripts.at(-1)[0], 'main.js', 'the wiring runs last');
      assert.equal(await page.locator('[style], style, script:not([src])').count(), 0, 'no inline script or style');
      assert.equal(await page.getAttribute('#brandHome', 'aria-label'), 'Orvane 홈으로');
      assert.equal(await page.getAttribute('nav.menu', 'aria-label'), '메뉴');
      assert.equal(await page.getAttribute('#helpButton', 'title'), '도움말');
      assert.equal(await page.getAttribute('#toast', 'aria-live'), 'polite');
      assert.deepEqual(await lines(page, '.assurances li'),
        ['✓ Windows 전체 화면 지원', '✓ 내 PC에 안전하게 저장', '✓ F8 키로 언제든 중지']);
      const order = await page.evaluate(() => [...document.querySelector('.shell').children].map((n) => n.tagName));
      assert.deepEqual(order, ['HEADER', 'MAIN', 'FOOTER']);
      assert.equal(await page.evaluate(() => document.querySelector('.shell').nextElementSibling.id), 'helpDialog');
    } finally {
      await close();
    }
  });
});

describe('the page script at its old address', () => {
  test('index.html loads /app.js alone, which adds the parts in order, served or from a file', async () => {
    const before = ctx.server.hits.length;
    const served = await openPage(ctx.browser, ctx.server.base + '?demo');
    const file = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      const scripts = ctx.server.hits.slice(before).filter((hit) => hit.endsWith('.js'));
      assert.equal(scripts[0], '/app.js');
      assert.equal(scripts.at(-1), '/main.js');
      assert.ok(scripts.includes('/text.js') && scripts.indexOf('/text.js') < scripts.indexOf('/store.js'));
      for (const { page } of [served, file]) {
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('script')].map((node) => node.getAttribute('src')).slice(0, 3)),
          ['app.js', 'text.js', 'store.js']);
        assert.equal(await page.evaluate(() => document.querySelector('script').outerHTML), '<script src="app.js" defer=""></script>');
        assert.equal(await page.evaluate(() => typeof window.Orvane.link.start), 'function');
      }
    } finally {
      await served.close();
      await file.close();
    }
  });
});

for (const mode of PREVIEW_MODES) {
  describe(`navigation (${mode.name})`, () => {
    test('every routed control shows its view and marks the menu', async () => {
      const { page, errors, close } = await openPage(ctx.browser, mode.url(ctx));
      const activeMenu = () => page.locator('.menu-item.active').evaluateAll((n) => n.map((x) => x.dataset.route));
      const walk = [
        ['#chooseClick', 'view-click', []],
        ['#view-click .back-link', 'view-home', ['home']],
        ['#chooseRecord', 'view-record', []],
        ['#view-record .back-link', 'view-home', ['home']],
        ['.menu-item[data-route="saved"]', 'view-saved', ['saved']],
        ['#view-saved .back-link', 'view-home', ['home']],
        ['#openSavedHome', 'view-saved', ['saved']],
        ['#brandHome', 'view-home', ['home']],
        ['.menu-item[data-route="saved"]', 'view-saved', ['saved']],
        ['.menu-item[data-route="home"]', 'view-home', ['home']],
      ];
      try {
        assert.deepEqual(await activeMenu(), ['home']);
        for (const [selector, view, menu] of walk) {
          await page.click(selector);
          assert.deepEqual(await visibleView(page), [view], `after ${selector}`);
          assert.deepEqual(await activeMenu(), menu, `menu after ${selector}`);
        }
        noPageErrors(errors);
      } finally {
        await close();
      }
    });

    test('the buttons under "더 자세히 설정하기" open the editor and the library', async () => {
      const { page, close } = await openPage(ctx.browser, mode.url(ctx));
      const backToOpener = async (view) => {
        await page.click('#timelineBack');
        assert.deepEqual(await visibleView(page), [`view-${view}`]);
      };
      const nameFocused = async () => {
        assert.equal(await page.evaluate(() => document.activeElement.id), 'saveName');
      };
      const rows = [
        ['#chooseClick', 'click', '#openTimelineClick', 'view-timeline', backToOpener],
        ['#chooseRecord', 'record', '#openTimelineRecord', 'view-timeline', backToOpener],
        ['#chooseClick', 'click', '#clickSave', 'view-saved', nameFocused],
        ['#chooseRecord', 'record', '#recordSave', 'view-saved', nameFocused],
      ];
      try {
        for (const [card, view, opener, lands, then] of rows) {
          await page.click('#brandHome');
          await page.click(card);
          await openMore(page, view);
          await page.click(opener);
          assert.deepEqual(await visibleView(page), [lands], `after ${opener}`);
          await then(view);
        }
      } finally {
        await close();
      }
    });

    test('a new view starts scrolled to the top', async () => {
      const { page, close } = await openPage(ctx.browser, mode.url(ctx), { viewport: PHONE });
      try {
        await page.click('#chooseRecord');
        await page.evaluate(() => window.scrollTo({ top: 600, behavior: 'instant' }));
        assert.ok(await page.evaluate(() => window.scrollY) > 0);
        await page.evaluate(() => document.querySelector('#view-record .back-link').click());
        assert.equal(await page.evaluate(() => window.scrollY), 0);
      } finally {
        await close();
      }
    });
  });
}

describe('help dialog', () => {
  const closers = [
    ['the × button', (page) => page.click('#helpDialog .modal-close')],
    ['"확인했어요"', (page) => page.click('#helpDialog .btn.primary')],
    ['the Escape key', (page) => page.keyboard.press('Escape')],
  ];
  for (const [name, closeDialog] of closers) {
    test(`opens as a modal and closes with ${name}`, async () => {
      const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
      try {
        assert.equal(await page.locator('#helpDialog').isVisible(), false);
        await page.click('#helpButton');
        assert.equal(await page.evaluate(() => document.getElementById('helpDialog').matches(':modal')), true);
        assert.equal(await page.textContent('#helpDialog h2'), '처음 사용하시나요?');
        assert.equal(await page.getAttribute('#helpDialog .modal-close', 'aria-label'), '닫기');
        const paragraphs = await lines(page, '#helpDialog p');
        assert.equal(paragraphs[0], '자동 클릭은 클릭할 위치를 지정하고 반복 횟수를 정하면 돼요. 동작 녹화는 녹화를 누르고 평소 하던 일을 진행한 후 종료하면 돼요.');
        assert.match(paragraphs[1], /^Windows 전체 화면을 조작하려면 최초 한 번 실행 도구 설치가 필요해요\. 녹화 중 민감한 정보 입력은 피하고, 문제 발생 시 ?F8로 중지하세요\.$/);
        assert.equal(await page.textContent('#helpDialog p strong'), 'F8');
        await closeDialog(page);
        assert.equal(await page.evaluate(() => document.getElementById('helpDialog').open), false);
      } finally {
        await close();
      }
    });
  }
});

describe('preview store', () => {
  const broken = [
    ['malformed JSON', '{"events": ['],
    ['a list instead of a record', '[1,2]'],
    ['members of the wrong kind', JSON.stringify({ events: { 0: 1 }, profiles: [1] })],
    ['the text null', 'null'],
  ];
  for (const [name, text] of broken) {
    test(`${name} is ignored and the page starts empty`, async () => {
      const { page, errors, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage: text });
      try {
        assert.equal(await page.textContent('#recordCount'), '0');
        await page.click('#openSavedHome');
        assert.equal(await page.textContent('#libraryList'), '아직 저장한 작업이 없어요. 위에 이름을 적고 저장해 보세요.');
        noPageErrors(errors);
      } finally {
        await close();
      }
    });
  }

  test('steps that are not records are left out of a stored macro', async () => {
    const storage = { events: [null, 5, step('click', { x: 1, y: 2, button: 'left' }), [1]], profiles: {} };
    const { page, errors, close } = await openPage(ctx.browser, PAGE_FILE_URL, { storage });
    try {
      assert.equal(await page.textContent('#recordCount'), '1');
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('the working macro and library survive a reload', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      await page.click('#chooseClick');
      await page.click('#addPoint');
      await page.click('.menu-item[data-route="saved"]');
      await page.fill('#saveName', '다시 열기');
      await page.click('#saveNamed');
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.ready === 'true');
      assert.equal(await page.textContent('#recordCount'), '1');
      await page.click('.menu-item[data-route="saved"]');
      assert.deepEqual(await lines(page, '.library-name'), ['다시 열기']);
      const stored = await storedPreview(page);
      assert.deepEqual(Object.keys(stored), ['events', 'profiles', 'hotkeys']);
    } finally {
      await close();
    }
  });
});

describe('F8 in the preview', () => {
  test('is taken from the browser and stops; does nothing while idle', async () => {
    const { page, close } = await openPage(ctx.browser, PAGE_FILE_URL);
    try {
      await page.evaluate(() => {
        window.f8Prevented = [];
        window.addEventListener('keydown', (event) => {
          if (event.key === 'F8') window.f8Prevented.push(event.defaultPrevented);
        });
      });
      await page.keyboard.press('F8');
      assert.equal(await page.locator('#toast.show').count(), 0, 'idle: nothing to stop');
      await page.click('#chooseRecord');
      await page.click('#recordMainButton');
      await page.keyboard.press('F8');
      await expectToast(page, '예시 동작 4개를 추가했어요 (실제 녹화 아님).');
      assert.deepEqual(await page.evaluate(() => window.f8Prevented), [true, true]);
    } finally {
      await close();
    }
  });
});

describe('served without an agent', () => {
  test('start-up fails: offline indicator and message, actions refused', async () => {
    const { page, errors, dialogs, close } = await openPage(ctx.browser, ctx.server.base);
    try {
      assert.equal(await page.getAttribute('#connection', 'data-kind'), 'offline');
      assert.equal(await page.textContent('#connectionLabel'), 'Windows 미연결');
      assert.equal(await page.locator('#demoNotice').isVisible(), false);
      await expectToast(page, '실행 도구가 연결되지 않았어요. 설치 후 다시 열어주세요.');
      await page.click('#chooseClick');
      assert.equal(await page.locator('#demoCanvasCard').isVisible(), false);
      const refused = [
        ['#selectOnScreen', 'Windows 실행 도구를 먼저 설치하고 실행해주세요.'],
        ['#runClicks', 'Windows 실행 도구를 먼저 설치하고 실행해주세요.'],
      ];
      for (const [selector, message] of refused) {
        await toastAfter(page, () => page.click(selector), message);
      }
      await page.click('#view-click .back-link');
      await page.click('#chooseRecord');
      await toastAfter(page, () => page.click('#recordMainButton'), 'Windows 실행 도구를 먼저 설치하고 실행해주세요.');
      await page.click('.menu-item[data-route="saved"]');
      await page.fill('#saveName', '이름');
      await toastAfter(page, () => page.click('#saveNamed'), 'Windows 실행 도구를 먼저 설치하고 실행해주세요.');
      assert.deepEqual(dialogs.messages(), []);
      assert.equal(await page.locator('#screenMarkers .marker').count(), 0);
      noPageErrors(errors);
    } finally {
      await close();
    }
  });

  test('edits stay in the page and are never sent', async () => {
    const before = ctx.server.apiHits().length;
    const { page, close } = await openPage(ctx.browser, ctx.server.base);
    try {
      const bootHits = ctx.server.apiHits().length - before;
      await page.click('#chooseClick');
      await page.click('#addPoint');
      await page.waitForTimeout(900);
      assert.equal(ctx.server.apiHits().length - before, bootHits, 'no autosave while offline');
      assert.equal(await page.textContent('#clickSummary'), '1곳을 10번 반복해요');
    } finally {
      await close();
    }
  });
});
