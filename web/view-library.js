// view-library.js: the library screen: saved macros with their run settings, export and import.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, el, isRecord, num, toast } = app;

  // Settings added with key runs are left out at their default, and a macro
  // saved without them reads as their default: a macro saved before they
  // were offered clicks, whatever the screen showed before it was loaded.
  const LEFT_OUT_AT_DEFAULT = ['clickAction', 'clickKey', 'clickKeyMods'];

  // A checkbox is a setting of 0 or 1.
  function currentSettings() {
    const settings = {};
    for (const item of config.SETTINGS) {
      const input = $(item.key);
      const value = input.type === 'checkbox' ? Number(input.checked) : num(input.value, item.def, item.min, item.max);
      const kept = item.round ? Math.round(value) : value;
      if (kept !== item.def || !LEFT_OUT_AT_DEFAULT.includes(item.key)) settings[item.key] = kept;
    }
    return settings;
  }

  function applySettings(settings) {
    if (!isRecord(settings)) return;
    for (const { key, def } of config.SETTINGS) {
      if (!app.has(settings, key)) {
        if (LEFT_OUT_AT_DEFAULT.includes(key)) $(key).value = String(def);
        continue;
      }
      const raw = settings[key];
      // Only numbers and numeric texts count: null, true or "" would otherwise
      // turn into 0 or 1 and overwrite the user's setting.
      if (typeof raw !== 'number' && (typeof raw !== 'string' || raw.trim() === '')) continue;
      const value = Number(raw);
      if (!Number.isFinite(value) || value < 0) continue;
      const input = $(key);
      if (input.type === 'checkbox') input.checked = value === 1;
      else input.value = String(value);
    }
    app.renderLengths();
    app.updatePresets();
    app.renderClickSummary();
  }

  // "오늘 오후 4:10 저장", "1월 3일 오전 9:05 저장", with the year when it is
  // not this one; in the browser's own time zone.
  function savedText(ms, now = new Date()) {
    const at = new Date(ms);
    if (Number.isNaN(at.getTime())) return '';
    const hours = at.getHours();
    const time = T.clock(hours >= 12, hours % 12 || 12, String(at.getMinutes()).padStart(2, '0'));
    const month = at.getMonth() + 1;
    const sameYear = at.getFullYear() === now.getFullYear();
    const day = sameYear && month === now.getMonth() + 1 && at.getDate() === now.getDate() ? T.today
      : sameYear ? T.monthDay(month, at.getDate()) : T.yearMonthDay(at.getFullYear(), month, at.getDate());
    return T.savedOn(day, time);
  }

  // The name with what it holds; with the time it was saved beneath, when known.
  function rowLabel(name) {
    const label = el('span', 'library-name', name);
    // What it holds stands after its name, drawn by the style sheet.
    const info = state.libraryInfo[name];
    if (info) label.dataset.info = T.macroInfo(T.macroKinds[info.kind], info.steps);
    const saved = info && info.saved !== null ? savedText(info.saved) : '';
    if (!saved) return label;
    const about = el('span', 'library-about');
    about.append(label, el('span', 'library-saved', saved));
    return about;
  }

  function renderLibrary() {
    const list = $('libraryList');
    if (!state.profiles.length) {
      list.replaceChildren(el('p', 'library-empty', T.libraryEmpty));
      return;
    }
    list.replaceChildren(...state.profiles.map((name) => {
      const row = el('div', 'library-row');
      const load = app.button('btn soft compact', T.load);
      const remove = app.button('btn quiet compact', T.remove);
      const rename = app.button('btn quiet compact', T.rename);
      rename.addEventListener('click', () => renameNamed(name));
      load.addEventListener('click', () => loadNamed(name));
      remove.addEventListener('click', () => deleteNamed(name));
      row.append(el('span', 'library-icon', '▤'), rowLabel(name));
      const key = app.macroKeyField(name);
      if (key) row.append(key);
      row.append(load, rename, remove);
      return row;
    }));
  }

  // What each saved macro holds, learnt once per name (again after it is
  // saved or deleted), at most MAX_ROWS of them, then the rows drawn again.
  let learning = false;
  async function learnLibrary() {
    if (learning) return;
    learning = true;
    const unknown = state.profiles.filter((name) => !app.has(state.libraryInfo, name)).slice(0, config.MAX_ROWS);
    try {
      for (const name of unknown) {
        const kept = await app.link.keepNamed(name);
        const steps = kept.entry ? (Array.isArray(kept.entry) ? kept.entry : kept.entry.events) : kept.events;
        state.libraryInfo[name] = { kind: app.macroKind(steps), steps: steps.length, saved: typeof kept.saved === 'number' ? kept.saved : null };
      }
    } catch (err) {
      // An agent that cannot tell: the rows show the names alone.
    } finally {
      learning = false;
    }
    if (unknown.length && state.route === 'saved') renderLibrary();
  }

  function askName() {
    const typed = $('saveName').value.trim();
    if (typed) return typed;
    const answer = window.prompt(T.askName);
    return answer || '';
  }

  async function saveNamed() {
    if (!app.requireIdle() || !app.liveAllowed()) return;
    const name = askName();
    if (!name) return;
    if (name.length > config.MAX_NAME) {
      toast(T.nameTooLong);
      return;
    }
    // A name already in the library is saved over only when the user says so.
    if (state.profiles.includes(name) && !window.confirm(T.confirmReplace(name))) return;
    try {
      await app.link.saveNamed(name, currentSettings());
      delete state.libraryInfo[name];
      await app.libraryNames();
      renderLibrary();
      $('saveName').value = name;
      renderNameLeft();
      toast(T.saved(name));
    } catch (err) {
      app.toastFailure(T.saveFailed, err);
    }
  }

  // A load that succeeded is reported as such even when the macro could not
  // be fetched after it; the page's old list is then stale and never saved.
  // Answers whether the macro was loaded.
  async function loadNamed(name) {
    if (!app.requireIdle() || !app.liveAllowed()) return false;
    if (state.dirty && !window.confirm(T.confirmOverwrite)) return false;
    let loaded;
    try {
      loaded = await app.link.loadNamed(name);
    } catch (err) {
      if (state.dirty) app.scheduleAutoSave();
      app.toastFailure(T.loadFailed, err);
      return false;
    }
    let failed = null;
    if (loaded.events) state.events = loaded.events;
    else failed = await app.reloadAfterChange();
    applySettings(loaded.settings);
    app.link.store();
    state.dirty = false;
    app.renderPoints();
    app.renderRecordSummary();
    app.navigate('click');
    toast(failed ? T.loadedNoList + failed.message : T.loaded);
    return true;
  }

  // A deleted macro can be saved back for a while, with its settings and its
  // key: what it held is read before it goes (an agent that cannot tell it
  // deletes it without the offer).
  async function deleteNamed(name) {
    if (!app.requireIdle()) return;
    if (!window.confirm(T.confirmDelete(name))) return;
    try {
      const kept = await app.link.keepNamed(name).catch(() => null);
      await app.link.deleteNamed(name);
      delete state.libraryInfo[name];
      await app.libraryNames();
      renderLibrary();
      toast(T.deleted);
      if (kept) app.offerUndo(T.libraryDeleted(name), () => saveBack(name, kept));
    } catch (err) {
      app.toastFailure(T.deleteFailed, err);
    }
  }

  // A new name for a saved macro; its settings and its key go with it.
  async function renameNamed(name) {
    if (!app.requireIdle() || !app.liveAllowed()) return;
    const answer = window.prompt(T.askNewName, name);
    const to = answer ? answer.trim() : '';
    if (!to || to === name) return;
    if (to.length > config.MAX_NAME) {
      toast(T.nameTooLong);
      return;
    }
    try {
      await app.link.renameNamed(name, to);
      delete state.libraryInfo[name];
      await app.libraryNames();
      renderLibrary();
      toast(T.renamed(to));
    } catch (err) {
      app.toastFailure(T.renameFailed, err);
    }
  }

  async function saveBack(name, kept) {
    try {
      await app.link.saveBack(name, kept);
      await app.libraryNames();
      renderLibrary();
      toast(T.savedBack(name));
    } catch (err) {
      app.toastFailure(T.saveFailed, err);
    }
  }

  // How many characters the name field still takes.
  function renderNameLeft() {
    $('saveNameLeft').textContent = T.nameLeft(Math.max(0, config.MAX_NAME - $('saveName').value.length), config.MAX_NAME);
  }

  function downloadJSON() {
    const text = JSON.stringify({ version: 3, events: state.events, settings: currentSettings() }, null, 2);
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = 'orvane.json';
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function importableStep(step) {
    return isRecord(step)
      && config.STEP_TYPES.includes(step.type)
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
      if (!Array.isArray(events)) throw new Error(T.noStepList);
      if (events.length > config.MAX_STEPS) throw new Error(T.tooManySteps);
      if (!events.every(importableStep)) throw new Error(T.badSteps);
      // A whole new list: nothing of a stale one is left to protect.
      state.events = events;
      state.stale = false;
      applySettings(data.settings);
      app.markEdited();
      // The preview keeps its macro in the browser's storage: one too large
      // for it works until the page is reloaded, and the user is told so.
      toast(app.link.simulated && state.storeFailed ? T.importNotKept : T.imported);
    } catch (err) {
      app.toastFailure(T.importFailed, err);
    }
  }

  Object.assign(app, { renderLibrary, learnLibrary, renderNameLeft, saveNamed, loadNamed, downloadJSON, importJSON });
})();
