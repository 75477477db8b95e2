// A strict reading of a report's markup, stricter than a browser's forgiving parser: every
// element is closed, in order (void elements aside; `<x/>` closes itself only inside an SVG
// graph, as HTML reads it); `<` and `&` in text are written as references; an attribute's
// quotes are closed. Returns the failures (each with its line) and the count of each element,
// which the browser's document must match.
const kVoid = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta',
                       'source', 'track', 'wbr']);
const kRawText = new Set(['style', 'script', 'textarea', 'title']);

export function checkMarkup(source) {
  const failures = [];
  const counts = {};
  const open = [];  // [name, line]
  let line = 1;
  const lineAt = (from, to) => {
    for (let i = from; i < to; ++i) if (source.charCodeAt(i) === 10) ++line;
  };
  const checkText = (text, at) => {
    const amp = /&(?!#\d+;|#x[0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]*;)/.exec(text);
    if (amp) failures.push(`line ${at}: a bare "&" in "${text.slice(Math.max(0, amp.index - 20), amp.index + 20).trim()}"`);
  };
  let i = 0;
  while (i < source.length) {
    const lt = source.indexOf('<', i);
    const textEnd = lt < 0 ? source.length : lt;
    checkText(source.slice(i, textEnd), line);
    lineAt(i, textEnd);
    if (lt < 0) break;
    i = lt;
    if (source.startsWith('<!--', i)) {
      const end = source.indexOf('-->', i);
      if (end < 0) { failures.push(`line ${line}: a comment is not closed`); break; }
      lineAt(i, end + 3);
      i = end + 3;
      continue;
    }
    if (/^<!doctype html>/i.test(source.slice(i, i + 15))) {
      i += 15;
      continue;
    }
    const tag = /^<(\/?)([A-Za-z][\w:-]*)((?:\s+[^\s"'>\/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>]+))?)*)\s*(\/?)>/.exec(source.slice(i));
    if (!tag) {
      failures.push(`line ${line}: a "<" that starts no tag: "${source.slice(i, i + 30).split('\n')[0]}"`);
      ++i;
      continue;
    }
    const [whole, closing, rawName, attributes, selfClosing] = tag;
    const name = rawName.toLowerCase();
    const inSvg = open.some(([n]) => n === 'svg');
    checkText(attributes, line);
    if (closing) {
      const top = open.pop();
      if (!top) failures.push(`line ${line}: </${name}> closes no element`);
      else if (top[0] !== name) {
        failures.push(`line ${line}: </${name}> closes <${top[0]}> of line ${top[1]}`);
        // Resynchronise on the element it names, if it is open.
        const at = open.map(([n]) => n).lastIndexOf(name);
        if (at >= 0) open.length = at; else open.push(top);
      }
    } else {
      counts[name] = (counts[name] || 0) + 1;
      if (selfClosing && !inSvg && !kVoid.has(name) && name !== 'svg')
        failures.push(`line ${line}: <${name}/> does not close itself in HTML`);
      else if (!selfClosing && !kVoid.has(name)) open.push([name, line]);
    }
    lineAt(i, i + whole.length);
    i += whole.length;
    if (!closing && !selfClosing && !inSvg && kRawText.has(name)) {
      const end = source.toLowerCase().indexOf(`</${name}`, i);
      if (end < 0) { failures.push(`line ${line}: <${name}> is not closed`); break; }
      lineAt(i, end);
      i = end;
    }
  }
  for (const [name, at] of open) failures.push(`<${name}> of line ${at} is never closed`);
  return { failures, counts };
}
