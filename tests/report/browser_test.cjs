// Opens reports written by `lindec report` in headless Chromium and checks
// them through the page's hooks, as a person would see them. One case per
// run: node browser_test.cjs CASE LINDEC SOURCE_DIR OUT_DIR DRIVER_DIR.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [caseName, lindec, sourceDir, outDir, driverDir] = process.argv.slice(2);
const puppeteer = require(path.join(driverDir, 'node_modules', 'puppeteer-core'));
const kChromium = process.env.LINDEC_CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(outDir, { recursive: true });

function run(args) {
  return execFileSync(lindec, args, { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
}

// The decode's layer-2 records, from the JSON Lines stream.
function decodedFrames(capture, ldf) {
  const args = ['decode', capture, '--format', 'jsonl', '--layers', '2'];
  if (ldf) args.push('--ldf', ldf);
  return run(args).split('\n').filter((l) => l.includes('"type":"record"')).map((l) => JSON.parse(l));
}

function writeReport(capture, ldf, name, extra = []) {
  const output = path.join(outDir, `${name}.html`);
  const args = ['report', capture, '-o', output, '--progress', 'never', ...extra];
  if (ldf) args.push('--ldf', ldf);
  execFileSync(lindec, args, { stdio: ['ignore', 'inherit', 'inherit'] });
  return output;
}

async function openReport(file) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lindec-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args,
    userDataDir, protocolTimeout: 600000 });
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  const url = `file://${file}`;
  page.on('request', (r) => { if (r.url() !== url) problems.push(`request: ${r.url()}`); });
  const started = Date.now();
  await page.goto(url, { waitUntil: 'load', timeout: 600000 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' ||
    /could not/.test(document.getElementById('report-status').textContent), { timeout: 600000, polling: 100 });
  const openMs = Date.now() - started;
  return { browser, page, problems, openMs, userDataDir };
}

async function close(opened, screenshotName) {
  await opened.page.screenshot({ path: path.join(outDir, `${screenshotName}.png`), fullPage: true });
  await opened.browser.close();
  fs.rmSync(opened.userDataDir, { recursive: true, force: true });
  assert.deepEqual(opened.problems, [], 'the page logged no error and loaded nothing');
}

const rootData = (page) => page.$eval('#lindec-report', (e) => ({ ...e.dataset }));
const tableIndexes = (page) => page.$$eval('#table-rows [data-index]', (rows) => rows.map((r) => Number(r.dataset.index)));

