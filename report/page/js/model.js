// The decode as the page reads it: layer-2 frames with their LDF names,
// and each signal's values over time.

class ReportModel {
  constructor(meta, c) {
    this.meta = meta;
    this.c = c;
    this.bus = meta.bus ?? null;  // its name on a page of several buses
    this.db = meta.database || { signals: [], frames: [], encodingTypes: [], nodes: [] };
    this.frames = c['l2.start'].length;
    this.strings = meta.strings;
    this.faultKinds = faultKindsOf(meta);
    const headerless = this.faultKinds.find(([name]) => name === 'headerless');
    this.headerlessBit = headerless ? headerless[1] : 0;
    this.start = c['tr.time'].length ? c['tr.time'][0] : 0;
    this.end = c['tr.time'].length ? c['tr.time'][c['tr.time'].length - 1] : 1;
    if (this.end <= this.start) this.end = this.start + 1;
    this.encodings = new Map(this.db.encodingTypes.map((e) => [e.name, e]));
    this.signalIndex = new Map(this.db.signals.map((s, i) => [s.name, i]));
    // Frame name by identifier, for records the layer-3 pass did not name.
    this.nameById = new Map();
    for (const f of this.db.frames) {
      for (const a of f.idAssignments || []) {
        if (!this.nameById.has(a.id)) this.nameById.set(a.id, f.name);
      }
    }
  }

  string(id) { return id > 0 ? this.strings[id - 1] : ''; }

  ldfFrame(i) {
    const f = this.c['l2.frame'][i];
    return f > 0 ? this.db.frames[f - 1] : null;
  }

  frameName(i) {
    const f = this.ldfFrame(i);
    if (f) return f.name;
    if (this.c['l2.flags'][i] & 0x80) return '';
    return this.nameById.get(this.c['l2.id'][i] & 0x3f) || '';
  }

  frameKind(i) {
    const flags = this.c['l2.flags'][i];
    if (flags & 0x80) return 'header-less';
    const f = this.ldfFrame(i);
    if (this.c['l2.count'][i] === 0 && !(flags & 0x04)) return 'header only';
    const diag = kDiagClasses[this.c['l2.diag'][i]] || '';
    return diag || (f ? f.kind : '');
  }

  data(i) {
    const from = this.c['l2.dataStart'][i];
    return this.c['l2.data'].subarray(from, from + this.c['l2.count'][i]);
  }

  dataText(i) {
    return Array.from(this.data(i), hex2).join(' ');
  }

  idText(i) {
    return (this.c['l2.flags'][i] & 0x80) ? '' : hex2(this.c['l2.id'][i]);
  }

  checksumText(i) {
    return this.c['l2.count'][i] > 0 || this.c['l2.checksum'][i] ? hex2(this.c['l2.checksum'][i]) : '';
  }

  remarks(i) {
    const words = faultRemarks(this.c['l2.faults'][i], this.faultKinds);
    const text = this.string(this.c['l2.text'][i]);
    if (text) words.push(text);
    return words.join('; ');
  }

  // Bytes without a header are an error only with a fault of their own.
  isError(i) { return (this.c['l2.faults'][i] & ~this.headerlessBit) !== 0; }

  // The layer-3 item holding layer-2 record i, or -1.
  itemOfFrame(i) {
    if (!this.items) {
      this.items = new Int32Array(this.frames).fill(-1);
      const first = this.c['l3.first'];
      const count = this.c['l3.count'];
      for (let k = 0; k < first.length; k++) {
        for (let r = first[k]; r >= 0 && r < first[k] + count[k] && r < this.frames; r++) {
          this.items[r] = k;
        }
      }
    }
    return this.items[i];
  }

  // Raw value of a scalar signal at bit offset `offset` of `size` bits.
  static rawValue(data, offset, size) {
    let value = 0;
    let scale = 1;
    for (let b = offset; b < offset + size; b++) {
      if (((data[b >> 3] >> (b & 7)) & 1) === 1) value += scale;
      scale *= 2;
    }
    return value;
  }

