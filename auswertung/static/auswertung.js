// Auswertung: failed verdicts per week, one line per reason and one per department. The
// time axis counts calendar weeks ("KW 7/2025"), one tick per week as far as they fit.
(function () {
  'use strict';
  var P = window.SchwellwachtPlots;
  var d = P.data('auswertung-daten');
  if (!d || typeof uPlot === 'undefined') return;

  function weekLabel(seconds) {
    var i = d.wochen.indexOf(seconds);
    return i < 0 ? '' : d.kw[i];
  }
  // Every n-th week, so the labels do not run into each other.
  function weekTicks(u) {
    var step = Math.max(1, Math.ceil(d.wochen.length * 80 / Math.max(1, u.bbox.width / devicePixelRatio)));
    return d.wochen.filter(function (_, i) { return i % step === 0; });
  }

  function draw(id, group) {
    var element = document.getElementById(id);
    if (!element) return;
    var series = [{ label: 'Woche', value: function (u, v) { return v === null ? '–' : weekLabel(v) + ' (ab ' + P.germanDate(v) + ')'; } }];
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
      // Room on the right for the last week's label.
      padding: [12, 36, 0, 0],
      scales: { x: { time: false }, y: { range: function (u, min, max) { return [0, Math.max(4, max + 1)]; } } },
      axes: [
        { label: 'Kalenderwoche', splits: weekTicks, values: function (u, ticks) { return ticks.map(weekLabel); } },
        { label: 'Anzahl nicht bestanden', values: function (u, ticks) { return ticks.map(function (t) { return Number.isInteger(t) ? t : ''; }); } }
      ],
      series: series
    }, data, element);
    P.keepWidth(plot, element);
  }

  draw('plot-gruende', d.gruende);
  draw('plot-abteilungen', d.abteilungen);
})();
