// The LIN line and the three decoded layers as lanes on one canvas.

const kLanes = {
  ruler: { top: 0, height: 18 },
  line: { top: 26, height: 34, name: 'line' },
  l1: { top: 68, height: 24, name: 'L1 fields' },
  l2: { top: 100, height: 28, name: 'L2 frames' },
  l3: { top: 136, height: 28, name: 'L3 items' },
};
const kWaveHeight = 176;
// A page of several buses stacks one set of lanes a bus, each under a row
// that names it.
const kBusHeader = 16;
const kBusBlock = kWaveHeight - kLanes.line.top + kBusHeader;
const kColours = {
  break: '#8250df', sync: '#0969da', data: '#2da44e', error: '#d1242f', frame: '#1f6feb',
  diag: '#bf8700', item: '#0a7d6e', idle: '#c8ccd0', line: '#1d232a',
  selected: 'rgba(255, 196, 0, 0.28)', glitch: '#e16f24',
};

// A prefix count of records flagged as errors: whether a range holds one is
// then two reads, however many records it spans.
function errorPrefix(count, isError) {
  const prefix = new Int32Array(count + 1);
  for (let i = 0; i < count; i++) prefix[i + 1] = prefix[i] + (isError(i) ? 1 : 0);
  return prefix;
}

// Each record's end, and the longest record: how far back a view's first
// visible record may start.
function endsOf(starts, lengths) {
  const ends = new Float64Array(starts.length);
  let longest = 0;
  for (let i = 0; i < starts.length; i++) {
    ends[i] = starts[i] + lengths[i];
    if (lengths[i] > longest) longest = lengths[i];
  }
  return [ends, longest];
}

// One bus's records as the lanes draw them: each record's end, the longest
// record of each layer, and prefix counts of errors.
function busLanes(model, k, several) {
  const c = model.c;
  const bus = { model, k, dy: several ? kBusHeader + k * kBusBlock : 0 };
  [bus.l1End, bus.l1MaxLength] = endsOf(c['l1.start'], c['l1.length']);
  [bus.l2End, bus.l2MaxLength] = endsOf(c['l2.start'], c['l2.length']);
  // A layer-3 item ends where its last layer-2 record does.
  const l3Start = c['l3.start'];
  bus.l3End = new Float64Array(l3Start.length);
  bus.l3MaxLength = 0;
  for (let k3 = 0; k3 < l3Start.length; k3++) {
    const last = c['l3.first'][k3] + c['l3.count'][k3] - 1;
    const end = c['l3.first'][k3] >= 0 && last < model.frames ? bus.l2End[last] : l3Start[k3];
    bus.l3End[k3] = end;
    if (end - l3Start[k3] > bus.l3MaxLength) bus.l3MaxLength = end - l3Start[k3];
  }
  bus.l1Errors = errorPrefix(c['l1.start'].length, (k) => model.layer1Error(k));
  bus.l2Errors = errorPrefix(model.frames, (i) => model.isError(i));
  bus.l3Errors = errorPrefix(l3Start.length, (k) => model.itemError(k));
  // Each edge changes the level: a column holding one shows both.
  const levels = c['tr.level'];
  bus.linePath = linePath({ extremes: (from, to) => (to - from > 1 ? [0, 1] : [levels[from], levels[from]]),
    toEdge: false });
  for (const name of ['line', 'l1', 'l2', 'l3']) {
    bus[name] = { top: kLanes[name].top + bus.dy, height: kLanes[name].height, name: kLanes[name].name };
  }
  return bus;
}

class Waveform {
  constructor(list, view, onSelect) {
    this.list = list;
    this.view = view;
    this.onSelect = onSelect;
    this.selected = -1;  // a position in the frame list
    this.cursors = [null, null];
    this.canvas = document.getElementById('wave-canvas');
    this.box = document.getElementById('wave-box');
    this.buses = list.models.map((model, k) => busLanes(model, k, list.several));
    this.height = kWaveHeight + this.buses[this.buses.length - 1].dy;
    this.box.style.height = `${this.height}px`;
    this.textMirror = document.createElement('div');
    this.textMirror.className = 'canvas-text';
    this.textMirror.id = 'wave-text';
    this.box.after(this.textMirror);
    view.drawers.push(() => this.showRange());
    drawWhenVisible(view, this.box, () => this.draw());
    this.bindInput();
    this.writeLegend();
  }

