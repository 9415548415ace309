// SPDX-License-Identifier: MIT
// The page's service worker: every file of the site is kept in the browser's cache when it
// installs, so that a reload works with no server. Requests go to the server first (a new build
// is seen at once) and fall back to the kept copy when it does not answer; each answer from the
// server renews the copy.
"use strict";

const VERSION = "dev"; // build.sh writes a hash of the site's files here
const FILES = ["./"]; // build.sh writes the list of the site's files here
const CACHE = `orza-${VERSION}`;

self.addEventListener("install", (event) => {
    event.waitUntil(
        caches
            .open(CACHE)
            .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "no-cache" }))))
            .then(() => self.skipWaiting()),
    );
});

self.addEventListener("activate", (event) => {
    event.waitUntil(
        caches
            .keys()
            .then((keys) =>
                Promise.all(
                    keys.filter((k) => k.startsWith("orza-") && k !== CACHE).map((k) => caches.delete(k)),
                ),
            )
            .then(() => self.clients.claim()),
    );
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
        fetch(request)
            .then((response) => {
                if (response.ok && response.status === 200) {
                    const copy = response.clone();
                    event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
                }
                return response;
            })
            .catch(async () => {
                const kept = await caches.match(request, { ignoreSearch: true });
                if (kept) return kept;
                if (request.mode === "navigate") {
                    const page = await caches.match("./");
                    if (page) return page;
                }
                return Response.error();
            }),
    );
});
