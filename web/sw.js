// The reader's site kept for reading with no network. Every request goes to the network
// first and what comes back replaces the kept copy, so a new version of the site is the one
// kept from the next visit on; with no network the kept copy answers.
'use strict';

const CACHE = 'solmirada';
const SITE = ['./', 'index.html', 'embed.html', 'site.js', 'style.css', 'solmirada.js', 'solmirada.wasm', 'SLD.DAT', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  // A site may lack some (a shelf's reader has no SLD.DAT of its own): the rest are kept.
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => Promise.all(SITE.map((name) => cache.add(name).catch(() => {}))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() =>
        caches
          .match(request, { ignoreSearch: request.mode === 'navigate' })
          .then((kept) => kept || Promise.reject(new Error('offline, and not kept'))),
      ),
  );
});
