// view-steps-picture.js: picture waits in the step editor: the picture shown
// small, where to look, how alike, which sizes, how long and what to do at
// the place found; a picture taken from the clipboard, a file or a drop.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, el, $, isRecord, partField, numberInput, choiceInput, keepNumber, finiteOr } = app;

  const PART = 'picture';
  const COORDINATE = 100000;
  const NUMBERS = {
    x: { min: -COORDINATE, max: COORDINATE, def: 0 },
    y: { min: -COORDINATE, max: COORDINATE, def: 0 },
    // A rectangle has both sides (0 and 0 is the whole screen).
    w: { min: 1, max: COORDINATE, def: 0 },
    h: { min: 1, max: COORDINATE, def: 0 },
    threshold: { min: 50, max: 100, def: 90 },
    scale_min: { min: 50, max: 200, def: 100 },
    scale_max: { min: 50, max: 200, def: 100 },
    ms: { min: 1, max: 600000, def: 10000 },
    dx: { min: -COORDINATE, max: COORDINATE, def: 0 },
    dy: { min: -COORDINATE, max: COORDINATE, def: 0 },
  };

  // The step a picture is being taken for: its index, or -1 for a new step.
  let pictureFor = -1;

  function numberField(step, index, key, label) {
    const limits = NUMBERS[key];
    const input = numberInput(finiteOr(step[key], limits.def), limits.min, limits.max);
    return partField(PART, key, label, input, index);
  }

  function thumbnail(step, index) {
    const box = el('div', 'step-picture');
    box.tabIndex = 0;
    box.dataset.pictureFor = String(index);
    box.dataset.focusKey = `${index}-${PART}-image`;
    box.setAttribute('aria-label', T.steps.pictureBox(index + 1));
    if (typeof step.image === 'string' && step.image) {
      const img = el('img', 'step-picture-image');
      img.alt = T.steps.pictureAlt;
      img.src = 'data:image/png;base64,' + step.image;
      box.append(img);
    } else {
      box.append(el('span', 'step-picture-empty', T.steps.noPicture));
    }
    return box;
  }

  function areaFields(step, index) {
    const whole = !finiteOr(step.w, 0) && !finiteOr(step.h, 0);
    // In a window the area is the window's, its X and Y from the client area's corner.
    const choices = isRecord(step.window) ? T.steps.windowAreaChoices : T.steps.areaChoices;
    const nodes = [partField(PART, 'area', T.steps.area, choiceInput(Object.entries(choices), whole ? 'screen' : 'rect'), index)];
    if (!whole) {
      for (const [key, label] of [['x', 'X'], ['y', 'Y'], ['w', T.steps.width], ['h', T.steps.height]]) nodes.push(numberField(step, index, key, label));
    }
    return nodes;
  }

  function actionFields(step, index) {
    const appears = step.until !== 'disappears';
    const select = choiceInput(Object.entries(T.steps.actions), appears ? String(step.action || 'none') : 'none');
    select.disabled = !appears;
    const nodes = [partField(PART, 'action', T.steps.action, select, index)];
    if (appears && step.action && step.action !== 'none') {
      nodes.push(numberField(step, index, 'dx', T.steps.offsetX), numberField(step, index, 'dy', T.steps.offsetY));
    }
    return nodes;
  }

  function render(step, index) {
    if (step.type !== 'wait_image') return null;
    const box = el('div', 'step-part-group step-picture-fields');
    const change = app.button('btn soft step-part-button', T.steps.changePicture, { 'data-part': PART, 'data-part-action': 'choose' });
    change.dataset.focusKey = `${index}-${PART}-choose`;
    const until = choiceInput(Object.entries(T.steps.pictureUntil), step.until === 'disappears' ? 'disappears' : 'appears');
    box.append(
      thumbnail(step, index), change, ...areaFields(step, index),
      numberField(step, index, 'threshold', T.steps.threshold),
      numberField(step, index, 'scale_min', T.steps.scaleMin), numberField(step, index, 'scale_max', T.steps.scaleMax),
      partField(PART, 'until', T.steps.until, until, index),
      numberField(step, index, 'ms', T.steps.waitAtMost), ...actionFields(step, index),
    );
    return box;
  }

  // A choice kept as the agent writes it: a default left out.
  function keepChoice(step, key, value, def) {
    if (value === def) delete step[key];
    else step[key] = value;
  }

  function change(input, step) {
    const key = input.dataset.key;
    if (step.type !== 'wait_image') return false;
    if (key === 'area') {
      if (input.value === 'screen') for (const k of ['x', 'y', 'w', 'h']) delete step[k];
      else if (!finiteOr(step.w, 0)) Object.assign(step, { w: 400, h: 300 });
      return true;
    }
    if (key === 'until') {
      step.until = input.value === 'disappears' ? 'disappears' : 'appears';
      // The agent acts only at a picture that appears.
      if (step.until === 'disappears') for (const k of ['action', 'dx', 'dy']) delete step[k];
      return true;
    }
    if (key === 'action') {
      keepChoice(step, 'action', Object.keys(T.steps.actions).includes(input.value) ? input.value : 'none', 'none');
      return true;
    }
    if (!NUMBERS[key]) return false;
    if (key === 'ms') step.ms = Math.round(app.num(input.value, finiteOr(step.ms, NUMBERS.ms.def), 1, 600000));
    else keepNumber(input, step, key, NUMBERS[key]);
    // The sizes tried go from the least to the most.
    const low = finiteOr(step.scale_min, 100);
    const high = finiteOr(step.scale_max, 100);
    if (key === 'scale_min' && low > high) keepChoice(step, 'scale_max', low, 100);
    if (key === 'scale_max' && high < low) keepChoice(step, 'scale_min', high, 100);
    return key.startsWith('scale') || key === 'ms';
  }

  function act(control, step, index) {
    if (control.dataset.partAction !== 'choose') return null;
    choosePicture(index);
    return null;
  }

  // ---- where pictures come from ----

  function base64Of(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  }

  const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

  // A picture as the step keeps it: a PNG's own bytes, or any other picture
  // the browser reads written as PNG at its own size (never made smaller).
  async function pictureText(blob) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    if (PNG_SIGNATURE.every((b, i) => bytes[i] === b)) return base64Of(bytes);
    let bitmap;
    try {
      bitmap = await createImageBitmap(blob);
    } catch (err) {
      throw new Error(T.steps.notAPicture);
    }
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!png) throw new Error(T.steps.notAPicture);
    return base64Of(new Uint8Array(await png.arrayBuffer()));
  }

  // Puts the picture into step `index`, or into a new step at the end, and
  // saves at once: a picture the agent refuses is taken out again, with its words.
  async function takePicture(blob, index) {
    let image;
    try {
      image = await pictureText(blob);
    } catch (err) {
      app.toastFailure(T.steps.pictureFailed, err);
      return;
    }
    const before = JSON.stringify(state.events);
    const existing = index >= 0 && isRecord(state.events[index]) && state.events[index].type === 'wait_image';
    if (existing) state.events[index].image = image;
    else state.events.push({ ...app.config.NEW_PICTURE_WAIT, image });
    closePicker();
    app.markEdited();
    app.renderTimeline(`${existing ? index : state.events.length - 1}-${PART}-image`);
    try {
      await app.syncEvents();
      app.toast(existing ? T.steps.pictureChanged : T.steps.pictureAdded);
    } catch (err) {
      state.events = JSON.parse(before);
      app.markEdited();
      app.renderTimeline();
      app.toastFailure(T.steps.pictureFailed, err);
    }
  }

  function choosePicture(index) {
    pictureFor = index;
    const input = $('pictureFile');
    input.value = '';
    input.click();
  }

  function openPicker() {
    pictureFor = -1;
    $('pictureSource').hidden = false;
    $('pictureSource').focus();
  }

  function closePicker() {
    $('pictureSource').hidden = true;
  }

  function firstPicture(items) {
    for (const item of items || []) {
      const file = item.kind === 'file' || item instanceof File ? (item.getAsFile ? item.getAsFile() : item) : null;
      if (file && (!file.type || file.type.startsWith('image/'))) return file;
    }
    return null;
  }

  // Where a paste or a drop lands: a step's picture, or the new step's box.
  function targetOf(node) {
    const box = node && node.closest && node.closest('[data-picture-for], #pictureSource');
    if (!box) return null;
    return box.id === 'pictureSource' ? -1 : Number(box.dataset.pictureFor);
  }

  function onPaste(event) {
    if (state.route !== 'timeline') return;
    let target = targetOf(document.activeElement);
    if (target === null && !$('pictureSource').hidden) target = -1;
    if (target === null) return;
    const file = firstPicture(event.clipboardData && event.clipboardData.items);
    if (!file) {
      app.toast(T.steps.noPictureToPaste);
      return;
    }
    event.preventDefault();
    takePicture(file, target);
  }

  function onDrop(event) {
    const target = targetOf(event.target);
    if (target === null) return;
    event.preventDefault();
    event.target.closest('[data-picture-for], #pictureSource').classList.remove('dropping');
    const file = firstPicture(event.dataTransfer && event.dataTransfer.files);
    if (file) takePicture(file, target);
    else app.toast(T.steps.notAPicture);
  }

  function onDragOver(event) {
    const target = targetOf(event.target);
    if (target === null) return;
    event.preventDefault();
    event.target.closest('[data-picture-for], #pictureSource').classList.add('dropping');
  }

  function onDragLeave(event) {
    const box = event.target.closest && event.target.closest('[data-picture-for], #pictureSource');
    if (box) box.classList.remove('dropping');
  }

  function onFileChosen(event) {
    const file = event.target.files && event.target.files[0];
    if (file) takePicture(file, pictureFor);
  }

  // The box a new picture wait's picture goes into, under the add buttons,
  // and the file field every choice of a picture file goes through.
  function buildPicker() {
    const box = el('div', 'picture-source');
    box.id = 'pictureSource';
    box.tabIndex = -1;
    box.hidden = true;
    box.setAttribute('role', 'group');
    const text = el('p', 'picture-source-text', T.steps.pictureSource);
    text.id = 'pictureSourceText';
    box.setAttribute('aria-labelledby', text.id);
    const choose = app.button('btn soft', T.steps.pictureChoose, { id: 'pictureChoose' });
    const cancel = app.button('btn quiet', T.steps.pictureCancel, { id: 'pictureCancel' });
    const file = el('input', 'file-input');
    Object.assign(file, { type: 'file', id: 'pictureFile', accept: 'image/png,image/*', hidden: true });
    box.append(text, choose, cancel, file);
    document.querySelector('#view-timeline .timeline-add').after(box);
    choose.addEventListener('click', () => choosePicture(-1));
    cancel.addEventListener('click', closePicker);
    file.addEventListener('change', onFileChosen);
  }

  app.stepParts.push({ name: PART, render, change, act });
  const view = $('view-timeline');
  app.addStepButton('addTimelinePicture', T.steps.addPicture, openPicker);
  buildPicker();
  document.addEventListener('paste', onPaste);
  view.addEventListener('dragover', onDragOver);
  view.addEventListener('dragleave', onDragLeave);
  view.addEventListener('drop', onDrop);
})();
