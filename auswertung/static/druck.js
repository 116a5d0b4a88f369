// Printable evidence: the print button opens the browser's print dialogue.
(function () {
  'use strict';
  var button = document.getElementById('drucken');
  if (button) button.addEventListener('click', function () { window.print(); });
})();
