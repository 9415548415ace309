// SPDX-License-Identifier: MIT
// Lighthouse on the page in Debian's Chromium, as a phone (its default: a mid-range phone on a
// slow 4G network, the processor slowed four times, all simulated) and as a desktop. Each is run
// three times and the middle run by performance is judged: on the phone the layout shift under
// 0.1 and performance at least 90, on the desktop performance at least 99; accessibility, best
// practices and SEO at 100 on both.
//   node tests/web/lighthouse.mjs
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import { check, finish, launch, startServer } from "./lib.mjs";

const RUNS = 3;
const WANTED = {
    mobile: { performance: 90, accessibility: 100, "best-practices": 100, seo: 100 },
    desktop: { performance: 99, accessibility: 100, "best-practices": 100, seo: 100 },
};
const MAX_LAYOUT_SHIFT = 0.1;

const server = await startServer();
const { browser, close } = await launch("chromium");
const port = Number(new URL(browser.wsEndpoint()).port);
try {
    for (const [name, config] of [
        ["mobile", undefined],
        ["desktop", desktopConfig],
    ]) {
        const runs = [];
        for (let i = 0; i < RUNS; i++) {
            const { lhr } = await lighthouse(server.url, { port, logLevel: "error", output: "json" }, config);
            const scores = Object.fromEntries(
                Object.entries(lhr.categories).map(([id, c]) => [id, Math.round(c.score * 100)]),
            );
            const metric = (id) => lhr.audits[id].numericValue;
            runs.push({
                scores,
                cls: metric("cumulative-layout-shift"),
                fcp: metric("first-contentful-paint"),
                lcp: metric("largest-contentful-paint"),
                tbt: metric("total-blocking-time"),
            });
        }
        runs.sort((a, b) => a.scores.performance - b.scores.performance);
        const run = runs[Math.floor(RUNS / 2)];
        console.log(
            `${name}: ${Object.entries(run.scores).map(([k, v]) => `${k} ${v}`).join(", ")}; layout shift ` +
                `${run.cls.toFixed(3)}, first paint ${(run.fcp / 1000).toFixed(1)} s, largest paint ` +
                `${(run.lcp / 1000).toFixed(1)} s, blocking ${run.tbt.toFixed(0)} ms ` +
                `(performance in ${RUNS} runs: ${runs.map((r) => r.scores.performance).join(", ")})`,
        );
        for (const [category, least] of Object.entries(WANTED[name])) {
            check(run.scores[category] >= least, `${name}: ${category} ${run.scores[category]}, wanted at least ${least}`);
        }
        check(run.cls < MAX_LAYOUT_SHIFT, `${name}: layout shift ${run.cls.toFixed(3)}, wanted under ${MAX_LAYOUT_SHIFT}`);
    }
} finally {
    await close();
    await server.stop();
}
finish("lighthouse");
