// The HR import: the photo archive goes up on its own, before the CSV file, with a bar for
// the bytes sent; while the service makes the preview or saves it, the page asks every
// half second how far it is and shows it. Without this script the form still works (the
// archive then travels with the file, within the upload limit).
"use strict";

(function () {
  const tokenField = document.querySelector('input[name="formular"]');
  const token = tokenField ? tokenField.value : "";

  function number(n) { return Number(n).toLocaleString("de-DE"); }

  function newJob() {
    const bytes = new Uint8Array(12);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, function (b) { return b.toString(16).padStart(2, "0"); }).join("");
  }

  function show(box, text, done, total) {
    const bar = box.querySelector("progress");
    if (box.hidden) {
      box.hidden = false;
      box.scrollIntoView({ block: "nearest" });  // below the button on a phone
    }
    if (total > 0) {
      bar.max = total;
      bar.value = done;
    } else {
      bar.removeAttribute("value");
    }
    box.querySelector(".fortschritt-text").textContent = text;
  }

  // Polls the service's figures for the job while the form's answer is on its way; the
  // page stays until that answer replaces it.
  function watch(form) {
    const box = form.querySelector(".importfortschritt");
    const job = newJob();
    form.querySelector('input[name="fortschritt"]').value = job;
    form.querySelectorAll("button").forEach(function (b) { b.disabled = true; });
    const started = Date.now();
    show(box, "Wird gesendet …", 0, 0);
    function ask() {
      fetch("/stammdaten/import/stand?nr=" + job, { credentials: "same-origin", cache: "no-store" })
        .then(function (r) { return r.ok ? r.json() : null; })
        .then(function (s) {
          if (!s) return;
          const seconds = Math.round((Date.now() - started) / 1000);
          const count = s.von > 0 ? ": " + number(s.erledigt) + " von " + number(s.von) : " …";
          show(box, s.schritt + count + " (" + seconds + " s)", s.erledigt, s.von);
        })
        .catch(function () {});
    }
    setInterval(ask, 500);
  }

  function fail(text) {
    const notice = document.getElementById("import-fehler");
    notice.textContent = text;
    notice.hidden = false;
    notice.scrollIntoView({ block: "center" });
  }

  const upload = document.getElementById("import");
  if (upload) {
    const photos = document.getElementById("fotos");
    const archive = upload.querySelector('input[name="archiv"]');
    const archiveMax = Number(upload.dataset.archivMax || 0);
    photos.addEventListener("change", function () {
      archive.value = "";
      const note = document.getElementById("archiv-hinweis");
      if (note) note.hidden = true;
    });
    upload.addEventListener("submit", function (event) {
      const file = photos.files[0];
      document.getElementById("import-fehler").hidden = true;
      if (!file) {
        watch(upload);
        return;
      }
      event.preventDefault();
      if (archiveMax > 0 && file.size > archiveMax) {
        fail("Das ZIP-Archiv „" + file.name + "“ ist " + number(Math.ceil(file.size / 1048576)) + " MB groß; höchstens " +
             number(archiveMax / 1048576) + " MB sind erlaubt. Bitte die Fotos auf mehrere Archive verteilen und nacheinander " +
             "einlesen (jeweils mit der CSV-Datei ihrer Mitarbeiter).");
        return;
      }
      const box = upload.querySelector(".importfortschritt");
      const buttons = upload.querySelectorAll("button");
      buttons.forEach(function (b) { b.disabled = true; });
      const request = new XMLHttpRequest();
      request.open("POST", "/stammdaten/import/fotos");
      request.setRequestHeader("X-Schwellwacht-Formular", token);
      request.setRequestHeader("X-Schwellwacht-Dateiname", encodeURIComponent(file.name));
      request.setRequestHeader("Content-Type", "application/zip");
      request.upload.onprogress = function (e) {
        show(box, "ZIP-Archiv hochladen: " + number(Math.round(e.loaded / 1048576)) + " von " +
             number(Math.round(e.total / 1048576)) + " MB", e.loaded, e.total);
      };
      function again(text) {
        buttons.forEach(function (b) { b.disabled = false; });
        box.hidden = true;
        fail(text);
      }
      request.onerror = function () {
        again("Das ZIP-Archiv „" + file.name + "“ kam nicht an (Verbindung unterbrochen). Bitte erneut versuchen.");
      };
      request.onload = function () {
        let answer = null;
        try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
        if (request.status === 200 && answer && answer.archiv) {
          archive.value = answer.archiv;
          photos.value = "";
          watch(upload);
          upload.submit();
        } else if (answer && answer.fehler) {
          again(answer.fehler);
        } else if (request.status === 413) {
          again("Das ZIP-Archiv „" + file.name + "“ ist größer, als der Dienst annimmt (höchstens " +
                number(archiveMax / 1048576) + " MB).");
        } else if (request.status === 403) {
          again("Die Anmeldung ist abgelaufen. Bitte die Seite neu laden, anmelden und das ZIP-Archiv erneut wählen.");
        } else {
          again("Das ZIP-Archiv „" + file.name + "“ wurde nicht angenommen (Antwort " + request.status + "). Bitte erneut versuchen.");
        }
      };
      request.send(file);
    });
  }

  const confirmForm = document.getElementById("uebernehmen");
  if (confirmForm) {
    confirmForm.addEventListener("submit", function () { watch(confirmForm); });
  }
})();
