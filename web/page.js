// The page: takes a file (dropped, picked, or a bundled sample named by
// ?sample=NAME), hands it to the worker and shows what comes back. The
// body's data-state says where it is (idle, working, held: a large drawing
// waits for a click, drawn, failed) and,
// once drawn, data-first-draw-ms how long the file took to appear;
// data-images and data-trace are "ready" once the thumbnails and the trace
// are in.
const $ = (id) => document.getElementById(id);
const ui = {
  drop: $('drop'), file: $('file'), busy: $('busy'), progress: $('progress'), status: $('status'),
  problem: $('problem'), result: $('result'), name: $('name'), facts: $('facts'),
  picture: $('picture'), drawn: $('drawn'), warnings: $('warnings'), images: $('images'), imagesTitle: $('images-title'),
  tracePanel: $('trace-panel'), trace: $('trace'), traceSize: $('trace-size'),
  traceNote: $('trace-note'), saveTrace: $('save-trace'),
  saveSvg: $('save-svg'), savePng: $('save-png'), pngScale: $('png-scale'),
  pictureHint: $('picture-hint'),
};

$('unserved').hidden = true;

let worker = null;
let job = 0; // the file being worked on; answers for older ones are dropped
// What is shown: { name, svg, width, height, traceAsked, trace: { shown, lines, shownLines, whole } }
let current = null;
let urls = []; // object URLs of the shown file, revoked when the next comes

