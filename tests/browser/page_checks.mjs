// What a reader of a report sees, checked in headless Chromium: the document parses (every
// element closed in order, no console error while it loads, the browser's element counts those
// of the source, the sections the report must have), every image and SVG graph has a box of
// some size, no text runs out of its graph or figure, no two labels of a graph overlap, no mark
// runs out of its graph, a table's caption lies in the visible part of its table's box, and
// nothing runs past the page's right edge. Each failure names the element.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { checkMarkup } from './markup_check.mjs';

const kWindow = { width: 1280, height: 900 };

// The browser: TM_CHROMIUM, else the first chromium on PATH. Never one a tool downloads.
export function findChromium() {
  if (process.env.TM_CHROMIUM) return fs.existsSync(process.env.TM_CHROMIUM) ? process.env.TM_CHROMIUM : '';
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return '';
}


// Chromium with a fresh profile, no background connections (the network is closed) and no GPU;
// the sandbox is off only for root, under which Chromium will not start with it. Returns the
// browser context and its closer; fails with one sentence when Chromium or playwright-core is
// not installed.
export async function openBrowser() {
  const chromium = findChromium();
  if (!chromium) throw new Error('Chromium is not installed (no chromium on PATH, nor TM_CHROMIUM): run scripts/setup.');
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch {
    throw new Error(`playwright-core is not installed in ${path.dirname(new URL(import.meta.url).pathname)}: run scripts/setup.`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tm-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  try {
    const context = await playwright.chromium.launchPersistentContext(profile, {
      executablePath: chromium, headless: true, args, viewport: kWindow, deviceScaleFactor: 1,
      offline: true });
    return { context, close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    } };
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
}

// Runs in the page: the failures of its layout, each naming the element. `expect` names the
// sections the report must have: `steps` (the step headings, in order) or `series` (the series
// of a `fit` or `forecast` report, in order).
function layoutFailures(expect) {
  const failures = [];
  const slack = 0.5;  // px: rounding of the boxes
  const name = (el) => {
    const tag = el.localName;
    const text = (el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 50);
    const figure = el.closest('figure');
    const caption = figure?.querySelector('figcaption')?.textContent.trim();
    const table = el.closest('table')?.querySelector('caption')?.textContent.trim();
    const where = caption ? ` in the figure "${caption}"` : table ? ` in the table "${table}"` : '';
    return `<${tag}>${text ? ` "${text}"` : ''}${where}`;
  };
  const inside = (inner, outer) =>
    inner.left >= outer.left - slack && inner.right <= outer.right + slack &&
    inner.top >= outer.top - slack && inner.bottom <= outer.bottom + slack;
  const show = (r) => `(${r.left.toFixed(0)},${r.top.toFixed(0)})-(${r.right.toFixed(0)},${r.bottom.toFixed(0)})`;

  // The sections the example asks for.
  const headings = [...document.querySelectorAll('body > h2')].map((h) => h.textContent.trim());
  if (expect.steps) {
    const got = headings.join('; ');
    if (got !== expect.steps.join('; '))
      failures.push(`the step headings are "${got}", not "${expect.steps.join('; ')}"`);
  }
  if (expect.series) {
    const sections = headings.filter((h) => h !== 'Contents');
    if (sections.length !== expect.series.length ||
        !expect.series.every((s, i) => sections[i].startsWith(`Series ${s} `) || sections[i] === `Series ${s}`))
      failures.push(`the sections are "${sections.join('; ')}", not one per series (${expect.series.join(', ')})`);
    for (const s of expect.series) {
      const captions = [...document.querySelectorAll('figcaption')].map((c) => c.textContent.trim());
      for (const kind of ['Forecasts', 'Residuals'])
        if (!captions.some((c) => c.startsWith(`${kind} of ${s}`)))
          failures.push(`no figure "${kind} of ${s}"`);
    }
    const links = [...document.querySelectorAll('nav a')];
    if (expect.series.length > 1 && links.length !== expect.series.length)
      failures.push(`the contents have ${links.length} links for ${expect.series.length} series`);
  }
  for (const a of document.querySelectorAll('a[href^="#"]'))
    if (!document.getElementById(a.getAttribute('href').slice(1)))
      failures.push(`the link ${name(a)} leads to no element (${a.getAttribute('href')})`);

  // Images and graphs have a box.
  for (const img of document.querySelectorAll('img')) {
    const r = img.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0) || !img.complete || img.naturalWidth === 0)
      failures.push(`${name(img)} (${img.getAttribute('src')}) shows nothing: ${r.width}x${r.height}`);
  }
  for (const svg of document.querySelectorAll('svg')) {
    const r = svg.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0))
      failures.push(`an <svg> graph${name(svg).replace(/^<svg>( "[^"]*")?/, '')} has an empty box ${r.width}x${r.height}`);
  }

  // Text stays inside its graph (the nearest <svg>, which clips what lies outside it), the
  // outermost graph and the figure.
  for (const text of document.querySelectorAll('svg text')) {
    if (!text.textContent.trim()) continue;
    const r = text.getBoundingClientRect();
    const boxes = [text.ownerSVGElement, text.closest('figure')];
    let outer = text.ownerSVGElement;
    while (outer?.parentElement?.closest('svg')) outer = outer.parentElement.closest('svg');
    boxes.push(outer);
    for (const box of boxes) {
      if (!box) continue;
      const b = box.getBoundingClientRect();
      if (!inside(r, b)) {
        failures.push(`${name(text)} at ${show(r)} runs out of its ${box.localName} at ${show(b)}`);
        break;
      }
    }
  }

  // No two labels of a graph overlap (each graph's texts against each other).
  for (const svg of document.querySelectorAll('svg')) {
    if (svg.parentElement.closest('svg')) continue;
    const texts = [...svg.querySelectorAll('text')].filter((t) => t.textContent.trim())
      .map((t) => [t, t.getBoundingClientRect()]);
    for (let a = 0; a < texts.length; ++a)
      for (let b = a + 1; b < texts.length; ++b) {
        const [ra, rb] = [texts[a][1], texts[b][1]];
        const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (w > 1 && h > 1)
          failures.push(`${name(texts[a][0])} at ${show(ra)} overlaps ${name(texts[b][0]).replace(/ in the figure .*/, '')} at ${show(rb)}`);
      }
  }

  // Drawn marks stay inside their graph, which would cut them off.
  for (const mark of document.querySelectorAll('svg :is(path, line, polyline, polygon, rect, circle, ellipse)')) {
    const r = mark.getBoundingClientRect();
    const b = mark.ownerSVGElement.getBoundingClientRect();
    if (r.width + r.height > 0 && !inside(r, { left: b.left - 2, right: b.right + 2, top: b.top - 2, bottom: b.bottom + 2 }))
      failures.push(`a <${mark.localName}> at ${show(r)}${name(mark).replace(/^<[^>]*>( "[^"]*")?/, '')} runs out of its svg at ${show(b)}`);
  }

  // A table's caption reads where the table's box shows it: over a table that scrolls in its
  // box, a caption centred on the whole width would lie out of view.
  for (const caption of document.querySelectorAll('caption')) {
    const text = caption.textContent.trim();
    if (!text) continue;
    const range = document.createRange();
    range.selectNodeContents(caption);
    const r = range.getBoundingClientRect();
    const b = (caption.closest('div') || caption.closest('table')).getBoundingClientRect();
    const view = { left: Math.max(b.left, 0), right: Math.min(b.right, document.documentElement.clientWidth) };
    if (r.left < view.left - slack || r.right > view.right + slack)
      failures.push(`the caption "${text.slice(0, 50)}" at ${show(r)} lies outside the visible part of its table's box at ${show(b)}`);
  }

  // Nothing runs past the page's right edge: the window shows the whole width.
  const page = document.documentElement;
  if (page.scrollWidth > page.clientWidth + slack) {
    failures.push(`the page is ${page.scrollWidth}px wide in a ${page.clientWidth}px window`);
    for (const el of document.querySelectorAll('body > *, figure > *'))
      if (el.getBoundingClientRect().right > page.clientWidth + slack)
        failures.push(`${name(el)} reaches ${el.getBoundingClientRect().right.toFixed(0)}px, past the page's right edge`);
  }
  for (const figure of document.querySelectorAll('figure')) {
    const b = figure.getBoundingClientRect();
    for (const child of figure.children)
      if (!inside(child.getBoundingClientRect(), b))
        failures.push(`${name(child)} at ${show(child.getBoundingClientRect())} runs out of its figure at ${show(b)}`);
  }
  return failures;
}

