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
    this.flags = meta.recordFlags;
    this.fieldKinds = meta.fieldKinds;
    this.pairs = (meta.signalValues || []).map(([index, raw, value, unit, text, rule]) => signalPair({
      signal: this.db.signals[index], index, raw, value, unit: this.string(unit), text: this.string(text),
      rule: meta.signalRules[rule] }));
    // Where each layer-3 item's values start in sv.pair.
    const counts = c['l3.values'];
    this.valueStart = new Float64Array(counts.length + 1);
    for (let k = 0; k < counts.length; k++) this.valueStart[k + 1] = this.valueStart[k] + counts[k];
    this.start = c['tr.time'].length ? c['tr.time'][0] : 0;
    this.end = c['tr.time'].length ? c['tr.time'][c['tr.time'].length - 1] : 1;
    if (this.end <= this.start) this.end = this.start + 1;
    this.encodings = new Map(this.db.encodingTypes.map((e) => [e.name, e]));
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

  // Bytes received with no header before them.
  headerless(i) { return (this.c['l2.flags'][i] & this.flags.headerless) !== 0; }

  // The frame identifier of record i's header, or -1 for one without.
  frameId(i) { return this.headerless(i) ? -1 : this.c['l2.id'][i] & kFrameIdMask; }

  frameName(i) {
    const f = this.ldfFrame(i);
    if (f) return f.name;
    if (this.headerless(i)) return '';
    return this.nameById.get(this.frameId(i)) || '';
  }

  frameKind(i) {
    const flags = this.c['l2.flags'][i];
    if (this.headerless(i)) return 'header-less';
    const f = this.ldfFrame(i);
    if (this.c['l2.count'][i] === 0 && !(flags & this.flags.incomplete)) return 'header only';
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
    return this.headerless(i) ? '' : hex2(this.c['l2.id'][i]);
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

  // Flagged with any fault kind, header-less bytes included: what the
  // page's error count adds up, as the command counts it.
  isFlagged(i) { return this.c['l2.faults'][i] !== 0; }

  // The text the filter searches: the row's name, kind, data and remarks,
  // built once per row when a filter first asks.
  searchText(i) {
    if (!this.searchTexts) this.searchTexts = new Array(this.frames);
    let text = this.searchTexts[i];
    if (text === undefined) {
      text = `${this.frameName(i)} ${this.frameKind(i)} ${this.dataText(i)} ${this.remarks(i)}`.toLowerCase();
      this.searchTexts[i] = text;
    }
    return text;
  }

  // A layer-1 field's kind by the name the command gives it ('break',
  // 'sync', 'data'), and its text: the kind, or a data byte's value.
  fieldKind(k) { return this.fieldKinds[this.c['l1.kind'][k]] || 'data'; }
  fieldText(k) { return this.fieldKind(k) === 'data' ? hex2(this.c['l1.value'][k]) : this.fieldKind(k); }

  layer1Error(k) { return (this.c['l1.flags'][k] & this.flags.layer1Errors) !== 0; }
  itemError(k) { return (this.c['l3.flags'][k] & this.flags.layer3Faults) !== 0; }
  idleMarker(k) { return (this.c['l3.flags'][k] & this.flags.layer3Idle) !== 0; }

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

  // The signal values of layer-3 item k, as the signal tables give them.
  itemValues(k) {
    const out = [];
    const pairs = this.c['sv.pair'];
    for (let p = this.valueStart[k]; p < this.valueStart[k + 1]; p++) out.push(this.pairs[pairs[p]]);
    return out;
  }

  // The signals record i carries: its item's, when the item starts with it.
  signalValues(i) {
    const k = this.itemOfFrame(i);
    return k >= 0 && this.c['l3.first'][k] === i ? this.itemValues(k) : [];
  }

  // Per signal: the times and the pair indexes of the values of every item
  // without a fault.
  signalSeries() {
    if (this.series) return this.series;
    const series = this.db.signals.map(() => ({ t: [], v: [] }));
    const c = this.c;
    for (let k = 0; k < c['l3.start'].length; k++) {
      if (this.itemError(k)) continue;
      const first = c['l3.first'][k];
      const t = first >= 0 && first < this.frames ? c['l2.start'][first] : c['l3.start'][k];
      for (let p = this.valueStart[k]; p < this.valueStart[k + 1]; p++) {
        const pair = c['sv.pair'][p];
        const s = series[this.pairs[pair].index];
        s.t.push(t);
        s.v.push(pair);
      }
    }
    this.series = series.map((s) => ({ t: Float64Array.from(s.t), v: Int32Array.from(s.v) }));
    return this.series;
  }
}

// One entry of the command's table of distinct (signal, raw) values, with
// what the page shows of it.
function signalPair(pair) {
  const { raw, value, unit, text, rule } = pair;
  const numeric = typeof raw === 'number';
  // The text a person reads: the rule's own text, a physical value with its
  // unit, else the raw value (a byte array's bytes as the data column
  // writes them).
  let shown = text;
  if (rule === 'physical') shown = value === null ? '' : `${value}${unit ? ' ' + unit : ''}`;
  if (rule === 'none' || (rule === 'physical' && value === null)) {
    shown = numeric ? String(raw) : (raw.match(/../g) || []).map((b) => hex2(parseInt(b, 16))).join(' ');
  }
  // Where a line plot puts it: logical values and texts are no point on it.
  let plot = NaN;
  if (rule === 'physical' || rule === 'bcd') plot = value ?? NaN;
  else if (rule === 'none' && numeric) plot = raw;
  return { ...pair, shown, plot };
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
