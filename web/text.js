// text.js: every text the page's script shows, in one table (the rest is in index.html).
'use strict';

// A text with a part that changes is a function of that part. Texts that name
// the desktop take its name, `d`: "Windows", or "Linux" beside a Linux agent.
(() => {
  const app = window.Orvane || (window.Orvane = {});

  // The final consonant of a name ending in a Hangul syllable (0 for none,
  // 8 for ㄹ), or -1 for a name that ends otherwise.
  const finalOf = (name) => {
    const code = name.charCodeAt(name.length - 1) - 0xac00;
    return code >= 0 && code < 11172 ? code % 28 : -1;
  };
  // A key's name takes its particles as it is read aloud: 으로 after a final
  // consonant other than ㄹ (F10 "십", 6 "육", M "엠", "버튼"), else 로; 을
  // after any final consonant (8 "팔", R "알", "버튼"), else 를.
  const ro = (key) => {
    const final = finalOf(key);
    if (final >= 0) return final === 0 || final === 8 ? '로' : '으로';
    return /[036MN]$/.test(key) ? '으로' : '로';
  };
  // A mark's name takes its particle the same way ("처음"으로, "다시 시도"로).
  const markRo = ro;
  const eul = (key) => {
    const final = finalOf(key);
    if (final >= 0) return final ? '을' : '를';
    return /[013678LMNR]$/.test(key) ? '을' : '를';
  };
  // The mouse buttons that can be global keys, by the agent's names.
  const mouseButtons = { MouseMiddle: '마우스 가운데 버튼', MouseBack: '마우스 뒤로 버튼', MouseForward: '마우스 앞으로 버튼' };
  // A global key's name as the page shows it: the agent's, with a mouse
  // button called by its Korean name ("Ctrl+마우스 가운데 버튼").
  const keyShown = (name) => {
    const key = String(name);
    const base = key.split('+').pop();
    return Object.prototype.hasOwnProperty.call(mouseButtons, base) ? key.slice(0, key.length - base.length) + mouseButtons[base] : key;
  };
  // The agent's words about keys, with the mouse buttons in them called by
  // their Korean names ("MouseBack 키를 두 곳에..." → "마우스 뒤로 버튼 키를...").
  const keysShownIn = (message) => String(message).replace(/\bMouse(Middle|Back|Forward)\b/g, (name) => mouseButtons[name]);
  // A reason as a sentence: a final full stop where it has none.
  // A score and its unit never part at a line's end: "61 %" with a no-break space.
  const percent = (score) => `${score}\u00a0%`;
  const sentence = (text) => (/[.!?。]$/.test(text) ? text : text + '.');
  // Steps of a kind the session cannot play, named by the first one.
  const sessionSteps = (what, count, step, reason) => `${step}번 단계부터 ${what} ${count}개는 이 세션에서 할 수 없어요. `
    + `${sentence(reason)} 실행하면 ${step}번 단계에서 멈춰요.`;

  // What a Windows key code is called: the names the global keys use (F1~F24,
  // A~Z, 0~9, Num0~Num9, as the agent writes them) and the other keys a
  // recording holds. One table for the step lists and the 단축키 panel.
  const keyNames = {
    8: 'Backspace', 9: 'Tab', 12: 'Clear', 13: 'Enter', 16: 'Shift', 17: 'Ctrl', 18: 'Alt', 19: 'Pause',
    20: 'CapsLock', 21: '한/영', 25: '한자', 27: 'Esc', 32: 'Space', 33: 'PageUp', 34: 'PageDown',
    35: 'End', 36: 'Home', 37: '←', 38: '↑', 39: '→', 40: '↓', 44: 'PrintScreen', 45: 'Insert',
    46: 'Delete', 91: '왼쪽 Win', 92: '오른쪽 Win', 93: '메뉴', 106: 'Num*', 107: 'Num+', 109: 'Num-',
    110: 'Num.', 111: 'Num/', 144: 'NumLock', 145: 'ScrollLock', 160: '왼쪽 Shift', 161: '오른쪽 Shift',
    162: '왼쪽 Ctrl', 163: '오른쪽 Ctrl', 164: '왼쪽 Alt', 165: '오른쪽 Alt', 186: ';', 187: '=',
    188: ',', 189: '-', 190: '.', 191: '/', 192: '`', 219: '[', 220: '\\', 221: ']', 222: "'",
  };
  for (let n = 0; n < 10; n++) {
    keyNames[48 + n] = String(n);
    keyNames[96 + n] = 'Num' + n;
  }
  for (let n = 0; n < 26; n++) keyNames[65 + n] = String.fromCharCode(65 + n);
  for (let n = 1; n <= 24; n++) keyNames[111 + n] = 'F' + n;

  app.text = {
    keyNames,
    ro,
    sentence,

    // A Wayland session (view-wayland.js).
    cannotRecord: '이 세션에서는 녹화할 수 없어요',
    copied: '복사했어요. 붙여 넣어 쓰세요.',
    copyByHand: '브라우저가 복사를 막았어요. 선택된 글을 Ctrl+C로 복사해 주세요.',
    eul,
    keyShown,
    keysShownIn,
    stepTypes: {
      click: '클릭',
      move: '마우스 이동',
      wait: '대기',
      scroll: '스크롤',
      mouse_down: '마우스 누름',
      mouse_up: '마우스 놓음',
      key_down: '키 누름',
      key_up: '키 놓음',
      click_here: '마우스 위치 클릭',
      wait_color: '화면 색 기다리기',
      type_text: '글자 입력',
      wait_image: '화면에서 그림 찾기',
      jump: '되돌아가기',
    },
    stepFields: {
      delay_ms: '간격(ms)',
      x: 'X',
      y: 'Y',
      ms: '대기(ms)',
      delta: '휠',
      key: '키',
      button: '버튼',
      color: '색',
      tolerance: '허용 차이',
      until: '기다릴 때',
      waitAtMost: '최대 대기(ms)',
    },
    buttonChoices: { left: '왼쪽', right: '오른쪽', middle: '가운데' },
    untilChoices: { appears: '색이 나타날 때까지', disappears: '색이 사라질 때까지' },

    // The connection and the shell.
    connected: (d) => `${d} 연결됨`,
    notConnectedAtStart: (d) => `${d} 미연결`,
    notConnected: '실행 도구 미연결',
    previewing: '디자인 체험 중',
    startFailed: '실행 도구가 연결되지 않았어요. 설치 후 다시 열어주세요.',
    installFirst: (d) => `${d} 실행 도구를 먼저 설치하고 실행해주세요.`,
    agentAbsent: (d) => `${d} 실행 도구가 연결되어 있지 않아요`,
    stopFirst: '현재 작업을 먼저 중지해 주세요.',
    agentError: '실행 오류: ',

    // Recording, runs and the overlay.
    recordStarted: (d) => `${d} 전체 화면 녹화를 시작했어요.`,
    stopped: '중지했어요.',
    playing: (key) => `실행 중이에요. ${key}${eul(key)} 누르면 멈출 수 있어요.`,
    // Where the desktop delivers no global key to the agent.
    playingStopByButton: '실행 중이에요. 중지 버튼이나 orvane --stop으로 멈출 수 있어요.',
    stopUnheard: (why) => `${sentence(why)} 실행은 중지 버튼이나 orvane --stop으로 멈출 수 있어요.`,
    overlayOpened: (d) => `${d} 화면에서 클릭 아이콘을 배치하고 Enter로 완료하세요.`,
    confirmRecord: '새로 녹화하면 현재 작업 내용이 바뀝니다. 계속할까요?',
    recordFailed: '녹화 시작 실패',
    stopFailed: '중지 실패',
    stoppedNoList: '중지했어요. 다만 작업 목록을 불러오지 못했어요: ',
    noPoints: '먼저 클릭할 위치를 추가해 주세요.',
    confirmClicksOnly: '현재 작업에 녹화된 다른 동작도 있어요. 자동 클릭만 남기고 실행할까요?',
    nothingRecorded: '녹화한 동작이 없어요.',
    playFailed: '실행 실패',
    overlayFailed: '위치 지정 실패',
    liveCount: (n) => `지금까지 ${n}개 동작`,
    // Where a run is, while it counts down and while it plays.
    progressCountdown: (seconds) => `${seconds}초 뒤에 시작해요`,
    progressPass: (pass, passes, step, steps) => `반복 ${pass} / ${passes} · 동작 ${step} / ${steps}`,
    progressTime: (played, left) => `지난 시간 ${played} · 남은 시간 ${left}`,

    // The preview's stand-ins for the agent.
    previewRecord: '체험 모드: 실제 PC 입력은 기록되지 않아요.',
    previewSample: '예시 동작 4개를 추가했어요 (실제 녹화 아님).',
    previewStopped: '체험 실행을 중지했어요.',
    previewRunEnded: '체험 실행이 끝났어요.',
    previewPlaying: '체험 모드: PC를 제어하지 않고 실행 상태만 보여드려요.',
    previewOverlay: '미리보기의 번호 아이콘을 드래그해 보세요.',
    previewNotSaved: '저장된 작업을 찾을 수 없어요',

    // Keeping the page's macro and the agent's in step.
    autosaveFailed: '자동 저장 실패',
    staleList: '작업 목록을 아직 받아오지 못했어요. 잠시 후 다시 해 주세요',

    // The record screen's state, by mode; an explanation names the stop key.
    modes: {
      recording: {
        status: '● 녹화 중',
        headline: '동작을 기록하고 있어요',
        explain: (key) => `평소처럼 작업한 뒤 ${key} 또는 녹화 끝내기를 눌러주세요.`,
      },
      playing: {
        status: '▶ 실행 중',
        headline: '매크로 실행 중이에요',
        explain: (key) => `${key}${ro(key)} 언제든 중지할 수 있어요.`,
      },
      overlay: {
        status: '✥ 위치 선택 중',
        headline: '녹화 시작을 눌러주세요',
        explain: () => '마우스 이동, 클릭, 키보드 입력을 기록할 수 있어요.',
      },
      idle: {
        status: '녹화 대기 중',
        headline: '녹화 시작을 눌러주세요',
        explain: () => '마우스 이동, 클릭, 키보드 입력을 기록할 수 있어요.',
      },
    },
    endRecord: '녹화 끝내기',
    startRecord: '녹화 시작',
    stopRun: '실행 중지',
    busy: '동작 중',
    ready: '실행 준비',

    // The click screen.
    clickSummary: (count, repeat) => `${count}곳을 ${repeat}번 반복해요`,
    addPoints: '클릭 위치를 추가하세요',
    coordinate: (n, axis) => `${n}번 ${axis} 좌표`,
    deletePoint: '위치 삭제',
    deleteNumbered: (n) => `${n}번 삭제`,
    noPointsYet: '아직 클릭할 위치가 없어요.',
    dragMarker: (n) => `${n}번 클릭 위치 드래그`,
    screenLabel: (width, height) => `미리보기 화면 · ${width} × ${height} 기준`,

    // What the agent tells about runs.
    waitingForModifiers: 'Ctrl, Shift, Alt 또는 Win 키가 눌려 있어 기다리는 중이에요. 키에서 손을 떼면 바로 시작해요.',
    latest: (ms) => `가장 늦은 동작은 ${ms}ms 늦었어요.`,
    runFailed: (took, error) => `마지막 실행이 ${took}초 만에 멈췄어요${error ? ': ' + error : '.'}`,
    stoppedBeforeStart: '마지막 실행은 시작 전에 멈췄어요.',
    runStopped: (took, planned, late) => `마지막 실행은 ${took}초 만에 멈췄어요 (그때까지 예정 ${planned}초). ${late}`,
    runDone: (took, planned, late) => `마지막 실행은 ${took}초 걸렸어요 (예정 ${planned}초). ${late}`,
    warnings: {
      offscreen: (count, x, y) => `위치 ${count}곳이 지금 화면 밖에 있어요 (첫 위치 ${x}, ${y}). `
        + '모니터 구성이 바뀌었다면 위치를 다시 정해 주세요.',
      wayland: () => 'Wayland 화면이에요. 입력은 X11 창에만 전달되고, 다른 창에서는 동작하지 않을 수 있어요.',
      color_met: (count, x, y) => `화면 색 기다리기 ${count}개는 지금 이미 조건이 맞아 기다리지 않고 넘어가요 (첫 위치 ${x}, ${y}). `
        + '색과 조건을 다시 확인해 주세요.',
      elevated: (count, x, y) => `위치 ${count}곳이 관리자 권한으로 실행 중인 창 위에 있어요 (첫 위치 ${x}, ${y}). `
        + '실행 도구도 관리자 권한으로 열어야 입력이 전달돼요.',
      // A picture the run waits to see that is not on the screen now, and one
      // it waits to see go that is: the first such step, its best place now.
      image_missing: (count, x, y, p) => `그림 찾기 ${count}개의 그림이 지금 화면에 보이지 않아요 `
        + `(${p.step}번: 가장 비슷한 곳 ${percent(p.score)} (${p.inWindow ? '창 안 ' : ''}${x}, ${y})). `
        + '실행하면 그림이 나타날 때까지 기다려요. 그림과 찾을 곳을 다시 확인해 주세요.',
      image_present: (count, x, y, p) => `그림 찾기 ${count}개의 그림이 지금 화면에 그대로 있어요 `
        + `(${p.step}번: ${p.inWindow ? '창 안 ' : ''}${x}, ${y}에서 ${percent(p.score)}). `
        + '실행하면 그림이 사라질 때까지 기다려요.',
      // Steps this session cannot play: the first one's number and the
      // session's reason (the agent's words, else the page's own).
      session_color: (count, x, y, { step, reason }) => sessionSteps('화면 색 기다리기', count, step,
        reason || 'Wayland 세션에서는 다른 프로그램의 화면 색을 읽을 수 없어요'),
      session_image: (count, x, y, { step, reason }) => sessionSteps('그림 찾기', count, step,
        reason || 'Wayland 세션에서는 다른 프로그램의 화면을 볼 수 없어요'),
      session_window: (count, x, y, { step, reason }) => sessionSteps('창을 따라가는 단계', count, step,
        reason || 'Wayland 세션에서는 다른 프로그램의 창을 찾을 수 없어요'),
      // A window the macro's steps follow that is not open now, one of a
      // program run as administrator, and steps sent to their window where
      // this desktop cannot send them; the macro pressing the stop key.
      window_missing: (count, x, y, { window }) => `${window} 창이 지금 열려 있지 않아요 (이 창의 동작 ${count}개). `
        + '실행하면 창이 열릴 때까지 기다려요.',
      window_elevated: (count, x, y, { window }) => `${window} 창이 관리자 권한으로 실행 중이에요 (이 창의 동작 ${count}개). `
        + '실행 도구도 관리자 권한으로 열어야 입력이 전달돼요.',
      background_unsupported: (count) => `창에 직접 보내기로 정한 동작 ${count}개는 이 데스크톱에서 보낼 수 없어요. `
        + '실행하면 그 동작에서 멈춰요. 창에 직접 보내기를 끄면 보통 입력으로 실행돼요.',
      stop_key: (count, x, y, { step, key }) => `긴급 중지 키(${keysShownIn(key)})를 누르는 동작이 ${count}개 있어요 (첫 동작 ${step}번). `
        + '실행하면 그 동작에서 모든 실행이 멈춰요.',
    },
    hooksRestoredOnce: '녹화가 잠시 끊겨 다시 연결했어요. 끊긴 사이의 동작은 빠졌을 수 있어요.',
    hooksRestored: (times) => `녹화가 ${times}번 끊겨 다시 연결했어요. 끊긴 사이의 동작은 빠졌을 수 있어요.`,

    // The record screen's summary.
    recordedCount: (count) => `${count}개의 동작이 기록되어 있어요.`,
    nothingYet: '아직 기록된 동작이 없어요.',
    recordHint: '녹화를 완료하면 내용이 여기에 표시돼요.',
    moreSteps: (count) => `외 ${count}개 동작`,

    // The library, export and import.
    libraryEmpty: '아직 저장한 작업이 없어요. 위에 이름을 적고 저장해 보세요.',
    load: '불러오기',
    remove: '삭제',
    askName: '이 작업의 이름을 입력해 주세요.',
    nameTooLong: '이름은 48자 이내로 입력해 주세요.',
    saved: (name) => `"${name}" 작업을 저장했어요.`,
    saveFailed: '저장 실패',
    confirmOverwrite: '저장하지 않은 변경 내용이 덮어써집니다. 불러올까요?',
    loadFailed: '불러오기 실패',
    loadedNoList: '작업을 불러왔지만 목록을 아직 받아오지 못했어요: ',
    loaded: '작업을 불러왔어요.',
    confirmDelete: (name) => `"${name}" 작업을 삭제할까요?`,
    rename: '이름 바꾸기',
    askNewName: '새 이름을 입력해 주세요.',
    renamed: (name) => `"${name}" 이름으로 바꿨어요.`,
    renameFailed: '이름 바꾸기 실패',
    nameTaken: (name) => `같은 이름의 작업이 이미 있어요: ${JSON.stringify(name)}`,
    confirmReplace: (name) => `"${name}" 작업이 이미 있어요. 지금 작업으로 바꿔 저장할까요?`,
    nameLeft: (left, max) => (left === max ? `${max}자까지 쓸 수 있어요.` : `${left}자 더 쓸 수 있어요.`),
    recordedAlongside: (count) => `녹화된 동작 ${count}개가 함께 있어요`,
    deleted: '저장된 작업을 삭제했어요.',
    libraryDeleted: (name) => `"${name}" 작업을 삭제했어요.`,
    macroKinds: { click: '클릭', record: '녹화' },
    macroInfo: (kind, steps) => `${kind} · 동작 ${steps}개`,
    // When a saved macro was saved, in the user's own time: "1월 3일 오후 4:10 저장".
    savedOn: (day, time) => `${day} ${time} 저장`,
    today: '오늘',
    monthDay: (month, date) => `${month}월 ${date}일`,
    yearMonthDay: (year, month, date) => `${year}년 ${month}월 ${date}일`,
    clock: (afternoon, hour, minutes) => `${afternoon ? '오후' : '오전'} ${hour}:${minutes}`,
    savedBack: (name) => `"${name}" 작업을 되살렸어요.`,
    deleteFailed: '삭제 실패',
    noStepList: '매크로 동작 목록이 없어요',
    tooManySteps: '동작은 최대 20,000개까지 가능해요',
    badSteps: '지원하지 않는 동작이나 대기 시간이 있어요',
    imported: '파일에서 작업을 불러왔어요.',
    importNotKept: '파일을 불러왔지만 너무 커서 이 브라우저에 보관하지 못했어요. 새로 고치면 사라져요.',
    importFailed: '읽기 실패',

    // The agent's own words for a macro or a run it refuses (the preview says the same).
    agentChecks: {
      unknownType: (type) => `지원하지 않는 동작 ${JSON.stringify(String(type))}`,
      badWait: '잘못된 대기 시간',
      badKey: '키 코드 범위 오류',
      badButton: '클릭 버튼 오류',
      badWheel: '스크롤 값 오류',
      badPoint: '화면 좌표 범위 오류',
      badCount: '클릭 횟수 오류',
      noPicture: '그림을 넣을 수 없는 동작',
      badColor: '색상 값 오류',
      badTolerance: '색상 허용 오차 범위 오류',
      badUntil: '색상 대기 조건 오류',
      tooMany: '최대 20,000개의 동작만 지원합니다',
      badPlay: '반복·속도·카운트다운 설정 오류',
      badJitter: '간격 변화는 0~1000ms로 입력하세요',
      badScatter: '위치 변화는 0~100px로 입력하세요',
    },

    // Undo.
    undoOffer: '되돌리기',
    undone: '되돌렸어요.',
    undoAfterRun: '실행이 끝나면 원래대로 되돌려 놓을게요.',
    reducedToClicks: (count) => `자동 클릭만 남기고 다른 동작 ${count}개를 지웠어요.`,
    stepDeleted: (n) => `${n}번 동작을 지웠어요.`,
    pointDeleted: (n) => `${n}번 클릭 위치를 지웠어요.`,

    // The step editor.
    stepActions: { up: '위로', down: '아래로', delete: '삭제' },
    numbered: (n, title) => `${n}번 ${title}`,
    noSteps: '아직 동작이 없어요. 위의 버튼으로 추가해 보세요.',
    firstRows: (rows, total) => `처음 ${rows}개 동작만 표시 중 (전체 ${total}개)`,
    applied: '수정사항을 적용했어요.',
    applyFailed: '수정사항 적용 실패',
    confirmClear: '현재 작업의 모든 동작을 삭제할까요?',

    // Clicks where the mouse is, and runs that vary.
    clickHereSummary: (repeat) => `마우스가 있는 곳을 ${repeat}번 클릭해요`,
    confirmClickHere: '정해 둔 클릭 위치와 다른 동작은 지우고, 마우스가 있는 곳을 클릭할까요?',
    variedBy: (jitter, scatter) => [jitter ? `간격 ±${jitter}ms` : '', scatter ? `위치 ${scatter}px` : '']
      .filter(Boolean).join(', ') + ' 안에서 조금씩 다르게 했어요.',
    previewColorWaits: (count) => `체험 모드: 화면 색 기다리기 ${count}개는 1초 뒤 조건이 맞은 것으로 쳐요.`,

    // Global keys. A key's name takes 으로 or 로 as it is read aloud.
    keyStartsAndStops: (key) => `${key}${ro(key)} 시작하고 멈춰요`,
    keyRecords: (key) => `${key}${ro(key)} 녹화를 시작하고 끝내요`,
    hotkeyActions: { play: '실행 시작·멈춤', record: '녹화 시작·끝', stop: '긴급 중지' },
    macroKey: (name) => `"${name}" 작업`,
    noKey: '없음',
    pressKey: '키를 눌러 주세요…',
    keyFieldLabel: (label, key) => `${label} 단축키: ${key || '없음'}`,
    clearKey: '단축키 지우기',
    clearKeyOf: (label) => `${label} 단축키 지우기`,
    keySet: (label, key) => `${label} 단축키를 ${key}${ro(key)} 정했어요.`,
    keyCleared: (label) => `${label} 단축키를 지웠어요.`,
    keyFailed: '단축키 지정 실패',
    keyNotAllowed: 'F1~F24, A~Z, 0~9, 숫자 키패드 키와 마우스 가운데·뒤로·앞으로 버튼을 쓸 수 있어요. Ctrl·Alt·Shift·Win과 함께 눌러도 돼요.',
    middleAlone: '마우스 가운데 버튼은 브라우저와 편집기에서 혼자 눌러 쓰는 버튼이라, Ctrl·Alt·Shift·Win 중 하나를 누른 채로 눌러 주세요.',
    // The play key and a macro's key in hold mode: the run lasts while the key is held.
    keyHoldsRun: (key) => `${key}${eul(key)} 누르고 있는 동안만 실행하고, 떼면 멈춰요`,
    holdChoice: '누르고 있는 동안만',
    holdChoiceOf: (label) => `${label} 단축키를 누르고 있는 동안만 실행`,
    holdNeedsPlainKey: 'Ctrl·Alt·Shift·Win 없이 누르는 키에서만 쓸 수 있어요',
    holdNoMouse: '마우스 버튼에서는 쓸 수 없어요',
    holdSet: (label, key) => `이제 ${key}${eul(key)} 누르고 있는 동안만 ${label === null ? '실행해요' : `"${label}" 작업을 실행해요`}.`,
    holdCleared: (label, key) => `이제 ${key}${ro(key)} ${label === null ? '실행을' : `"${label}" 작업을`} 시작하고 멈춰요.`,
    // The preview's words for the hold mode the agent refuses.
    holdRefused: (key) => `${key} 키는 누르고 있는 동안만 모드로 쓸 수 없어요. 실행은 Ctrl, Alt, Shift, Win이 눌려 있는 동안 첫 입력을 기다리니, 조합키 없는 키를 지정해 주세요`,
    holdRefusedButton: (key) => `${key} 버튼은 누르고 있는 동안만 모드로 쓸 수 없어요`,
    holdWithoutKey: (name) => `단축키가 없는 매크로예요: "${name}"`,

    // The click screen's action: a click, or a key pressed instead.
    clickKeyWaiting: '누를 키를 눌러 주세요…',
    clickKeyFieldLabel: (key) => `누를 키: ${key}`,
    clickKeySet: (key) => `누를 키를 ${key}${ro(key)} 정했어요.`,
    clickKeyNotAllowed: '이 키는 누를 키로 정할 수 없어요. 다른 키를 눌러 주세요.',
    clickKeyNoButton: '마우스 버튼은 누를 키로 정할 수 없어요. 키보드의 키를 눌러 주세요.',
    // `times`: how long the run goes on ("10번", "멈출 때까지", "10분 동안").
    keySummary: (key, presses, times) => (presses > 1
      ? `${key} 키를 한 번에 ${presses}번씩, ${times} 반복해서 눌러요`
      : `${key} 키를 ${times} 눌러요`),
    repeatTimes: (repeat) => `${repeat}번`,
    previewKeyRun: (key) => `체험 모드: PC를 제어하지 않고 ${key} 키를 누르는 것처럼 보여드려요.`,
    previewKeyPresses: (key, count) => `체험: ${key} 키를 ${count}번 눌렀어요`,
    reportKey: (key) => `누른 키: ${key}.`,
    // Keys the agent refuses because they would take typing or a system
    // shortcut away from every program while it waits, in its words: what
    // the key is for, and the refusal of a new one.
    stolenTyping: '글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요',
    stolenShortcut: (use) => `${use}에 쓰는 시스템 단축키예요`,
    shortcutUses: {
      'Ctrl+C': '복사', 'Ctrl+V': '붙여넣기', 'Ctrl+X': '잘라내기', 'Ctrl+Z': '실행 취소', 'Ctrl+Y': '다시 실행',
      'Ctrl+A': '모두 선택', 'Ctrl+S': '저장', 'Alt+F4': '창 닫기', 'Win+L': '화면 잠금', 'Win+D': '바탕 화면 보기',
    },
    keyRefused: (key, why) => `${key} 키는 단축키로 지정할 수 없어요. ${why}`,
    keyOnStopKey: (key, stop) => `${key} 키는 긴급 중지 키(${stop})와 겹쳐서 지정할 수 없어요. 긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요`,
    keyWarningLabel: '주의',
    stopKeyInMacro: (key) => `긴급 중지 키(${key})를 누르는 동작이 있어요. 실행하면 그 동작에서 모든 실행이 멈춰요.`,
    hotkeysUnknown: '단축키 목록을 읽지 못했어요',
    // The preview's words for what the agent refuses.
    keyTwice: (key) => `${key} 키를 두 곳에 지정할 수 없어요`,
    stopKeyNeeded: '긴급 중지 단축키는 비워 둘 수 없어요',
    notInLibrary: (name) => `라이브러리에 없는 매크로예요: "${name}"`,

    // The window a step's point belongs to.
    windows: {
      line: (name) => `창: ${name}`,
      unnamed: '이름 없는 창',
      exe: '프로그램',
      cls: '창 종류',
      title: '제목',
      titleMatch: '제목 비교',
      titleMatches: { any: '보지 않음', exact: '똑같을 때', contains: '들어 있을 때' },
      waitMs: '창 기다림(ms)',
      background: '창에 직접 보내기 (마우스를 움직이지 않음)',
      clear: '창 지우기',
      cleared: '창 지정을 지웠어요. 이제 화면 전체의 위치로 동작해요.',
      // A window given to a step that has none.
      choose: '창 지정',
      pick: '어느 창인가요?',
      pickFirst: '창을 고르세요',
      typed: '직접 입력…',
      askExe: '프로그램 파일 이름을 적어 주세요 (예: notepad.exe)',
      chosen: '창을 지정했어요. 이제 이 창 안의 위치로 동작해요.',
      noneOpen: '지금 열린 창이 없어요. 프로그램 이름을 직접 입력할 수 있어요.',
      listFailed: '창 목록을 가져오지 못했어요',
      // The agent's words for a window target it refuses.
      agent: {
        notHere: '창을 지정할 수 없는 동작',
        long: '창 정보가 너무 깁니다',
        titleMatch: '창 제목 비교 방식 오류',
        which: '창 대상 오류: 프로그램이나 창 종류가 필요합니다',
        wait: '창 대기 시간 오류',
        origin: '창 위치 범위 오류',
      },
      previewWindows: (count) => `체험 모드: 창 ${count}개는 바로 찾은 것으로 쳐요.`,
      // The run report: each window the run looked for.
      seen: (name, found, moved, waited) => `창 ${name}: ` + [
        found ? '찾았어요' : '찾지 못했어요',
        moved ? '옮겨져 있어 새 위치에 맞췄어요' : '',
        waited ? `${waited}초 기다렸어요` : '',
      ].filter(Boolean).join(', ') + '.',
    },

    // Marks, jumps and what a wait does when it succeeds or times out.
    flow: {
      addJump: '+ 되돌아가기',
      label: '이름표',
      autoLabel: (n) => `구간 ${n}`,
      jumpTo: '갈 곳',
      times: '횟수(0은 멈출 때까지)',
      jumpLine: (to, times) => {
        if (times === 0) return `↩ '${to}'${markRo(to)} 돌아가기 · 멈출 때까지 계속`;
        return `↩ '${to}'${markRo(to)} ${times === 1 ? '한 ' : times}번 돌아가기`;
      },
      // A jump to a mark further down skips the steps between.
      skipLine: (to, times) => {
        if (times === 0) return `↪ '${to}'${markRo(to)} 매번 건너뛰기`;
        return `↪ '${to}'${markRo(to)} ${times === 1 ? '' : times + '번 '}건너뛰기`;
      },
      toLabel: (label) => `'${label}'${markRo(label)}`,
      toStep: (n) => `${n}번 동작으로`,
      missingLabel: (label) => `'${label}'${markRo(label)} (이름표 없음)`,
      pickByNumber: '번호로 고르기…',
      askStep: (count) => `몇 번 동작으로 갈까요? (1~${count})`,
      timedOut: '못 찾으면 →',
      found: '찾으면 →',
      // A step that waits for its window alone.
      windowTimedOut: '창을 못 찾으면 →',
      windowFound: '창을 찾으면 →',
      onTimeout: { fail: '실행 멈추기', next: '다음 동작으로', end: '실행 끝내기' },
      onFound: { next: '다음 동작으로' },
      labelTaken: (label) => `'${label}' 이름표는 이미 다른 동작에 있어요.`,
      labelInUse: (label) => `'${label}'${markRo(label)} 가는 동작이 있어서 이름표를 지울 수 없어요.`,
      nothingToRepeat: '먼저 되풀이할 동작을 추가해 주세요.',
      // The agent's words for marks, jumps and outcomes it refuses.
      agent: {
        badLabel: '이름표에 넣을 수 없는 글자가 있어요',
        longLabel: '이름표는 40자까지 넣을 수 있어요',
        outcome: (what) => `${what} 할 일 오류`,
        noMark: '이동할 이름표를 정하세요',
        markNotUsed: '이동하지 않는 결과에는 이름표를 넣을 수 없어요',
        times: '반복 횟수는 0~10000으로 입력하세요 (0은 멈출 때까지)',
        noJump: '이동 설정을 넣을 수 없는 동작',
        noOutcome: '대기 결과를 정할 수 없는 동작',
        twice: (n, label) => `이름표가 ${n}번 동작과 같아요 ('${label}')`,
        noSuchMark: (label) => `이동할 이름표를 찾을 수 없어요 ('${label}')`,
        spins: (label) => `반복 구간('${label}'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요`,
      },
      previewTimeouts: (count) => `체험 모드: '못 찾으면'을 정한 대기 ${count}개는 1초 뒤 시간이 다 된 것으로, 다른 대기는 찾은 것으로 쳐요.`,
    },

    // How long a run goes on instead of its count: until stopped, or for
    // some minutes (run-length.js), and what the run report tells of a
    // flow's jumps and outcomes (runs-flow.js).
    length: {
      clickSummary: (count, how) => `${count}곳을 ${how} 반복해요`,
      hereSummary: (how) => `마우스가 있는 곳을 ${how} 클릭해요`,
      untilStopped: '멈출 때까지',
      forMinutes: (minutes) => `${minutes}분 동안`,
      // While it plays: the pass under way and how long it still goes on.
      progressPass: (pass, step, steps, how) => `${pass}번째 반복 · 동작 ${step} / ${steps} · ${how}`,
      progressPlayed: (played) => `지난 시간 ${played}`,
      hours: (h, m) => (m ? `${h}시간 ${m}분` : `${h}시간`),
      minutes: (m) => `${m}분`,
      seconds: (s) => `${s}초`,
      // The agent's words for a length it refuses.
      agentBoth: "'멈출 때까지'와 '몇 분 동안'은 함께 고를 수 없어요",
      agentMinutes: '반복 시간은 1~1440분으로 입력하세요',
    },
    flowReport: {
      played: (n) => `동작 ${n}개를 했어요.`,
      loop: (to, passes) => `'${to}' 구간을 ${passes}번 반복했어요.`,
      skipped: (to, times) => `'${to}'${markRo(to)} ${times}번 건너뛰었어요.`,
      went: (to, times) => `'${to}'${markRo(to)} ${times}번 갔어요.`,
      // What a wait's rule did, each counted: n is the wait's step number.
      timeoutJump: (n, to, times) => `${n}번째 동작: 못 찾아서 '${to}'${markRo(to)} ${times}번 갔어요.`,
      timeoutNext: (n, times) => `${n}번째 동작: 못 찾아서 다음 동작으로 ${times}번 넘어갔어요.`,
      timeoutEnd: (n) => `${n}번째 동작: 못 찾아서 실행을 끝냈어요.`,
      foundJump: (n, to, times) => `${n}번째 동작: 찾아서 '${to}'${markRo(to)} ${times}번 갔어요.`,
      more: (n) => `그 밖에 ${n}가지가 더 있어요.`,
      // The first outcomes in the order they came, each in short.
      inOrder: (items, more) => `처음부터 차례로: ${items.join(', ')}${more ? ' …' : '.'}`,
      timedOutTo: (n, to) => `${n}번째 동작 못 찾음 → ${to}`,
      foundTo: (n, to) => `${n}번째 동작 찾음 → ${to}`,
      next: '다음 동작',
      end: '끝',
    },

    // The step families beyond the plain fields (view-steps-*.js) and what
    // the preview shows of them.
    steps: {
      addText: '+ 글자 입력',
      addPicture: '+ 화면에서 그림 찾기',
      text: '입력할 글자',
      textPlaceholder: '여기에 입력할 글자를 적어 주세요',
      charDelay: '글자 간격(ms)',
      doubleClick: '두 번 클릭',
      previewTyping: '체험 화면에 입력 중',

      // Picture waits.
      pictureBox: (n) => `${n}번 동작의 찾을 그림: 여기에 붙여넣거나(Ctrl+V) 그림 파일을 끌어다 놓으세요`,
      pictureAlt: '찾을 그림',
      pictureSource: '찾을 그림을 붙여넣거나(Ctrl+V), 그림 파일을 고르거나, 여기에 끌어다 놓아 주세요. 화면을 캡처한 그림이면 돼요.',
      pictureChoose: '그림 파일 고르기',
      pictureCancel: '취소',
      noPicture: '그림 없음',
      changePicture: '그림 바꾸기',
      area: '찾을 곳',
      areaChoices: { screen: '화면 전체', rect: '정한 영역' },
      windowAreaChoices: { screen: '창 전체', rect: '창 안의 정한 영역' },
      width: '너비',
      height: '높이',
      threshold: '일치 기준(%)',
      scaleMin: '크기 최소(%)',
      scaleMax: '크기 최대(%)',
      until: '기다릴 때',
      pictureUntil: { appears: '그림이 나타날 때까지', disappears: '그림이 사라질 때까지' },
      waitAtMost: '최대 대기(ms)',
      action: '찾은 곳에서',
      actions: { none: '그대로 두기', click: '클릭', double_click: '두 번 클릭', right_click: '오른쪽 클릭', move: '마우스만 옮기기' },
      offsetX: '중심에서 X',
      offsetY: '중심에서 Y',
      pictureAdded: '찾을 그림을 넣었어요.',
      pictureChanged: '찾을 그림을 바꿨어요.',
      pictureFailed: '그림을 넣지 못했어요',
      notAPicture: '그림 파일이 아니에요. PNG나 JPG 그림을 골라 주세요.',
      noPictureToPaste: '붙여넣을 그림이 없어요. 화면을 캡처한 뒤 다시 붙여넣어 주세요.',
      previewWaits: (colors, pictures) => '체험 모드: ' + [colors ? `화면 색 기다리기 ${colors}개` : '', pictures ? `그림 찾기 ${pictures}개` : '']
        .filter(Boolean).join(', ') + '는 1초 뒤 조건이 맞은 것으로 쳐요.',
      pictureMissed: (step, score, x, y) => `${step}번 그림은 찾지 못했어요: 가장 비슷한 곳 ${percent(score)} (${x}, ${y}).`,
      // Beside the report: the picture looked for and what its area showed;
      // beside the warnings before a run: what the area shows now.
      missed: {
        title: (step) => `${step}번 그림을 찾던 곳이에요`,
        wanted: '찾던 그림',
        seen: '찾을 곳에서 마지막으로 본 화면',
        seenBest: (score) => `찾을 곳에서 마지막으로 본 화면 · 네모가 가장 비슷했던 곳(${percent(score)})이에요`,
      },
      checked: {
        title: (step) => `${step}번 그림을 찾을 곳이 지금 이렇게 보여요`,
        wanted: '찾을 그림',
        seen: '찾을 곳의 지금 화면',
        seenBest: (score) => `찾을 곳의 지금 화면 · 네모가 가장 비슷한 곳(${percent(score)})이에요`,
      },
      // The agent's words for a text it cannot type and a picture it cannot
      // take, as the preview tells them.
      agentTyping: {
        delay: '글자 간격 범위 오류',
        encoding: '입력할 글자의 UTF-8 인코딩 오류',
        tooLong: '최대 10,000자까지만 입력할 수 있습니다',
        control: (n) => `입력할 수 없는 제어 문자 (${n}번째 글자)`,
      },
      agentPicture: {
        none: '찾을 그림이 없어요',
        file: '그림 파일이 너무 커요 (최대 128KB)',
        text: '그림 데이터 오류 (data: 없이 base64로 된 PNG여야 해요)',
        damaged: '그림을 읽을 수 없어요 (PNG가 아니거나 손상된 파일이에요)',
        size: '그림이 너무 커요 (최대 512×512 픽셀)',
        area: '찾을 영역 범위 오류',
        threshold: '그림 일치 기준 범위 오류 (50~100%)',
        scale: '그림 크기 범위 오류 (50~200%)',
        until: '그림 대기 조건 오류',
        action: '그림 동작 오류',
        actionGone: '그림 동작 오류: 사라지기를 기다리는 그림에서는 동작할 수 없어요',
        count: '그림은 한 매크로에 최대 200개까지 넣을 수 있어요',
        data: '그림 데이터는 한 매크로에 모두 합쳐 최대 1MiB까지 넣을 수 있어요',
      },
    },
  };
})();