  // {text, physical, unit}: what a raw value means under a signal's encoding.
  interpret(signal, raw) {
    const encoding = signal.encodingType ? this.encodings.get(signal.encodingType) : null;
    if (encoding) {
      for (const v of encoding.values) {
        if (v.kind === 'LogicalValue' && v.value === raw) return { text: v.text, physical: null };
      }
      for (const v of encoding.values) {
        if (v.kind === 'PhysicalValue' && raw >= v.min && raw <= v.max) {
          const physical = raw * v.scale + v.offset;
          return { text: `${+physical.toFixed(6)}${v.unit ? ' ' + v.unit : ''}`, physical, unit: v.unit };
        }
      }
    }
    return { text: String(raw), physical: encoding && this.isLogical(signal) ? null : raw };
  }

  unitOf(signal) {
    const encoding = signal.encodingType ? this.encodings.get(signal.encodingType) : null;
    const physical = encoding && encoding.values.find((v) => v.kind === 'PhysicalValue');
    return physical ? physical.unit : '';
  }

  // A signal whose encoding has logical values only is shown as states.
  isLogical(signal) {
    const encoding = signal.encodingType ? this.encodings.get(signal.encodingType) : null;
    return !!encoding && encoding.values.length > 0 &&
      encoding.values.every((v) => v.kind === 'LogicalValue');
  }

  // The signals a frame carries, with their values in record i.
  signalValues(i) {
    const f = this.ldfFrame(i);
    if (!f || f.kind === 'EventTriggered') return [];
    const data = this.data(i);
    const out = [];
    for (const entry of f.entries) {
      const index = this.signalIndex.get(entry.signal);
      if (index === undefined) continue;
      const signal = this.db.signals[index];
      if (entry.bitOffset + signal.sizeBits > data.length * 8) continue;
      if (signal.isByteArray) {
        const bytes = data.subarray(entry.bitOffset >> 3, (entry.bitOffset + signal.sizeBits) >> 3);
        out.push({ signal, raw: null, text: Array.from(bytes, hex2).join(' ') });
      } else {
        const raw = ReportModel.rawValue(data, entry.bitOffset, signal.sizeBits);
        out.push({ signal, raw, text: this.interpret(signal, raw).text });
      }
    }
    return out;
  }

  // Per signal: times and raw values of every frame that carried it whole
  // and without a checksum or identifier error.
  signalSeries() {
    if (this.series) return this.series;
    const series = this.db.signals.map(() => ({ t: [], v: [] }));
    const c = this.c;
    const layouts = this.db.frames.map((f) => (f.kind === 'EventTriggered' ? [] : f.entries
      .map((e) => [this.signalIndex.get(e.signal), e.bitOffset])
      .filter(([s]) => s !== undefined && !this.db.signals[s].isByteArray)));
    for (let i = 0; i < this.frames; i++) {
      const f = c['l2.frame'][i];
      if (f === 0 || (c['l2.flags'][i] & 0x17)) continue;
      const data = this.data(i);
      for (const [s, offset] of layouts[f - 1]) {
        const size = this.db.signals[s].sizeBits;
        if (offset + size > data.length * 8) continue;
        series[s].t.push(c['l2.start'][i]);
        series[s].v.push(ReportModel.rawValue(data, offset, size));
      }
    }
    this.series = series.map((s) => ({ t: Float64Array.from(s.t), v: Float64Array.from(s.v) }));
    return this.series;
  }
}

// The layer-2 records of every bus in one list in time order (at equal
// times in the order of the buses), as the frame table shows them: a
// position in it is what the table's rows and select() name. With one bus
// it is the bus's own order.
class FrameList {
  constructor(models) {
    this.models = models;
    this.count = models.reduce((n, m) => n + m.frames, 0);
    this.busOf = new Uint16Array(this.count);
    this.localOf = new Int32Array(this.count);
    this.positions = models.map((m) => new Int32Array(m.frames));
    const next = models.map(() => 0);
    for (let p = 0; p < this.count; p++) {
      let k = -1;
      for (let b = 0; b < models.length; b++) {
        if (next[b] >= models[b].frames) continue;
        if (k < 0 || models[b].c['l2.start'][next[b]] < models[k].c['l2.start'][next[k]]) k = b;
      }
      this.busOf[p] = k;
      this.localOf[p] = next[k];
      this.positions[k][next[k]++] = p;
    }
  }

  get several() { return this.models.length > 1; }
  model(p) { return this.models[this.busOf[p]]; }
  local(p) { return this.localOf[p]; }
  position(bus, i) { return this.positions[bus][i]; }
}
