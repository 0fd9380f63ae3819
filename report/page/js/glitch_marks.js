// Marks over the line lane where the raw line had a pulse shorter than a
// quarter bit: one tick a pixel column, however many pulses it holds.
function drawGlitchMarks(ctx, a, view, c, lane, colour) {
  const starts = c['gl.start'];
  if (!starts || starts.length === 0) return;
  const first = lowerBound(starts, view.start);
  const last = lowerBound(starts, view.end);
  ctx.fillStyle = colour;
  ctx.beginPath();
  // From one marked column to the next pulse past it: a draw costs the
  // columns, not the pulses.
  for (let i = first; i < last;) {
    const x = Math.floor(a.x(starts[i]));
    ctx.rect(x - 1, lane.top - 6, 3, 5);
    i = lowerBound(starts, a.t(x + 1), i + 1, last);
  }
  ctx.fill();
}
