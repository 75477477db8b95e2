// Renders the HTML report of every example in headless Chromium and checks what a reader sees
// (page_checks.mjs): the reports of every program in examples/programs (`tidemark run PROGRAM
// --html FILE`) and of every `tidemark fit` and `tidemark forecast` example of the verbs'
// reference (with `--html FILE`), written by the built command from the repository's root. A
// program's report must head each of its steps "PROC NAME (line N)"; a `fit` or `forecast`
// report must have a section per series of the data set, each with its forecasts and residual
// figures, and a list of contents when there are several.
//
// Usage: node render_reports.mjs --tidemark EXE --source REPO [--screens DIR]
//   --screens DIR (or TM_REPORT_SCREENS=DIR): a full-page PNG of each report, NAME.png, and
//   one of each of its figures, NAME.figureK.png.
//   TM_CHROMIUM=PATH: the browser, else `chromium` or `chromium-browser` found on PATH.
// Prints one line per failure (the report, then the element) and ends with "N passed, N failed".
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { checkReport, openBrowser } from './page_checks.mjs';

const kJobs = 4;                  // reports written at once
const kRunSeconds = 300;          // the longest example takes about a minute

function parseArguments(argv) {
  const options = { screens: process.env.TM_REPORT_SCREENS || '' };
  for (let i = 2; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) usage();
    if (name === '--tidemark') options.tidemark = value;
    else if (name === '--source') options.source = value;
    else if (name === '--screens') options.screens = value;
    else usage();
  }
  if (!options.tidemark || !options.source) usage();
  return options;
}
function usage() {
  console.error('usage: node render_reports.mjs --tidemark EXE --source REPO [--screens DIR]');
  process.exit(2);
}

// ---- The reports and what each must hold ----

// The PROC steps of a program, in order, with the line each starts on: every step heads its
// part of the report with "PROC NAME (line N)". Comments /* */ and `*` statements are skipped.
export function programSteps(text) {
  const steps = [];
  let line = 1;
  let start = true;  // at the start of a statement
  for (let i = 0; i < text.length;) {
    if (text.startsWith('/*', i)) {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? text.length : end + 2;
      line += (text.slice(i, stop).match(/\n/g) || []).length;
      i = stop;
      continue;
    }
    const c = text[i];
    if (c === '\n') ++line;
    if (/\s/.test(c)) { ++i; continue; }
    if (c === "'" || c === '"') {
      const end = text.indexOf(c, i + 1);
      const stop = end < 0 ? text.length : end + 1;
      line += (text.slice(i, stop).match(/\n/g) || []).length;
      i = stop;
      start = false;
      continue;
    }
    if (c === ';') { start = true; ++i; continue; }
    if (start) {
      start = false;
      const word = /^(\*|[A-Za-z_][\w$]*)(\s+([A-Za-z_]\w*))?/.exec(text.slice(i));
      if (word && word[1] === '*') {  // a comment statement, to its semicolon
        const end = text.indexOf(';', i);
        const stop = end < 0 ? text.length : end + 1;
        line += (text.slice(i, stop).match(/\n/g) || []).length;
        i = stop;
        start = true;
        continue;
      }
      if (word && word[1].toLowerCase() === 'proc' && word[3])
        steps.push(`PROC ${word[3].toUpperCase()} (line ${line})`);
    }
    ++i;
  }
  return steps;
}

// The series of a data set as `fit` and `forecast` take them: with --by, the values of the BY
// column in the order they first appear; else every numeric column but the dates (or --var's).
function dataSeries(file, args) {
  const rows = fs.readFileSync(file, 'utf8').split(/\r?\n/).filter((r) => r !== '').map((r) => r.split(','));
  const header = rows[0];
  const valueOf = (name) => args[args.indexOf(name) + 1];
  if (args.includes('--by')) {
    const column = header.indexOf(valueOf('--by'));
    return [...new Set(rows.slice(1).map((r) => r[column]))];
  }
  const vars = args.flatMap((a, i) => (a === '--var' ? [args[i + 1]] : []));
  if (vars.length) return vars;
  const isNumber = (v) => v === '' || v === '.' || /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(v);
  return header.filter((name, c) => rows.slice(1).every((r) => isNumber(r[c] ?? '')));
}