  // The lanes drawn, for tests and scripts: each bus's name (null on a
  // page of one bus) with its lanes' names and places on the canvas.
  lanes() {
    return this.buses.map((bus) => ({ bus: bus.model.bus,
      lanes: ['line', 'l1', 'l2', 'l3'].map((n) => ({ name: bus[n].name, top: bus[n].top, height: bus[n].height })) }));
  }

  writeLegend() {
    const legend = document.getElementById('wave-legend');
    for (const [name, colour] of [['break', kColours.break], ['sync', kColours.sync],
      ['data byte', kColours.data], ['frame', kColours.frame], ['diagnostic', kColours.diag],
      ['layer-3 item', kColours.item], ['error', kColours.error],
      ['glitch on the raw line', kColours.glitch]]) {
      const entry = document.createElement('span');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = colour;
      entry.append(swatch, name);
      legend.append(entry);
    }
    const help = document.createElement('span');
    help.textContent = 'wheel or +/− zoom · drag or ←/→ pan · click: cursor A, shift-click: cursor B, click a frame to select it';
    legend.append(help);
  }

  bindInput() {
    const box = this.box;
    bindWheelZoom(box, this.canvas, this.view);
    box.addEventListener('keydown', (e) => {
      const span = this.view.end - this.view.start;
      const actions = {
        '+': () => this.view.zoom(0.5), '=': () => this.view.zoom(0.5),
        '-': () => this.view.zoom(2), '−': () => this.view.zoom(2), '_': () => this.view.zoom(2),
        ArrowLeft: () => this.view.pan(-span * 0.15), ArrowRight: () => this.view.pan(span * 0.15),
        Home: () => this.view.set(this.view.min, this.view.max),
        '0': () => this.view.set(this.view.min, this.view.max),
      };
      if (actions[e.key]) {
        e.preventDefault();
        actions[e.key]();
      }
    });
    let drag = null;
    box.addEventListener('pointerdown', (e) => {
      box.focus();
      drag = { x: e.clientX, start: this.view.start, end: this.view.end, moved: false };
      box.setPointerCapture(e.pointerId);
    });
    box.addEventListener('pointermove', (e) => {
      if (!drag) return;
      const dx = e.clientX - drag.x;
      if (Math.abs(dx) > 3) drag.moved = true;
      if (!drag.moved) return;
      box.classList.add('dragging');
      const nsPerPixel = (drag.end - drag.start) / Math.max(1, this.canvas.clientWidth - kGutter);
      this.view.set(drag.start - dx * nsPerPixel, drag.end - dx * nsPerPixel);
    });
    box.addEventListener('pointerup', (e) => {
      box.classList.remove('dragging');
      if (drag && !drag.moved) this.click(e.offsetX, e.offsetY, e.shiftKey);
      drag = null;
    });
  }

  click(x, y, shift) {
    const a = axis(this.view, this.canvas.clientWidth - kGutter);
    const t = a.t(x);
    if (x < kGutter) return;
    for (const bus of this.buses) {
      if (y >= bus.l2.top && y < bus.l3.top + bus.l3.height) {
        const hit = this.frameAt(bus, t, a.nsPerPixel * 3);
        if (hit >= 0) {
          this.onSelect(this.list.position(bus.k, hit), { fromWaveform: true });
          return;
        }
      }
    }
    this.cursors[shift ? 1 : 0] = t;
    this.showCursors();
    this.view.redraw();
  }

  // The bus's layer-2 record under time t (within `slack`), or -1.
  frameAt(bus, t, slack) {
    const starts = bus.model.c['l2.start'];
    let i = lowerBound(starts, t + slack) - 1;
    for (; i >= 0 && starts[i] >= t - bus.l2MaxLength - slack; i--) {
      if (bus.l2End[i] >= t - slack) return i;
    }
    return -1;
  }

