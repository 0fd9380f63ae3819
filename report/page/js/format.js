// Texts for people: times, identifiers, bytes, flags.

const kTimeUnits = [[1e9, 's'], [1e6, 'ms'], [1e3, 'µs'], [1, 'ns']];

// A duration in the largest unit that keeps it at 1 or more.
function formatDuration(ns, digits = 3) {
  const magnitude = Math.abs(ns);
  for (const [size, unit] of kTimeUnits) {
    if (magnitude >= size || size === 1) {
      return `${+(ns / size).toFixed(digits)} ${unit}`;
    }
  }
  return `${ns} ns`;
}

// Seconds with nine decimals, as the text output of decode writes them.
function formatSeconds(ns) {
  const sign = ns < 0 ? '-' : '';
  const m = Math.abs(ns);
  const whole = Math.floor(m / 1e9);
  return `${sign}${whole}.${String(Math.round(m - whole * 1e9)).padStart(9, '0')}`;
}

// The frame identifier is the protected identifier's low six bits.
const kFrameIdMask = 0x3f;

const hex2 = (v) => `0x${(v & 0xff).toString(16).toUpperCase().padStart(2, '0')}`;


const kDiagClasses = ['', 'config request', 'config request (undefined)', 'config response',
  'negative response', 'unknown side effect', 'unexpected response', 'response undefined',
  'single frame', 'first frame', 'consecutive frame', 'PCI unknown'];

// The fault kinds the command embeds (meta.faultKinds, in bit order of the
// l2.faults column) as [name, bit, words]: the names and words of JSON and
// the frame view.
function faultKindsOf(meta) {
  return (meta.faultKinds || []).map((kind, bit) => [kind.name, 1 << bit, kind.words]);
}

// "error: WORDS" for each fault in `faults`, as the frame view writes them.
function faultRemarks(faults, kinds) {
  return kinds.filter(([, bit]) => faults & bit).map(([, , words]) => `error: ${words}`);
}
