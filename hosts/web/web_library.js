// The page's side of the web host (linked with --js-library): the functions
// the C++ host calls (web_*), and WebPage, which runs the page: it starts the
// program, turns keys, touches and the wheel into input events for it (in a
// view, a drag, the wheel and Page Up or Down are scrolls by a number of
// lines, which the host holds Up or Down for), wakes it from its sleep when
// input arrives, puts its frames on the canvas and its console in the console
// panel, names the piece a view shows, adds the user's files to the folder
// the program lists, and toggles full screen. As a gallery's viewer (the
// gallery marks its copy of the page) it shows the gallery's piece only.

mergeInto(LibraryManager.library, {
  $WebPage__deps: ['$FS'],
  $WebPage__postset: 'WebPage.boot();',
  $WebPage: {
    // Set 1 scan code of each key the page passes on, by KeyboardEvent.code.
    scanCodes: null,
    // The keys the program holds down, by KeyboardEvent.code, so that they
    // come up when the page loses the keyboard.
    heldKeys: null,
    // Input for the program: [kind, scan code, modifiers]; kind 0 key down,
    // 1 key up, 2 close.
    queue: [],
    // Where the host reads the number of events in the queue.
    queueCountPointer: 0,
    // Resumes the sleeping program (null while it runs or has ended).
    wakeUp: null,
    timer: 0,
    running: false,
    // The run to start once the current one has ended: {file, mode}.
    nextRun: null,
    // The run the page's address asks for: index.html?file=NAME&mode=small;
    // NAME may be the URL of a file of the same site (fetchArt).
    firstRun: null,
    // Back to the page that opened a fetched file, shown when the run ends.
    backLink: null,
    touch: null,
    // A view's scroll loop runs (the host says so): drags, the wheel and the
    // page keys scroll it, and the close button shows.
    viewShown: false,
    // The page is a gallery's viewer: no files of the user's.
    gallery: false,
    // The part of a line the wheel has moved and no scroll has carried yet.
    wheelLines: 0,
    context: null,
    image: null,
    imagePointer: 0,
    // Frames put on the canvas since the page loaded.
    framesDrawn: 0,

    boot: function() {
      Module['onRuntimeInitialized'] = function() { WebPage.start(); };
    },

    element: function(id) { return document.getElementById(id); },

    start: function() {
      var canvas = WebPage.element('display');
      WebPage.context = canvas.getContext('2d', {alpha: false});
      WebPage.scanCodes = new Map();
      WebPage.heldKeys = new Map();
      var names = WebPage.pcKeyNames();
      Object.keys(names).forEach(function(code) {
        var scan = ccall('WebScanCode', 'number', ['string'], [names[code]]);
        if (scan !== 0) WebPage.scanCodes.set(code, scan);
      });
      window.addEventListener('keydown', function(event) { WebPage.onKey(event, true); });
      window.addEventListener('keyup', function(event) { WebPage.onKey(event, false); });
      window.addEventListener('blur', WebPage.releaseKeys);
      WebPage.gallery = document.querySelector('meta[name="tessarin-viewer"][content="gallery"]') !== null;
      if (WebPage.gallery) {
        WebPage.element('open').remove();
        WebPage.element('files').remove();
        WebPage.refuseDrops();
      } else {
        WebPage.listenForFiles();
      }
      WebPage.listenForTouches(WebPage.element('stage'));
      WebPage.element('stage').addEventListener('wheel', WebPage.onWheel, {passive: false});
      WebPage.element('close').addEventListener('click', WebPage.closeView);
      WebPage.element('fullscreen').addEventListener('click', function(event) {
        event.currentTarget.blur();
        WebPage.toggleFullScreen();
      });
      WebPage.element('restart').addEventListener('click', function(event) {
        event.currentTarget.blur();
        WebPage.startRun(WebPage.firstRun);
      });
      var parameters = new URLSearchParams(location.search);
      WebPage.firstRun = {file: parameters.get('file') || '', mode: parameters.get('mode') || ''};
      FS.chdir('/art');
      WebPage.fetchArt(WebPage.firstRun).then(function(run) {
        WebPage.firstRun = run;
        WebPage.startRun(run);
      });
    },

    // A file the page's folder does not hold, named by a URL of the page's
    // own site (a gallery's viewer/?file=../art/...), is fetched into the
    // folder and viewed under the last part of its path (artName); one that
    // cannot be fetched is left to the program's own "not found".
    fetchArt: function(run) {
      if (run.file === '' || FS.analyzePath('/art/' + run.file).exists) return Promise.resolve(run);
      var url = null;
      var name = null;
      try {
        url = new URL(run.file, location.href);
        name = WebPage.folderName(decodeURIComponent(WebPage.artName(url.pathname)));
      } catch (error) {
        return Promise.resolve(run);
      }
      if (url.origin !== location.origin || name === null) return Promise.resolve(run);
      // The program's command line ends a name at a blank.
      name = ccall('WebCarriableName', 'string', ['string'], [name]);
      return fetch(url).then(function(response) {
        if (!response.ok) throw new Error(response.status);
        return response.arrayBuffer();
      }).then(function(data) {
        FS.writeFile('/art/' + name, new Uint8Array(data));
        WebPage.addBackLink();
        return {file: name, mode: run.mode};
      }, function() { return run; });
    },

    // The last part of a path, but a gallery keeps a picture's art as ~art in
    // the picture's folder, which bears the picture's name.
    artName: function(pathname) {
      var parts = pathname.split('/');
      var last = parts.pop();
      return WebPage.gallery && last === '~art' && parts.length > 0 ? parts.pop() : last;
    },

    addBackLink: function() {
      var back = null;
      try {
        back = new URL(document.referrer);
      } catch (error) {
        return;
      }
      if (back.origin !== location.origin) return;
      var link = document.createElement('a');
      link.id = 'back';
      link.href = back.href;
      link.textContent = 'Back';
      link.hidden = true;
      WebPage.element('toolbar').prepend(link);
      WebPage.backLink = link;
    },

    // KeyboardEvent.code to the names of the PC keys (US layout).
    pcKeyNames: function() {
      var names = {
        Escape: 'Esc', Minus: '-', Equal: '=', Backspace: 'Backspace', Tab: 'Tab',
        BracketLeft: '[', BracketRight: ']', Enter: 'Enter', NumpadEnter: 'Enter',
        Semicolon: ';', Quote: "'", Backquote: '`', Backslash: '\\', Comma: ',',
        Period: '.', Slash: '/', Space: 'Space', Home: 'Home', ArrowUp: 'Up',
        PageUp: 'PageUp', ArrowLeft: 'Left', ArrowRight: 'Right', End: 'End',
        ArrowDown: 'Down', PageDown: 'PageDown', Insert: 'Insert', Delete: 'Delete'
      };
      'abcdefghijklmnopqrstuvwxyz'.split('').forEach(function(letter) {
        names['Key' + letter.toUpperCase()] = letter;
      });
      for (var n = 0; n <= 9; ++n) names['Digit' + n] = String(n);
      for (var f = 1; f <= 10; ++f) names['F' + f] = 'F' + f;
      return names;
    },

    // ---- runs ------------------------------------------------------------

    startRun: function(run) {
      if (WebPage.running) {
        // The program ends as when its window is closed; the next run
        // follows at once.
        WebPage.nextRun = run;
        WebPage.push(2, 0, 0);
        return;
      }
      WebPage.running = true;
      WebPage.queue = [];
      WebPage.countQueue();
      WebPage.heldKeys.clear();
      WebPage.element('restart').hidden = true;
      document.body.dataset.state = 'running';
      delete document.body.dataset.exitCode;
      ccall('WebRun', 'number', ['string', 'string'], [run.file, run.mode], {async: true})
          .then(WebPage.runEnded);
    },

    runEnded: function(exitCode) {
      WebPage.running = false;
      var next = WebPage.nextRun;
      if (next !== null) {
        WebPage.nextRun = null;
        WebPage.startRun(next);
        return;
      }
      document.body.dataset.exitCode = String(exitCode);
      document.body.dataset.state = 'ended';
      WebPage.element('restart').hidden = false;
      if (WebPage.backLink !== null) {
        WebPage.backLink.hidden = false;
        WebPage.backLink.focus();
      }
    },

    // ---- waiting and input -------------------------------------------------

    sleep: function(ms, wakeUp) {
      WebPage.wakeUp = wakeUp;
      WebPage.timer = setTimeout(WebPage.timeUp, ms);
    },

    timeUp: function() {
      var wakeUp = WebPage.wakeUp;
      WebPage.wakeUp = null;
      wakeUp();
    },

    wakeEarly: function() {
      if (WebPage.wakeUp === null) return;
      clearTimeout(WebPage.timer);
      WebPage.timeUp();
    },

    countQueue: function() {
      if (WebPage.queueCountPointer !== 0) HEAP32[WebPage.queueCountPointer >> 2] = WebPage.queue.length;
    },

    push: function(kind, scanCode, modifiers) {
      if (!WebPage.running) return;
      WebPage.queue.push([kind, scanCode, modifiers]);
      WebPage.countQueue();
      WebPage.wakeEarly();
    },

    takeInput: function(events, capacity) {
      var count = Math.min(capacity, WebPage.queue.length);
      for (var i = 0; i < count; ++i) {
        var event = WebPage.queue[i];
        HEAPU8[events + 4 * i] = event[0];
        HEAPU8[events + 4 * i + 1] = event[1];
        HEAPU8[events + 4 * i + 2] = event[2];
        HEAPU8[events + 4 * i + 3] = 0;
      }
      WebPage.queue.splice(0, count);
      WebPage.countQueue();
      return count;
    },

    onKey: function(event, down) {
      if (event.code === 'F11') {
        event.preventDefault();
        if (down && !event.repeat) WebPage.toggleFullScreen();
        return;
      }
      if (!WebPage.running || event.altKey || event.metaKey) return;
      // Enter and Space work the page's button or link that has the focus.
      var press = event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space';
      if (press && event.target.closest && event.target.closest('#toolbar button, #toolbar a') !== null) return;
      var lines = WebPage.viewShown ? WebPage.pageKeyLines[event.code] : undefined;
      if (lines !== undefined) {
        event.preventDefault();
        if (down && !event.repeat) WebPage.scroll(lines);
        return;
      }
      var scan = WebPage.scanCodes.get(event.code);
      if (scan === undefined) return;
      // Tab still moves the focus through the page's controls, Ctrl with a
      // key still reaches the program, and the browser's own shortcuts
      // (reload, close) still work.
      if (!event.ctrlKey && event.code !== 'Tab') event.preventDefault();
      if (down) {
        // The browser's key repeat is not passed on: the model repeats the
        // key it holds, as the keyboard does.
        if (event.repeat || WebPage.heldKeys.has(event.code)) return;
        WebPage.heldKeys.set(event.code, scan);
        var modifiers = (event.shiftKey ? 1 : 0) | (event.getModifierState('CapsLock') ? 2 : 0) |
            (event.ctrlKey ? 4 : 0);
        WebPage.push(0, scan, modifiers);
      } else if (WebPage.heldKeys.has(event.code)) {
        WebPage.heldKeys.delete(event.code);
        WebPage.push(1, scan, 0);
      }
    },

    // A key that is down when the page loses the keyboard never sends its
    // key up: it comes up now, or the model would repeat it for ever.
    releaseKeys: function() {
      WebPage.heldKeys.forEach(function(scan) { WebPage.push(1, scan, 0); });
      WebPage.heldKeys.clear();
    },

    pressKey: function(name) {
      var scan = WebPage.scanCodes.get(name);
      WebPage.push(0, scan, 0);
      WebPage.push(1, scan, 0);
    },

    // ---- scrolling a view ----------------------------------------------------

    // Lines a key scrolls in a view: a page is the display's 200 lines; Home
    // and End go all the way (the view stops at its first and last line).
    pageKeyLines: {PageUp: -200, PageDown: 200, Home: -600, End: 600},

    // Lines toward the picture's end (negative: toward its start); the host
    // holds Down or Up until the view has moved as many. 0 stops a scroll
    // under way.
    scroll: function(lines) {
      var n = Math.max(-32767, Math.min(32767, lines));
      WebPage.push(3, n & 255, (n >> 8) & 255);
    },

    // The display's lines under one CSS pixel of the canvas: a finger or the
    // wheel moves the picture as far as it moves over it.
    linesPerPixel: function() {
      var height = WebPage.element('display').getBoundingClientRect().height;
      return height > 0 ? 200 / height : 0;
    },

    // The wheel's delta in pixels is lines at the canvas's scale; in lines
    // (DOM_DELTA_LINE) each is two text rows of the normal view, 8 lines,
    // so that a notch of three is about what a notch of 100 pixels does to
    // a canvas 720 pixels high; a page (DOM_DELTA_PAGE) is the display's
    // 200 lines. With Ctrl the wheel zooms the page, as the browser does.
    onWheel: function(event) {
      if (!WebPage.viewShown || event.ctrlKey) return;
      event.preventDefault();
      var perUnit = [WebPage.linesPerPixel(), 8, 200][event.deltaMode] || 0;
      WebPage.wheelLines += event.deltaY * perUnit;
      var lines = Math.trunc(WebPage.wheelLines);
      WebPage.wheelLines -= lines;
      if (lines !== 0) WebPage.scroll(lines);
    },

    // Ends the view as Esc does; its scroll loop stops reading the keys at
    // once, so the button goes at once.
    closeView: function(event) {
      event.currentTarget.blur();
      if (!WebPage.viewShown) return;
      WebPage.pressKey('Escape');
      WebPage.showView(false, '');
    },

    // The host's word: a view's scroll loop runs, showing the piece of this
    // name, or it has ended. The title names the piece from then on; outside
    // a gallery it is the program's own again when the view ends.
    showView: function(shown, name) {
      WebPage.viewShown = shown;
      WebPage.wheelLines = 0;
      WebPage.element('close').hidden = !shown;
      document.body.classList.toggle('viewing', shown);
      var caption = WebPage.element('caption');
      if (shown) {
        document.title = name + ' \u2014 TESSARIN';
        caption.textContent = name;
      } else if (!WebPage.gallery) {
        document.title = 'TESSARIN';
        caption.textContent = '';
      }
    },

    // ---- touches ----------------------------------------------------------------

    // On a touch screen, in a view: the picture follows the finger (moving
    // it up scrolls toward the end, as far as it moves over the canvas); a
    // tap stops a scroll that is still catching up with the finger. In the
    // selector: dragging up or down holds Up or Down (turning back switches),
    // a tap is Space, a long press is Esc.
    listenForTouches: function(stage) {
      stage.addEventListener('pointerdown', function(event) {
        if (event.pointerType === 'mouse' || WebPage.touch !== null) return;
        if (event.target.closest('#toolbar') !== null) return;  // a button's own tap
        event.preventDefault();
        stage.setPointerCapture(event.pointerId);
        WebPage.touch = WebPage.viewShown ? WebPage.touchPicture(event) : WebPage.touchSelector(event);
      });
      stage.addEventListener('pointermove', function(event) {
        var touch = WebPage.touch;
        if (touch !== null && event.pointerId === touch.id) touch.move(event.clientY);
      });
      var end = function(event) {
        var touch = WebPage.touch;
        if (touch === null || event.pointerId !== touch.id) return;
        WebPage.touch = null;
        touch.end(event.type === 'pointerup', event.clientY);
      };
      stage.addEventListener('pointerup', end);
      stage.addEventListener('pointercancel', end);
    },

    // A touch that moves less than this (CSS pixels) is a tap.
    tapSlop: 8,

    touchPicture: function(event) {
      var startY = event.clientY;
      var perPixel = WebPage.linesPerPixel();
      var sent = 0;
      var moved = false;
      return {
        id: event.pointerId,
        move: function(y) {
          if (Math.abs(y - startY) >= WebPage.tapSlop) moved = true;
          var lines = Math.trunc((startY - y) * perPixel);
          if (lines !== sent) WebPage.scroll(lines - sent);
          sent = lines;
        },
        // A lifted finger's last move may come with its pointerup only.
        end: function(lifted, y) {
          if (lifted) this.move(y);
          if (lifted && !moved) WebPage.scroll(0);
        }
      };
    },

    touchSelector: function(event) {
      var LongPressMs = 500;
      var up = 'ArrowUp', down = 'ArrowDown';
      var stage = WebPage.element('stage');
      var touch = {id: event.pointerId, anchorY: event.clientY, key: null, longPress: false};
      touch.timer = setTimeout(function() {
        touch.longPress = true;
        WebPage.pressKey('Escape');
      }, LongPressMs);
      touch.move = function(y) {
        if (touch.longPress) return;
        if (touch.key === up) touch.anchorY = Math.min(touch.anchorY, y);
        if (touch.key === down) touch.anchorY = Math.max(touch.anchorY, y);
        var threshold = Math.max(WebPage.tapSlop, stage.clientHeight / 40);
        var dy = y - touch.anchorY;
        if (Math.abs(dy) < threshold) return;
        var wanted = dy < 0 ? up : down;
        if (wanted === touch.key) return;
        clearTimeout(touch.timer);
        if (touch.key !== null) WebPage.push(1, WebPage.scanCodes.get(touch.key), 0);
        WebPage.push(0, WebPage.scanCodes.get(wanted), 0);
        touch.key = wanted;
        touch.anchorY = y;
      };
      touch.end = function(lifted) {
        clearTimeout(touch.timer);
        if (touch.key !== null) {
          WebPage.push(1, WebPage.scanCodes.get(touch.key), 0);
        } else if (!touch.longPress && lifted) {
          WebPage.pressKey('Space');
        }
      };
      return touch;
    },

    toggleFullScreen: function() {
      var request = document.fullscreenElement ? document.exitFullscreen()
                                               : WebPage.element('stage').requestFullscreen();
      // Refused without a user's gesture, or where the browser has none.
      request.catch(function() {});
    },

    // ---- the display and the console ----------------------------------------

    showGraphics: function(graphics) {
      WebPage.element('display').hidden = !graphics;
      WebPage.element('console').hidden = graphics;
    },

    present: function(rgba) {
      // The frame is read straight from the program's memory; when that
      // grows, it is a new buffer, and the view is made again.
      if (WebPage.image === null || WebPage.imagePointer !== rgba || WebPage.image.data.buffer !== HEAPU8.buffer) {
        WebPage.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
        WebPage.imagePointer = rgba;
      }
      WebPage.context.putImageData(WebPage.image, 0, 0);
      ++WebPage.framesDrawn;
      Module['framesDrawn'] = WebPage.framesDrawn;
    },

    setConsole: function(html) {
      var panel = WebPage.element('console');
      panel.innerHTML = html;
      panel.scrollTop = panel.scrollHeight;
    },

    // ---- the user's files ----------------------------------------------------

    listenForFiles: function() {
      var input = WebPage.element('files');
      WebPage.element('open').addEventListener('click', function(event) {
        event.currentTarget.blur();
        input.click();
      });
      input.addEventListener('change', function() {
        var files = Array.prototype.slice.call(input.files);
        input.value = '';
        WebPage.addFiles(files);
      });
      document.addEventListener('dragover', function(event) {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        document.body.classList.add('dragging');
      });
      document.addEventListener('dragleave', function(event) {
        if (event.relatedTarget === null) document.body.classList.remove('dragging');
      });
      document.addEventListener('drop', function(event) {
        event.preventDefault();
        document.body.classList.remove('dragging');
        // Entries must be taken while the drop event runs.
        var entries = [];
        var loose = [];
        var items = event.dataTransfer.items;
        for (var i = 0; i < items.length; ++i) {
          if (items[i].kind !== 'file') continue;
          var entry = items[i].webkitGetAsEntry ? items[i].webkitGetAsEntry() : null;
          if (entry !== null) {
            entries.push(entry);
          } else {
            var file = items[i].getAsFile();
            if (file !== null) loose.push(file);
          }
        }
        Promise.all(entries.map(WebPage.filesOfEntry)).then(function(groups) {
          WebPage.addFiles(loose.concat.apply(loose, groups));
        });
      });
    },

    // A gallery's viewer takes no files: a drop does nothing, where the
    // browser would open the file in the page's place.
    refuseDrops: function() {
      ['dragover', 'drop'].forEach(function(type) {
        document.addEventListener(type, function(event) {
          event.preventDefault();
          event.dataTransfer.dropEffect = 'none';
        });
      });
    },

    // The files of a dropped entry: the file itself, or the files directly in
    // a dropped folder (its subfolders are not opened: the program lists
    // files only).
    filesOfEntry: function(entry) {
      var fileOf = function(fileEntry) {
        return new Promise(function(resolve) {
          fileEntry.file(resolve, function() { resolve(null); });
        });
      };
      var found = [];
      if (entry.isFile) {
        found.push(entry);
      } else if (entry.isDirectory) {
        var reader = entry.createReader();
        // readEntries hands the folder over in batches, then an empty one.
        var readBatch = function() {
          return new Promise(function(resolve) {
            reader.readEntries(resolve, function() { resolve([]); });
          }).then(function(batch) {
            if (batch.length === 0) return found;
            batch.forEach(function(child) { if (child.isFile) found.push(child); });
            return readBatch();
          });
        };
        return readBatch().then(function(entries) { return WebPage.inTurns(entries, fileOf); })
            .then(function(files) { return files.filter(function(f) { return f !== null; }); });
      }
      return WebPage.inTurns(found, fileOf).then(function(files) {
        return files.filter(function(f) { return f !== null; });
      });
    },

    // Applies start (which returns a promise) to the items a few at a time,
    // each few in a task of its own: the browser takes a while over every
    // file of a big folder, and the page must keep answering meanwhile.
    inTurns: function(items, start) {
      var PerTurn = 32;
      var results = [];
      var next = 0;
      var turn = function() {
        var batch = items.slice(next, next + PerTurn).map(start);
        next += PerTurn;
        return Promise.all(batch).then(function(done) {
          results = results.concat(done);
          if (next >= items.length) return results;
          return new Promise(function(resolve) { setTimeout(resolve, 0); }).then(turn);
        });
      };
      return turn();
    },

    // A name as the folder can hold it: well-formed Unicode (a lone surrogate
    // has no UTF-8 form), without the path separator or NUL; '', '.' and '..'
    // name no file.
    folderName: function(name) {
      var clean = (name.toWellFormed ? name.toWellFormed() : name).replace(/[\/\u0000]/g, '_');
      return clean === '' || clean === '.' || clean === '..' ? null : clean;
    },

    // The files join the folder the program lists, and the program starts
    // again: one file is the run's first argument, whatever its name (a pack
    // is the folder the selector lists, another file is viewed at once, as
    // the native tools take them); several files are listed by the selector.
    addFiles: function(files) {
      WebPage.inTurns(files, function(file) {
        return file.arrayBuffer().then(function(data) { return {name: file.name, data: data}; },
                                       function() { return null; });
      }).then(function(contents) {
        var added = [];
        contents.forEach(function(content) {
          if (content === null) return;
          var name = WebPage.folderName(content.name);
          if (name === null) return;
          try {
            FS.writeFile('/art/' + name, new Uint8Array(content.data));
            added.push(name);
          } catch (error) {
            // A name the folder cannot take is left out, as a copy would fail.
          }
        });
        if (added.length === 0) return;
        WebPage.startRun(added.length === 1 ? {file: added[0], mode: WebPage.firstRun.mode} : {file: '', mode: ''});
      });
    }
  },

  web_now_ms: function() { return performance.now(); },

  web_time_of_day_ms: function() {
    var now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
  },

  web_bind_input_count__deps: ['$WebPage'],
  web_bind_input_count: function(pointer) {
    WebPage.queueCountPointer = pointer;
    WebPage.countQueue();
  },

  web_wait__deps: ['$WebPage', '$Asyncify'],
  web_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { WebPage.sleep(ms, wakeUp); });
  },

  web_take_input__deps: ['$WebPage'],
  web_take_input: function(events, capacity) { return WebPage.takeInput(events, capacity); },

  web_show_graphics__deps: ['$WebPage'],
  web_show_graphics: function(graphics) { WebPage.showGraphics(graphics !== 0); },

  web_present__deps: ['$WebPage'],
  web_present: function(rgba) { WebPage.present(rgba); },

  web_show_view__deps: ['$WebPage'],
  web_show_view: function(shown, name, length) { WebPage.showView(shown !== 0, UTF8ToString(name, length)); },

  web_set_console__deps: ['$WebPage'],
  web_set_console: function(html, length) { WebPage.setConsole(UTF8ToString(html, length)); }
});