  showCursors() {
    const [a, b] = this.cursors;
    const parts = [];
    if (a !== null) parts.push(`A ${formatSeconds(a)} s`);
    if (b !== null) parts.push(`B ${formatSeconds(b)} s`);
    if (a !== null && b !== null) parts.push(`Δt ${formatDuration(b - a)}`);
    document.getElementById('cursor-readout').textContent = parts.join('   ');
  }

  draw() {
    const { ctx, width, plot } = fitCanvas(this.canvas, this.height);
    const view = this.view;
    const a = axis(view, plot);
    const drawn = [];
    drawRuler(ctx, view, width, plot, kLanes.ruler.top, drawn);
    for (const bus of this.buses) {
      ctx.font = '11px system-ui, sans-serif';
      if (this.list.several) {
        ctx.fillStyle = '#1d232a';
        ctx.font = '600 11px system-ui, sans-serif';
        ctx.fillText(`bus ${bus.model.bus}`, 4, bus.line.top - 9);
        drawn.push(`bus ${bus.model.bus}`);
        ctx.font = '11px system-ui, sans-serif';
      }
      ctx.fillStyle = '#66707a';
      for (const lane of [bus.line, bus.l1, bus.l2, bus.l3]) {
        ctx.fillText(lane.name, 4, lane.top + lane.height / 2);
        drawn.push(lane.name);
      }
      clipTo(ctx, kGutter, 0, plot, this.height);
      this.drawSelection(ctx, a, bus);
      this.drawLine(ctx, a, plot, bus);
      drawGlitchMarks(ctx, a, this.view, bus.model.c, bus.line, kColours.glitch);
      const c = bus.model.c;
      this.drawRecords(ctx, a, plot, bus.l1, c['l1.start'], bus.l1End, bus.l1MaxLength,
        bus.l1Errors, (i, o) => this.l1Look(bus.model, i, o), drawn);
      this.drawRecords(ctx, a, plot, bus.l2, c['l2.start'], bus.l2End, bus.l2MaxLength,
        bus.l2Errors, (i, o) => this.l2Look(bus.model, i, o), drawn);
      this.drawRecords(ctx, a, plot, bus.l3, c['l3.start'], bus.l3End, bus.l3MaxLength,
        bus.l3Errors, (k, o) => this.l3Look(bus.model, k, o), drawn);
      ctx.restore();
    }
    clipTo(ctx, kGutter, 0, plot, this.height);
    this.drawCursors(ctx, a);
    ctx.restore();
    mirrorText(this.textMirror, drawn);
  }

  showRange() {
    const view = this.view;
    document.getElementById('view-range').textContent =
      `${formatSeconds(view.start)} s … ${formatSeconds(view.end)} s (${formatDuration(view.end - view.start)})`;
  }

  drawSelection(ctx, a, bus) {
    if (this.selected < 0 || this.list.busOf[this.selected] !== bus.k) return;
    const i = this.list.local(this.selected);
    const c = bus.model.c;
    const x0 = a.x(c['l2.start'][i]);
    const x1 = Math.max(x0 + 2, a.x(bus.l2End[i]));
    ctx.fillStyle = kColours.selected;
    ctx.fillRect(x0, bus.line.top - 4, x1 - x0, kWaveHeight - kLanes.line.top);
  }

  drawCursors(ctx, a) {
    const colours = ['#1f6feb', '#e16f24'];
    this.cursors.forEach((t, k) => {
      if (t === null) return;
      const x = Math.round(a.x(t)) + 0.5;
      ctx.strokeStyle = colours[k];
      ctx.beginPath();
      ctx.moveTo(x, kLanes.ruler.height);
      ctx.lineTo(x, this.height);
      ctx.stroke();
    });
  }