// Loads, counts, table, filter, row click, zoom and signals on one report.
async function checkReport(capture, ldf, name, { filterId }) {
  const frames = decodedFrames(capture, ldf);
  const opened = await openReport(writeReport(capture, ldf, name));
  const { page } = opened;
  const root = await rootData(page);
  assert.equal(Number(root.frames), frames.length, 'data-frames is the decode\'s layer-2 count');
  assert.equal(Number(root.errors), frames.filter((f) => f.errors.length !== 0).length, 'data-errors');
  assert.equal(await page.$eval('#summary-frames', (e) => e.textContent), String(frames.length));
  assert.equal(await page.$eval('#summary-errors-count', (e) => e.textContent),
    String(frames.filter((f) => f.errors.length !== 0).length));
  for (const id of ['waveform', 'frames', 'signals', 'timing']) {
    assert.ok(await page.$eval(`#lindec-report #${id}`, (e) => e.offsetHeight > 0), `#${id} is shown`);
  }
  assert.ok(await page.$('#frames input'), 'the filter is an input inside #frames');

  // The table shows the first frames, in order.
  const shown = await tableIndexes(page);
  assert.ok(shown.length > 0 && shown.length < Math.max(200, frames.length + 1), 'rows are virtualised');
  assert.deepEqual(shown.slice(0, 3), [0, 1, 2].slice(0, Math.min(3, frames.length)));
  const firstTime = await page.$eval('#table-rows [data-index="0"] span', (e) => e.textContent);
  assert.equal(Math.round(Number(firstTime) * 1e9), frames[0].start, 'the first row\'s time');

  // Filtering by an identifier leaves only its rows, all of them.
  const expected = frames.filter((f) => !(f.flags & 0x80) && (f.id & 0x3f) === filterId).map((f) => f.index);
  await page.type('#frame-filter', `0x${filterId.toString(16)}`);
  await page.waitForFunction((n) => document.getElementById('filter-count').textContent.startsWith(`${n} of`),
    { timeout: 30000 }, expected.length);
  const filtered = await tableIndexes(page);
  assert.deepEqual(filtered, expected.slice(0, filtered.length), 'only the identifier\'s rows remain');

  // Clicking a row moves the waveform's range onto that frame.
  const target = expected[Math.min(2, expected.length - 1)];
  await page.click(`#table-rows [data-index="${target}"]`);
  await page.waitForFunction((i) => {
    const r = window.lindecReport.visibleRange();
    const f = window.lindecReport.model;
    const s = f.c['l2.start'][i];
    return r.start <= s && s + f.c['l2.length'][i] <= r.end;
  }, { timeout: 10000 }, target);
  const range = await page.evaluate(() => window.lindecReport.visibleRange());
  const frame = frames[target];
  assert.ok(range.start <= frame.start && frame.end <= range.end, 'the frame is in view');
  assert.ok(range.end - range.start < (frames[frames.length - 1].end - frames[0].start), 'and the view is zoomed in');
  assert.match(await page.$eval('#selection-panel', (e) => e.textContent), new RegExp(`frame #${target} `));

  // Zooming changes the drawn range, and what the ruler says.
  const before = await page.$eval('#view-range', (e) => e.textContent);
  const zoomed = await page.evaluate(async (s, e) => window.lindecReport.zoomTo(s, e), frame.start, frame.start + 1e6);
  const after = await page.evaluate(() => window.lindecReport.visibleRange());
  assert.equal(after.start, frame.start);
  assert.equal(after.end, frame.start + 1e6);
  assert.deepEqual(zoomed, after, 'zoomTo resolves with the drawn range');
  assert.notEqual(await page.$eval('#view-range', (e) => e.textContent), before);
  await page.focus('#wave-box');
  await page.keyboard.press('-');
  await page.waitForFunction((w) => {
    const r = window.lindecReport.visibleRange();
    return r.end - r.start > w;
  }, { timeout: 10000 }, 1e6 * 1.5);

  // One plot entry per signal of the LDF, in its order.
  if (ldf) {
    const database = JSON.parse(run(['ldf', ldf, '--format', 'json']));
    const names = database.signals.map((s) => s.name);
    assert.equal(Number(root.signals), names.length, 'data-signals counts the LDF\'s signals');
    assert.deepEqual(await page.$$eval('#signals [data-signal]', (es) => es.map((e) => e.dataset.signal)), names);
  }
  // The filter and the summary know each fault by its name in the decode's JSON.
  const kinds = new Map();
  for (const f of frames) for (const kind of f.errors) kinds.set(kind, (kinds.get(kind) || 0) + 1);
  for (const [kind, count] of kinds) {
    await page.$eval('#frame-filter', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, `error:${kind}`);
    await page.waitForFunction((n) => document.getElementById('filter-count').textContent.startsWith(`${n} of`),
      { timeout: 30000 }, count);
    assert.match(await page.$eval(`#summary-errors [data-error-kind="${kind}"]`, (e) => e.textContent),
      new RegExp(`: ${count}$`), kind);
  }
  await page.$eval('#frame-filter', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
  await page.waitForFunction((n) => document.getElementById('filter-count').textContent === `${n} frames`, {}, frames.length);
  await close(opened, name);
}

async function hostile() {
  // Names of the LDF are identifiers; its texts (logical values, units) and
  // the title and file names are where markup could hide.
  const source = fs.readFileSync(path.join(sourceDir, 'examples/body_cluster.ldf'), 'latin1')
    .replace('"closed"', '"<img src=x onerror=window.pwned=1>"')
    .replace('"degC"', '"</script><script>window.pwned=2</script>"')
    .replace('"lock"', '"<!-- </script>"')
    // A Latin-1 byte (0xB0) shows as the character it is there.
    .replace('0.5, 0, "%"', '0.5, 0, "\u00b0%"');
  assert.notEqual(source, fs.readFileSync(path.join(sourceDir, 'examples/body_cluster.ldf'), 'latin1'));
  const dir = path.join(outDir, 'hostile <b>dir</b>');
  fs.mkdirSync(dir, { recursive: true });
  const ldf = path.join(dir, '<img src=x onerror=alert(1)>.ldf');
  fs.writeFileSync(ldf, source, 'latin1');
  const title = '<script>window.pwned=3</script></title><img src=x onerror=alert(1)>';
  const opened = await openReport(writeReport(path.join(sourceDir, 'examples/body_cluster.vcd'), ldf,
    'hostile', ['--title', title]));
  const { page } = opened;
  const found = await page.evaluate(() => ({
    pwned: window.pwned,
    images: document.querySelectorAll('img').length,
    scripts: document.scripts.length,
    bold: document.querySelectorAll('b').length,
    title: document.title,
    heading: document.getElementById('report-title').textContent,
    text: document.body.innerText,
  }));
  assert.equal(found.pwned, undefined, 'no injected script ran');
  assert.equal(found.images, 0, 'no injected element');
  assert.equal(found.bold, 0, 'no injected element');
  assert.equal(found.scripts, 4, 'only the page\'s own script elements');
  assert.equal(found.title, title);
  assert.equal(found.heading, title);
  for (const text of ['<img src=x onerror=window.pwned=1>', '</script><script>window.pwned=2</script>',
    '<!-- </script>', '<img src=x onerror=alert(1)>.ldf', '[\u00b0%]']) {
    assert.ok(found.text.includes(text), `shows ${text} as text`);
  }
  await close(opened, 'hostile');

  // Bus names are channel names, the capture's texts: a CSV's column heads.
  const script = path.join(sourceDir, 'examples/body_cluster.lin');
  const capture = path.join(dir, 'buses.csv');
  run(['synth', '-o', capture, '--bus-script', `a=${script}`, '--bus-script', `b=${script}`]);
  const names = ['<img src=x onerror=window.pwned=4>', '<b>bold</b>'];
  const lines = fs.readFileSync(capture, 'utf8').split('\n');
  lines[0] = ['time_ns', ...names].join(',');
  fs.writeFileSync(capture, lines.join('\n'));
  const buses = await openReport(writeReport(capture, null, 'hostile_buses', names.flatMap((n) => ['--bus', n])));
  const shown = await buses.page.evaluate(() => ({
    pwned: window.pwned,
    injected: document.querySelectorAll('img, b').length,
    headings: [...document.querySelectorAll('#timing h3')].map((h) => h.textContent),
    cells: [...new Set([...document.querySelectorAll('#table-rows [data-index]')].map((r) => r.children[1].textContent))],
  }));
  assert.equal(shown.pwned, undefined, 'no injected script ran');
  assert.equal(shown.injected, 0, 'no injected element');
  assert.deepEqual(shown.headings, names.map((n) => `Bus ${n}`));
  assert.deepEqual(shown.cells.sort(), [...names].sort());
  await close(buses, 'hostile_buses');
}

async function millionFrames() {
  const capture = path.join(outDir, 'million.vcd');
  const ldf = path.join(sourceDir, 'examples/body_cluster.ldf');
  run(['synth', '-o', capture, '--random', '1000000', '--seed', '18', '--ldf', ldf]);
  const started = Date.now();
  const file = writeReport(capture, ldf, 'million');
  const writeMs = Date.now() - started;
  fs.rmSync(capture);
  const opened = await openReport(file);
  const { page } = opened;
  assert.equal(Number((await rootData(page)).frames), 1000000);
  const figures = await page.evaluate(async () => {
    const r = window.lindecReport;
    const times = [];
    const m = r.model;
    const spans = [[m.start, m.end], [m.start + (m.end - m.start) / 2, m.start + (m.end - m.start) / 2 + 5e7],
      [m.start + (m.end - m.start) / 3, m.start + (m.end - m.start) / 3 + 2e5], [m.start, m.end]];
    for (const [s, e] of spans) {
      const t0 = performance.now();
      await r.zoomTo(s, e);
      times.push(performance.now() - t0);
    }
    const t0 = performance.now();
    await r.select(500000);
    times.push(performance.now() - t0);
    return times;
  });
  const size = fs.statSync(file).size;
  console.log(`million frames: report written in ${writeMs} ms, ${(size / 1e6).toFixed(1)} MB; ` +
    `page ready in ${opened.openMs} ms; zoomTo whole/50 ms/200 µs/whole: ` +
    `${figures.slice(0, 4).map((t) => t.toFixed(1)).join(' / ')} ms; select: ${figures[4].toFixed(1)} ms`);
  await close(opened, 'million');
  fs.rmSync(file);
}

// The decode's layer-2 records of one channel of a capture of several buses.
function channelFrames(capture, channel, ldf) {
  const args = ['decode', capture, '--channel', channel, '--format', 'jsonl', '--layers', '2', '--ldf', ldf];
  return run(args).split('\n').filter((l) => l.includes('"type":"record"')).map((l) => JSON.parse(l));
}

// Pixels drawn in each band [top, height] of the waveform's canvas (CSS
// pixels), right of the lane names: one read of the canvas for all.
const inkIn = (page, bands) => page.evaluate((list) => {
  const canvas = document.getElementById('wave-canvas');
  const ratio = canvas.width / canvas.clientWidth;
  const left = Math.round(100 * ratio);
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  return list.map(([top, height]) => {
    let ink = 0;
    for (let y = Math.round(top * ratio); y < Math.round((top + height) * ratio); y++) {
      for (let x = left; x < canvas.width; x++) if (data[(y * canvas.width + x) * 4 + 3] > 0) ink++;
    }
    return ink;
  });
}, bands);

// Three buses of one synthesised capture, each with its LDF (the third
// inferred), on one page: a set of lanes each, a bus column and filter,
// and each bus's frames those of a one-bus decode of its channel.
async function buses() {
  const ldf = path.join(sourceDir, 'examples/body_cluster.ldf');
  const slow = path.join(outDir, 'slow.lin');
  fs.writeFileSync(slow, 'baud 9600\n');
  const capture = path.join(outDir, 'buses.sr');
  run(['synth', '-o', capture, '--random', '40', '--seed', '9', '--ldf', ldf,
    '--bus-script', `LIN1=${path.join(sourceDir, 'examples/body_cluster.lin')}`,
    '--bus-script', `LIN2=${slow}`, '--bus-script', `LIN3=${slow}`]);
  const names = ['LIN1', 'LIN2', 'LIN3'];
  const expected = new Map(names.map((n) => [n, channelFrames(capture, n, n === 'LIN3' ? 'auto' : ldf)]));
  const total = names.reduce((n, b) => n + expected.get(b).length, 0);
  const opened = await openReport(writeReport(capture, null, 'buses',
    ['--bus', `LIN1:${ldf}`, '--bus', `LIN2:${ldf}`, '--bus', 'LIN3:auto']));
  const { page } = opened;
  assert.equal(Number((await rootData(page)).frames), total, 'data-frames counts every bus');

  // A set of four lanes a bus, one under the other, each drawn on.
  const lanes = await page.evaluate(() => window.lindecReport.lanes());
  assert.deepEqual(lanes.map((l) => l.bus), names);
  const ink = await inkIn(page, lanes.flatMap((l) => l.lanes.map((lane) => [lane.top, lane.height])));
  let below = 0;
  lanes.forEach(({ bus, lanes: four }, k) => {
    assert.deepEqual(four.map((l) => l.name), ['line', 'L1 fields', 'L2 frames', 'L3 items']);
    assert.ok(four[0].top > below, `bus ${bus}'s lanes lie below the bus before`);
    below = four[3].top + four[3].height;
    four.forEach((lane, n) => assert.ok(ink[4 * k + n] > 0, `bus ${bus}: ${lane.name} is drawn`));
  });
  const mirror = await page.$eval('#wave-text', (e) => e.textContent);
  for (const name of names) assert.ok(mirror.includes(`bus ${name}`), `the waveform names bus ${name}`);

  // The table: a bus column, the buses' frames merged in time order.
  assert.equal(await page.$eval('#table-head span:nth-child(2)', (e) => e.textContent), 'bus');
  const rows = await page.$$eval('#table-rows [data-index]', (rs) => rs.map((r) =>
    ({ bus: r.dataset.bus, cells: [...r.children].map((c) => c.textContent) })));
  assert.ok(rows.length > 10);
  for (let k = 1; k < rows.length; k++) assert.ok(Number(rows[k].cells[0]) >= Number(rows[k - 1].cells[0]), 'rows in time order');
  assert.ok(rows.every((r) => r.cells[1] === r.bus && names.includes(r.bus)));

  // bus:NAME keeps exactly that bus's frames, as a one-bus decode has them;
  // with an identifier, that bus's frames of it.
  for (const name of names) {
    const frames = expected.get(name);
    for (const [filter, kept] of [[`bus:${name}`, frames],
      [`bus:${name.toLowerCase()} 0x10`, frames.filter((f) => !(f.flags & 0x80) && (f.id & 0x3f) === 0x10)]]) {
      await page.$eval('#frame-filter', (e, text) => { e.value = text; e.dispatchEvent(new Event('input')); }, filter);
      await page.waitForFunction((n, t) => document.getElementById('filter-count').textContent === `${n} of ${t} frames`,
        { timeout: 30000 }, kept.length, total);
      const shown = await page.$$eval('#table-rows [data-index]', (rs) => rs.map((r) => ({ bus: r.dataset.bus, time: r.children[0].textContent })));
      assert.ok(shown.every((r) => r.bus === name), `${filter}: only bus ${name}`);
      assert.deepEqual(shown.map((r) => Math.round(Number(r.time) * 1e9)), kept.slice(0, shown.length).map((f) => f.start), filter);
    }
  }
  // A row of the last bus selects its frame there.
  await page.$eval('#frame-filter', (e) => { e.value = 'bus:LIN3'; e.dispatchEvent(new Event('input')); });
  await page.waitForFunction((n, t) => document.getElementById('filter-count').textContent === `${n} of ${t} frames`,
    { timeout: 30000 }, expected.get('LIN3').length, total);
  const row = await page.$eval('#table-rows [data-index]:nth-child(3)', (r) => Number(r.dataset.index));
  await page.click(`#table-rows [data-index="${row}"]`);
  const panel = await page.$eval('#selection-panel', (e) => e.textContent);
  const third = expected.get('LIN3')[2];
  assert.match(panel, new RegExp(`^bus LIN3\nframe #2 at ${(third.start / 1e9).toFixed(9)} s`));

  // Signals, summary and timing a bus.
  const signalNames = JSON.parse(run(['ldf', ldf, '--format', 'json'])).signals.map((s) => s.name);
  for (const name of ['LIN1', 'LIN2']) {
    assert.deepEqual(await page.$$eval(`#signals .legend[data-bus="${name}"] [data-signal]`, (es) => es.map((e) => e.dataset.signal)),
      signalNames, `bus ${name}'s signals`);
  }
  for (const name of names) {
    assert.equal(await page.$eval(`#summary dl[data-bus="${name}"] [data-summary="frames"]`, (e) => e.textContent),
      String(expected.get(name).length), `bus ${name}'s summary`);
    assert.ok(await page.$eval(`#timing .bus-timing[data-bus="${name}"]`, (e) => e.querySelectorAll('table').length > 0),
      `bus ${name}'s timing`);
  }
  await close(opened, 'buses');
}

// Without an LDF the decoder stops at layer 1, and an inferred one leaves
// half the headers unanswered; either way the page lists the frames the
// summary counts, plots the load the summary gives, draws the histograms
// and links the worst frames to their rows.
async function withoutLdf() {
  await checkWithoutLdf([], 'without_ldf');
  await checkWithoutLdf(['--ldf', 'auto'], 'inferred_ldf');
}

async function checkWithoutLdf(ldfArgs, name) {
  const capture = path.join(sourceDir, 'tests/fixtures/captures/TLIN_IDLE.sr');
  const stats = JSON.parse(run(['stats', capture, '--channel', '2', '--format', 'json', ...ldfArgs]));
  assert.ok(stats.bus.frames > 100);
  const opened = await openReport(writeReport(capture, null, name, ['--channel', '2', ...ldfArgs]));
  const { page } = opened;
  assert.equal(Number((await rootData(page)).frames), stats.bus.frames);
  assert.equal(await page.$eval('#filter-count', (e) => e.textContent), `${stats.bus.frames} frames`);
  const busiest = stats.ids.reduce((a, b) => (b.headers > a.headers ? b : a));
  await page.type('#frame-filter', `0x${busiest.id.toString(16)}`);
  await page.waitForFunction((n) => document.getElementById('filter-count').textContent.startsWith(`${n} of`),
    { timeout: 30000 }, busiest.headers);
  const firstRow = await page.$eval('#table-rows [data-index]', (r) => [...r.children].map((c) => c.textContent));
  assert.equal(firstRow[1], `0x${busiest.id.toString(16).toUpperCase().padStart(2, '0')}`);

  const load = await page.evaluate(() => {
    const over = window.lindecReport.model.meta.stats.loadOverTime;
    return { mean: over.load.reduce((a, b) => a + b, 0) / over.load.length,
      caption: [...document.querySelectorAll('#timing figcaption')].map((e) => e.textContent).find((t) => t.startsWith('Bus load')) };
  });
  assert.ok(Math.abs(load.mean - stats.bus.load) < 0.005, `the plotted load ${load.mean} is the summary's ${stats.bus.load}`);
  const peak = Number(/peak ([\d.]+) %/.exec(load.caption)[1]);
  assert.ok(peak >= stats.bus.load * 100, load.caption);

  const histograms = await page.$$eval('#timing .charts figure', (fs) => fs.length);
  assert.equal(histograms, stats.ids.filter((e) => e.headers >= 3).length, 'a histogram per identifier with three headers');

  const links = await page.$$eval('#timing table', (tables) => [...tables[tables.length - 1].querySelectorAll('a')].map((a) => a.textContent));
  assert.ok(links.length > 0 && links.every((t) => /^#\d+$/.test(t)), `worst-frame links name rows: ${links}`);
  const target = Number(links[0].slice(1));
  await page.evaluate(() => [...document.querySelectorAll('#timing table')].pop().querySelector('a').click());
  await page.waitForFunction((i) => document.getElementById('selection-panel').textContent.startsWith(`frame #${i} `), { timeout: 10000 }, target);
  await close(opened, name);
}

// A CSV line's fields; quoted fields may hold commas and doubled quotes.
function csvFields(line) {
  const fields = [];
  const pattern = /("(?:[^"]|"")*"|[^,]*)(,|$)/g;
  for (let m; (m = pattern.exec(line)) && m.index < line.length + 1;) {
    fields.push(m[1].startsWith('"') ? m[1].slice(1, -1).replace(/""/g, '"') : m[1]);
    if (m[2] === '') break;
  }
  return fields;
}

// The page's signal values are the signal table's, on every encoding kind,
// and the page shows them: a frame's panel and the layer-3 lane's text.
async function signalValues() {
  const ldf = path.join(sourceDir, 'examples/body_cluster.ldf');
  const capture = path.join(outDir, 'signal_values.vcd');
  run(['synth', path.join(sourceDir, 'tests/fixtures/scripts/signal_encodings.lin'), '-o', capture, '--ldf', ldf]);
  // Both have the bus's bytes as UTF-8, a byte of no UTF-8 sequence read as
  // Latin-1 (the ASCII signal's 0xE9 is 'é').
  const table = run(['decode', capture, '--ldf', ldf, '--format', 'signals-csv']).trim().split('\n');
  assert.equal(table[0], 'time_ns,frame,id,signal,raw,value,unit,text,error');
  const expected = table.slice(1).map((line) => {
    const [time, , , signal, raw, value, unit, text] = csvFields(line);
    return [Number(time), signal, raw, value === '' ? null : Number(value), unit, text];
  });
  const rules = new Set(['logical', 'physical', 'bcd', 'ascii', 'none']);
  const opened = await openReport(writeReport(capture, ldf, 'signal_values'));
  const { page } = opened;
  const shown = await page.evaluate(() => {
    const m = window.lindecReport.model;
    const rows = [];
    for (let k = 0; k < m.c['l3.start'].length; k++) {
      for (const v of m.itemValues(k)) {
        rows.push({ row: [m.c['l2.start'][m.c['l3.first'][k]], v.signal.name, String(v.raw), v.value, v.unit, v.text],
          rule: v.rule, shown: v.shown });
      }
    }
    return rows;
  });
  assert.deepEqual(shown.map((v) => v.row), expected, 'every item\'s values as the signal table gives them');
  assert.deepEqual(new Set(shown.map((v) => v.rule)), rules, 'the capture holds every kind of rule');
  const shownOf = (signal) => shown.filter((v) => v.row[1] === signal).map((v) => v.shown);
  assert.deepEqual(shownOf('RainLight_SwVersion'), ['42', '4?', '09', '99', '12']);
  assert.deepEqual(shownOf('RainLight_Variant'), ['AB', 'A', ' C', 'éA', 'AA']);
  assert.deepEqual(shownOf('DoorFL_Temperature'), ['10 degC', 'sensor fault']);
  assert.deepEqual(shownOf('DoorFL_WindowPos'), ['201', '8 %'], 'a raw value no rule covers');
  assert.deepEqual(shownOf('DoorFL_Button'), ['window down'], 'the frame that answered an event slot');

  // The frame with BCD digits above 9 shows them in its panel.
  await page.evaluate(() => window.lindecReport.select(4));
  const panel = await page.$eval('#selection-panel', (e) => e.textContent);
  assert.match(panel, /RainLight_SwVersion: 4\?\n/);
  assert.match(panel, /RainLight_Variant: A\n/);
  // The faulty frame's values stay out of the plots: five versions, four plotted.
  const plotted = await page.evaluate(() => {
    const m = window.lindecReport.model;
    const s = m.db.signals.findIndex((x) => x.name === 'RainLight_SwVersion');
    return Array.from(m.signalSeries()[s].v, (pair) => m.pairs[pair].plot);
  });
  assert.deepEqual(plotted.map((v) => (Number.isNaN(v) ? null : v)), [42, null, 9, 99]);
  await close(opened, 'signal_values');
  fs.rmSync(capture);
}

// A line with glitches: each is marked on the waveform, and the timing
// section gives the figures; the filtered decode shows the clean frames.
async function noisyLine() {
  const script = path.join(outDir, 'noisy.lin');
  fs.writeFileSync(script, 'baud 19200\ngap 30\nidle 40\nglitches dominant 4 2us every 300us at 200us\n' +
    'frame 0x10 01 02\nheader 0x11 glitch=40:3000\nframe 0x12 00 glitch=39.5:5000\n'.repeat(3) + 'idle 40\n');
  const capture = path.join(outDir, 'noisy.sr');
  run(['synth', script, '-o', capture, '--samplerate', '1MHz']);
  const opened = await openReport(writeReport(capture, null, 'noisy', ['--ldf', 'auto', '--glitch-filter', 'auto']));
  const { page } = opened;
  const found = await page.evaluate(() => ({
    marks: window.lindecReport.model.c['gl.start'].length,
    pulses: window.lindecReport.model.meta.stats.lineQuality.pulses,
    timing: document.getElementById('timing').innerText,
    legend: document.getElementById('wave-legend').innerText,
  }));
  assert.equal(found.marks, 4 + 2 * 3, 'every glitch placed is marked');
  assert.equal(found.pulses, found.marks);
  assert.ok(found.timing.includes('Line quality'), 'the timing section has the figures');
  assert.ok(found.timing.includes('10 pulses shorter than'), found.timing);
  assert.ok(found.legend.includes('glitch on the raw line'));
  assert.equal(Number((await rootData(page)).frames), 9, 'the frames of the clean line');
  await close(opened, 'noisy');
  fs.rmSync(capture);
}

const cases = {
  example: () => checkReport(path.join(sourceDir, 'examples/body_cluster.vcd'),
    path.join(sourceDir, 'examples/body_cluster.ldf'), 'example', { filterId: 0x10 }),
  real_session: () => checkReport(path.join(sourceDir, 'tests/fixtures/captures/TLIN_IDLE.sr'),
    path.join(sourceDir, 'tests/fixtures/ldf/trailer.ldf'), 'real_session', { filterId: 0x11 }),
  hostile_ldf: hostile,
  million_frames: millionFrames,
  buses,
  without_ldf: withoutLdf,
  noisy_line: noisyLine,
  signal_values: signalValues,
};

cases[caseName]().then(() => console.log(`${caseName}: passed`), (error) => {
  console.error(error);
  process.exit(1);
});
