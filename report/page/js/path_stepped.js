// Stepped lines drawn point by point: each value held until the next
// point's time, a NaN ending the line there.

// `toEdge` holds the last value to the plot's right edge.
function steppedPath({ toEdge }) {
  return (series, from, to, a, yOf, plot) => {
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
  };
}
