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

const cases = {
  example: () => checkReport(path.join(sourceDir, 'examples/body_cluster.vcd'),
    path.join(sourceDir, 'examples/body_cluster.ldf'), 'example', { filterId: 0x10 }),
  real_session: () => checkReport(path.join(sourceDir, 'tests/fixtures/captures/TLIN_IDLE.sr'),
    path.join(sourceDir, 'tests/fixtures/ldf/trailer.ldf'), 'real_session', { filterId: 0x11 }),
  hostile_ldf: hostile,
  million_frames: millionFrames,
};

cases[caseName]().then(() => console.log(`${caseName}: passed`), (error) => {
  console.error(error);
  process.exit(1);
});
