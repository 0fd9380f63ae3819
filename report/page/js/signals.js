// Every signal of the LDF over time: physical values as lines with their
// unit, logical values as labelled state lanes, on the waveform's axis.

const kPhysicalLane = 52;
const kLogicalLane = 28;
const kStatePalette = ['#ddf4ff', '#dafbe1', '#fff8c5', '#ffebe9', '#fbefff', '#eaeef2', '#ffeff7', '#f0fff4'];

class SignalPlots {
  constructor(model, view) {
    this.model = model;
    this.view = view;
    this.canvas = document.getElementById('signal-canvas');
    this.box = document.getElementById('signal-box');
    this.textMirror = document.createElement('div');
    this.textMirror.className = 'canvas-text';
    this.textMirror.id = 'signal-text';
    this.box.after(this.textMirror);
    this.series = model.signalSeries();
    this.lanes = [];
    let top = 22;
    model.db.signals.forEach((signal, s) => {
      const logical = model.isLogical(signal) || signal.isByteArray;
      const height = logical ? kLogicalLane : kPhysicalLane;
      const series = this.series[s];
      // Physical values once, NaN where a raw value has a logical meaning.
      const physical = Float64Array.from(series.v, (raw) => {
        const meaning = model.interpret(signal, raw);
        return meaning.physical === null || meaning.physical === undefined ? NaN : meaning.physical;
      });
      let low = Infinity;
      let high = -Infinity;
      for (const v of physical) {
        if (v < low) low = v;
        if (v > high) high = v;
      }
      if (low === high) { low -= 1; high += 1; }
      this.lanes.push({ signal, s, logical, top, height, physical, low, high, unit: model.unitOf(signal) });
      top += height + 6;
    });
    this.height = Math.max(60, top);
    this.box.style.height = `${this.height}px`;
    this.box.addEventListener('wheel', (e) => {
      e.preventDefault();
      const a = axis(this.view, this.canvas.clientWidth - kGutter);
      this.view.zoom(Math.exp(e.deltaY * 0.0015), a.t(e.offsetX));
    }, { passive: false });
    this.writeLegend();
    view.drawers.push(() => this.draw());
  }

  writeLegend() {
    const legend = document.getElementById('signal-legend');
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
      ctx.save();
      ctx.beginPath();
      ctx.rect(kGutter, lane.top, plot, lane.height);
      ctx.clip();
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

  // A stepped line kept to one vertical stroke per pixel column: within a
  // column only the lowest and highest value matter.
  drawLine(ctx, a, plot, lane, drawn) {
    const t = this.series[lane.s].t;
    const v = lane.physical;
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
    if (last <= first && !(first < t.length)) return;
    ctx.strokeStyle = '#1f6feb';
    ctx.lineWidth = 1.25;
    ctx.beginPath();
    let column = null;
    let min = 0;
    let max = 0;
    let lastY = null;
    let pen = false;
    const flush = () => {
      if (column === null) return;
      ctx.lineTo(column, yOf(min));
      if (max !== min) ctx.lineTo(column, yOf(max));
    };
    const end = Math.min(t.length, last + 1);
    for (let i = first; i < end; i++) {
      const x = Math.round(Math.max(kGutter - 1, Math.min(kGutter + plot + 1, a.x(t[i]))));
      const value = v[i];
      if (Number.isNaN(value)) {
        flush();
        column = null;
        pen = false;
        continue;
      }
      if (x === column) {
        if (value < min) min = value;
        if (value > max) max = value;
        lastY = value;
        continue;
      }
      if (pen) {
        flush();
        ctx.lineTo(x, yOf(lastY));
      } else {
        ctx.moveTo(x, yOf(value));
        pen = true;
      }
      column = x;
      min = max = lastY = value;
    }
    flush();
    if (pen) ctx.lineTo(kGutter + plot, yOf(lastY));
    ctx.stroke();
  }

  drawStates(ctx, a, plot, lane, drawn) {
    const series = this.series[lane.s];
    const [first, last] = this.visible(lane);
    const end = Math.min(series.t.length, last + 1);
    ctx.font = '11px system-ui, sans-serif';
    ctx.textBaseline = 'middle';
    let i = first;
    while (i < end) {
      // A run of equal values is one segment.
      let j = i + 1;
      while (j < end && series.v[j] === series.v[i]) j++;
      const x0 = Math.max(kGutter, a.x(series.t[i]));
      const x1 = j < series.t.length ? Math.min(kGutter + plot, a.x(series.t[j])) : kGutter + plot;
      if (x1 - x0 < 1 && j - i === 1) {
        // Changes closer than a pixel: one grey column stands for them all.
        let k = j;
        while (k < end && a.x(series.t[k]) - x0 < 1) k++;
        ctx.fillStyle = '#afb8c1';
        ctx.fillRect(x0, lane.top + 2, Math.max(1, (k < series.t.length ? a.x(series.t[k]) : x1) - x0), lane.height - 4);
        i = k;
        continue;
      }
      const raw = series.v[i];
      ctx.fillStyle = kStatePalette[raw % kStatePalette.length];
      ctx.fillRect(x0, lane.top + 2, x1 - x0, lane.height - 4);
      ctx.strokeStyle = '#8c959f';
      ctx.strokeRect(x0 + 0.5, lane.top + 2.5, Math.max(0, x1 - x0 - 1), lane.height - 5);
      const text = fitText(this.model.interpret(lane.signal, raw).text, x1 - x0, 6.2);
      if (text) {
        ctx.fillStyle = '#1d232a';
        ctx.fillText(text, x0 + 3, lane.top + lane.height / 2);
        drawn.push(text);
      }
      i = j;
    }
  }
}
