// The summary and the timing section, from the bus statistics object and
// the frames' times.

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (className) e.className = className;
  return e;
}

// A table of rows of cells; a cell is text or a ready element.
function dataTable(headings, rows) {
  const table = element('table', null, 'data');
  const head = table.createTHead().insertRow();
  for (const h of headings) head.append(element('th', h));
  const body = table.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    for (const cell of row) {
      const td = tr.insertCell();
      if (cell instanceof Node) td.append(cell); else td.textContent = cell === null || cell === undefined ? '—' : String(cell);
      if (typeof cell === 'string' && !/^[-\d.,\s%µnmsxA-F]+$/.test(cell)) td.className = 'text';
    }
  }
  return table;
}

function jumpLink(text, action) {
  const link = element('a', text, 'error-link');
  link.href = '#waveform';
  link.addEventListener('click', (e) => {
    e.preventDefault();
    action();
  });
  return link;
}

const ns = (v) => (v === null || v === undefined ? null : formatDuration(v));

// The summary's list and error links: the section's own on a page of one
// bus; on a page of several, a list a bus under its name, its items marked
// with data-summary in place of the ids.
function summaryPlace(model, several) {
  if (!several) {
    return { list: document.getElementById('summary-list'), box: document.getElementById('summary-errors'), ids: true };
  }
  const section = document.getElementById('summary');
  const list = element('dl', null, 'bus-summary');
  const box = element('div', null, 'bus-summary-errors');
  list.dataset.bus = model.bus;
  section.append(element('h3', `Bus ${model.bus}`), list, box);
  return { list, box, ids: false };
}

function writeSummary(model, report, place) {
  const stats = model.meta.stats || {};
  const bus = stats.bus || {};
  const capture = stats.capture || {};
  const list = place.list;
  const item = (name, value, id) => {
    list.append(element('dt', name));
    const dd = element('dd', value);
    if (id && place.ids) dd.id = id;
    if (id && !place.ids) dd.dataset.summary = id.replace(/^summary-/, '');
    list.append(dd);
  };
  const c = model.c;
  let errors = 0;
  let headers = 0;
  for (let i = 0; i < model.frames; i++) {
    if (model.isFlagged(i)) errors++;
    if (!model.headerless(i)) headers++;
  }
  item('Capture', model.meta.capture);
  item('LDF', model.meta.ldf || 'none');
  const start = capture.start ?? model.start;
  const end = capture.end ?? model.end;
  item('Span', `${formatSeconds(start)} s … ${formatSeconds(end)} s (${formatDuration(end - start)})`);
  // Without an LDF the rows are the frames the analysis grouped from layer 1.
  item(model.meta.framesFrom === 'layer1' ? 'Frames (from layer 1: no LDF)' : 'Layer-2 records',
    model.frames, 'summary-frames');
  item('Flagged (error or header-less)', errors, 'summary-errors-count');
  item('Frames with a header', bus.frames ?? headers, 'summary-headers');
  if (typeof bus.load === 'number') item('Bus load', `${(bus.load * 100).toFixed(2)} %`, 'summary-load');
  if (bus.baud && typeof bus.baud.mean === 'number') {
    item('Baud', `${Math.round(bus.baud.mean)} (${Math.round(bus.baud.min)} … ${Math.round(bus.baud.max)})`);
  }
  item('Sample period', formatDuration(model.meta.samplePeriodNs));
  // Each error kind with a link to its first occurrence.
  const box = place.box;
  for (const [name, mask, text] of model.faultKinds) {
    let count = 0;
    let firstAt = -1;
    for (let i = 0; i < model.frames; i++) {
      if (c['l2.faults'][i] & mask) {
        if (firstAt < 0) firstAt = i;
        count++;
      }
    }
    if (count === 0) continue;
    const link = jumpLink(`${text}: ${count}`, () => report.select(firstAt));
    link.dataset.errorKind = name;
    box.append(link);
  }
  if (box.childElementCount === 0) box.append(element('span', 'No frame with an error.', 'muted'));
  for (const warning of stats.warnings || []) box.append(element('span', `warning: ${warning}`, 'muted'));
}

