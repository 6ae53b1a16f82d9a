'use strict';

// The page: shell, link to the local agent, the click and record screens,
// the library and the step editor. Without an agent (opened from a file, or
// with ?demo) it runs as a preview that simulates the agent in local storage.
(() => {
  const PREVIEW_KEY = 'orvane-clean-preview-v1';
  const ROUTES = ['home', 'click', 'record', 'saved', 'timeline'];
  const POLL_MS = 1100;
  const AUTOSAVE_MS = 650;
  const TOAST_MS = 3200;
  const DEMO_RUN_MS = 2000;
  const ERROR_CHARS = 130;
  const MAX_ROWS = 300;
  const MAX_STEPS = 20000;
  const MAX_NAME = 48;
  const SCREEN_W = 1280;
  const SCREEN_H = 720;
  const DEFAULT_POINT = { x: 500, y: 340 };
  const KEEPALIVE_BYTES = 64000;

  const TYPE_NAMES = {
    click: '클릭',
    move: '마우스 이동',
    wait: '대기',
    scroll: '스크롤',
    mouse_down: '마우스 누름',
    mouse_up: '마우스 놓음',
    key_down: '키 누름',
    key_up: '키 놓음',
  };
  const STEP_TYPES = Object.keys(TYPE_NAMES);
  const POSITION_TYPES = ['click', 'move', 'mouse_down', 'mouse_up', 'scroll'];

  // Editor fields in row order; `types` null means every step type.
  const STEP_FIELDS = [
    { label: '간격(ms)', key: 'delay_ms', min: 0, max: 600000, types: null },
    { label: 'X', key: 'x', min: -100000, max: 100000, types: POSITION_TYPES },
    { label: 'Y', key: 'y', min: -100000, max: 100000, types: POSITION_TYPES },
    { label: '대기(ms)', key: 'ms', min: 0, max: 600000, types: ['wait'] },
    { label: '휠', key: 'delta', min: -12000, max: 12000, types: ['scroll'] },
    { label: '키', key: 'key', min: 1, max: 254, types: ['key_down', 'key_up'] },
  ];

  const SAMPLE_STEPS = [
    { type: 'move', x: 300, y: 240, delay_ms: 0 },
    { type: 'click', x: 300, y: 240, button: 'left', delay_ms: 450 },
    { type: 'key_down', key: 13, delay_ms: 300 },
    { type: 'key_up', key: 13, delay_ms: 80 },
  ];

  // Run settings: key (also the id of its control), default, range, rounding.
  const SETTINGS = [
    { key: 'clickInterval', def: 1, min: 0.1, max: 600, round: false },
    { key: 'clickRepeat', def: 10, min: 1, max: 10000, round: true },
    { key: 'clickCountdown', def: 3, min: 0, max: 15, round: true },
    { key: 'recordRepeat', def: 1, min: 1, max: 10000, round: true },
    { key: 'recordSpeed', def: 1, min: 0.1, max: 10, round: false },
  ];

  const $ = (id) => document.getElementById(id);

  function previewRequested() {
    if (window.ORVANE_PREVIEW) return true;
    if (location.protocol === 'file:') return true;
    return new URLSearchParams(location.search).has('demo');
  }

  const state = {
    demo: previewRequested(),
    online: false,
    token: '',
    mode: 'idle',
    events: [],
    dirty: false,
    route: 'home',
    previousRoute: 'home',
    profiles: [],
    // Null prototype: saved names such as "__proto__" or "constructor" are plain keys.
    profileData: Object.create(null),
    toastTimer: null,
    refreshBusy: false,
    // The agent holds a newer macro than the page: a fetch after its change failed.
    stale: false,
    // A run, record, overlay or stop request is under way.
    requesting: false,
  };

  let autoSaveTimer = null;
  let saveChain = Promise.resolve();
  let lastAgentError = null;
  let demoRun = 0;

  // ---- small helpers -------------------------------------------------

  function num(text, def = 0, min = 0, max = 10000) {
    const n = Number(text);
    if (!Number.isFinite(n)) return def;
    return Math.min(max, Math.max(min, n));
  }

  function clone(value) {
    return JSON.parse(JSON.stringify(value));
  }

  function isRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function displayName(type) {
    return Object.prototype.hasOwnProperty.call(TYPE_NAMES, type) ? TYPE_NAMES[type] : String(type);
  }

  function finiteOr(value, fallback) {
    if (value === null || value === undefined || value === '') return fallback;
    const n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text, attrs = {}) {
    const node = el('button', className, text);
    node.type = 'button';
    for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
    return node;
  }

  function clickSteps() {
    return state.events.filter((step) => isRecord(step) && step.type === 'click');
  }

  // Keeps keyboard focus on the control that stood at the same place before
  // a list was rebuilt, so typing and tabbing through rows is not interrupted.
  function rebuildKeepingFocus(list, build) {
    const active = document.activeElement;
    const key = active && list.contains(active) ? active.dataset.focusKey : null;
    build();
    if (!key) return;
    const again = list.querySelector(`[data-focus-key="${CSS.escape(key)}"]`);
    if (again) again.focus();
  }

  // ---- shell ---------------------------------------------------------

  function toast(message) {
    const box = $('toast');
    box.textContent = message;
    box.classList.add('show');
    clearTimeout(state.toastTimer);
    state.toastTimer = setTimeout(() => box.classList.remove('show'), TOAST_MS);
  }

  function setConnection(kind, label) {
    $('connection').dataset.kind = kind;
    $('connectionLabel').textContent = label;
  }

  function liveAllowed() {
    if (link.allowed()) return true;
    toast('Windows 실행 도구를 먼저 설치하고 실행해주세요.');
    return false;
  }

  function requireIdle() {
    if (state.mode === 'idle') return true;
    toast('현재 작업을 먼저 중지해 주세요.');
    return false;
  }

  function navigate(route) {
    if (!ROUTES.includes(route)) return;
    if (route === 'timeline' && state.route !== 'timeline') state.previousRoute = state.route;
    state.route = route;
    for (const name of ROUTES) $('view-' + name).hidden = name !== route;
    for (const item of document.querySelectorAll('.menu-item')) {
      const active = item.dataset.route === route;
      item.classList.toggle('active', active);
      if (active) item.setAttribute('aria-current', 'page');
      else item.removeAttribute('aria-current');
    }
    if (route === 'saved') renderLibrary();
    else if (route === 'timeline') renderTimeline();
    else if (route === 'click') renderPoints();
    else if (route === 'record') renderRecordSummary();
    window.scrollTo({ top: 0, left: 0, behavior: 'instant' });
  }

  function returnFromEditor() {
    const back = state.previousRoute;
    navigate(ROUTES.includes(back) && back !== 'timeline' ? back : 'home');
  }

  // ---- preview store -------------------------------------------------

  function persistDemo() {
    try {
      localStorage.setItem(PREVIEW_KEY, JSON.stringify({ events: state.events, profiles: state.profileData }));
    } catch (err) {
      // Storage may be full or switched off; the preview keeps working in memory.
    }
  }

  function entrySteps(entry) {
    if (Array.isArray(entry)) return entry;
    if (isRecord(entry) && Array.isArray(entry.events)) return entry.events;
    return null;
  }

  function loadDemo() {
    let stored;
    try {
      stored = JSON.parse(localStorage.getItem(PREVIEW_KEY) || 'null');
    } catch (err) {
      return;
    }
    if (!isRecord(stored)) return;
    if (Array.isArray(stored.events)) state.events = stored.events.filter(isRecord);
    if (isRecord(stored.profiles)) {
      for (const [name, entry] of Object.entries(stored.profiles)) {
        if (entrySteps(entry)) state.profileData[name] = entry;
      }
    }
  }

  // ---- the two links ------------------------------------------------
  //
  // The page talks either to the agent or to its own preview, chosen once at
  // load. Both links offer the same operations; every flow below calls them
  // and has one path. An operation does only what differs between the two
  // (a request, or its simulation) and answers what the flow needs to know.

  async function request(path, body) {
    const init = body === undefined
      ? { method: 'GET', cache: 'no-store' }
      : {
        method: 'POST',
        cache: 'no-store',
        headers: { 'Content-Type': 'application/json', 'X-Macro-Token': state.token },
        body: JSON.stringify(body),
      };
    const reply = await fetch(path, init);
    if (!reply.ok) {
      const text = await reply.text();
      throw new Error(text.slice(0, ERROR_CHARS).trimEnd());
    }
    return reply.json();
  }

  function api(path, body) {
    if (!state.online) return Promise.reject(new Error('Windows 실행 도구가 연결되어 있지 않아요'));
    return request(path, body);
  }

  // A read that older agents may not offer: any failure reads as `fallback`
  // and never disturbs the link.
  async function optionalRead(path, fallback) {
    if (!state.online) return fallback;
    try {
      return await request(path);
    } catch (err) {
      return fallback;
    }
  }

  function listOf(reply, key) {
    return isRecord(reply) && Array.isArray(reply[key]) ? reply[key] : [];
  }

  // The connection label names the agent's desktop. An agent that cannot say
  // (one older than /api/about) is the Windows agent.
  async function connectedLabel() {
    const about = await optionalRead('/api/about', null);
    return isRecord(about) && about.os === 'linux' ? 'Linux 연결됨' : 'Windows 연결됨';
  }

  const agentLink = {
    simulated: false,

    async start() {
      try {
        const boot = await request('/api/boot');
        state.token = isRecord(boot) && typeof boot.token === 'string' ? boot.token : '';
        state.online = true;
        setConnection('online', await connectedLabel());
        await loadEvents();
        await libraryNames();
        setInterval(refresh, POLL_MS);
        await refresh();
        await updateRunReport();
      } catch (err) {
        // Without the agent's macro the page must not send its own (empty) one
        // over it, so a failed start leaves the page offline.
        state.online = false;
        setConnection('offline', 'Windows 미연결');
        toast('실행 도구가 연결되지 않았어요. 설치 후 다시 열어주세요.');
      }
    },

    allowed: () => state.online,
    autosaves: () => state.online,
    store() {},

    async fetchEvents() {
      return listOf(await api('/api/events'), 'events');
    },

    // Saves reach the agent one at a time, in the order they were made.
    saveEvents(events) {
      const save = saveChain.catch(() => {}).then(() => api('/api/events', { events }));
      saveChain = save;
      return save;
    },

    // A save still pending when the tab goes away: a keep-alive request
    // outlives the page (up to the browser's 64 KiB; a larger list is sent
    // as a plain request, which the browser may cut off).
    flush(events) {
      const body = JSON.stringify({ events });
      fetch('/api/events', {
        method: 'POST',
        cache: 'no-store',
        keepalive: new Blob([body]).size <= KEEPALIVE_BYTES,
        headers: { 'Content-Type': 'application/json', 'X-Macro-Token': state.token },
        body,
      }).catch(() => {});
    },

    async names() {
      return listOf(await api('/api/profiles'), 'profiles').map(String);
    },

    async record() {
      await settleSaves();
      await api('/api/record', {});
      return 'Windows 전체 화면 녹화를 시작했어요.';
    },

    async stop() {
      await api('/api/stop', {});
      return '중지했어요.';
    },

    // Saves the macro, asks what to warn about, then starts the run.
    async play(settings) {
      await syncEvents();
      const warnings = listOf(await optionalRead('/api/preflight', null), 'warnings');
      await api('/api/play', settings);
      return { message: '실행 중이에요. F8을 누르면 멈출 수 있어요.', mode: 'playing', warnings };
    },

    async overlay() {
      await syncEvents();
      await api('/api/overlay', {});
      return { message: 'Windows 화면에서 클릭 아이콘을 배치하고 Enter로 완료하세요.', mode: 'overlay' };
    },

    async saveNamed(name, settings) {
      await syncEvents();
      await api('/api/profiles/save', { name, settings });
    },

    // The agent takes the saved macro as its own; the page fetches it after.
    async loadNamed(name) {
      await settleSaves();
      const reply = await api('/api/profiles/load', { name });
      return { events: null, settings: isRecord(reply) ? reply.settings : null };
    },

    async deleteNamed(name) {
      await api('/api/profiles/delete', { name });
    },

    lastRun: async () => {
      const reply = await optionalRead('/api/last-run', null);
      return isRecord(reply) && isRecord(reply.run) ? reply.run : null;
    },

    hooksRestored: async () => {
      const reply = await optionalRead('/api/notices', null);
      return isRecord(reply) ? finiteOr(reply.hooksRestored, 0) : 0;
    },
  };

  const previewLink = {
    simulated: true,

    async start() {
      loadDemo();
      $('demoNotice').hidden = false;
      setConnection('demo', '디자인 체험 중');
      await libraryNames();
    },

    allowed: () => true,
    autosaves: () => false,
    store: persistDemo,
    fetchEvents: async () => null,
    saveEvents: async () => persistDemo(),
    flush() {},
    names: async () => Object.keys(state.profileData).sort(),

    async record() {
      return '체험 모드: 실제 PC 입력은 기록되지 않아요.';
    },

    // Stopping a simulated recording leaves the sample steps behind.
    async stop(was) {
      if (was === 'recording') {
        state.events = clone(SAMPLE_STEPS);
        state.dirty = true;
        persistDemo();
        return '예시 동작 4개를 추가했어요 (실제 녹화 아님).';
      }
      persistDemo();
      return '체험 실행을 중지했어요.';
    },

    async play() {
      const run = ++demoRun;
      // Only the run that set the timer may end it: a stop and a new run within
      // the two seconds must not be cut short by the earlier timer.
      setTimeout(() => {
        if (state.mode !== 'playing' || run !== demoRun) return;
        state.mode = 'idle';
        statusUI();
        toast('체험 실행이 끝났어요.');
      }, DEMO_RUN_MS);
      return { message: '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.', mode: 'playing', warnings: [] };
    },

    // No screen to show: the preview screen on the page stands for it.
    async overlay() {
      if (!clickSteps().length) addPoint();
      const card = $('demoCanvasCard');
      card.hidden = false;
      card.scrollIntoView({ behavior: 'smooth', block: 'center' });
      return { message: '미리보기의 번호 아이콘을 드래그해 보세요.', mode: null };
    },

    async saveNamed(name, settings) {
      state.profileData[name] = { events: clone(state.events), settings };
      persistDemo();
    },

    async loadNamed(name) {
      const entry = state.profileData[name];
      const steps = entrySteps(entry);
      if (!steps) throw new Error('저장된 작업을 찾을 수 없어요');
      return { events: clone(steps), settings: Array.isArray(entry) ? null : entry.settings };
    },

    async deleteNamed(name) {
      delete state.profileData[name];
      persistDemo();
    },

    lastRun: async () => null,
    hooksRestored: async () => 0,
  };

  const link = state.demo ? previewLink : agentLink;

  // ---- the working macro ---------------------------------------------

  function markEdited() {
    state.dirty = true;
    link.store();
    renderRecordSummary();
    renderPoints();
    scheduleAutoSave();
  }

  function cancelAutoSave() {
    clearTimeout(autoSaveTimer);
    autoSaveTimer = null;
  }

  function scheduleAutoSave() {
    if (!link.autosaves()) return;
    cancelAutoSave();
    autoSaveTimer = setTimeout(autoSave, AUTOSAVE_MS);
  }

  // A list the page knows to be older than the agent's (its reload failed)
  // is never sent on its own; the next poll fetches the agent's again.
  async function autoSave() {
    autoSaveTimer = null;
    if (state.mode !== 'idle' || !state.dirty || state.stale) return;
    try {
      await syncEvents();
    } catch (err) {
      toast('자동 저장 실패: ' + err.message);
    }
  }

  // A stale list is not sent on request either: the agent's newer macro
  // would be lost. Polling fetches it again, and the request can be repeated.
  async function syncEvents() {
    cancelAutoSave();
    if (state.stale) throw new Error('작업 목록을 아직 받아오지 못했어요. 잠시 후 다시 해 주세요');
    const copy = clone(state.events);
    const sent = JSON.stringify(copy);
    await link.saveEvents(copy);
    if (JSON.stringify(state.events) === sent) state.dirty = false;
    else scheduleAutoSave();
  }

  // Lets pending and scheduled saves of the working macro finish before the
  // agent's macro is replaced from elsewhere, so none lands on top of it.
  async function settleSaves() {
    cancelAutoSave();
    await saveChain.catch(() => {});
  }

  // When the tab goes away with an edit still waiting for its autosave.
  function flushPendingSave() {
    if (!autoSaveTimer) return;
    cancelAutoSave();
    if (state.mode !== 'idle' || !state.dirty || state.stale) return;
    link.flush(clone(state.events));
  }

  function replaceEvents(events) {
    state.events = events;
    renderPoints();
    renderRecordSummary();
    if (state.route === 'timeline') renderTimeline();
  }

  async function loadEvents() {
    const events = await link.fetchEvents();
    if (events === null) return;
    state.dirty = false;
    state.stale = false;
    replaceEvents(events);
  }

  // After the agent changed its macro on the page's request: fetch it. A
  // failed fetch leaves the page's list marked stale (never autosaved; the
  // next poll tries again) and is answered, not thrown.
  async function reloadAfterChange() {
    if (link.simulated) {
      replaceEvents(state.events);
      return null;
    }
    state.stale = true;
    try {
      await loadEvents();
      return null;
    } catch (err) {
      return err;
    }
  }

  // Another tab may have loaded or imported a macro while this one was in the
  // background: coming back to a tab with no edits of its own fetches the
  // agent's macro first. An edit made while the fetch is under way wins.
  let reloadingOnReturn = false;
  let started = false;
  async function reloadOnReturn() {
    const quiet = () => started && state.online && state.mode === 'idle' && !state.dirty && !state.requesting
      && !autoSaveTimer;
    if (document.visibilityState === 'hidden' || reloadingOnReturn || !quiet()) return;
    reloadingOnReturn = true;
    try {
      const events = await link.fetchEvents();
      if (events !== null && quiet()) {
        state.stale = false;
        replaceEvents(events);
      }
    } catch (err) {
      // The next poll tells whether the agent is still there.
    } finally {
      reloadingOnReturn = false;
    }
  }

  async function libraryNames() {
    state.profiles = await link.names();
  }

  async function refresh() {
    if (!state.online || state.refreshBusy) return;
    state.refreshBusy = true;
    // The mode before this answer; read again once it is in, as a flow may
    // have set it while the request was under way.
    let previous = state.mode;
    try {
      const status = await api('/api/status');
      previous = state.mode;
      const mode = isRecord(status) && typeof status.mode === 'string' ? status.mode : '';
      state.mode = mode || 'idle';
      if (state.mode === 'idle' && (previous !== 'idle' || state.stale)) await reloadStale();
      statusUI();
      const error = isRecord(status) && typeof status.error === 'string' ? status.error : '';
      if (error && error !== lastAgentError) {
        lastAgentError = error;
        toast('실행 오류: ' + error.slice(0, ERROR_CHARS));
      }
    } catch (err) {
      state.online = false;
      setConnection('offline', '실행 도구 미연결');
    }
    try {
      await followRun(previous);
    } finally {
      state.refreshBusy = false;
    }
  }

  // The return to idle brings the agent's macro (a finished recording,
  // playback or overlay run); failing to fetch it fails the poll. A list
  // already known to be stale is fetched again quietly on every poll.
  async function reloadStale() {
    if (!state.stale) return loadEvents();
    try {
      await loadEvents();
    } catch (err) {
      // Still stale: the next poll tries again.
    }
  }

  // What polling adds while a run or a recording goes on and once it ends.
  async function followRun(previous) {
    if (!state.online) return;
    if (state.mode === 'playing' || previous === 'playing') await updateRunReport();
    if (state.mode === 'recording' || previous === 'recording') await updateRecordNotice();
  }

  // ---- mode display --------------------------------------------------

  const MODE_TEXTS = {
    recording: {
      status: '● 녹화 중',
      headline: '동작을 기록하고 있어요',
      explain: '평소처럼 작업한 뒤 F8 또는 녹화 끝내기를 눌러주세요.',
    },
    playing: {
      status: '▶ 실행 중',
      headline: '매크로 실행 중이에요',
      explain: 'F8로 언제든 중지할 수 있어요.',
    },
    overlay: {
      status: '✥ 위치 선택 중',
      headline: '녹화 시작을 눌러주세요',
      explain: '마우스 이동, 클릭, 키보드 입력을 기록할 수 있어요.',
    },
    idle: {
      status: '녹화 대기 중',
      headline: '녹화 시작을 눌러주세요',
      explain: '마우스 이동, 클릭, 키보드 입력을 기록할 수 있어요.',
    },
  };

  function statusUI() {
    const mode = state.mode;
    const busy = mode !== 'idle';
    const recording = mode === 'recording';
    const waiting = state.requesting;
    const texts = Object.prototype.hasOwnProperty.call(MODE_TEXTS, mode) ? MODE_TEXTS[mode] : MODE_TEXTS.idle;
    const main = $('recordMainButton');
    main.disabled = (busy && !recording) || waiting;
    main.setAttribute('aria-label', recording ? '녹화 끝내기' : '녹화 시작');
    $('recordStopButton').disabled = !busy || waiting;
    $('recordStopButton').querySelector('.stop-label').textContent = recording ? '녹화 끝내기' : '실행 중지';
    $('recordStopPlay').disabled = !busy || waiting;
    $('stopClicks').disabled = !busy || waiting;
    $('recordPlay').disabled = busy || waiting || state.events.length === 0;
    $('runClicks').disabled = busy || waiting;
    $('selectOnScreen').disabled = busy || waiting;
    $('recordStage').classList.toggle('live', recording);
    $('recordStatus').querySelector('.status-text').textContent = texts.status;
    $('recordHeadline').textContent = texts.headline;
    $('recordExplain').textContent = texts.explain;
    $('clickReadyText').textContent = busy ? '동작 중' : '실행 준비';
  }

  // ---- click screen --------------------------------------------------

  function getClickInterval() {
    return Math.round(num($('clickInterval').value, 1, 0.1, 600) * 1000);
  }

  function selectPreset(groupId, attribute, text) {
    for (const preset of $(groupId).querySelectorAll('.preset')) {
      const on = preset.dataset[attribute] === text;
      preset.classList.toggle('selected', on);
      preset.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  function updatePresets() {
    selectPreset('intervalPresets', 'interval', $('clickInterval').value);
    selectPreset('repeatPresets', 'repeat', $('clickRepeat').value);
  }

  function renderClickSummary() {
    const count = clickSteps().length;
    const repeat = $('clickRepeat').value || '10';
    $('clickSummary').textContent = count ? `${count}곳을 ${repeat}번 반복해요` : '클릭 위치를 추가하세요';
  }

  function coordField(index, axis, value) {
    const n = index + 1;
    const label = el('label', 'coord');
    const input = el('input', 'coord-input');
    input.type = 'number';
    input.min = '-100000';
    input.max = '100000';
    setFieldValue(input, value);
    input.dataset.axis = axis;
    input.dataset.focusKey = `${index}-${axis}`;
    input.setAttribute('aria-label', `${n}번 ${axis.toUpperCase()} 좌표`);
    label.append(el('span', 'coord-label', axis.toUpperCase()), input);
    return label;
  }

  function pointRow(step, index) {
    const n = index + 1;
    const row = el('div', 'point-row');
    row.dataset.index = String(index);
    const remove = button('icon-button', '×', { title: '위치 삭제', 'aria-label': `${n}번 삭제`, 'data-action': 'delete' });
    remove.dataset.focusKey = `${index}-delete`;
    row.append(el('span', 'point-num', String(n)), coordField(index, 'x', step.x), coordField(index, 'y', step.y), remove);
    return row;
  }

  function setFieldValue(input, value) {
    const text = String(finiteOr(value, 0));
    if (input.value !== text) input.value = text;
  }

  function renderPoints() {
    const list = $('pointList');
    const points = clickSteps();
    const rows = list.querySelectorAll('.point-row');
    if (points.length && rows.length === points.length) {
      // Same rows as before: refresh the values in place so that a field
      // keeps its focus and Tab moves on to the next one as usual.
      points.forEach((step, index) => {
        setFieldValue(rows[index].querySelector('[data-axis="x"]'), step.x);
        setFieldValue(rows[index].querySelector('[data-axis="y"]'), step.y);
      });
    } else {
      rebuildKeepingFocus(list, () => {
        if (!points.length) list.replaceChildren(el('p', 'empty-note', '아직 클릭할 위치가 없어요.'));
        else list.replaceChildren(...points.map(pointRow));
      });
    }
    renderClickSummary();
    $('demoCanvasCard').hidden = !link.simulated;
    renderMarkers();
  }

  function onPointChange(event) {
    const input = event.target;
    const row = input.closest('.point-row');
    const step = row && clickSteps()[Number(row.dataset.index)];
    if (!step || !input.dataset.axis) return;
    step[input.dataset.axis] = Math.round(num(input.value, 0, -100000, 100000));
    markEdited();
  }

  function onPointClick(event) {
    const remove = event.target.closest('[data-action="delete"]');
    if (!remove) return;
    const step = clickSteps()[Number(remove.closest('.point-row').dataset.index)];
    const at = state.events.indexOf(step);
    if (at < 0) return;
    state.events.splice(at, 1);
    markEdited();
  }

  function addPoint(x = DEFAULT_POINT.x, y = DEFAULT_POINT.y) {
    state.events.push({ type: 'click', x, y, button: 'left', delay_ms: getClickInterval() });
    markEdited();
  }

  function updateIntervals() {
    const ms = getClickInterval();
    for (const step of clickSteps()) step.delay_ms = ms;
    markEdited();
    selectPreset('intervalPresets', 'interval', $('clickInterval').value);
  }

  function markerPosition(marker, step) {
    const left = Math.min(100, Math.max(0, (finiteOr(step.x, 0) / SCREEN_W) * 100));
    const top = Math.min(100, Math.max(0, (finiteOr(step.y, 0) / SCREEN_H) * 100));
    marker.style.left = left + '%';
    marker.style.top = top + '%';
  }

  function renderMarkers() {
    const layer = $('screenMarkers');
    if (!link.simulated) {
      layer.replaceChildren();
      return;
    }
    layer.replaceChildren(...clickSteps().map((step, index) => {
      const marker = el('div', 'marker', String(index + 1));
      marker.setAttribute('role', 'button');
      marker.setAttribute('aria-label', `${index + 1}번 클릭 위치 드래그`);
      markerPosition(marker, step);
      wireMarker(marker, step);
      return marker;
    }));
  }

  function wireMarker(marker, step) {
    marker.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      marker.setPointerCapture(event.pointerId);
    });
    marker.addEventListener('pointermove', (event) => {
      if (!marker.hasPointerCapture(event.pointerId)) return;
      const box = $('demoScreen').getBoundingClientRect();
      step.x = Math.round(num(((event.clientX - box.left) / box.width) * SCREEN_W, 0, 0, SCREEN_W));
      step.y = Math.round(num(((event.clientY - box.top) / box.height) * SCREEN_H, 0, 0, SCREEN_H));
      markerPosition(marker, step);
      state.dirty = true;
      link.store();
    });
    marker.addEventListener('lostpointercapture', () => renderPoints());
  }

  // ---- flows ---------------------------------------------------------

  // Keeps the run, record and stop controls disabled while one of their
  // requests is under way, so a second click cannot start a second request
  // that the busy agent would refuse while the first is in fact running.
  async function whileRequesting(flow) {
    state.requesting = true;
    statusUI();
    try {
      await flow();
    } finally {
      state.requesting = false;
      statusUI();
    }
  }

  async function startRecord() {
    if (state.requesting || !requireIdle() || !liveAllowed()) return;
    if (state.events.length && !window.confirm('새로 녹화하면 현재 작업 내용이 바뀝니다. 계속할까요?')) return;
    await whileRequesting(async () => {
      try {
        const message = await link.record();
        state.mode = 'recording';
        replaceEvents([]);
        showRecordNotice(0);
        toast(message);
      } catch (err) {
        if (state.dirty) scheduleAutoSave();
        toast('녹화 시작 실패: ' + err.message);
      }
    });
  }

  // A stop that succeeded is reported as such even when the macro could not
  // be fetched after it; the page then says what failed instead.
  async function stop() {
    if (state.mode === 'idle' || state.requesting) return;
    const was = state.mode;
    await whileRequesting(async () => {
      let message;
      try {
        message = await link.stop(was);
      } catch (err) {
        toast('중지 실패: ' + err.message);
        return;
      }
      state.mode = 'idle';
      const failed = await reloadAfterChange();
      statusUI();
      toast(failed ? '중지했어요. 다만 작업 목록을 불러오지 못했어요: ' + failed.message : message);
      await followRun(was);
    });
  }

  function playSettings(kind) {
    const repeatField = kind === 'click' ? 'clickRepeat' : 'recordRepeat';
    return {
      repeat: Math.round(num($(repeatField).value, 1, 1, 10000)),
      speed: kind === 'record' ? Number($('recordSpeed').value) : 1,
      countdown: kind === 'click' ? Number($('clickCountdown').value) : 3,
    };
  }

  function prepareClickRun() {
    const points = clickSteps();
    if (!points.length) {
      toast('먼저 클릭할 위치를 추가해 주세요.');
      return false;
    }
    if (points.length !== state.events.length) {
      if (!window.confirm('현재 작업에 녹화된 다른 동작도 있어요. 자동 클릭만 남기고 실행할까요?')) return false;
      state.events = points;
      state.dirty = true;
    }
    updateIntervals();
    return true;
  }

  async function play(kind) {
    if (state.requesting || !requireIdle() || !liveAllowed()) return;
    if (kind === 'click' && !prepareClickRun()) return;
    if (kind === 'record' && !state.events.length) {
      toast('녹화한 동작이 없어요.');
      return;
    }
    const settings = playSettings(kind);
    showWarnings(kind, []);
    await whileRequesting(async () => {
      try {
        const started = await link.play(settings);
        state.mode = started.mode;
        showRunReport(null);
        showWarnings(kind, started.warnings);
        toast(started.message);
      } catch (err) {
        toast('실행 실패: ' + err.message);
      }
    });
  }

  async function startOverlay() {
    if (state.requesting || !requireIdle() || !liveAllowed()) return;
    await whileRequesting(async () => {
      try {
        const opened = await link.overlay();
        if (opened.mode) state.mode = opened.mode;
        toast(opened.message);
      } catch (err) {
        toast('위치 지정 실패: ' + err.message);
      }
    });
  }

  // ---- what the agent tells about runs -------------------------------

  function seconds(ms) {
    const s = finiteOr(ms, 0) / 1000;
    return s.toFixed(s < 60 ? 2 : 1);
  }

  function wholeNumber(value) {
    return String(Math.round(finiteOr(value, 0)));
  }

  // One line about the last run. While a run goes on, only why it waits.
  function runReportText(run) {
    if (!isRecord(run)) return '';
    if (run.ended === 'running') {
      return run.waiting === 'modifiers'
        ? 'Ctrl, Shift, Alt 또는 Win 키가 눌려 있어 기다리는 중이에요. 키에서 손을 떼면 바로 시작해요.'
        : '';
    }
    if (state.mode === 'playing') return '';
    const took = seconds(run.actualMs);
    const planned = seconds(run.nominalMs);
    const late = `가장 늦은 동작은 ${finiteOr(run.maxLateMs, 0).toFixed(1)}ms 늦었어요.`;
    if (run.ended === 'failed') {
      const error = typeof run.error === 'string' ? run.error.slice(0, ERROR_CHARS) : '';
      return `마지막 실행이 ${took}초 만에 멈췄어요${error ? ': ' + error : '.'}`;
    }
    if (run.ended === 'stopped') {
      if (!finiteOr(run.steps, 0)) return '마지막 실행은 시작 전에 멈췄어요.';
      return `마지막 실행은 ${took}초 만에 멈췄어요 (그때까지 예정 ${planned}초). ${late}`;
    }
    return `마지막 실행은 ${took}초 걸렸어요 (예정 ${planned}초). ${late}`;
  }

  function showRunReport(run) {
    const text = runReportText(run);
    for (const id of ['clickRunReport', 'recordRunReport']) {
      $(id).textContent = text;
      $(id).hidden = !text;
    }
  }

  async function updateRunReport() {
    showRunReport(await link.lastRun());
  }

  const WARNING_TEXTS = {
    offscreen: (w) => `위치 ${wholeNumber(w.count)}곳이 지금 화면 밖에 있어요 (첫 위치 ${wholeNumber(w.x)}, ${wholeNumber(w.y)}). `
      + '모니터 구성이 바뀌었다면 위치를 다시 정해 주세요.',
    wayland: () => 'Wayland 화면이에요. 입력은 X11 창에만 전달되고, 다른 창에서는 동작하지 않을 수 있어요.',
    elevated: (w) => `위치 ${wholeNumber(w.count)}곳이 관리자 권한으로 실행 중인 창 위에 있어요 (첫 위치 ${wholeNumber(w.x)}, ${wholeNumber(w.y)}). `
      + '실행 도구도 관리자 권한으로 열어야 입력이 전달돼요.',
  };

  // Warnings before a run: shown beside the run button, never in its way.
  function showWarnings(kind, warnings) {
    const list = $(kind === 'click' ? 'clickWarnings' : 'recordWarnings');
    const texts = warnings
      .filter((w) => isRecord(w) && Object.prototype.hasOwnProperty.call(WARNING_TEXTS, w.code))
      .map((w) => WARNING_TEXTS[w.code](w));
    list.replaceChildren(...texts.map((text) => el('li', '', text)));
    list.hidden = !texts.length;
  }

  let shownHooksRestored = 0;

  // The agent reinstalled its input hooks during the recording: some input
  // may be missing from it.
  function showRecordNotice(count) {
    const times = Math.max(0, Math.round(count));
    let text = '';
    if (times === 1) text = '녹화가 잠시 끊겨 다시 연결했어요. 끊긴 사이의 동작은 빠졌을 수 있어요.';
    else if (times > 1) text = `녹화가 ${times}번 끊겨 다시 연결했어요. 끊긴 사이의 동작은 빠졌을 수 있어요.`;
    $('recordNotice').textContent = text;
    $('recordNotice').hidden = !text;
    if (times > shownHooksRestored) toast(text);
    shownHooksRestored = times;
  }

  async function updateRecordNotice() {
    showRecordNotice(await link.hooksRestored());
  }

  function renderRecordSummary() {
    const count = state.events.length;
    $('recordCount').textContent = String(count);
    $('recordCountText').textContent = count ? `${count}개의 동작이 기록되어 있어요.` : '아직 기록된 동작이 없어요.';
    const lines = [];
    if (!count) lines.push('녹화를 완료하면 내용이 여기에 표시돼요.');
    state.events.slice(0, 4).forEach((step, index) => {
      const type = isRecord(step) ? step.type : undefined;
      let line = `${index + 1}. ${displayName(type)}`;
      if (type === 'click') line += ` (${step.x ?? 0}, ${step.y ?? 0})`;
      lines.push(line);
    });
    if (count > 4) lines.push(`외 ${count - 4}개 동작`);
    $('recentEvents').replaceChildren(...lines.map((line) => el('p', '', line)));
    $('recordPlay').disabled = state.mode !== 'idle' || state.requesting || count === 0;
  }

  // ---- library -------------------------------------------------------

  function currentSettings() {
    const settings = {};
    for (const item of SETTINGS) {
      const value = num($(item.key).value, item.def, item.min, item.max);
      settings[item.key] = item.round ? Math.round(value) : value;
    }
    return settings;
  }

  function applySettings(settings) {
    if (!isRecord(settings)) return;
    for (const { key } of SETTINGS) {
      if (!Object.prototype.hasOwnProperty.call(settings, key)) continue;
      const raw = settings[key];
      // Only numbers and numeric texts count: null, true or "" would otherwise
      // turn into 0 or 1 and overwrite the user's setting.
      if (typeof raw !== 'number' && (typeof raw !== 'string' || raw.trim() === '')) continue;
      const value = Number(raw);
      if (!Number.isFinite(value) || value < 0) continue;
      $(key).value = String(value);
    }
    updatePresets();
    renderClickSummary();
  }

  function renderLibrary() {
    const list = $('libraryList');
    if (!state.profiles.length) {
      list.replaceChildren(el('p', 'library-empty', '아직 저장한 작업이 없어요. 위에 이름을 적고 저장해 보세요.'));
      return;
    }
    list.replaceChildren(...state.profiles.map((name) => {
      const row = el('div', 'library-row');
      const load = button('btn soft compact', '불러오기');
      const remove = button('btn quiet compact', '삭제');
      load.addEventListener('click', () => loadNamed(name));
      remove.addEventListener('click', () => deleteNamed(name));
      row.append(el('span', 'library-icon', '▤'), el('span', 'library-name', name), load, remove);
      return row;
    }));
  }

  function askName() {
    const typed = $('saveName').value.trim();
    if (typed) return typed;
    const answer = window.prompt('이 작업의 이름을 입력해 주세요.');
    return answer || '';
  }

  async function saveNamed() {
    if (!requireIdle() || !liveAllowed()) return;
    const name = askName();
    if (!name) return;
    if (name.length > MAX_NAME) {
      toast('이름은 48자 이내로 입력해 주세요.');
      return;
    }
    try {
      await link.saveNamed(name, currentSettings());
      await libraryNames();
      renderLibrary();
      $('saveName').value = name;
      toast(`"${name}" 작업을 저장했어요.`);
    } catch (err) {
      toast('저장 실패: ' + err.message);
    }
  }

  // A load that succeeded is reported as such even when the macro could not
  // be fetched after it; the page's old list is then stale and never saved.
  async function loadNamed(name) {
    if (!requireIdle() || !liveAllowed()) return;
    if (state.dirty && !window.confirm('저장하지 않은 변경 내용이 덮어써집니다. 불러올까요?')) return;
    let loaded;
    try {
      loaded = await link.loadNamed(name);
    } catch (err) {
      if (state.dirty) scheduleAutoSave();
      toast('불러오기 실패: ' + err.message);
      return;
    }
    let failed = null;
    if (loaded.events) state.events = loaded.events;
    else failed = await reloadAfterChange();
    applySettings(loaded.settings);
    link.store();
    state.dirty = false;
    renderPoints();
    renderRecordSummary();
    navigate('click');
    toast(failed ? '작업을 불러왔지만 목록을 아직 받아오지 못했어요: ' + failed.message : '작업을 불러왔어요.');
  }

  async function deleteNamed(name) {
    if (!requireIdle()) return;
    if (!window.confirm(`"${name}" 작업을 삭제할까요?`)) return;
    try {
      await link.deleteNamed(name);
      await libraryNames();
      renderLibrary();
      toast('저장된 작업을 삭제했어요.');
    } catch (err) {
      toast('삭제 실패: ' + err.message);
    }
  }

  function downloadJSON() {
    const text = JSON.stringify({ version: 3, events: state.events, settings: currentSettings() }, null, 2);
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'orvane.json';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function importableStep(step) {
    return isRecord(step)
      && STEP_TYPES.includes(step.type)
      && Number.isInteger(step.delay_ms)
      && step.delay_ms >= 0
      && step.delay_ms <= 600000;
  }

  async function importJSON(event) {
    const input = event.target;
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    try {
      const data = JSON.parse(await file.text());
      const events = isRecord(data) ? data.events : undefined;
      if (!Array.isArray(events)) throw new Error('매크로 동작 목록이 없어요');
      if (events.length > MAX_STEPS) throw new Error('동작은 최대 20,000개까지 가능해요');
      if (!events.every(importableStep)) throw new Error('지원하지 않는 동작이나 대기 시간이 있어요');
      // A whole new list: nothing of a stale one is left to protect.
      state.events = events;
      state.stale = false;
      applySettings(data.settings);
      markEdited();
      toast('파일에서 작업을 불러왔어요.');
    } catch (err) {
      toast('읽기 실패: ' + err.message);
    }
  }

  // ---- step editor ---------------------------------------------------

  function stepField(def, step, index) {
    const label = el('label', 'step-field');
    const input = el('input', 'step-input');
    input.type = 'number';
    input.min = String(def.min);
    input.max = String(def.max);
    input.value = String(step[def.key] ?? 0);
    input.dataset.key = def.key;
    input.dataset.focusKey = `${index}-${def.key}`;
    label.append(el('span', 'step-field-label', def.label), input);
    return label;
  }

  function stepRow(step, index) {
    const row = el('div', 'step-row');
    row.dataset.index = String(index);
    const fields = el('div', 'step-fields');
    for (const def of STEP_FIELDS) {
      if (!def.types || def.types.includes(step.type)) fields.append(stepField(def, step, index));
    }
    const actions = el('div', 'step-actions');
    for (const [glyph, title, action] of [['↑', '위로', 'up'], ['↓', '아래로', 'down'], ['×', '삭제', 'delete']]) {
      const control = button('icon-button', glyph, { title, 'aria-label': `${index + 1}번 ${title}`, 'data-action': action });
      control.dataset.focusKey = `${index}-${action}`;
      actions.append(control);
    }
    row.append(el('span', 'step-badge-small', String(index + 1)), el('span', 'step-type', displayName(step.type)), fields, actions);
    return row;
  }

  function renderTimeline(focusKey) {
    const list = $('timelineList');
    const steps = state.events;
    rebuildKeepingFocus(list, () => {
      if (!steps.length) {
        list.replaceChildren(el('p', 'empty-note', '아직 동작이 없어요. 위의 버튼으로 추가해 보세요.'));
        return;
      }
      const rows = steps.slice(0, MAX_ROWS).map((step, index) => stepRow(isRecord(step) ? step : {}, index));
      if (steps.length > MAX_ROWS) rows.push(el('p', 'timeline-note', `처음 ${MAX_ROWS}개 동작만 표시 중 (전체 ${steps.length}개)`));
      list.replaceChildren(...rows);
    });
    if (focusKey) {
      const target = list.querySelector(`[data-focus-key="${CSS.escape(focusKey)}"]`);
      if (target) target.focus();
    }
  }

  function onStepChange(event) {
    const input = event.target;
    const row = input.closest('.step-row');
    const def = STEP_FIELDS.find((item) => item.key === input.dataset.key);
    const step = row && state.events[Number(row.dataset.index)];
    if (!def || !isRecord(step)) return;
    const current = finiteOr(step[def.key], 0);
    step[def.key] = Math.round(num(input.value, current, def.min, def.max));
    input.value = String(step[def.key]);
    markEdited();
  }

  function onStepAction(event) {
    const control = event.target.closest('[data-action]');
    if (!control) return;
    const index = Number(control.closest('.step-row').dataset.index);
    const action = control.dataset.action;
    const steps = state.events;
    let target = index;
    if (action === 'up' || action === 'down') {
      target = action === 'up' ? index - 1 : index + 1;
      if (target < 0 || target >= steps.length) return;
      [steps[index], steps[target]] = [steps[target], steps[index]];
    } else if (action === 'delete') {
      steps.splice(index, 1);
      target = Math.min(index, steps.length - 1);
    } else {
      return;
    }
    markEdited();
    renderTimeline(target >= 0 ? `${target}-${action}` : null);
  }

  function appendSteps(...steps) {
    state.events.push(...steps);
    markEdited();
    renderTimeline();
  }

  async function applyTimeline() {
    if (!liveAllowed()) return;
    try {
      await syncEvents();
      toast('수정사항을 적용했어요.');
      returnFromEditor();
    } catch (err) {
      toast('수정사항 적용 실패: ' + err.message);
    }
  }

  function clearTimeline() {
    if (!window.confirm('현재 작업의 모든 동작을 삭제할까요?')) return;
    state.events = [];
    markEdited();
    renderTimeline();
  }

  // ---- wiring --------------------------------------------------------

  // Each preset button carries its value; a click elsewhere in the group is nothing.
  function onPreset(handler) {
    return (event) => {
      const preset = event.target.closest('.preset');
      if (preset) handler(preset);
    };
  }

  function openSaved() {
    navigate('saved');
    $('saveName').focus();
  }

  function stopOnF8(event) {
    if (event.key !== 'F8') return;
    event.preventDefault();
    stop();
  }

  function saveOnEnter(event) {
    if (event.key === 'Enter' && !event.isComposing) saveNamed();
  }

  // Which control does what: a target (an element id, a selector for several,
  // or the window or document), the event, and the action.
  const WIRING = [
    ['[data-route]', 'click', (event, node) => navigate(node.dataset.route)],
    ['#brandHome', 'click', () => navigate('home')],
    ['#openSavedHome', 'click', () => navigate('saved')],
    ['#helpButton', 'click', () => $('helpDialog').showModal()],
    ['[data-close-dialog]', 'click', () => $('helpDialog').close()],

    ['#selectOnScreen', 'click', startOverlay],
    ['#addPoint', 'click', () => { if (requireIdle()) addPoint(); }],
    ['#pointList', 'change', onPointChange],
    ['#pointList', 'click', onPointClick],
    ['#clickInterval', 'change', updateIntervals],
    ['#intervalPresets', 'click', onPreset((preset) => {
      $('clickInterval').value = preset.dataset.interval;
      updateIntervals();
    })],
    ['#clickRepeat', 'input', () => {
      renderClickSummary();
      selectPreset('repeatPresets', 'repeat', $('clickRepeat').value);
    }],
    ['#repeatPresets', 'click', onPreset((preset) => {
      $('clickRepeat').value = preset.dataset.repeat;
      selectPreset('repeatPresets', 'repeat', preset.dataset.repeat);
      renderClickSummary();
    })],
    ['#runClicks', 'click', () => play('click')],
    ['#stopClicks, #recordStopButton, #recordStopPlay', 'click', stop],
    ['#recordMainButton', 'click', () => (state.mode === 'recording' ? stop() : startRecord())],
    ['#recordPlay', 'click', () => play('record')],
    ['#clickSave, #recordSave', 'click', openSaved],
    ['#openTimelineClick, #openTimelineRecord', 'click', () => navigate('timeline')],

    ['#saveNamed', 'click', saveNamed],
    ['#saveName', 'keydown', saveOnEnter],
    ['#exportJSON', 'click', downloadJSON],
    ['#importJSON', 'change', importJSON],

    ['#timelineBack', 'click', returnFromEditor],
    ['#timelineList', 'change', onStepChange],
    ['#timelineList', 'click', onStepAction],
    ['#addTimelineClick', 'click', () => appendSteps({
      type: 'click', x: DEFAULT_POINT.x, y: DEFAULT_POINT.y, button: 'left', delay_ms: getClickInterval(),
    })],
    ['#addTimelineWait', 'click', () => appendSteps({ type: 'wait', delay_ms: 0, ms: 500 })],
    ['#addTimelineKey', 'click', () => appendSteps(
      { type: 'key_down', key: 13, delay_ms: 50 },
      { type: 'key_up', key: 13, delay_ms: 50 },
    )],
    ['#addTimelineScroll', 'click', () => appendSteps({ type: 'scroll', x: 500, y: 350, delta: 120, delay_ms: 100 })],
    ['#applyTimeline', 'click', applyTimeline],
    ['#clearTimeline', 'click', clearTimeline],

    // The agent has its own F8; the preview takes the key in the page.
    [document, 'keydown', link.simulated ? stopOnF8 : null],
    [document, 'visibilitychange', reloadOnReturn],
    [window, 'focus', reloadOnReturn],
    [window, 'pagehide', flushPendingSave],
  ];

  function attach() {
    for (const [target, type, action] of WIRING) {
      if (!action) continue;
      const nodes = typeof target === 'string' ? document.querySelectorAll(target) : [target];
      for (const node of nodes) node.addEventListener(type, (event) => action(event, node));
    }
  }

  async function init() {
    await link.start();
    started = true;
    renderPoints();
    renderRecordSummary();
    renderLibrary();
    statusUI();
    navigate('home');
    document.body.dataset.ready = 'true';
  }

  attach();
  init();
})();
