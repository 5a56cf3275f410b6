(function () {
  'use strict';
  // Sorts a table's rows by a click on a column header: numbers largest first, texts in
  // the reader's language order; a second click turns the order round. Rows that tie
  // keep their order.
  document.documentElement.className += ' scripted';
  var collator = new Intl.Collator(undefined, {sensitivity: 'accent'});
  function sortBy(table, header, column) {
    var numeric = header.getAttribute('data-type') === 'num';
    var current = header.getAttribute('aria-sort');
    var ascending = current ? current !== 'ascending' : !numeric;
    var body = table.tBodies[0];
    var keyed = Array.prototype.map.call(body.rows, function (row, index) {
      var text = row.cells[column].textContent;
      return {row: row, value: numeric ? Number(text) : text, index: index};
    });
    keyed.sort(function (a, b) {
      var order = numeric ? a.value - b.value : collator.compare(a.value, b.value);
      if (!ascending) order = -order;
      return order || a.index - b.index;
    });
    var rows = document.createDocumentFragment();
    keyed.forEach(function (entry) { rows.appendChild(entry.row); });
    body.appendChild(rows);
    Array.prototype.forEach.call(header.parentNode.cells, function (cell) { cell.removeAttribute('aria-sort'); });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), function (table) {
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (header, column) {
      header.tabIndex = 0;
      header.addEventListener('click', function () { sortBy(table, header, column); });
      header.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          sortBy(table, header, column);
        }
      });
    });
  });
})();
