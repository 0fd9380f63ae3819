// The embedded data: the meta object and the packed columns.

async function inflateBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  if (bytes.length === 0) return bytes;
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A column's name without the bus it belongs to: a page of several buses
// names bus K's columns "K/NAME".
const columnName = (name) => name.replace(/^\d+\//, '');

// Reads zigzag varints, adding each to the one before in delta columns.
function readColumns(bytes, layout, into) {
  let at = 0;
  for (const column of layout) {
    // Columns the command marks wide (times, lengths, indexes) are kept as
    // doubles, exact to 2^53 ns (104 days); the rest as 32-bit integers.
    const values = column.wide ? new Float64Array(column.count) : new Int32Array(column.count);
    const end = at + column.bytes;
    let previous = 0;
    for (let i = 0; i < column.count && at < end; i++) {
      let byte = bytes[at++];
      let value = byte & 0x7f;
      // Most values take one byte; longer ones add 7 bits a byte, in
      // floating point past 2^31.
      let scale = 128;
      while (byte & 0x80) {
        byte = bytes[at++];
        value += (byte & 0x7f) * scale;
        scale *= 128;
      }
      value = value % 2 === 0 ? value / 2 : -(value + 1) / 2;
      if (column.delta) {
        previous += value;
        values[i] = previous;
      } else {
        values[i] = value;
      }
    }
    at = end;
    into[column.name] = values;
  }
}

// Where each layer-2 record's data bytes start in l2.data.
function addDataStarts(columns) {
  const counts = columns['l2.count'];
  const dataStart = new Float64Array(counts.length + 1);
  for (let i = 0; i < counts.length; i++) dataStart[i + 1] = dataStart[i] + counts[i];
  columns['l2.dataStart'] = dataStart;
}

// Each bus's meta and columns: the page's own for a page of one bus.
function splitBuses(meta, columns) {
  if (!meta.buses) {
    addDataStarts(columns);
    return [{ meta, c: columns }];
  }
  return meta.buses.map((bus, k) => {
    const prefix = `${k}/`;
    const c = {};
    for (const [name, values] of Object.entries(columns)) {
      if (name.startsWith(prefix)) c[name.slice(prefix.length)] = values;
    }
    addDataStarts(c);
    return { meta: { ...meta, ...bus, bus: bus.name }, c };
  });
}

async function loadReportData() {
  const meta = JSON.parse(document.getElementById('lindec-meta').textContent);
  const columns = {};
  const edgeLayout = meta.columns.filter((c) => columnName(c.name).startsWith('tr.'));
  const recordLayout = meta.columns.filter((c) => !columnName(c.name).startsWith('tr.'));
  const [edges, records] = await Promise.all([
    inflateBase64(document.getElementById('lindec-edges').textContent),
    inflateBase64(document.getElementById('lindec-records').textContent),
  ]);
  readColumns(edges, edgeLayout, columns);
  readColumns(records, recordLayout, columns);
  return { meta, buses: splitBuses(meta, columns) };
}

// The first index whose value is >= t in a sorted array (length if none).
function lowerBound(array, t, from = 0, to = array.length) {
  let lo = from;
  let hi = to;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (array[mid] < t) lo = mid + 1; else hi = mid;
  }
  return lo;
}