function startWorker() {
  worker = new Worker(new URL('worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => data.id === job && answer(data);
  worker.onerror = (event) => {
    event.preventDefault();
    fail(`The reader could not start in this browser (${event.message || 'worker error'}).`);
    worker = null;
    busy = false;
  };
}

function setState(state) {
  document.body.dataset.state = state;
}

function fail(line) {
  clearInterval(ticker);
  ui.busy.hidden = true;
  ui.problem.textContent = line;
  ui.problem.hidden = false;
  setState('failed');
}

let started = 0;
let ticker = 0;
let stage = null; // the worker's last progress, shown with the time it has taken
let busy = false; // the worker has a file
function showProgress({ stage, done, total, unit } = {}) {
  ui.busy.hidden = false;
  if (total) {
    ui.progress.max = total;
    ui.progress.value = done;
  } else {
    ui.progress.removeAttribute('value');
  }
  const seconds = ((performance.now() - started) / 1000).toFixed(1);
  const part = !total ? '' : unit === '%' ? ` (${done} %)` : ` (${done} of ${total})`;
  ui.status.textContent = `${current.name}: ${stage}${part}, ${seconds} s`;
}

function clear() {
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  ui.result.hidden = true;
  ui.problem.hidden = true;
  ui.picture.replaceChildren();
  setActualSize(false);
  // Nothing of the file before stays: its name, size, time and saving.
  ui.name.textContent = '';
  ui.facts.textContent = '';
  ui.drawn.textContent = '';
  ui.saveSvg.disabled = ui.savePng.disabled = true;
  ui.warnings.replaceChildren();
  ui.images.replaceChildren();
  ui.trace.textContent = '';
  ui.traceSize.textContent = '';
  ui.traceNote.textContent = '';
  ui.saveTrace.hidden = true;
  ui.tracePanel.open = false;
  delete document.body.dataset.images;
  delete document.body.dataset.trace;
  delete document.body.dataset.firstDrawMs;
}

// One file: a new one while another is being read stops that one (its
// worker is ended, and a fresh one takes the new file).
function openFile(name, bytesPromise) {
  started = performance.now();
  ++job;
  clear();
  setState('working');
  current = { name, svg: null, traceAsked: false, trace: null };
  stage = { stage: 'loading the file' };
  showProgress(stage);
  clearInterval(ticker);
  ticker = setInterval(() => showProgress(stage), 250);
  if (worker && busy) {
    worker.terminate();
    worker = null;
  }
  if (!worker) startWorker();
  busy = true;
  const id = job;
  Promise.resolve(bytesPromise).then(
    (bytes) => id === job && worker.postMessage({ id, bytes }, [bytes]),
    (e) => id === job && fail(`${name}: the file could not be read (${e.message ?? e}).`));
}

function answer({ progress, drawn, images, imagesError, failed, trace, traceError, failure, png, pngError }) {
  if (png || pngError) {
    pngDone(png, pngError);
  } else if (progress) {
    stage = progress;
    showProgress(stage);
  } else if (failure) {
    done();
    fail(`${current.name}: the reader stopped on this file (${failure}).`);
    worker.terminate();
    worker = null;
  } else if (failed) {
    done();
    fail(problemLine(failed));
  } else if (drawn) {
    show(drawn);
  } else if (images) {
    done();
    showImages(images, imagesError);
    document.body.dataset.images = 'ready';
  } else if (trace) {
    busy = false;
    showTrace(trace);
  } else if (traceError) {
    busy = false;
    ui.traceNote.textContent = `The trace could not be made: ${traceError}.`;
  }
}

// The worker has answered the file in full.
function done() {
  clearInterval(ticker);
  ui.busy.hidden = true;
  busy = false;
}

// The browser lays out and paints an SVG in the page's own thread: one of
// a few hundred thousand elements keeps the page busy for seconds, which it
// does only when asked.
const LARGE_SVG_ELEMENTS = 50000;

// The drawing's size in points, as its SVG gives it (width="Npt").
function svgPoints(svg) {
  const size = /<svg[^>]* width="([\d.]+)pt" height="([\d.]+)pt"/.exec(svg);
  return size ? { width: Number(size[1]), height: Number(size[2]) } : null;
}

// What belongs to the drawing before it is shown: its SVG (to save), its
// size and name.
function keep(drawing) {
  current.svg = drawing?.svg ?? null;
  const size = current.svg && svgPoints(current.svg);
  current.width = size?.width ?? 0;
  current.height = size?.height ?? 0;
  ui.name.textContent = current.name;
  ui.facts.textContent = size ? `${Math.round(current.width)} × ${Math.round(current.height)} points` : '';
  ui.saveSvg.disabled = ui.savePng.disabled = !current.svg;
}

function show(answer) {
  const elements = answer.drawing?.elements ?? 0;
  if (elements <= LARGE_SVG_ELEMENTS) {
    draw(answer);
    return;
  }
  // Saving needs no drawing in the page: the SVG and the PNG come from the
  // worker's document.
  keep(answer.drawing);
  ui.picture.replaceChildren(button(
    `Draw it: ${elements.toLocaleString('en')} elements keep the page busy for some seconds`,
    () => {
      ui.picture.replaceChildren();
      started = performance.now();
      draw(answer, 'the click');
    }));
  ui.result.hidden = false;
  ui.drawn.textContent = `Not drawn yet: ${elements.toLocaleString('en')} elements.`;
  setState('held');
}

function draw({ drawing, stopped, warnings, clock }, since = 'the file came') {
  const root = drawing && parseSvg(drawing.svg);
  if (!root) {
    fail(`${current.name}: the picture could not be drawn${stopped ? ` (${stopped})` : ''}.`);
    return;
  }
  ui.picture.replaceChildren(root);
  keep(drawing);
  // A point of the picture a CSS pixel, as the Macintosh showed it at 72
  // dpi: bitmaps stay sharp and the size is razori convert --dpi 72's PNG's.
  current.width = points(root.width.baseVal);
  current.height = points(root.height.baseVal);
  root.setAttribute('width', current.width);
  root.setAttribute('height', current.height);
  ui.facts.textContent = `${Math.round(current.width)} × ${Math.round(current.height)} points`;
  ui.result.hidden = false;
  if (stopped) {
    ui.problem.textContent = `${current.name}: ${stopped}.`;
    ui.problem.hidden = false;
  }
  showWarnings(warnings);

  // After the frame that shows the picture has been painted.
  requestAnimationFrame(() => setTimeout(() => {
    const ms = Math.round(performance.now() - started);
    ui.drawn.textContent = `Drawn ${ms} ms after ${since} (the worker took ${Math.round(clock.drawing)} ms).`;
    document.body.dataset.firstDrawMs = ms;
    setState('drawn');
  }));
}

// What the drawing leaves out or draws differently, a line each.
const WARNINGS_SHOWN = 20;
function showWarnings(warnings) {
  const lines = warnings.length > WARNINGS_SHOWN
    ? [...warnings.slice(0, WARNINGS_SHOWN - 1), `and ${warnings.length - WARNINGS_SHOWN + 1} more`]
    : warnings;
  ui.warnings.replaceChildren(...lines.map((line) => {
    const li = document.createElement('li');
    li.textContent = line;
    return li;
  }));
  ui.warnings.hidden = warnings.length === 0;
}

// One line for a file that was not read: what it is not, and what it may
// be instead.
function problemLine({ error, kind }) {
  // "not a QuickDraw picture (why; open status 9)": said plainly, the status left out.
  const refused = /^not a QuickDraw picture \((.*); open status \d+\)$/.exec(error);
  if (!refused) return `${current.name} could not be read: ${error}.`;
  return `${current.name} is not a QuickDraw picture${kind ? `: it is a ${kind} file` : ` (${refused[1]})`}.`;
}

function points(length) {
  return length.unitType === SVGLength.SVG_LENGTHTYPE_PT ? length.valueInSpecifiedUnits : length.value;
}

function parseSvg(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = doc.documentElement;
  if (root.localName !== 'svg' || doc.querySelector('parsererror')) return null;
  // Our own writer's output; still, nothing in it runs.
  for (const s of doc.querySelectorAll('script, foreignObject')) s.remove();
  return document.importNode(root, true);
}

function objectUrl(blob) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  return url;
}

function baseName() {
  return current.name.replace(/\.(pict2?|pct|pic)$/i, '') || 'picture';
}

function save(blob, name) {
  const a = document.createElement('a');
  a.href = objectUrl(blob);
  a.download = name;
  a.click();
}

// A button; `name` tells it from the others of its kind (the image it saves).
function button(label, onClick, name = null) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  if (name) b.setAttribute('aria-label', name);
  b.onclick = onClick;
  return b;
}