// Period histogram per identifier, drawn small; its figures stand below it.
function periodHistogram(model, id, starts) {
  const periods = [];
  for (let k = 1; k < starts.length; k++) periods.push(starts[k] - starts[k - 1]);
  const figure = element('figure', null, 'chart');
  figure.style.margin = '0';
  const canvas = document.createElement('canvas');
  figure.append(canvas);
  let low = Infinity;
  let high = -Infinity;
  for (const p of periods) {
    if (p < low) low = p;
    if (p > high) high = p;
  }
  const bins = 40;
  const counts = new Array(bins).fill(0);
  for (const p of periods) counts[Math.min(bins - 1, Math.floor((p - low) / Math.max(1, high - low) * bins))]++;
  const caption = `${hex2(id)} ${model.nameById.get(id) || ''}: ${periods.length} periods, ${formatDuration(low)} … ${formatDuration(high)}`;
  figure.append(element('figcaption', caption));
  requestAnimationFrame(() => {
    const { ctx, width: w, height: h } = fitCanvas(canvas);
    const top = counts.reduce((a, b) => Math.max(a, b), 1);
    ctx.fillStyle = '#1f6feb';
    counts.forEach((n, b) => {
      const bh = n / top * (h - 4);
      ctx.fillRect(b * w / bins, h - bh, w / bins - 1, bh);
    });
  });
  return figure;
}

// The bus load over time as the analysis measured it: the same frames
// whose busy time the summary's load adds up.
function busLoadChart(model) {
  const figure = element('figure', null, 'chart wide-chart');
  figure.style.margin = '0';
  const over = (model.meta.stats || {}).loadOverTime;
  if (!over || over.load.length === 0) {
    figure.append(element('figcaption', 'No bus statistics to plot.'));
    return figure;
  }
  const canvas = document.createElement('canvas');
  figure.append(canvas);
  const load = over.load;
  const bins = load.length;
  const peak = load.reduce((a, b) => Math.max(a, b), 0);
  figure.append(element('figcaption',
    `Bus load over time: ${bins} intervals of ${formatDuration(over.intervalNs)}, peak ${(peak * 100).toFixed(1)} %`));
  requestAnimationFrame(() => {
    const { ctx, width: w, height: h } = fitCanvas(canvas);
    ctx.fillStyle = '#2da44e';
    load.forEach((v, b) => {
      const bh = Math.min(1, v) * (h - 2);
      ctx.fillRect(b * w / bins, h - bh, Math.max(1, w / bins), bh);
    });
  });
  return figure;
}

// The line-quality figures under the timing section's other tables; the
// place names are the statistics object's own keys.
function writeLineQuality(body, stats, heading) {
  const q = stats.lineQuality;
  if (!q) return;
  body.append(element(heading, 'Line quality'));
  body.append(element('p', `${q.pulses} pulses shorter than ${formatDuration(q.boundNs)} on the raw line ` +
    `(dominant ${q.byLevel.dominant}, recessive ${q.byLevel.recessive}), ${q.perSecond} per second, ` +
    `worst second ${q.worstSecond.pulses} from ${formatSeconds(q.worstSecond.start)} s; ` +
    `${q.nearFaults} in or just after a field that failed.`));
  if (q.pulses > 0) {
    body.append(dataTable(Object.keys(q.byPlace), [Object.values(q.byPlace)]));
    body.append(dataTable(['width from', 'to', 'count'],
      q.histogram.map((b) => [formatDuration(b.fromNs), formatDuration(b.toNs), b.count])));
    body.append(element('p', 'Orange ticks over the line lane of the waveform mark them.', 'muted'));
  }
  if (q.senders.length > 0) {
    body.append(dataTable(['sender', 'measured', 'min baud', 'max baud', `± one sample (${formatDuration(q.samplePeriod)})`],
      q.senders.map((s) => [s.sender, s.count, s.min.toFixed(1), s.max.toFixed(1), s.oneSample.toFixed(1)])));
  }
}