// The `tidemark fit` and `tidemark forecast` lines of the runnable examples of commands.md.
function verbExamples(source) {
  const text = fs.readFileSync(path.join(source, 'docs/reference/commands.md'), 'utf8');
  const out = [];
  for (const block of text.matchAll(/```sh runnable\n([\s\S]*?)```/g)) {
    for (const line of block[1].split('\n')) {
      const words = line.trim().split(/\s+/);
      if (words[0] !== 'build/bin/tidemark' || !['fit', 'forecast'].includes(words[1])) continue;
      out.push(words.slice(1));
    }
  }
  return out;
}

function reportJobs(options, folder) {
  const jobs = [];
  const programs = path.join(options.source, 'examples/programs');
  for (const file of fs.readdirSync(programs).filter((f) => f.endsWith('.tm')).sort()) {
    const name = file.replace(/\.tm$/, '');
    const html = path.join(folder, `${name}.html`);
    const steps = programSteps(fs.readFileSync(path.join(programs, file), 'utf8'));
    jobs.push({ name, html, args: ['run', `examples/programs/${file}`, '--html', html],
                expect: { steps } });
  }
  const perVerb = {};
  for (const args of verbExamples(options.source)) {
    perVerb[args[0]] = (perVerb[args[0]] || 0) + 1;
    const data = args.find((a) => a.endsWith('.csv'));
    const name = `${args[0]}_${perVerb[args[0]]}_${path.basename(data, '.csv')}`;
    const html = path.join(folder, `${name}.html`);
    const series = dataSeries(path.join(options.source, data), args);
    jobs.push({ name, html, args: [...args, '--html', html], expect: { series } });
  }
  return jobs;
}

function runTidemark(options, job) {
  return new Promise((resolve) => {
    execFile(options.tidemark, job.args, { cwd: options.source, timeout: kRunSeconds * 1000,
                                           maxBuffer: 64 << 20 },
             (error, _stdout, stderr) => {
               if (!error) return resolve('');
               const why = error.killed ? `did not end within ${kRunSeconds} s`
                                        : `exited with ${error.code}`;
               const last = stderr.trim().split('\n').slice(-3).join(' | ');
               resolve(`tidemark ${job.args.join(' ')} ${why}: ${last}`);
             });
  });
}

async function main() {
  const options = parseArguments(process.argv);
  options.source = path.resolve(options.source);
  if (options.screens) fs.mkdirSync(options.screens, { recursive: true });

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tm-reports-'));
  let browser;
  let passed = 0;
  let failed = 0;
  try {
    try {
      browser = await openBrowser();
    } catch (e) {
      console.error(e.message.split('\n')[0]);
      process.exitCode = 1;
      return;
    }
    const context = browser.context;
    const jobs = reportJobs(options, folder);
    // The reports are written a few at a time and each is checked as soon as it is there, in
    // the one browser, one page after another.
    let next = 0;
    let checking = Promise.resolve();
    const report = (job, failures) => {
      if (failures.length) {
        ++failed;
        for (const f of failures) console.log(`FAIL ${job.name}: ${f}`);
      } else {
        ++passed;
        console.log(`ok   ${job.name}`);
      }
    };
    const worker = async () => {
      while (next < jobs.length) {
        const job = jobs[next++];
        const problem = await runTidemark(options, job);
        if (problem || !fs.existsSync(job.html)) {
          report(job, [problem || `tidemark ${job.args.join(' ')} wrote no report`]);
          continue;
        }
        checking = checking.then(async () => {
          try {
            report(job, await checkReport(context, job, options.screens));
          } catch (e) {
            report(job, [`the browser could not show it: ${e.message.split('\n')[0]}`]);
          }
        });
      }
    };
    await Promise.all(Array.from({ length: kJobs }, worker));
    await checking;
  } finally {
    await browser?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed || passed === 0 ? 1 : 0);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) main().catch((e) => {
  console.error(`the rendering test stopped: ${e.message.split('\n')[0]}`);
  process.exit(1);
});