const TYPE_NAMES = { bitmap: 'Bitmap', pattern: 'Pattern', quicktime: 'QuickTime image' };

function showImages(images, error) {
  ui.imagesTitle.hidden = images.length === 0 && !error;
  ui.imagesTitle.textContent = error ? `Embedded images: ${error}` : `Embedded images (${images.length})`;
  for (const image of images) {
    const li = document.createElement('li');
    li.dataset.type = image.type;
    const thumb = document.createElement('div');
    thumb.className = 'thumb';
    const caption = document.createElement('div');
    const size = image.width ? ` ${image.width} × ${image.height}` : '';
    caption.textContent = `${image.index}: ${TYPE_NAMES[image.type] ?? image.type}${size}`;
    li.append(thumb, caption);
    if (image.png) {
      const img = document.createElement('img');
      img.alt = caption.textContent;
      img.src = objectUrl(image.png);
      thumb.append(img);
      li.append(button('Save as PNG', () => save(image.png, `${baseName()}-${image.index}.png`),
                       `Save image ${image.index} as PNG`));
    }
    if (image.note) {
      const note = document.createElement('div');
      note.className = 'note';
      note.textContent = image.note;
      li.append(note);
    }
    if (image.raw && !image.png)
      li.append(button('Save the data', () => save(image.raw, `${baseName()}-${image.index}.${image.rawExt}`),
                       `Save the data of image ${image.index}`));
    ui.images.append(li);
  }
}

