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

const hex2 = (v) => `0x${(v & 0xff).toString(16).toUpperCase().padStart(2, '0')}`;

// Error kinds in the order the summary lists them, with the flag that marks each.
const kErrorKinds = [
  ['parity', 0x02, 'parity error'],
  ['checksum', 0x10, 'checksum error'],
  ['incomplete', 0x04, 'incomplete'],
  ['framing', 0x01, 'framing (bit) error'],
  ['undefined', 0x08, 'undefined identifier'],
  ['collision', 0x60, 'event-triggered collision'],
];

const kDiagClasses = ['', 'config request', 'config request (undefined)', 'config response',
  'negative response', 'unknown side effect', 'unexpected response', 'response undefined',
  'single frame', 'first frame', 'consecutive frame', 'PCI unknown'];

function flagRemarks(flags) {
  const words = [];
  if (flags & 0x80) words.push('header-less bytes');
  for (const [, mask, text] of kErrorKinds) {
    if (mask === 0x60 ? (flags & 0x60) !== 0 : (flags & mask) !== 0) words.push(text);
  }
  if ((flags & 0x60) === 0x20) words[words.length - 1] = 'event-triggered: no frames';
  if ((flags & 0x60) === 0x40) words[words.length - 1] = 'event-triggered: PID error';
  if ((flags & 0x60) === 0x60) words[words.length - 1] = 'event-triggered: frame not associated';
  return words;
}