// `heading` is the level of the section's headings: h4 under a bus's own.
function writeTiming(model, report, body, heading = 'h3') {
  const stats = model.meta.stats || {};
  body.append(element(heading, 'Per identifier'));
  const ids = stats.ids || [];
  body.append(dataTable(
    ['id', 'name', 'headers', 'answered', 'errors', 'period min', 'mean', 'max', 'jitter (σ)',
      'response space min', 'mean', 'max', 'distinct data'],
    ids.map((e) => {
      const errors = Object.values(e.errors || {}).reduce((a, b) => a + b, 0);
      const p = e.periodNs || {};
      const r = e.responseSpaceNs || {};
      return [hex2(e.id), e.name || model.nameById.get(e.id) || '', e.headers, e.answered, errors,
        ns(p.min), ns(p.mean), ns(p.max), ns(p.stddev), ns(r.min), ns(r.mean), ns(r.max),
        e.distinctData ?? null];
    })));

  body.append(element(heading, 'Period histograms'));
  const charts = element('div', null, 'charts');
  const byId = new Map();
  for (let i = 0; i < model.frames; i++) {
    if (model.headerless(i)) continue;
    const id = model.frameId(i);
    if (!byId.has(id)) byId.set(id, []);
    byId.get(id).push(model.c['l2.start'][i]);
  }
  for (const [id, starts] of [...byId].sort((x, y) => x[0] - y[0])) {
    if (starts.length >= 3) charts.append(periodHistogram(model, id, starts));
  }
  if (charts.childElementCount === 0) charts.append(element('p', 'Too few frames per identifier for a histogram.', 'muted'));
  body.append(charts);

  body.append(element(heading, 'Bus load'));
  body.append(busLoadChart(model));

  const runs = (stats.schedules && stats.schedules.runs) || [];
  body.append(element(heading, 'Schedule slots'));
  if (runs.length === 0) {
    body.append(element('p', 'No schedule table was recognised in the traffic.', 'muted'));
  }
  for (const run of runs) {
    body.append(element('p', `${run.table}: ${formatSeconds(run.start)} s … ${formatSeconds(run.end)} s, ` +
      `${run.missing} missing, ${run.foreign} foreign`));
    body.append(dataTable(['frame', 'delay', 'observed min', 'mean', 'max', 'count'],
      (run.slots || []).map((s) => [s.frame, `${s.delayMs} ms`, ns(s.observedNs && s.observedNs.min),
        ns(s.observedNs && s.observedNs.mean), ns(s.observedNs && s.observedNs.max), s.count])));
  }

  const events = stats.events || [];
  if (events.length > 0) {
    body.append(element(heading, 'Events'));
    body.append(dataTable(['event', 'start', 'length'], events.map((e) => [
      jumpLink(e.type, () => report.zoomTo(e.start - 2e6, e.start + (e.lengthNs || 0) + 2e6)),
      `${formatSeconds(e.start)} s`, ns(e.lengthNs)])));
  }

  writeLineQuality(body, stats, heading);

  body.append(element(heading, 'Worst frames by timing'));
  const worst = stats.worstFrames || [];
  if (worst.length === 0) body.append(element('p', 'No frame timing to rank.', 'muted'));
  else {
    body.append(dataTable(['frame', 'id', 'start', 'frame time', 'nominal', 'ratio', 'flags'],
      // A frame without a record of its own is found by its time.
      worst.map((f) => [f.index === null || f.index === undefined
        ? jumpLink(`${formatSeconds(f.start)} s`, () => report.zoomTo(f.start - f.frameNs, f.start + 2 * f.frameNs))
        : jumpLink(`#${f.index}`, () => report.select(f.index)), hex2(f.id),
        `${formatSeconds(f.start)} s`, ns(f.frameNs), ns(f.nominalFrameNs),
        (f.frameNs / f.nominalFrameNs).toFixed(2),
        [f.headerTooLong ? 'header too long' : '', f.frameTooLong ? 'frame too long' : ''].filter(Boolean).join(', ')])));
  }
}
