// The master-data list: "alle auf dieser Seite" ticks the page's boxes, the count of the
// ticked ones, and only the fields the chosen action needs. Without scripts the form still
// works: every field shows, and the server reads "alle auf dieser Seite" itself.
(function () {
  'use strict';
  var form = document.getElementById('sammelformular');
  if (!form) return;
  var page = document.getElementById('alle-auf-seite');
  var action = document.getElementById('sammel-aktion');
  var count = document.getElementById('anzahl-markiert');
  var boxes = Array.prototype.slice.call(form.querySelectorAll('#stammdatenliste input[name=id]'));
  var marked = form.querySelector('input[name=auswahl][value=markierte]');

  function ticked() {
    return boxes.filter(function (box) { return box.checked; }).length;
  }

  function show() {
    boxes.forEach(function (box) { box.closest('tr').classList.toggle('markiert', box.checked); });
    count.textContent = String(ticked());
    page.checked = boxes.length > 0 && ticked() === boxes.length;
    var chosen = action.value;
    Array.prototype.forEach.call(form.querySelectorAll('[data-fuer]'), function (field) {
      field.hidden = field.getAttribute('data-fuer') !== chosen;
    });
  }

  page.addEventListener('change', function () {
    boxes.forEach(function (box) { box.checked = page.checked; });
    marked.checked = true;
    show();
  });
  boxes.forEach(function (box) {
    box.addEventListener('change', function () {
      marked.checked = true;
      show();
    });
  });
  action.addEventListener('change', show);
  show();
})();
