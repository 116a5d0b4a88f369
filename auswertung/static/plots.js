// Shared helpers for the uPlot plots of the service.
window.SchwellwachtPlots = (function () {
  'use strict';
  var COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b', '#e377c2', '#7f7f7f',
                 '#bcbd22', '#17becf', '#393b79', '#637939', '#8c6d31', '#843c39', '#7b4173', '#3182bd'];

  function data(id) {
    var element = document.getElementById(id);
    return element ? JSON.parse(element.textContent) : null;
  }

  function width(element) {
    return Math.max(280, element.clientWidth - 16);
  }

  // Redraws at the new width when the window (or a tablet's orientation) changes.
  function keepWidth(plot, element) {
    var pending = null;
    window.addEventListener('resize', function () {
      if (pending) window.clearTimeout(pending);
      pending = window.setTimeout(function () { plot.setSize({ width: width(element), height: plot.height }); }, 150);
    });
  }

  function germanDate(seconds) {
    var d = new Date(seconds * 1000);
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return two(d.getDate()) + '.' + two(d.getMonth() + 1) + '.' + d.getFullYear();
  }

  return { COLOURS: COLOURS, data: data, width: width, keepWidth: keepWidth, germanDate: germanDate };
})();
