// The rendering checks on small pages with one known fault each: every fault is reported, and
// a sound page of the same shape is not; the step headings a program's report must have are
// read from its text past comments and quoted semicolons.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { checkReport, openBrowser } from './page_checks.mjs';
import { programSteps } from './render_reports.mjs';

const page = (body) =>
  `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>t</title></head><body>\n${body}\n</body></html>\n`;
const graph = (inside, width = 300, height = 200) =>
  `<figure>\n<figcaption>A graph</figcaption>\n<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}"><title>A graph</title>\n${inside}</svg>\n</figure>`;
const sound = `<h2>PROC UCM (line 1)</h2>\n` +
  graph('<rect x="40" y="20" width="240" height="150" fill="none" stroke="#444"/>' +
        '<text x="60" y="190" font-size="10">JAN1970</text><text x="160" y="190" font-size="10">JAN1980</text>') +
  '\n<div class="table"><table><caption>T</caption>\n<tr><td>1 &amp; 2</td></tr>\n</table></div>';

// Each case: the body, and a piece of the one failure it must report.
const cases = [
  { what: 'an element closed out of order', body: '<h2>PROC UCM (line 1)</h2><div><p>a</div></p>', fault: '</div> closes <p>' },
  { what: 'an element never closed', body: '<h2>PROC UCM (line 1)</h2><div>', fault: '</body> closes <div> of line 3' },
  { what: 'a bare ampersand', body: '<h2>PROC UCM (line 1)</h2><p>a & b</p>', fault: 'a bare "&"' },
  { what: 'a malformed path the browser reports',
    body: '<h2>PROC UCM (line 1)</h2>' + graph('<path d="M 10 10 L x"/>'), fault: 'the browser reports' },
  { what: 'a graph of no size', body: '<h2>PROC UCM (line 1)</h2>' + graph('', 0, 200), fault: 'has an empty box' },
  { what: 'an image that does not load', body: '<h2>PROC UCM (line 1)</h2><img src="missing.png" alt="x">', fault: 'shows nothing' },
  { what: 'a label past the graph\'s edge',
    body: '<h2>PROC UCM (line 1)</h2>' + graph('<text x="270" y="100" font-size="10">JAN1970</text>'),
    fault: '"JAN1970" in the figure "A graph"' },
  { what: 'two labels on one another',
    body: '<h2>PROC UCM (line 1)</h2>' + graph('<text x="60" y="100" font-size="10">JAN1970</text><text x="80" y="100" font-size="10">JAN1972</text>'),
    fault: 'overlaps <text> "JAN1972"' },
  { what: 'a mark cut off by the graph\'s edge',
    body: '<h2>PROC UCM (line 1)</h2>' + graph('<line x1="10" y1="10" x2="400" y2="10" stroke="#000"/>'),
    fault: 'a <line> at' },
  { what: 'a table wider than the page',
    body: '<h2>PROC UCM (line 1)</h2><table><tr><td style="min-width:2000px">wide</td></tr></table>',
    fault: 'past the page\'s right edge' },
  { what: 'a caption centred over a table that scrolls in its box',
    body: '<h2>PROC UCM (line 1)</h2><div style="overflow-x:auto"><table><caption>Covariances</caption>' +
          '<tr><td style="min-width:3000px">wide</td></tr></table></div>',
    fault: 'the caption "Covariances"' },
  { what: 'a missing step heading', body: '<h2>PROC SSM (line 1)</h2>', fault: 'the step headings are "PROC SSM (line 1)"' },
  { what: 'a contents link to nowhere',
    body: '<h2>PROC UCM (line 1)</h2><nav><a href="#section-9">x</a></nav>', fault: 'leads to no element' },
];

let browser;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tm-layout-checks-'));
before(async () => { browser = await openBrowser(); });
after(async () => {
  await browser?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

const check = async (name, body) => {
  const html = path.join(folder, `${name}.html`);
  fs.writeFileSync(html, page(body));
  return checkReport(browser.context, { name, html, expect: { steps: ['PROC UCM (line 1)'] } }, '');
};

test('a sound page passes every check', async () => {
  assert.deepEqual(await check('sound', sound), []);
});

test('each fault is reported', async () => {
  for (const [k, c] of cases.entries()) {
    const failures = await check(`case${k}`, c.body);
    assert.ok(failures.some((f) => f.includes(c.fault)),
              `${c.what}: "${c.fault}" not among ${JSON.stringify(failures)}`);
  }
});

test('the steps of a program are its PROC statements with their lines', () => {
  const program = "/* proc fake; */ libname ex 'a;b';\n" +
                  "proc ucm data=ex.nile;\n  id date interval=year;\nrun;\n" +
                  "* proc commented out;\ntitle 'proc in a title';\n" +
                  "/* a comment\n over two lines */\n   PROC Ssm data=ex.nile; run;\n";
  assert.deepEqual(programSteps(program), ['PROC UCM (line 2)', 'PROC SSM (line 9)']);
});