  // The line as a trace of its levels: edge by edge near in, far out per
  // pixel column a stroke across both levels where the column holds an edge.
  drawLine(ctx, a, plot, bus) {
    const times = bus.model.c['tr.time'];
    const levels = bus.model.c['tr.level'];
    if (times.length === 0) return;
    const lane = bus.line;
    const yOf = (level) => (level ? lane.top + 3 : lane.top + lane.height - 3);
    const first = Math.max(0, lowerBound(times, this.view.start) - 1);
    const last = Math.min(times.length, lowerBound(times, this.view.end) + 1);
    ctx.strokeStyle = kColours.line;
    ctx.lineWidth = 1;
    ctx.stroke(bus.linePath({ t: times, v: levels }, first, last, a, yOf, plot));
  }

  // Records as boxes with their text where they are wide enough; far out,
  // one block per pixel column that holds any, red when one is an error.
  drawRecords(ctx, a, plot, lane, starts, ends, maxLength, errors, look, drawn) {
    const first = lowerBound(starts, this.view.start - maxLength);
    const last = lowerBound(starts, this.view.end);
    if (last <= first) return;
    const top = lane.top;
    const h = lane.height;
    if (isDense(last - first, plot)) {
      // One path per colour, filled once: a fill per column costs more than
      // the whole search.
      const paths = new Map();
      let index = first;
      for (let x = kGutter; x < kGutter + plot; x++) {
        const next = lowerBound(starts, a.t(x + 1), index, last);
        const covered = next > index || (index > 0 && ends[index - 1] >= a.t(x));
        if (covered) {
          const colour = errors[next] - errors[index] > 0 ? kColours.error
            : look(Math.max(0, next - 1), true).colour;
          if (!paths.has(colour)) paths.set(colour, new Path2D());
          paths.get(colour).rect(x, top + 2, 1, h - 4);
        }
        index = next;
      }
      for (const [colour, path] of paths) {
        ctx.fillStyle = colour;
        ctx.fill(path);
      }
      return;
    }
    ctx.font = '11px ui-monospace, monospace';
    ctx.textBaseline = 'middle';
    for (let i = first; i < last; i++) {
      const x0 = a.x(starts[i]);
      const x1 = Math.max(x0 + 1, a.x(ends[i]));
      if (x1 < kGutter) continue;
      const { colour, text } = look(i);
      ctx.fillStyle = colour;
      ctx.globalAlpha = 0.22;
      ctx.fillRect(x0, top, x1 - x0, h);
      ctx.globalAlpha = 1;
      ctx.strokeStyle = colour;
      ctx.strokeRect(x0 + 0.5, top + 0.5, Math.max(0, x1 - x0 - 1), h - 1);
      const shown = fitText(text, Math.min(x1, kGutter + plot) - Math.max(x0, kGutter));
      if (shown) {
        ctx.fillStyle = '#1d232a';
        ctx.fillText(shown, Math.max(x0, kGutter) + 3, top + h / 2);
        drawn.push(shown);
      }
    }
  }

  // `colourOnly`: the far-out blocks need no text.
  l1Look(model, i) {
    const error = model.layer1Error(i);
    const text = model.fieldText(i);
    const colour = error ? kColours.error : kColours[model.fieldKind(i)] || kColours.data;
    return { colour, text: error ? `${text} !` : text };
  }

  l2Look(m, i, colourOnly = false) {
    const colour = m.isError(i) ? kColours.error : m.c['l2.diag'][i] ? kColours.diag : kColours.frame;
    if (colourOnly) return { colour };
    const text = [m.idText(i), m.frameName(i), m.isError(i) ? m.remarks(i) : ''].filter(Boolean).join(' ');
    return { colour, text: text || m.remarks(i) };
  }

  l3Look(m, k, colourOnly = false) {
    const c = m.c;
    if (m.idleMarker(k)) return { colour: kColours.idle, text: '' };
    const error = m.itemError(k);
    if (colourOnly) return { colour: error ? kColours.error : kColours.item };
    const label = m.string(c['l3.label'][k]);
    const first = c['l3.first'][k];
    let values = '';
    if (first >= 0 && c['l3.count'][k] === 1) {
      values = m.itemValues(k).map((v) => `${v.signal.name}: ${v.shown}`).join(' ');
    }
    return { colour: error ? kColours.error : kColours.item, text: [label, values].filter(Boolean).join(' ') };
  }
}
