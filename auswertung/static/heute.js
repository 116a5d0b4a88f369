// Heute: fetches the content again every 10 seconds and puts it in place, so the page
// stays current without flickering. When the service is away the old picture stays and
// a line says since when it is not current; a lost login leads to the login page.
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

  function refresh() {
    fetch('/heute/inhalt', { credentials: 'same-origin', cache: 'no-store' })
      .then(function (response) {
        if (response.redirected || response.url.indexOf('/anmelden') >= 0) {
          window.location.href = '/anmelden';
          return null;
        }
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.text();
      })
      .then(function (html) {
        if (html === null) return;
        main.innerHTML = html;  // our own server's markup; every database text in it is escaped
        standSeit = null;
      })
      .catch(function () {
        if (standSeit === null) {
          var stand = document.getElementById('stand');
          standSeit = stand ? stand.textContent : '';
        }
        showProblem('– keine Verbindung zum Dienst, die Zahlen sind vom ' + standSeit);
      });
  }

  window.setInterval(refresh, INTERVAL_MS);
})();
