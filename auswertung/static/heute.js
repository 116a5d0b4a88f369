// Heute: fetches the content again every 10 seconds and puts it in place, so the page
// stays current without flickering. When the service or its database is away the old
// picture stays and a line says which of them and from when the numbers are; a lost login
// leads to the login page.
(function () {
  'use strict';
  var INTERVAL_MS = 10000;
  var main = document.getElementById('inhalt');
  var standSeit = null;

  function showProblem(text) {
    var line = document.getElementById('verbindung');
    if (!line) return;
    line.textContent = text;
    line.hidden = false;
  }

  // The department chosen on the page: it goes along, and a change shows it at once.
  var filter = function () { return document.getElementById('heute-filter'); };
  main.addEventListener('change', function (event) {
    if (event.target && event.target.id === 'heute-abteilung') event.target.form.submit();
  });

  function refresh() {
    // Not while the choice is open: the new content would close it.
    var form = filter();
    if (form && form.contains(document.activeElement)) return;
    fetch('/heute/inhalt' + window.location.search, { credentials: 'same-origin', cache: 'no-store' })
      .then(function (response) {
        if (response.redirected || response.url.indexOf('/anmelden') >= 0) {
          window.location.href = '/anmelden';
          return null;
        }
        if (response.status === 503 && response.headers.get('X-Schwellwacht-Fehler') === 'datenbank') {
          throw new Error('Datenbank nicht erreichbar');
        }
        if (!response.ok) throw new Error('der Dienst meldet einen Fehler (HTTP ' + response.status + ')');
        return response.text();
      })
      .then(function (html) {
        if (html === null) return;
        main.innerHTML = html;  // our own server's markup; every database text in it is escaped
        standSeit = null;
      })
      .catch(function (error) {
        if (standSeit === null) {
          var stand = document.getElementById('stand');
          standSeit = stand ? stand.textContent : '';
        }
        // A fetch that did not reach the service at all fails with a TypeError.
        var what = error instanceof TypeError ? 'keine Verbindung zum Dienst' : error.message;
        showProblem('– ' + what + ', die Zahlen sind vom ' + standSeit);
      });
  }

  window.setInterval(refresh, INTERVAL_MS);
  // Back on the network, or the display woke up: do not wait for the next tick.
  window.addEventListener('online', refresh);
  document.addEventListener('visibilitychange', function () { if (!document.hidden) refresh(); });
})();
