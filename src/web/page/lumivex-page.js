// The page's script: maps the page's events onto the module's commands and
// shows the state each leaves. Every rule (the ".bsp" rule, the sky name's
// bytes and refusals, the factor's text) is the module's, as in the dialogs.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $("preview");
  const context = canvas.getContext("2d");
  let lumivex = null;
  let busy = false;
  // The colour's sliders, in the order the module names them.
  const COLOUR_SLIDERS = ["saturation", "red", "green", "blue"];

  function showTexts() {
    const texts = lumivex.texts();
    $("version").textContent = texts.version;
    for (const [id, text] of [["skyname-label", texts.skyname], ["adjustment-label", texts.adjustment],
                              ["darker", texts.darker], ["lighter", texts.lighter], ["tick-first", texts.tickFirst],
                              ["tick-middle", texts.tickMiddle], ["tick-last", texts.tickLast],
                              ["load", texts.load], ["save", texts.save], ["show-preview", texts.preview]]) {
      $(id).textContent = text;
    }
    $("shadows-label").textContent = texts.shadows;
    $("lift-label").textContent = texts.lift;
    $("keys").textContent = texts.keys;
    $("limit-label").textContent = texts.limit;
    $("limit-stock").textContent = texts.stockLimit;
    $("limit-full").textContent = texts.fullRange;
    $("keep-hue-label").textContent = texts.keepHue;
    $("copy-line").textContent = texts.copyLine;
    $("save-settings").textContent = texts.saveSettings;
    for (const [id, minimum, maximum] of [["shadows", texts.shadowsMinimum, texts.shadowsMaximum],
                                          ["lift", texts.liftMinimum, texts.liftMaximum]]) {
      $(id).min = minimum;
      $(id).max = maximum;
    }
    COLOUR_SLIDERS.forEach((id, i) => {
      $(id + "-label").textContent = texts.colourLabels[i];
      $(id).min = texts.colourMinimum;
      $(id).max = texts.colourMaximum;
    });
    lumivex.FS.mkdirTree(texts.mapFolder);
    return texts;
  }

  function showSlider(state) {
    const slider = $("adjustment");
    if (Number(slider.min) !== state.sliderMinimum || Number(slider.max) !== state.sliderMaximum ||
        $("adjustment-ticks").children.length === 0) {
      slider.min = state.sliderMinimum;
      slider.max = state.sliderMaximum;
      const ticks = $("adjustment-ticks");
      ticks.replaceChildren();
      for (let position = state.sliderMinimum; position <= state.sliderMaximum; ++position) {
        ticks.append(new Option("", String(position)));
      }
    }
    slider.value = state.sliderPosition;
    $("factor").value = state.factor;
  }

  function showPicture() {
    const picture = lumivex.picture();
    if (picture.width === 0) {
      context.fillStyle = "#000";
      context.fillRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const rgba = new Uint8ClampedArray(picture.rgba.buffer, picture.rgba.byteOffset, picture.rgba.length);
    context.putImageData(new ImageData(rgba, picture.width, picture.height), 0, 0);
  }

  function show() {
    const state = lumivex.state();
    document.title = state.title;
    // Rewritten only when it changes: a refused drop leaves it as it stands.
    if ($("heading").textContent !== state.title) {
      $("heading").textContent = state.title;
    }
    $("skyname").readOnly = !state.skyEditable;
    if ($("skyname").value !== state.skyName) {
      $("skyname").value = state.skyName;
    }
    showSlider(state);
    $("message").textContent = state.message;
    $("message").dataset.caption = state.messageCaption;
    for (const [id, value, text] of [["shadows", state.shadows, state.shadowsText],
                                     ["lift", state.lift, state.liftText]]) {
      $(id).value = value;
      $(id).disabled = !state.loaded;
      $(id + "-value").textContent = text;
    }
    $("limit").value = state.fullRange ? "full" : "stock";
    $("limit").disabled = !state.loaded;
    $("keep-hue").checked = state.keepHue;
    $("keep-hue").disabled = !state.loaded;
    COLOUR_SLIDERS.forEach((id, i) => {
      $(id).value = state.colour[i];
      $(id).disabled = !state.loaded;
      $(id + "-value").textContent = state.colourTexts[i];
    });
    $("copy-line").disabled = !state.loaded;
    $("save-settings").disabled = !state.loaded;
    if (!state.loaded) {
      $("command-line").hidden = true;
    }
    $("status").textContent = state.status;
    showPicture();
    return state;
  }

  // The picture takes the canvas's size, now and whenever its attributes change.
  function fitPreview() {
    lumivex.resizePreview(canvas.width, canvas.height);
    show();
  }

  function readFile(file, onProgress) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onprogress = (event) => onProgress(event.loaded, event.total);
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    });
  }

  // Lets the browser paint the progress line before the module's load, which
  // holds the page until it is done.
  function nextPaint() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // A line for loads that take longer than a moment.
  function progressLine() {
    let text = "";
    const timer = setTimeout(() => { $("progress").textContent = text; }, 150);
    return {
      set(line) {
        text = line;
        if ($("progress").textContent !== "") {
          $("progress").textContent = line;
        }
      },
      done() {
        clearTimeout(timer);
        $("progress").textContent = "";
      },
    };
  }

  // While a map is read and loaded, the controls that would start another
  // load or a save are off, so that nothing the user does goes unseen.
  function setBusy(on) {
    busy = on;
    for (const id of ["file", "load", "save"]) {
      $(id).disabled = on;
    }
    document.body.setAttribute("aria-busy", String(on));
  }

  async function openFile(file) {
    if (busy) {
      return;
    }
    // A map too large for the page is refused before a byte is read: the
    // browser could not hold it, or the module could not open it.
    if (!lumivex.checkMapSize(file.name, file.size)) {
      show();
      return;
    }
    setBusy(true);
    const progress = progressLine();
    try {
      progress.set(`Reading ${file.name}`);
      const bytes = await readFile(file, (loaded, total) => {
        progress.set(`Reading ${file.name}: ${total > 0 ? Math.floor((100 * loaded) / total) : 0}%`);
      });
      progress.set(`Loading ${file.name}`);
      await nextPaint();
      const path = `${lumivex.texts().mapFolder}/${file.name}`;
      lumivex.FS.writeFile(path, bytes, { canOwn: true });
      lumivex.open(path);
      // The preview is built apart, after a paint: a large map holds the
      // page twice, each time for about half as long.
      progress.set(`Preparing the preview of ${file.name}`);
      await nextPaint();
      lumivex.preparePreview();
      $("savename").value = lumivex.state().saveName;
    } catch (error) {
      // Told through the module, so that the message is what show() shows.
      lumivex.loadFailed(file.name, String(error));
    } finally {
      progress.done();
      setBusy(false);
    }
    show();
  }

  // The last copy's URL, released before the next is made: Chromium may
  // cancel the download of a second large copy while the first is still held.
  let lastDownloadUrl = null;

  // Hands the saved copy to the browser; throws when it cannot. Chromium
  // builds a blob apart from the page and, when it has no room for it, keeps
  // a broken one whose download never starts: reading its last byte finds out.
  async function download(saved) {
    if (lastDownloadUrl !== null) {
      URL.revokeObjectURL(lastDownloadUrl);
      lastDownloadUrl = null;
    }
    const blob = new Blob([lumivex.FS.readFile(saved.path)], { type: "application/octet-stream" });
    await blob.slice(Math.max(blob.size - 1, 0)).arrayBuffer();
    const url = URL.createObjectURL(blob);
    lastDownloadUrl = url;
    const link = document.createElement("a");
    link.href = url;
    link.download = saved.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The fields as they stand: a script may set a value without the input
  // event that a user's typing fires, and a save reads the fields as the
  // dialogs read theirs.
  function takeFields() {
    lumivex.editSkyName($("skyname").value);
    lumivex.moveSlider(Number($("adjustment").value));
  }

  // The message says "saved" only once the browser has the copy; whatever
  // happens, the copy leaves the page's memory.
  async function save() {
    if (busy) {
      return;
    }
    takeFields();
    const saved = lumivex.save($("savename").value);
    if (saved === null) {
      show();
      return;
    }
    setBusy(true);
    try {
      await download(saved);
    } catch (error) {
      lumivex.handOverFailed(saved.name, saved.size, error.name || "", String(error));
    } finally {
      try {
        lumivex.FS.unlink(saved.path);
      } catch {
        // Already gone: nothing is left to release.
      }
      setBusy(false);
    }
    show();
  }

  // The line shows under the preview, and goes to the clipboard where the
  // browser lets the page write it; else the field is selected for a copy.
  async function copyCommandLine() {
    takeFields();
    const line = lumivex.commandLine($("savename").value);
    const field = $("command-line");
    field.value = line;
    field.hidden = line === "";
    show();
    if (line === "") {
      return;
    }
    try {
      await navigator.clipboard.writeText(line);
    } catch {
      field.select();
    }
  }

  // The settings file goes to the browser as a copy does.
  async function saveSettings() {
    if (busy) {
      return;
    }
    takeFields();
    const saved = lumivex.saveSettings();
    if (saved === null) {
      show();
      return;
    }
    setBusy(true);
    try {
      await download(saved);
    } catch (error) {
      lumivex.handOverFailed(saved.name, lumivex.FS.stat(saved.path).size, error.name || "", String(error));
    } finally {
      try {
        lumivex.FS.unlink(saved.path);
      } catch {
        // Already gone: nothing is left to release.
      }
      setBusy(false);
    }
    show();
  }

  function listen() {
    $("load").addEventListener("click", () => $("file").click());
    $("file").addEventListener("change", () => {
      const file = $("file").files[0];
      $("file").value = "";
      if (file) {
        openFile(file);
      }
    });
    $("save").addEventListener("click", save);
    $("copy-line").addEventListener("click", copyCommandLine);
    $("save-settings").addEventListener("click", saveSettings);
    // As the dialogs' Preview button: the picture in view, with the keys.
    $("show-preview").addEventListener("click", () => {
      canvas.scrollIntoView({ block: "nearest" });
      canvas.focus();
    });
    $("skyname").addEventListener("input", () => {
      lumivex.editSkyName($("skyname").value);
      show();
    });
    $("adjustment").addEventListener("input", () => {
      lumivex.moveSlider(Number($("adjustment").value));
      show();
    });
    for (const id of ["shadows", "lift"]) {
      $(id).addEventListener("input", () => {
        lumivex.setCurve(Number($("shadows").value), Number($("lift").value));
        show();
      });
    }
    for (const id of COLOUR_SLIDERS) {
      $(id).addEventListener("input", () => {
        lumivex.setColour(...COLOUR_SLIDERS.map((slider) => Number($(slider).value)));
        show();
      });
    }
    for (const id of ["limit", "keep-hue"]) {
      $(id).addEventListener("change", () => {
        lumivex.setLimit($("limit").value === "full", $("keep-hue").checked);
        show();
      });
    }
    canvas.addEventListener("keydown", (event) => {
      if (!event.ctrlKey && !event.altKey && !event.metaKey && lumivex.pressKey(event.key)) {
        event.preventDefault();
        show();
      }
    });
    // A release near its press (clickSlop pixels each way) is a click,
    // which picks the face under it; farther, a drag, which turns the view.
    const clickSlop = lumivex.texts().clickSlop;
    let dragFrom = null;
    let pressedAt = null;
    let dragged = false;
    canvas.addEventListener("pointerdown", (event) => {
      canvas.focus();
      canvas.setPointerCapture(event.pointerId);
      dragFrom = { x: event.clientX, y: event.clientY };
      pressedAt = dragFrom;
      dragged = false;
    });
    const beyondSlop = (event) => Math.abs(event.clientX - pressedAt.x) > clickSlop ||
                                  Math.abs(event.clientY - pressedAt.y) > clickSlop;
    canvas.addEventListener("pointermove", (event) => {
      if (dragFrom === null || (event.buttons & 1) === 0) {
        return;
      }
      dragged = dragged || beyondSlop(event);
      const dx = Math.round(event.clientX - dragFrom.x);
      const dy = Math.round(event.clientY - dragFrom.y);
      dragFrom = { x: event.clientX, y: event.clientY };
      lumivex.drag(dx, dy);
      show();
    });
    canvas.addEventListener("pointerup", (event) => {
      const clicked = pressedAt !== null && event.button === 0 && !dragged && !beyondSlop(event);
      dragFrom = null;
      if (!clicked) {
        return;
      }
      // The picture's pixels, as the canvas may be drawn at another size.
      const box = canvas.getBoundingClientRect();
      const x = Math.floor((pressedAt.x - box.left) * canvas.width / box.width);
      const y = Math.floor((pressedAt.y - box.top) * canvas.height / box.height);
      pressedAt = null;
      if (lumivex.pick(x, y, event.shiftKey, event.ctrlKey)) {
        show();
      }
    });
    new MutationObserver(fitPreview).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });

    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("dragging");
      const files = Array.from(event.dataTransfer.files);
      const names = files.map((file) => file.name);
      const index = lumivex.droppedMapIndex(names);
      if (index >= 0) {
        openFile(files[index]);
        return;
      }
      // A drop that opens nothing says so, as a refused save does.
      lumivex.dropIgnored(names);
      show();
    });
  }

  createLumivex().then((module) => {
    lumivex = module;
    showTexts();
    listen();
    fitPreview();
    document.body.dataset.ready = "true";
  });
})();
