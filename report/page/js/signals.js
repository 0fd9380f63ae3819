// Every signal of the LDF over time: physical values as lines with their
// unit, logical values as labelled state lanes, on the waveform's axis.

const kPhysicalLane = 52;
const kLogicalLane = 28;
const kStatePalette = ['#ddf4ff', '#dafbe1', '#fff8c5', '#ffebe9', '#fbefff', '#eaeef2', '#ffeff7', '#f0fff4'];

// Where one set of plots goes: the section's own elements on a page of one
// bus; on a page of several, a box and a legend a bus under its name.
function signalPlace(model, several) {
  if (!several) {
    return { canvas: document.getElementById('signal-canvas'), box: document.getElementById('signal-box'),
      legend: document.getElementById('signal-legend'), mirrorId: 'signal-text' };
  }
  const section = document.getElementById('signals');
  const heading = element('h3', `Bus ${model.bus}`);
  const box = element('div', null, 'signal-box');
  box.dataset.bus = model.bus;
  const canvas = document.createElement('canvas');
  box.append(canvas);
  const legend = element('div', null, 'legend');
  legend.dataset.bus = model.bus;
  section.append(heading, box, legend);
  return { canvas, box, legend, mirrorId: null };
}

class SignalPlots {
  constructor(model, view, place) {
    this.model = model;
    this.view = view;
    this.canvas = place.canvas;
    this.box = place.box;
    this.legend = place.legend;
    this.textMirror = document.createElement('div');
    this.textMirror.className = 'canvas-text';
    if (place.mirrorId) this.textMirror.id = place.mirrorId;
    this.box.after(this.textMirror);
    this.series = model.signalSeries();
    this.lanes = [];
    let top = 22;
    model.db.signals.forEach((signal, s) => {
      const logical = model.isLogical(signal) || signal.isByteArray;
      const height = logical ? kLogicalLane : kPhysicalLane;
      const series = this.series[s];
      const physical = Float64Array.from(series.v, (pair) => model.pairs[pair].plot);
      let low = Infinity;
      let high = -Infinity;
      for (const v of physical) {
        if (v < low) low = v;
        if (v > high) high = v;
      }
      if (low > high) { low = 0; high = 1; }  // no physical value in the capture
      if (low === high) { low -= 1; high += 1; }
      const path = linePath({ extremes: rangeExtremes(physical), toEdge: true });
      this.lanes.push({ signal, s, logical, top, height, physical, path, low, high, unit: model.unitOf(signal) });
      top += height + 6;
    });
    this.height = Math.max(60, top);
    this.box.style.height = `${this.height}px`;
    bindWheelZoom(this.box, this.canvas, view);
    this.writeLegend();
    drawWhenVisible(view, this.box, () => this.draw());
  }

  writeLegend() {
    const legend = this.legend;
    if (this.lanes.length === 0) {
      legend.textContent = this.model.db.signals.length === 0 && !this.model.meta.ldf
        ? 'No LDF was given, so there are no signals to plot.' : 'The LDF defines no signals.';
      return;
    }
    for (const lane of this.lanes) {
      const entry = document.createElement('span');
      entry.className = 'signal-entry';
      entry.dataset.signal = lane.signal.name;
      const encoding = lane.signal.encodingType ? this.model.encodings.get(lane.signal.encodingType) : null;
      const states = encoding ? encoding.values.filter((v) => v.kind === 'LogicalValue')
        .map((v) => `${v.value} = ${v.text}`).join(', ') : '';
      const count = this.series[lane.s].t.length;
      entry.textContent = `${lane.signal.name}${lane.unit ? ` [${lane.unit}]` : ''}` +
        ` — ${count} value${count === 1 ? '' : 's'}${states ? ` (${states})` : ''}`;
      legend.append(entry);
    }
  }