function showTrace(trace) {
  current.trace = trace;
  ui.traceSize.textContent = `(${trace.lines.toLocaleString('en')} lines)`;
  ui.traceNote.textContent = trace.shownLines < trace.lines
    ? `The first ${trace.shownLines.toLocaleString('en')} lines are shown.` : '';
  ui.trace.textContent = trace.shown;
  ui.saveTrace.hidden = false;
  document.body.dataset.trace = 'ready';
}

// The trace is made when the panel is first opened: it can be a hundred
// megabytes, and most of the time nobody reads it.
ui.tracePanel.addEventListener('toggle', () => {
  if (!ui.tracePanel.open || !current || current.traceAsked || !worker) return;
  current.traceAsked = true;
  ui.traceNote.textContent = 'Tracing the picture…';
  busy = true;
  worker.postMessage({ id: job, wants: 'trace' });
});
ui.saveTrace.onclick = () => save(current.trace.whole, `${baseName()}.trace.txt`);

// A click, Enter or Space shows a large picture at its own size; again
// fits it to the window.
function setActualSize(actual) {
  ui.picture.classList.toggle('actual', actual);
  ui.picture.setAttribute('aria-pressed', String(actual));
  ui.picture.setAttribute('aria-label', actual
    ? 'The picture: at its actual size; press Enter or click to fit it to the window'
    : 'The picture: fitted to the window; press Enter or click for its actual size');
}
ui.picture.addEventListener('click', (e) => {
  if (!e.target.closest('button')) setActualSize(!ui.picture.classList.contains('actual'));
});
ui.picture.addEventListener('keydown', (e) => {
  if (e.target !== ui.picture || (e.key !== 'Enter' && e.key !== ' ')) return;
  e.preventDefault();
  setActualSize(!ui.picture.classList.contains('actual'));
});

ui.saveSvg.onclick = () => {
  if (current?.svg) save(new Blob([current.svg], { type: 'image/svg+xml' }), `${baseName()}.svg`);
};

// The PNG is drawn in the worker, on its OffscreenCanvas, from the module's
// drawing: the page's thread goes on, the bar shows how far it has got, and
// the button waits for it.
ui.savePng.onclick = () => {
  if (!current?.svg || !worker) return;
  const scale = Number(ui.pngScale.value);
  ui.savePng.disabled = true;
  document.body.dataset.png = 'working';
  started = performance.now();
  stage = { stage: `making the PNG at ${72 * scale} dpi` };
  showProgress(stage);
  clearInterval(ticker);
  ticker = setInterval(() => showProgress(stage), 250);
  busy = true;
  worker.postMessage({ id: job, wants: 'png', scale });
};

function pngDone(blob, error) {
  clearInterval(ticker);
  ui.busy.hidden = true;
  busy = false;
  ui.savePng.disabled = !current?.svg;
  document.body.dataset.png = 'done';
  if (blob) {
    save(blob, `${baseName()}.png`);
  } else {
    ui.problem.textContent = `The PNG could not be made (${error}).`;
    ui.problem.hidden = false;
  }
}

function takeFiles(files) {
  const file = files?.[0];
  if (file) openFile(file.name, file.arrayBuffer());
}

ui.file.addEventListener('change', () => takeFiles(ui.file.files));
// A drop anywhere on the page; the browser must not open the file itself.
let depth = 0;
document.addEventListener('dragenter', (e) => {
  e.preventDefault();
  if (++depth === 1) document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => {
  if (--depth === 0) document.body.classList.remove('dragging');
});
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  depth = 0;
  document.body.classList.remove('dragging');
  takeFiles(e.dataTransfer?.files);
});

// ?sample=NAME opens samples/NAME.pict from the page's own folder.
const sample = new URLSearchParams(location.search).get('sample');
if (sample !== null) {
  if (!/^[\w-]+$/.test(sample)) {
    fail(`No sample named '${sample}'.`);
  } else {
    openFile(`${sample}.pict`, fetch(new URL(`samples/${sample}.pict`, location.href)).then((r) => {
      if (!r.ok) throw new Error(`no sample '${sample}': ${r.status}`);
      return r.arrayBuffer();
    }));
  }
}
