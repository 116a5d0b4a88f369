// Mitarbeiter: the three readings over time on a logarithmic ohm scale. Readings over
// range ("OVR") are drawn as red triangles along the top, the verdicts as green (passed)
// and red (failed) marks along the bottom.
(function () {
  'use strict';
  var P = window.SchwellwachtPlots;
  var d = P.data('verlauf-daten');
  var element = document.getElementById('verlauf');
  if (!d || !element || typeof uPlot === 'undefined') return;

  var measured = [].concat(d.schuhLinks, d.schuhRechts, d.armband).filter(function (v) { return v !== null && v > 0; });
  var low = measured.length ? Math.min.apply(null, measured) : 1e5;
  var high = measured.length ? Math.max.apply(null, measured) : 1e8;
  var top = Math.pow(10, Math.ceil(Math.log10(high)) + 1);
  var bottom = Math.pow(10, Math.floor(Math.log10(low)) - 1);

  function over(flags) { return flags.map(function (f) { return f ? top : null; }); }
  function verdicts(passed) {
    return [d.bestanden.map(function (ok) { return ok ? bottom : null; }),
            d.bestanden.map(function (ok) { return ok ? null : bottom; })];
  }
  var marks = verdicts();
  var overAny = d.x.map(function (_, i) {
    return d.ueberlaufLinks[i] || d.ueberlaufRechts[i] || d.ueberlaufArmband[i] ? top : null;
  });

  function ohms(v) {
    if (v === null || v === undefined) return '–';
    if (v >= top) return 'Überlauf';
    var units = [[1e9, ' GΩ'], [1e6, ' MΩ'], [1e3, ' kΩ'], [1, ' Ω']];
    for (var i = 0; i < units.length; i++) {
      if (v >= units[i][0] || units[i][0] === 1) return (v / units[i][0]).toLocaleString('de-DE', { maximumFractionDigits: 2 }) + units[i][1];
    }
    return String(v);
  }
  function points(colour, shape) {
    return { show: true, size: 9, stroke: colour, fill: colour, width: 1, space: 0 };
  }

  var options = {
    width: P.width(element),
    height: 340,
    scales: { x: { time: true }, y: { distr: 3, range: [bottom / 2, top * 2] } },
    axes: [
      { label: 'Datum', space: 90, values: function (u, ticks) { return ticks.map(P.germanDate); } },
      { label: 'Widerstand (Ω)', size: 70, values: function (u, ticks) { return ticks.map(ohms); } }
    ],
    series: [
      { label: 'Zeit', value: function (u, v) { return v === null ? '–' : P.germanDate(v) + ' ' + new Date(v * 1000).toLocaleTimeString('de-DE'); } },
      { label: 'Schuh links', stroke: P.COLOURS[0], width: 2, points: { show: true, size: 5 }, spanGaps: true, value: function (u, v) { return ohms(v); } },
      { label: 'Schuh rechts', stroke: P.COLOURS[3], width: 2, points: { show: true, size: 5 }, spanGaps: true, value: function (u, v) { return ohms(v); } },
      { label: 'Armband', stroke: P.COLOURS[4], width: 2, points: { show: true, size: 5 }, spanGaps: true, value: function (u, v) { return ohms(v); } },
      { label: 'Überlauf (OVR)', stroke: '#c62828', paths: function () { return null; }, points: points('#c62828'), value: function (u, v) { return v === null ? '–' : 'ja'; } },
      { label: 'bestanden', stroke: '#1b7a1b', paths: function () { return null; }, points: points('#1b7a1b'), value: function (u, v) { return v === null ? '–' : 'ja'; } },
      { label: 'nicht bestanden', stroke: '#c62828', paths: function () { return null; }, points: points('#c62828'), value: function (u, v) { return v === null ? '–' : 'ja'; } }
    ]
  };
  var plot = new uPlot(options, [d.x, d.schuhLinks, d.schuhRechts, d.armband, overAny, marks[0], marks[1]], element);
  P.keepWidth(plot, element);
})();
