// The shared time axis: every time-based drawing (waveform, signal plots)
// shows view.start..view.end, and a change redraws all on the next frame.

const kGutter = 84;  // left margin of every time plot, for lane names
const kMinSpanNs = 200;

class TimeView {
  constructor(start, end) {
    this.min = start;
    this.max = end;
    this.start = start;
    this.end = end;
    this.drawers = [];
    this.waiting = [];
    this.scheduled = false;
  }

  // Resolves once every drawing shows the new range.
  set(start, end) {
    let span = Math.max(kMinSpanNs, end - start);
    const full = this.max - this.min;
    span = Math.min(span, full * 1.2 + kMinSpanNs);
    const margin = full * 0.1;
    start = Math.min(Math.max(start, this.min - margin), this.max + margin - span);
    this.start = start;
    this.end = start + span;
    return this.redraw();
  }

  zoom(factor, anchor = (this.start + this.end) / 2) {
    return this.set(anchor - (anchor - this.start) * factor, anchor + (this.end - anchor) * factor);
  }

  pan(deltaNs) { return this.set(this.start + deltaNs, this.end + deltaNs); }

  centreOn(t, span = this.end - this.start) { return this.set(t - span / 2, t + span / 2); }

  redraw() {
    const done = new Promise((resolve) => this.waiting.push(resolve));
    if (!this.scheduled) {
      this.scheduled = true;
      requestAnimationFrame(() => {
        this.scheduled = false;
        for (const draw of this.drawers) draw();
        const waiting = this.waiting;
        this.waiting = [];
        for (const resolve of waiting) resolve(this.range());
      });
    }
    return done;
  }

  range() { return { start: Math.round(this.start), end: Math.round(this.end) }; }
}

// Canvas sized to its box in device pixels; drawing uses CSS pixels.
function fitCanvas(canvas, cssHeight) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth || canvas.parentElement.clientWidth || 800;
  if (cssHeight) canvas.style.height = `${cssHeight}px`;
  const height = cssHeight || canvas.clientHeight || 100;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  return { ctx, width, height, plot: Math.max(1, width - kGutter) };
}

// The wheel zooms the view about the time under the pointer, on every time plot.
const kWheelZoomRate = 0.0015;
function bindWheelZoom(box, canvas, view) {
  box.addEventListener('wheel', (e) => {
    e.preventDefault();
    const a = axis(view, canvas.clientWidth - kGutter);
    view.zoom(Math.exp(e.deltaY * kWheelZoomRate), a.t(e.offsetX));
  }, { passive: false });
}

// Maps between time and x within the plot area of a canvas `plot` wide.
function axis(view, plot) {
  const scale = plot / (view.end - view.start);
  return {
    x: (t) => kGutter + (t - view.start) * scale,
    t: (x) => view.start + (x - kGutter) / scale,
    nsPerPixel: 1 / scale,
  };
}

// A step of 1, 2 or 5 times a power of ten near `rough`.
function niceStep(rough) {
  const power = 10 ** Math.floor(Math.log10(Math.max(rough, 1)));
  for (const m of [1, 2, 5, 10]) {
    if (m * power >= rough) return m * power;
  }
  return 10 * power;
}

// Tick times and their labels across the view, in the unit the step suits.
function rulerTicks(view, plot) {
  const step = niceStep((view.end - view.start) / Math.max(1, plot / 110));
  const [size, unit] = kTimeUnits.find(([s]) => step >= s) || [1, 'ns'];
  const decimals = Math.max(0, Math.ceil(Math.log10(size / step)));
  const ticks = [];
  for (let t = Math.ceil(view.start / step) * step; t <= view.end; t += step) {
    ticks.push({ t, label: `${(t / size).toFixed(decimals)} ${unit}` });
  }
  return ticks;
}

function drawRuler(ctx, view, width, plot, top, drawn) {
  const a = axis(view, plot);
  ctx.fillStyle = '#f1f3f5';
  ctx.fillRect(kGutter, top, plot, 18);
  ctx.fillStyle = '#1d232a';
  ctx.strokeStyle = '#99a1a9';
  ctx.font = '11px system-ui, sans-serif';
  ctx.textBaseline = 'middle';
  for (const { t, label } of rulerTicks(view, plot)) {
    const x = Math.round(a.x(t)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, top + 12);
    ctx.lineTo(x, top + 18);
    ctx.stroke();
    ctx.fillText(label, x + 3, top + 7);
    drawn.push(label);
  }
}

// Saves the context and clips it to a rectangle; restore() ends the clip.
function clipTo(ctx, x, y, width, height) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(x, y, width, height);
  ctx.clip();
}

// Texts drawn on a canvas, mirrored as DOM text for search, copy and readers.
function mirrorText(element, texts) {
  const text = texts.join(' · ');
  if (element.textContent !== text) element.textContent = text;
}

// Calls `draw` on view changes only while `box` is on screen, and once more
// when it comes back into sight: a plot nobody sees costs nothing.
function drawWhenVisible(view, box, draw) {
  let visible = true;
  let stale = false;
  new IntersectionObserver((entries) => {
    visible = entries[entries.length - 1].isIntersecting;
    if (visible && stale) {
      stale = false;
      draw();
    }
  }).observe(box);
  view.drawers.push(() => {
    if (visible) draw(); else stale = true;
  });
}

function fitText(text, width, charWidth = 6.6) {
  const room = Math.floor((width - 4) / charWidth);
  if (room <= 0) return '';
  return text.length <= room ? text : (room > 1 ? `${text.slice(0, room - 1)}…` : '');
}
