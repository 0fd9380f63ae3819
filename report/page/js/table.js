// The frame table: one row per layer-2 record, only the visible rows in
// the DOM, filtered by identifier, name, error and text.

const kRowHeight = 22;
const kRowSlack = 10;

// One filter term: `0x10`, `id:16` or `id=0x10` an identifier; `error` any
// error and `error:checksum` (or another kind) one kind; `bus:NAME` the
// frames of one bus (its name in any case); anything else a
// case-insensitive part of the row's name, kind, data or remarks.
function parseFilterTerm(term) {
  const busMatch = /^bus[:=](.+)$/i.exec(term);
  if (busMatch) {
    const name = busMatch[1].toLowerCase();
    return (m) => m.bus !== null && m.bus.toLowerCase() === name;
  }
  const idMatch = /^(?:id[:=])?(0x[0-9a-f]{1,2}|\d{1,2})$/i.exec(term);
  if (idMatch && (term.toLowerCase().startsWith('0x') || term.toLowerCase().startsWith('id'))) {
    const id = Number(idMatch[1]);
    return (m, i) => m.frameId(i) === (id & kFrameIdMask);
  }
  const errorMatch = /^errors?(?::([\w-]+))?$/i.exec(term);
  if (errorMatch) {
    const wanted = errorMatch[1] && errorMatch[1].toLowerCase();
    return (m, i) => {
      if (!wanted) return m.isError(i);
      const kind = m.faultKinds.find(([name]) => name === wanted);
      return kind !== undefined && (m.c['l2.faults'][i] & kind[1]) !== 0;
    };
  }
  const text = term.toLowerCase();
  return (m, i) => m.searchText(i).includes(text);
}

class FrameTable {
  constructor(list, onSelect) {
    this.list = list;
    this.onSelect = onSelect;
    this.selected = -1;
    this.scroll = document.getElementById('table-scroll');
    this.space = document.getElementById('table-space');
    this.rows = document.getElementById('table-rows');
    this.count = document.getElementById('filter-count');
    this.input = document.getElementById('frame-filter');
    if (list.several) {
      // A bus column after the time.
      const head = document.getElementById('table-head');
      head.classList.add('with-bus');
      head.firstElementChild.after(Object.assign(document.createElement('span'), { textContent: 'bus' }));
    }
    this.setRows(null);
    this.scroll.addEventListener('scroll', () => this.render());
    this.rows.addEventListener('click', (e) => {
      const row = e.target.closest('[data-index]');
      if (row) this.onSelect(Number(row.dataset.index), { fromTable: true });
    });
    let timer = 0;
    this.input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => this.applyFilter(this.input.value), 120);
    });
  }

  // `indexes` null shows every record.
  setRows(indexes) {
    this.indexes = indexes;
    const total = indexes ? indexes.length : this.list.count;
    this.space.style.height = `${total * kRowHeight}px`;
    this.count.textContent = indexes
      ? `${total} of ${this.list.count} frames` : `${total} frames`;
    this.render(true);
  }

  applyFilter(text) {
    const terms = text.trim().split(/\s+/).filter(Boolean);
    if (terms.length === 0) {
      this.setRows(null);
      return;
    }
    const tests = terms.map(parseFilterTerm);
    const kept = [];
    const list = this.list;
    for (let p = 0; p < list.count; p++) {
      const m = list.model(p);
      const i = list.local(p);
      if (tests.every((test) => test(m, i))) kept.push(p);
    }
    this.scroll.scrollTop = 0;
    this.setRows(Int32Array.from(kept));
  }

  rowCount() { return this.indexes ? this.indexes.length : this.list.count; }
  recordAt(position) { return this.indexes ? this.indexes[position] : position; }

  render(force = false) {
    const top = this.scroll.scrollTop;
    const visible = Math.ceil(this.scroll.clientHeight / kRowHeight) + 1;
    const from = Math.max(0, Math.floor(top / kRowHeight) - kRowSlack);
    const to = Math.min(this.rowCount(), from + visible + 2 * kRowSlack);
    if (!force && from === this.from && to === this.to) return;
    this.from = from;
    this.to = to;
    this.rows.style.transform = `translateY(${from * kRowHeight}px)`;
    const list = this.list;
    const fragment = document.createDocumentFragment();
    for (let p = from; p < to; p++) {
      const position = this.recordAt(p);
      const m = list.model(position);
      const i = list.local(position);
      const row = document.createElement('div');
      row.className = list.several ? 'frame-row with-bus' : 'frame-row';
      row.setAttribute('role', 'row');
      row.dataset.index = String(position);
      if (list.several) row.dataset.bus = m.bus;
      if (m.isError(i)) row.classList.add('error');
      if (position === this.selected) row.classList.add('selected');
      const texts = [formatSeconds(m.c['l2.start'][i]), m.idText(i), m.frameName(i),
        m.frameKind(i), m.dataText(i), m.checksumText(i), m.remarks(i)];
      if (list.several) texts.splice(1, 0, m.bus);
      for (const text of texts) {
        const cell = document.createElement('span');
        cell.setAttribute('role', 'cell');
        cell.textContent = text;
        cell.title = text;
        row.append(cell);
      }
      fragment.append(row);
    }
    this.rows.replaceChildren(fragment);
  }

  // Marks row i (a position in the frame list) and scrolls it into the
  // middle of the table when shown.
  select(i) {
    this.selected = i;
    const position = this.indexes ? lowerBound(this.indexes, i) : i;
    if (position < this.rowCount() && this.recordAt(position) === i) {
      const rowTop = position * kRowHeight;
      if (rowTop < this.scroll.scrollTop || rowTop > this.scroll.scrollTop + this.scroll.clientHeight - kRowHeight) {
        this.scroll.scrollTop = Math.max(0, rowTop - this.scroll.clientHeight / 2);
      }
    }
    this.render(true);
  }
}
