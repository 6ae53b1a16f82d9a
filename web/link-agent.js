// link-agent.js: the link to the local agent, its JSON API under /api/ with the run's token.
'use strict';

// The page talks either to the agent or to its own preview (link-preview.js),
// chosen once at load. Both links offer the same operations; every flow calls
// them and has one path. An operation does only what differs between the two
// (a request, or its simulation) and answers what the flow needs to know.
(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, isRecord, finiteOr } = app;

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
      throw new Error(text.slice(0, config.ERROR_CHARS).trimEnd());
    }
    return reply.json();
  }

  function api(path, body) {
    if (!state.online) return Promise.reject(new Error(T.agentAbsent(state.desktop)));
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

  // A request whose answer nobody waits for; it outlives the page, so that
  // an end sent as the tab closes still arrives.
  function quietPost(path, body) {
    if (!state.online) return;
    fetch(path, {
      method: 'POST',
      cache: 'no-store',
      keepalive: true,
      headers: { 'Content-Type': 'application/json', 'X-Macro-Token': state.token },
      body: JSON.stringify(body),
    }).catch(() => {});
  }

  // Why each stored key would be refused as a new one: key name → text.
  function readWarnings(reply) {
    const warnings = Object.create(null);
    if (isRecord(reply) && isRecord(reply.warnings)) {
      for (const [key, text] of Object.entries(reply.warnings)) if (typeof text === 'string' && text) warnings[key] = text;
    }
    return warnings;
  }

  // Why no global key reaches the agent on its desktop ('' where they do).
  function unheardOf(reply) {
    return isRecord(reply) && typeof reply.unheard === 'string' ? reply.unheard.slice(0, config.ERROR_CHARS).trim() : '';
  }

  function listOf(reply, key) {
    return isRecord(reply) && Array.isArray(reply[key]) ? reply[key] : [];
  }

  // Which desktop the agent runs on, and what its session cannot do. An
  // agent that cannot say (one older than /api/about) is the Windows agent.
  async function learnDesktop() {
    const about = await optionalRead('/api/about', null);
    app.nameDesktop(isRecord(about) && about.os === 'linux' ? 'Linux' : 'Windows');
    app.showLimits(app.readLimits(about));
  }

  app.agentLink = {
    simulated: false,

    async start() {
      try {
        const boot = await request('/api/boot');
        state.token = isRecord(boot) && typeof boot.token === 'string' ? boot.token : '';
        state.online = true;
        await learnDesktop();
        app.setConnection('online', T.connected(state.desktop));
        await app.loadEvents();
        await app.libraryNames();
        setInterval(app.refresh, config.POLL_MS);
        await app.refresh();
        await app.updateRunReport();
      } catch (err) {
        // Without the agent's macro the page must not send its own (empty) one
        // over it, so a failed start leaves the page offline.
        state.online = false;
        app.setConnection('offline', T.notConnectedAtStart(state.desktop));
        app.toast(T.startFailed);
      }
    },

    allowed: () => state.online,
    autosaves: () => state.online,
    store() {},

    status: () => api('/api/status'),

    async fetchEvents() {
      return listOf(await api('/api/events'), 'events');
    },

    // Saves reach the agent one at a time, in the order they were made.
    saveEvents(events) {
      const save = state.saveChain.catch(() => {}).then(() => api('/api/events', { events }));
      state.saveChain = save;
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
        keepalive: new Blob([body]).size <= config.KEEPALIVE_BYTES,
        headers: { 'Content-Type': 'application/json', 'X-Macro-Token': state.token },
        body,
      }).catch(() => {});
    },

    async names() {
      return listOf(await api('/api/profiles'), 'profiles').map(String);
    },

    // windowRelative: each click's window is followed (left out otherwise).
    async record(windowRelative) {
      await app.settleSaves();
      await api('/api/record', windowRelative ? { window_relative: true } : {});
      return T.recordStarted(state.desktop);
    },

    async stop() {
      await api('/api/stop', {});
      return T.stopped;
    },

    // Saves the macro, asks what to warn about, then starts the run.
    async play(settings) {
      await app.syncEvents();
      const warnings = listOf(await optionalRead('/api/preflight', null), 'warnings');
      await api('/api/play', settings);
      return { message: state.keysUnheard ? T.playingStopByButton : T.playing(app.stopKey()), mode: 'playing', warnings };
    },

    async overlay() {
      await app.syncEvents();
      await api('/api/overlay', {});
      return { message: T.overlayOpened(state.desktop), mode: 'overlay' };
    },

    async saveNamed(name, settings) {
      await app.syncEvents();
      await api('/api/profiles/save', { name, settings });
    },

    // The agent takes the saved macro as its own; the page fetches it after.
    async loadNamed(name) {
      await app.settleSaves();
      const reply = await api('/api/profiles/load', { name });
      return { events: null, settings: isRecord(reply) ? reply.settings : null };
    },

    async deleteNamed(name) {
      await api('/api/profiles/delete', { name });
    },

    // What a saved macro holds (its steps and settings, and its key), read
    // without loading it; and saved back under its name.
    async keepNamed(name) {
      const reply = await api('/api/profiles/read', { name });
      if (!isRecord(reply) || !Array.isArray(reply.events)) throw new Error(T.previewNotSaved);
      const key = state.hotkeys && state.hotkeys.macros[name] ? state.hotkeys.macros[name] : '';
      const hold = app.holdsKey(state.hotkeys, name);
      // When it was saved (ms since 1970, UTC); null from an agent that does not say.
      const saved = typeof reply.saved === 'number' && Number.isFinite(reply.saved) ? reply.saved : null;
      return { events: reply.events, settings: isRecord(reply.settings) ? reply.settings : {}, key, hold, saved };
    },

    async renameNamed(name, to) {
      await api('/api/profiles/rename', { name, to });
    },

    async saveBack(name, kept) {
      await api('/api/profiles/save', { name, settings: kept.settings, events: kept.events });
      // The key comes back with its hold mode, in one change.
      const modes = kept.hold ? { modes: { macros: { [name]: 'hold' } } } : {};
      if (kept.key) await this.setHotkeys({ macros: { [name]: kept.key }, ...modes }).catch(() => {});
    },

    // The desktop's windows as step targets, front to back.
    async windows() {
      return listOf(await api('/api/windows', {}), 'windows').filter(isRecord);
    },

    // Where the run is; null from an agent that cannot tell.
    progress: async () => {
      const reply = await optionalRead('/api/progress', null);
      return isRecord(reply) && isRecord(reply.run) ? reply.run : null;
    },

    lastRun: async () => {
      const reply = await optionalRead('/api/last-run', null);
      return isRecord(reply) && isRecord(reply.run) ? reply.run : null;
    },

    // What the last run's last missed picture saw ({run, step, x, y, w, h,
    // image}) and what the last check saw of the first picture it warned of
    // (the same without run), as {picture, check}, or null; asked with the
    // token, as it shows the screen.
    missedPictures: async () => {
      try {
        const reply = await api('/api/missed-picture', {});
        return isRecord(reply) ? reply : null;
      } catch (err) {
        return null;
      }
    },

    hooksRestored: async () => {
      const reply = await optionalRead('/api/notices', null);
      return isRecord(reply) ? finiteOr(reply.hooksRestored, 0) : 0;
    },

    // The global keys, the agent's one-time notice about them ("" for none)
    // and its warnings about stored keys; null keys from an agent that has none.
    async hotkeys() {
      const reply = await optionalRead('/api/hotkeys', null);
      const notice = isRecord(reply) && typeof reply.notice === 'string' ? reply.notice : '';
      return { keys: app.readHotkeys(reply), notice, warnings: readWarnings(reply), unheard: unheardOf(reply) };
    },

    // Changes some keys; the agent answers with all of them.
    async setHotkeys(change) {
      const reply = await api('/api/hotkeys', change);
      const keys = app.readHotkeys(reply);
      if (!keys) throw new Error(T.hotkeysUnknown);
      return { keys, warnings: isRecord(reply) && isRecord(reply.warnings) ? readWarnings(reply) : null, unheard: unheardOf(reply) };
    },

    // The notice was shown: the agent may forget it. An agent that keeps
    // no notice refuses the member, which changes nothing.
    noticeSeen() {
      quietPost('/api/hotkeys', { notice: 'seen' });
    },

    // The agent's idle keys rest while a key field waits for a press (the
    // agent brings them back by itself after a while, should this page go).
    captureKeys(on) {
      quietPost('/api/hotkeys', { capture: on ? 'start' : 'end' });
    },
  };
})();
