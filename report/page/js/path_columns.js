// Lines drawn per pixel column: one stroke from the lowest to the highest
// value the column holds, the value held into it included, joined column
// to column. A path has a few points a column, however long the series.

const kBlock = 64;

// A function giving [min, max] of values[from..to) without NaN
// (Infinity/-Infinity if none). It keeps the lowest and highest value of
// each run of kBlock values, so a column over many values reads a few
// blocks, not every value.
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

// `extremes(from, to)` gives a column's [min, max], as rangeExtremes does.
function columnPath({ extremes }) {
  return (series, from, to, a, yOf, plot) => {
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
  };
}
