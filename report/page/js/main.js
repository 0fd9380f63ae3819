// Builds the page from the embedded data and offers the test hooks:
// window.lindecReport.zoomTo(startNs, endNs), select(index), visibleRange().

function describeFrame(model, i) {
  const c = model.c;
  const lines = [
    `frame #${i} at ${formatSeconds(c['l2.start'][i])} s, ${formatDuration(c['l2.length'][i])}`,
    `id ${model.idText(i) || '—'}  ${model.frameName(i)}  ${model.frameKind(i)}`,
    `data ${model.dataText(i) || '—'}  checksum ${model.checksumText(i) || '—'}`,
  ];
  const remarks = model.remarks(i);
  if (remarks) lines.push(`remarks: ${remarks}`);
  // The layer-1 fields inside the frame.
  const starts = c['l1.start'];
  const fields = [];
  for (let k = lowerBound(starts, c['l2.start'][i]); k < starts.length &&
    starts[k] < c['l2.start'][i] + c['l2.length'][i]; k++) {
    const text = model.fieldText(k);
    fields.push(model.layer1Error(k) ? `${text}(!)` : text);
  }
  if (fields.length) lines.push(`fields: ${fields.join(' ')}`);
  const item = model.itemOfFrame(i);
  if (item >= 0) {
    const label = model.string(c['l3.label'][item]);
    if (label) lines.push(`item: ${label}`);
  }
  for (const v of model.signalValues(i)) lines.push(`  ${v.signal.name}: ${v.shown}`);
  return lines.join('\n');
}

async function startReport() {
  const status = document.getElementById('report-status');
  const started = performance.now();
  const { buses } = await loadReportData();
  const models = buses.map((bus) => new ReportModel(bus.meta, bus.c));
  const list = new FrameList(models);
  const model = models[0];
  // One time axis for every bus.
  const view = new TimeView(Math.min(...models.map((m) => m.start)), Math.max(...models.map((m) => m.end)));
  let waveform = null;
  let table = null;
  const report = {
    model,
    models,
    frames: list,
    view,
    visibleRange: () => view.range(),
    lanes: () => waveform.lanes(),
    zoomTo: (startNs, endNs) => view.set(Number(startNs), Number(endNs)),
    // `index` is a position in the frame list: a layer-2 index on a page
    // of one bus.
    select(index, origin = {}) {
      index = Number(index);
      if (!(index >= 0 && index < list.count)) return Promise.resolve(view.range());
      const m = list.model(index);
      const i = list.local(index);
      waveform.selected = index;
      if (!origin.fromTable) table.select(index); else { table.selected = index; table.render(true); }
      document.getElementById('selection-panel').textContent =
        (list.several ? `bus ${m.bus}\n` : '') + describeFrame(m, i);
      const start = m.c['l2.start'][i];
      const length = m.c['l2.length'][i];
      let span = view.end - view.start;
      // Keep the zoom while the frame shows clearly in it, else frame it with
      // room for its neighbours' edges.
      if (length > span * 0.8 || span > length * 40) span = Math.max(length * 8, kMinSpanNs);
      if (origin.fromWaveform) return view.redraw();
      return view.centreOn(start + length / 2, span);
    },
  };
  window.lindecReport = report;
  waveform = new Waveform(list, view, (i, origin) => report.select(i, origin));
  table = new FrameTable(list, (i, origin) => report.select(i, origin));
  if (list.several) {
    for (const id of ['signal-box', 'signal-legend']) document.getElementById(id).hidden = true;
    document.getElementById('summary-list').append(element('dt', 'Buses'),
      element('dd', models.map((m) => m.bus).join(', ')));
  }
  const timingBody = document.getElementById('timing-body');
  models.forEach((m, k) => {
    // Each bus's links name its own records.
    const busReport = { select: (i) => report.select(list.position(k, i)), zoomTo: report.zoomTo };
    new SignalPlots(m, view, signalPlace(m, list.several));
    writeSummary(m, busReport, summaryPlace(m, list.several));
    let body = timingBody;
    if (list.several) {
      body = element('div', null, 'bus-timing');
      body.dataset.bus = m.bus;
      timingBody.append(element('h3', `Bus ${m.bus}`), body);
    }
    writeTiming(m, busReport, body, list.several ? 'h4' : 'h3');
  });
  document.getElementById('zoom-in').addEventListener('click', () => view.zoom(0.5));
  document.getElementById('zoom-out').addEventListener('click', () => view.zoom(2));
  document.getElementById('zoom-all').addEventListener('click', () => view.set(view.min, view.max));
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => { view.redraw(); table.render(true); }, 100);
  });
  await view.redraw();
  document.documentElement.dataset.ready = 'true';
  const transitions = models.reduce((n, m) => n + m.c['tr.time'].length, 0);
  status.textContent = `${list.count} layer-2 records, ${transitions} transitions; ` +
    `opened in ${Math.round(performance.now() - started)} ms.`;
}

startReport().catch((error) => {
  document.getElementById('report-status').textContent = `The report could not be shown: ${error.message}`;
  console.error(error);
});
