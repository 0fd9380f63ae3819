// Path builders shared by the waveform's line and the signal plots. Each
// takes a series (times t and values v, NaN a gap), the index range to
// draw, the axis and the y of a value, and returns one Path2D of at most a
// few points per pixel column, however long the series.

// More points than one per this many pixel columns and a series (or a lane
// of records) is drawn per column rather than point by point.
const kPixelsPerDrawnPoint = 2;

function isDense(count, plot) { return count * kPixelsPerDrawnPoint > plot; }

const kBlock = 64;

// A function giving [min, max] of values[from..to) without NaN
// (Infinity/-Infinity if none). It keeps the lowest and highest value of
// each run of kBlock values, so a pixel column over many values reads a
// few blocks, not every value.
function rangeExtremes(values) {
  const n = Math.ceil(values.length / kBlock);
  const low = new Float64Array(n).fill(Infinity);
  const high = new Float64Array(n).fill(-Infinity);
  for (let i = 0; i < values.length; i++) {
    const b = (i / kBlock) | 0;
    if (values[i] < low[b]) low[b] = values[i];
    if (values[i] > high[b]) high[b] = values[i];
  }
  return (from, to) => {
    let min = Infinity;
    let max = -Infinity;
    const take = (lo, hi) => {
      if (lo < min) min = lo;
      if (hi > max) max = hi;
    };
    let i = from;
    for (; i < to && i % kBlock !== 0; i++) take(values[i], values[i]);
    for (; i + kBlock <= to; i += kBlock) take(low[i / kBlock], high[i / kBlock]);
    for (; i < to; i++) take(values[i], values[i]);
    return [min, max];
  };
}

// Each value held until the next point's time; a NaN ends the line there.
// `toEdge` holds the last value to the plot's right edge.
function steppedPath(series, from, to, a, yOf, plot, toEdge) {
  const { t, v } = series;
  const path = new Path2D();
  let pen = false;
  let y = 0;
  for (let i = from; i < to; i++) {
    const x = Math.max(kGutter - 1, Math.min(kGutter + plot + 1, a.x(t[i])));
    if (Number.isNaN(v[i])) {
      if (pen) path.lineTo(x, y);
      pen = false;
      continue;
    }
    const next = yOf(v[i]);
    if (pen) {
      path.lineTo(x, y);
      path.lineTo(x, next);
    } else {
      path.moveTo(x, next);
    }
    y = next;
    pen = true;
  }
  if (pen && toEdge) path.lineTo(kGutter + plot, y);
  return path;
}

// Per pixel column one stroke from the lowest to the highest value the
// column holds, the value held into it included, joined column to column.
function columnPath(series, from, to, a, yOf, plot, extremes) {
  const { t, v } = series;
  const path = new Path2D();
  let index = from;
  let pen = false;
  for (let x = kGutter; x < kGutter + plot; x++) {
    const next = lowerBound(t, a.t(x + 1), index, to);
    if (next === 0) continue;
    const [min, max] = extremes(Math.max(0, index - 1), next);
    index = next;
    if (min === Infinity) {
      pen = false;
      continue;
    }
    if (pen) path.lineTo(x, yOf(min)); else path.moveTo(x, yOf(min));
    path.lineTo(x, yOf(max));
    const held = v[next - 1];
    if (!Number.isNaN(held)) path.lineTo(x, yOf(held));
    pen = true;
  }
  return path;
}

// A stepped line over points from..to: point by point near in, per column
// far out.
function linePath(series, from, to, a, yOf, plot, { extremes, toEdge }) {
  return isDense(to - from, plot) ? columnPath(series, from, to, a, yOf, plot, extremes)
    : steppedPath(series, from, to, a, yOf, plot, toEdge);
}
