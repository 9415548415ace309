// SPDX-License-Identifier: MIT
// The engine's Web Worker: ORZA compiled to WebAssembly, speaking UCI. Each message is one or
// more UCI lines, handled in order; a "go" searches to its end inside the call (the page always
// gives it a depth or a movetime), so the page itself never waits. Every line the engine
// prints comes back as {type: "line", line}; the runtime's own notes as {type: "stderr", line}.
"use strict";

importScripts("orza-web.js");

let engine = null;
let ended = false;
const waiting = [];

function handle(text) {
    for (const line of String(text).split(/\r?\n/)) {
        if (ended || line.trim() === "") continue;
        if (engine.ccall("orza_web_line", "number", ["string"], [line]) === 0) {
            ended = true;
            postMessage({ type: "quit" });
        }
    }
}

onmessage = (event) => {
    if (engine) handle(event.data);
    else waiting.push(event.data);
};

OrzaEngine({
    print: (line) => postMessage({ type: "line", line }),
    printErr: (line) => postMessage({ type: "stderr", line }),
}).then(
    (module) => {
        engine = module;
        engine._orza_web_start();
        postMessage({ type: "ready" });
        while (waiting.length) handle(waiting.shift());
    },
    (error) => postMessage({ type: "failed", line: `the engine could not start: ${error}` }),
);
