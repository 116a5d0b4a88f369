// Auswertung: failed verdicts per week, one line per reason and one per department.
(function () {
  'use strict';
  var P = window.SchwellwachtPlots;
  var d = P.data('auswertung-daten');
  if (!d || typeof uPlot === 'undefined') return;

  function draw(id, group) {
    var element = document.getElementById(id);
    if (!element) return;
    var series = [{ label: 'Woche', value: function (u, v) { return v === null ? '–' : 'ab ' + P.germanDate(v); } }];
    var data = [d.wochen];
    group.namen.forEach(function (name, i) {
      // Lines that stay at zero only crowd the legend.
      var values = group.werte[i];
      if (!values.some(function (v) { return v > 0; })) return;
      series.push({ label: name, stroke: P.COLOURS[i % P.COLOURS.length], width: 2, points: { show: true, size: 6 } });
      data.push(values);
    });
    if (data.length === 1) {
      element.textContent = 'Keine nicht bestandenen Urteile im Zeitraum.';
      return;
    }
    var plot = new uPlot({
      width: P.width(element),
      height: 300,
      scales: { x: { time: true }, y: { range: function (u, min, max) { return [0, Math.max(4, max + 1)]; } } },
      axes: [
        { space: 90, values: function (u, ticks) { return ticks.map(P.germanDate); } },
        { values: function (u, ticks) { return ticks.map(function (t) { return Number.isInteger(t) ? t : ''; }); } }
      ],
      series: series
    }, data, element);
    P.keepWidth(plot, element);
  }

  draw('plot-gruende', d.gruende);
  draw('plot-abteilungen', d.abteilungen);
})();
