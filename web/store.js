// store.js: the page's one state object, its constants, the run-setting limits and helpers on plain data.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;

  const STEP_TYPES = Object.keys(T.stepTypes);
  const POSITION_TYPES = ['click', 'move', 'mouse_down', 'mouse_up', 'scroll', 'wait_color'];
  // Steps of the clicker: at its points, or where the mouse is.
  const CLICK_TYPES = ['click', 'click_here'];

  app.config = {
    PREVIEW_KEY: 'orvane-clean-preview-v1',
    ROUTES: ['home', 'click', 'record', 'saved', 'timeline'],
    POLL_MS: 1100,
    // While a run plays, where it is is asked this often.
    PROGRESS_MS: 500,
    AUTOSAVE_MS: 650,
    TOAST_MS: 3200,
    // "되돌리기" beside the toast stays this long; undo keeps at most this
    // many changes, holding at most this much text.
    UNDO_OFFER_MS: 10000,
    UNDO_STEPS: 100,
    UNDO_CHARS: 8000000,
    DEMO_RUN_MS: 2000,
    // A pass of the preview's run that goes on until stopped or for some minutes lasts at least this long.
    DEMO_PASS_MS: 1000,
    // The preview counts a colour wait as met after this long.
    DEMO_COLOR_WAIT_MS: 1000,
    ERROR_CHARS: 130,
    // The run report names at most this many missed pictures or windows.
    REPORT_NOTES: 3,
    MAX_ROWS: 300,
    MAX_STEPS: 20000,
    MAX_NAME: 48,
    // The screen the preview stands for, and the agent's until it says otherwise.
    PREVIEW_SCREEN: { left: 0, top: 0, width: 1280, height: 720 },
    DEFAULT_POINT: { x: 500, y: 340 },
    KEEPALIVE_BYTES: 64000,
    // A recorded macro's runs start after this many seconds.
    RECORD_COUNTDOWN: 3,
    STEP_TYPES,

    // Editor fields in row order; `types` null means every step type. A
    // field is a number unless it says otherwise: a colour, or a choice
    // among `options` (value and label).
    STEP_FIELDS: [
      { label: T.stepFields.delay_ms, key: 'delay_ms', min: 0, max: 600000, types: null },
      { label: T.stepFields.x, key: 'x', min: -100000, max: 100000, types: POSITION_TYPES },
      { label: T.stepFields.y, key: 'y', min: -100000, max: 100000, types: POSITION_TYPES },
      { label: T.stepFields.ms, key: 'ms', min: 0, max: 600000, types: ['wait'] },
      { label: T.stepFields.delta, key: 'delta', min: -12000, max: 12000, types: ['scroll'] },
      { label: T.stepFields.key, key: 'key', min: 1, max: 254, types: ['key_down', 'key_up'] },
      {
        label: T.stepFields.button, key: 'button', kind: 'choice', types: ['click_here'],
        options: Object.entries(T.buttonChoices),
      },
      { label: T.stepFields.color, key: 'color', kind: 'color', types: ['wait_color'] },
      { label: T.stepFields.tolerance, key: 'tolerance', min: 0, max: 255, types: ['wait_color'] },
      {
        label: T.stepFields.until, key: 'until', kind: 'choice', types: ['wait_color'],
        options: Object.entries(T.untilChoices),
      },
      { label: T.stepFields.waitAtMost, key: 'ms', min: 1, max: 600000, types: ['wait_color'] },
    ],
    CLICK_TYPES,

    // A new colour wait: white appears at the default point within 10 s.
    NEW_COLOR_WAIT: {
      type: 'wait_color', x: 500, y: 340, color: '#ffffff', tolerance: 16, until: 'appears', ms: 10000, delay_ms: 0,
    },

    // A new typing step: a greeting, typed at once.
    NEW_TYPED_TEXT: { type: 'type_text', text: '안녕하세요', delay_ms: 0 },

    // The windows the preview's desktop shows, as step targets.
    PREVIEW_WINDOWS: [
      { exe: 'notepad.exe', class: 'Notepad', title: '제목 없음 - 메모장', origin: { x: 120, y: 80 } },
      { exe: 'calc.exe', class: 'CalcFrame', title: '계산기', origin: { x: 640, y: 200 } },
    ],

    // A new picture wait: the picture appears anywhere within 10 s.
    NEW_PICTURE_WAIT: { type: 'wait_image', until: 'appears', ms: 10000, delay_ms: 0 },

    SAMPLE_STEPS: [
      { type: 'move', x: 300, y: 240, delay_ms: 0 },
      { type: 'click', x: 300, y: 240, button: 'left', delay_ms: 450 },
      { type: 'key_down', key: 13, delay_ms: 300 },
      { type: 'key_up', key: 13, delay_ms: 80 },
    ],

    // Run settings: key (also the id of its control), default, range, rounding.
    // The agent's table (src/core/profiles/run_limits.h) is the original; a
    // test holds these rows, and index.html's controls, to it.
    SETTINGS: [
      { key: 'clickInterval', def: 1, min: 0.1, max: 600, round: false },
      { key: 'clickRepeat', def: 10, min: 1, max: 10000, round: true },
      { key: 'clickCountdown', def: 3, min: 0, max: 15, round: true },
      { key: 'recordRepeat', def: 1, min: 1, max: 10000, round: true },
      { key: 'recordSpeed', def: 1, min: 0.1, max: 10, round: false },
      { key: 'clickJitter', def: 0, min: 0, max: 1000, round: true },
      { key: 'clickScatter', def: 0, min: 0, max: 100, round: true },
      { key: 'recordJitter', def: 0, min: 0, max: 1000, round: true },
      { key: 'recordScatter', def: 0, min: 0, max: 100, round: true },
      // How long a run goes on instead of its count (run-length.js).
      { key: 'clickUntilStopped', def: 0, min: 0, max: 1, round: true },
      { key: 'clickMinutes', def: 0, min: 0, max: 1440, round: true },
      { key: 'recordUntilStopped', def: 0, min: 0, max: 1, round: true },
      { key: 'recordMinutes', def: 0, min: 0, max: 1440, round: true },
      { key: 'clickAction', def: 0, min: 0, max: 1, round: true },
      { key: 'clickKey', def: 32, min: 1, max: 254, round: true },
      { key: 'clickKeyMods', def: 0, min: 0, max: 15, round: true },
      { key: 'recordWindowRelative', def: 0, min: 0, max: 1, round: true },
    ],

    // Global keys: the actions in the order the page lists them, and each
    // one's key until the user or the agent says otherwise.
    HOTKEY_ACTIONS: ['play', 'record', 'stop'],
    DEFAULT_HOTKEYS: { play: 'F6', record: '', stop: 'F8' },
    // The agent's keys rest at most this long for a key field that waits.
    KEY_CAPTURE_MS: 30000,
  };

  function previewRequested() {
    if (window.ORVANE_PREVIEW) return true;
    if (location.protocol === 'file:') return true;
    return new URLSearchParams(location.search).has('demo');
  }

  app.state = {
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
    // Start-up has finished: the page's macro is the agent's.
    started: false,
    // How texts name the agent's desktop, and the screen the point picture
    // stands for: the preview's, or the agent's once /api/status tells it.
    desktop: 'Windows',
    screen: null,
    // What the agent's session cannot do, each kind's reason ('' where it
    // can): recording, colors, pictures, windows; null where it names none.
    limits: null,
    // Steps recorded so far while the agent records (from /api/status).
    liveCount: 0,
    autoSaveTimer: null,
    // Saves of the working macro sent or waiting to be sent, not yet answered.
    savesUnderWay: 0,
    // Saves of the working macro, chained so that they reach the agent in order.
    saveChain: Promise.resolve(),
    reloadingOnReturn: false,
    lastAgentError: null,
    shownHooksRestored: 0,
    // The preview's latest run: only its own timer may end it.
    demoRun: 0,
    // The preview's run as it would be told: when it began, how long it lasts, its passes and steps.
    demoProgress: null,
    // The timer that asks where a run is, while one plays.
    progressTimer: null,
    progressBusy: false,
    // The global keys: each action's and each saved macro's (null prototype,
    // as for saved names). Null while an agent without them is linked.
    hotkeys: null,
    // Why a stored key would be refused now, by key name (from the agent).
    hotkeyWarnings: null,
    // Why no global key reaches the agent on its desktop ('' where they do).
    keysUnheard: '',
    // The agent's one-time notice as last shown.
    shownNotice: '',
    // The key field waiting for a key press: the function that ends its wait.
    keyCapture: null,
    // The preview's stand-in for the agent's keys resting while a field waits.
    keysResting: false,
    // The macro to put back once the run or recording under way has ended.
    restoreAfterRun: null,
    // The preview's last write of its store failed (full, or switched off).
    storeFailed: false,
    // What each saved macro holds, as its row says it: name -> { kind, steps, saved }.
    libraryInfo: Object.create(null),
  };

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

  function has(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  function displayName(type) {
    return has(T.stepTypes, type) ? T.stepTypes[type] : String(type);
  }

  function finiteOr(value, fallback) {
    if (value === null || value === undefined || value === '') return fallback;
    const n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function clickSteps() {
    return app.state.events.filter((step) => isRecord(step) && step.type === 'click');
  }

  // The clicks of a clicker run: at points and where the mouse is.
  function clickRunSteps() {
    return app.state.events.filter((step) => isRecord(step) && CLICK_TYPES.includes(step.type));
  }

  // The steps a clicker run keeps: its clicks and the colour waits placed
  // between them (on the overlay, or in the editor).
  function clickRunKept(steps = app.state.events) {
    return steps.filter((step) => isRecord(step) && (CLICK_TYPES.includes(step.type) || step.type === 'wait_color'));
  }

  // A macro of clicks, with or without colour waits between them, is a click
  // macro; any other is a recording.
  function macroKind(steps) {
    const clicks = steps.filter((step) => isRecord(step) && CLICK_TYPES.includes(step.type)).length;
    return clicks && clickRunKept(steps).length === steps.length ? 'click' : 'record';
  }

  // A set of global keys as the agent or the preview store gives it: each
  // action's key ("" for none) and the key of each saved macro that has one.
  // Anything else reads as null.
  function readHotkeys(given) {
    if (!isRecord(given) || !isRecord(given.hotkeys)) return null;
    const hotkeys = {};
    for (const action of app.config.HOTKEY_ACTIONS) {
      const key = given.hotkeys[action];
      hotkeys[action] = typeof key === 'string' ? key : '';
    }
    const macros = Object.create(null);
    if (isRecord(given.macros)) {
      for (const [name, key] of Object.entries(given.macros)) if (typeof key === 'string' && key) macros[name] = key;
    }
    const modes = readModes(given.modes, macros);
    return modes ? { hotkeys, macros, modes } : { hotkeys, macros };
  }

  // The hold modes, as the agent writes them: "hold" for the play key and
  // for macros that have a key; null when none holds ("toggle" is never written).
  function readModes(given, macros) {
    if (!isRecord(given)) return null;
    const modes = {};
    if (given.play === 'hold') modes.play = 'hold';
    const held = Object.create(null);
    if (isRecord(given.macros)) {
      for (const [name, mode] of Object.entries(given.macros)) if (mode === 'hold' && has(macros, name)) held[name] = 'hold';
    }
    if (Object.keys(held).length) modes.macros = held;
    return Object.keys(modes).length ? modes : null;
  }

  // Whether the play key (`name` null) or a macro's key runs only while held.
  function holdsKey(keys, name) {
    const modes = keys && keys.modes;
    if (!modes) return false;
    return name === null ? modes.play === 'hold' : !!modes.macros && has(modes.macros, name);
  }

  // A key code with its name, when the table has one: "13 · Enter".
  function keyLabel(code) {
    const name = has(T.keyNames, code) ? T.keyNames[code] : '';
    return name ? `${code} · ${name}` : String(code);
  }

  // The mouse buttons' codes, as Windows numbers them (VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2).
  const MOUSE_CODES = { MouseMiddle: 4, MouseBack: 5, MouseForward: 6 };

  // The key code of a global key's name without its modifiers ("Ctrl+F8": 119), or 0.
  function keyCode(name) {
    const base = String(name).split('+').pop();
    if (has(MOUSE_CODES, base)) return MOUSE_CODES[base];
    const found = Object.entries(T.keyNames).find(([code, known]) => known === base && Number(code) >= 48);
    return found ? Number(found[0]) : 0;
  }

  // What `name` would take from the user while the agent is idle, as the
  // agent says it (typing: a letter or digit alone or with Shift only; a
  // system shortcut by name), or '' for a key fine to hold. The agent's
  // rules are the original; a live test holds these to them.
  function stolenUse(name) {
    if (has(T.shortcutUses, name)) return T.stolenShortcut(T.shortcutUses[name]);
    const parts = String(name).split('+');
    const base = parts.pop();
    const typed = /^([A-Z0-9]|Num[0-9])$/.test(base);
    return typed && (parts.length === 0 || (parts.length === 1 && parts[0] === 'Shift')) ? T.stolenTyping : '';
  }

  // The agent's refusal of `name` as a new global key, or ''.
  function refusedKey(name) {
    const use = name ? stolenUse(name) : '';
    return use ? T.keyRefused(name, use) : '';
  }

  function limit(key) {
    return app.config.SETTINGS.find((item) => item.key === key);
  }

  Object.assign(app, {
    num, clone, isRecord, has, displayName, finiteOr, clickSteps, clickRunSteps, clickRunKept, macroKind, readHotkeys, holdsKey, limit, keyLabel, keyCode, stolenUse, refusedKey,
  });
})();