  draw() {
    const { ctx, width, plot } = fitCanvas(this.canvas, this.height);
    const a = axis(this.view, plot);
    const drawn = [];
    drawRuler(ctx, this.view, width, plot, 0, drawn);
    for (const lane of this.lanes) {
      ctx.fillStyle = '#f6f8fa';
      ctx.fillRect(kGutter, lane.top, plot, lane.height);
      ctx.fillStyle = '#1d232a';
      ctx.font = '11px system-ui, sans-serif';
      ctx.textBaseline = 'top';
      const name = fitText(lane.signal.name, kGutter - 2, 6);
      ctx.fillText(name, 2, lane.top + 1);
      drawn.push(name);
      if (lane.unit) {
        ctx.fillStyle = '#66707a';
        ctx.fillText(lane.unit, 2, lane.top + 14);
        drawn.push(lane.unit);
      }
      clipTo(ctx, kGutter, lane.top, plot, lane.height);
      if (lane.logical) this.drawStates(ctx, a, plot, lane, drawn);
      else this.drawLine(ctx, a, plot, lane, drawn);
      ctx.restore();
    }
    mirrorText(this.textMirror, drawn);
  }

  visible(lane) {
    const t = this.series[lane.s].t;
    return [Math.max(0, lowerBound(t, this.view.start) - 1), lowerBound(t, this.view.end)];
  }

  drawLine(ctx, a, plot, lane, drawn) {
    const t = this.series[lane.s].t;
    if (t.length === 0) {
      ctx.fillStyle = '#66707a';
      ctx.font = '11px system-ui, sans-serif';
      ctx.textBaseline = 'middle';
      ctx.fillText('no values in the capture', kGutter + 4, lane.top + lane.height / 2);
      drawn.push('no values in the capture');
      return;
    }
    const [first, last] = this.visible(lane);
    const yOf = (value) => lane.top + lane.height - 3 - (value - lane.low) / (lane.high - lane.low) * (lane.height - 6);
    ctx.fillStyle = '#66707a';
    ctx.font = '10px system-ui, sans-serif';
    const high = `${+lane.high.toFixed(3)}`;
    const low = `${+lane.low.toFixed(3)}`;
    ctx.textBaseline = 'top';
    ctx.fillText(high, kGutter + 2, lane.top + 1);
    ctx.textBaseline = 'bottom';
    ctx.fillText(low, kGutter + 2, lane.top + lane.height - 1);
    drawn.push(high, low);
    ctx.strokeStyle = '#1f6feb';
    ctx.lineWidth = 1.25;
    const end = Math.min(t.length, last + 1);
    ctx.stroke(lane.path({ t, v: lane.physical }, first, end, a, yOf, plot));
  }

  drawStates(ctx, a, plot, lane, drawn) {
    const series = this.series[lane.s];
    const t = series.t;
    if (t.length === 0) return;
    const [first, last] = this.visible(lane);
    // Runs of columns that show one value; a column in which the value
    // changes more than once is grey (null). At most one run per column.
    const runs = [];
    let index = first;
    for (let x = kGutter; x < kGutter + plot; x++) {
      const t1 = a.t(x + 1);
      if (t1 < t[0]) continue;
      const next = lowerBound(t, t1, index, Math.min(t.length, last + 1));
      const changes = next - index;
      const value = changes > 1 ? null : series.v[Math.max(0, next - 1)];  // a pair
      const run = runs[runs.length - 1];
      if (run && run.value === value && run.x1 === x) run.x1 = x + 1;
      else runs.push({ x0: x, x1: x + 1, value });
      index = Math.max(index, next - 1);
    }
    ctx.font = '11px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    const grey = new Path2D();
    for (const run of runs) {
      if (run.value === null) {
        grey.rect(run.x0, lane.top + 2, run.x1 - run.x0, lane.height - 4);
        continue;
      }
      const pair = this.model.pairs[run.value];
      const shade = typeof pair.raw === 'number' ? pair.raw : run.value;
      ctx.fillStyle = kStatePalette[shade % kStatePalette.length];
      ctx.fillRect(run.x0, lane.top + 2, run.x1 - run.x0, lane.height - 4);
      ctx.strokeStyle = '#8c959f';
      ctx.strokeRect(run.x0 + 0.5, lane.top + 2.5, Math.max(0, run.x1 - run.x0 - 1), lane.height - 5);
      const text = fitText(pair.shown, run.x1 - run.x0, 6.2);
      if (text) {
        ctx.fillStyle = '#1d232a';
        ctx.fillText(text, run.x0 + 3, lane.top + lane.height / 2);
        drawn.push(text);
      }
    }
    ctx.fillStyle = '#afb8c1';
    ctx.fill(grey);
  }
}
