// Which way a series is drawn: point by point near in, per pixel column far
// out. The waveform's line, its record lanes and the signal plots all
// switch at the one threshold here.

// More points than one per this many pixel columns and a series (or a lane
// of records) is drawn per column.
const kPixelsPerDrawnPoint = 2;

function isDense(count, plot) { return count * kPixelsPerDrawnPoint > plot; }

// A stepped line's path builder: takes (series, from, to, axis, yOf, plot),
// `series` {t, v} with NaN a gap, and returns one Path2D.
function linePath({ extremes, toEdge }) {
  const near = steppedPath({ toEdge });
  const far = columnPath({ extremes });
  return (series, from, to, a, yOf, plot) =>
    (isDense(to - from, plot) ? far : near)(series, from, to, a, yOf, plot);
}
