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
    const kind = c['l1.kind'][k];
    const name = kind === 0 ? 'break' : kind === 1 ? 'sync' : hex2(c['l1.value'][k]);
    fields.push(c['l1.flags'][k] ? `${name}(!)` : name);
  }
  if (fields.length) lines.push(`fields: ${fields.join(' ')}`);
  const item = model.itemOfFrame(i);
  if (item >= 0) {
    const label = model.string(c['l3.label'][item]);
    if (label) lines.push(`item: ${label}`);
  }
  for (const v of model.signalValues(i)) lines.push(`  ${v.signal.name}: ${v.text}`);
  return lines.join('\n');
}

async function startReport() {
  const status = document.getElementById('report-status');
  const started = performance.now();
  const { meta, c } = await loadReportData();
  const model = new ReportModel(meta, c);
  const view = new TimeView(model.start, model.end);
  let waveform = null;
  let table = null;
  const report = {
    model,
    view,
    visibleRange: () => view.range(),
    zoomTo: (startNs, endNs) => view.set(Number(startNs), Number(endNs)),
    select(index, origin = {}) {
      index = Number(index);
      if (!(index >= 0 && index < model.frames)) return Promise.resolve(view.range());
      waveform.selected = index;
      if (!origin.fromTable) table.select(index); else { table.selected = index; table.render(true); }
      document.getElementById('selection-panel').textContent = describeFrame(model, index);
      const start = c['l2.start'][index];
      const length = c['l2.length'][index];
      let span = view.end - view.start;
      // Keep the zoom while the frame shows clearly in it, else frame it with
      // room for its neighbours' edges.
      if (length > span * 0.8 || span > length * 40) span = Math.max(length * 8, kMinSpanNs);
      if (origin.fromWaveform) return view.redraw();
      return view.centreOn(start + length / 2, span);
    },
  };
  window.lindecReport = report;
  waveform = new Waveform(model, view, (i, origin) => report.select(i, origin));
  table = new FrameTable(model, (i, origin) => report.select(i, origin));
  new SignalPlots(model, view);
  writeSummary(model, report);
  writeTiming(model, report);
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
  status.textContent = `${model.frames} layer-2 records, ${c['tr.time'].length} transitions; ` +
    `opened in ${Math.round(performance.now() - started)} ms.`;
}

startReport().catch((error) => {
  document.getElementById('report-status').textContent = `The report could not be shown: ${error.message}`;
  console.error(error);
});
