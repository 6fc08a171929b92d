// The search page: names, titles, authors, groups and places (the folders
// and packs a picture is in) of every picture, from the site's own index,
// matched in the browser as the user types. Each result shows where it is
// and its thumbnail. Results are made as elements and text, never as markup.
'use strict';

(function() {
  var MostShown = 200;
  var form = document.getElementById('search');
  var query = document.getElementById('query');
  var status = document.getElementById('status');
  var results = document.getElementById('results');
  var index = null;

  // A picture's folder below art/, as the index gives it: parts of a path,
  // none of them "." or "..", so that every link stays below art/.
  function safeFolder(folder) {
    return typeof folder === 'string' && folder !== '' &&
        folder.split('/').every(function(part) { return part !== '' && part !== '.' && part !== '..'; });
  }

  function placeOf(item) {
    var place = index.places[item[4]];
    return typeof place === 'string' ? place : '';
  }

  function matches(item, words) {
    var text = [item[0], item[1], item[2], item[3], placeOf(item)].join('\n').toLowerCase();
    return words.every(function(w) { return text.indexOf(w) >= 0; });
  }

  function thumbnail(item) {
    if (!(item[6] > 0 && item[7] > 0)) return null;
    var image = document.createElement('img');
    image.setAttribute('src', 'art/' + item[5] + '/~small.png');
    image.setAttribute('width', String(item[6]));
    image.setAttribute('height', String(item[7]));
    image.setAttribute('alt', '');
    return image;
  }

  function resultOf(item) {
    var entry = document.createElement('li');
    var link = document.createElement('a');
    link.setAttribute('href', 'art/' + item[5] + '/index.html');
    var image = thumbnail(item);
    if (image !== null) link.appendChild(image);
    var name = document.createElement('span');
    name.className = 'name';
    name.textContent = item[1] !== '' ? item[1] + ' (' + item[0] + ')' : item[0];
    link.appendChild(name);
    entry.appendChild(link);
    var place = placeOf(item);
    if (place !== '') {
      var where = document.createElement('span');
      where.className = 'place';
      where.textContent = place;
      entry.appendChild(where);
    }
    var credit = [item[2], item[3]].filter(function(t) { return t !== ''; }).join(' / ');
    if (credit !== '') entry.appendChild(document.createTextNode(' \u2014 ' + credit));
    return entry;
  }

  function show() {
    var words = query.value.toLowerCase().split(/\s+/).filter(function(w) { return w !== ''; });
    results.replaceChildren();
    if (index === null) return;
    if (words.length === 0) {
      status.textContent = index.pictures.length + ' pictures: type a name, title, author, group, pack or folder.';
      return;
    }
    var found = index.pictures.filter(function(item) { return matches(item, words); });
    found.slice(0, MostShown).forEach(function(item) {
      // Only the site's own picture pages are linked.
      if (safeFolder(item[5])) results.appendChild(resultOf(item));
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
  }).then(function(loaded) {
    if (!loaded || !Array.isArray(loaded.places) || !Array.isArray(loaded.pictures)) throw new Error('no index');
    index = loaded;
    var asked = new URLSearchParams(location.search).get('q');
    if (asked !== null) query.value = asked;
    show();
  }).catch(function() {
    status.textContent = 'The index could not be loaded (it is read from the site\'s server).';
  });
})();