// The DOM's element counts against the source's: a tag the parser dropped, moved out of a
// table or closed early shows here.
function elementCounts() {
  const counts = {};
  for (const el of document.querySelectorAll('*')) counts[el.localName.toLowerCase()] = (counts[el.localName.toLowerCase()] || 0) + 1;
  return counts;
}

export async function checkReport(context, job, screens) {
  const failures = [];
  const source = fs.readFileSync(job.html, 'utf8');
  const markup = checkMarkup(source);
  failures.push(...markup.failures);

  const page = await context.newPage();
  const consoleErrors = [];
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(e.message));
  page.on('requestfailed', (r) => consoleErrors.push(`${r.url()} failed to load`));
  try {
    await page.goto(`file://${job.html}`, { waitUntil: 'load' });
    failures.push(...consoleErrors.map((e) => `the browser reports: ${e}`));
    const counts = await page.evaluate(elementCounts);
    for (const [tag, n] of Object.entries(markup.counts)) {
      if (['html', 'head', 'body'].includes(tag)) continue;
      if ((counts[tag] || 0) !== n)
        failures.push(`the source has ${n} <${tag}> elements, the browser's document ${counts[tag] || 0}`);
    }
    failures.push(...(await page.evaluate(layoutFailures, job.expect)));
    if (screens) {
      await page.screenshot({ path: path.join(screens, `${job.name}.png`), fullPage: true });
      // Each figure alone as well, at its full size, for a closer look.
      const figures = await page.locator('figure').all();
      for (let k = 0; k < figures.length; ++k)
        await figures[k].screenshot({ path: path.join(screens, `${job.name}.figure${k + 1}.png`) });
    }
  } finally {
    await page.close();
  }
  return failures;
}

