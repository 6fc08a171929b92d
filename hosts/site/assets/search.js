// The search page: names, titles, authors and groups of every picture, from
// the site's own index, matched in the browser as the user types. Results
// are made as elements and text, never as markup.
'use strict';

(function() {
  var MostShown = 200;
  var form = document.getElementById('search');
  var query = document.getElementById('query');
  var status = document.getElementById('status');
  var results = document.getElementById('results');
  var index = null;

  function show() {
    var words = query.value.toLowerCase().split(/\s+/).filter(function(w) { return w !== ''; });
    results.replaceChildren();
    if (index === null) return;
    if (words.length === 0) {
      status.textContent = index.length + ' pictures: type a name, title, author or group.';
      return;
    }
    var found = index.filter(function(item) {
      var text = (item[0] + '\n' + item[1] + '\n' + item[2] + '\n' + item[3]).toLowerCase();
      return words.every(function(w) { return text.indexOf(w) >= 0; });
    });
    found.slice(0, MostShown).forEach(function(item) {
      // Only the site's own picture pages are linked.
      if (typeof item[4] !== 'string' || item[4].indexOf('art/') !== 0) return;
      var entry = document.createElement('li');
      var link = document.createElement('a');
      link.setAttribute('href', item[4]);
      link.textContent = item[1] !== '' ? item[1] + ' (' + item[0] + ')' : item[0];
      entry.appendChild(link);
      var credit = [item[2], item[3]].filter(function(t) { return t !== ''; }).join(' / ');
      if (credit !== '') entry.appendChild(document.createTextNode(' \u2014 ' + credit));
      results.appendChild(entry);
    });
    status.textContent = found.length === 0 ? 'Nothing found.'
        : found.length > MostShown ? found.length + ' found, the first ' + MostShown + ' shown.'
        : found.length + ' found.';
  }

  form.addEventListener('submit', function(event) { event.preventDefault(); show(); });
  query.addEventListener('input', show);
  status.textContent = 'Loading the index\u2026';
  fetch('search-index.json').then(function(response) {
    if (!response.ok) throw new Error(response.status);
    return response.json();
  }).then(function(items) {
    index = items;
    var asked = new URLSearchParams(location.search).get('q');
    if (asked !== null) query.value = asked;
    show();
  }).catch(function() {
    status.textContent = 'The index could not be loaded (it is read from the site\'s server).';
  });
})();
