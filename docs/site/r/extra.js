// The "On this page" list of each page, from its sections: pkgdown's own script builds it
// with a helper from a CDN, and is left out of this offline site.
document.addEventListener("DOMContentLoaded", function () {
  var toc = document.getElementById("toc");
  if (!toc) return;
  var list = document.createElement("ul");
  list.className = "nav nav-pills flex-column";
  document.querySelectorAll("main h2[id]").forEach(function (h) {
    var a = document.createElement("a");
    a.className = "nav-link";
    a.href = "#" + h.id;
    a.textContent = h.textContent;
    var item = document.createElement("li");
    item.appendChild(a);
    list.appendChild(item);
  });
  if (list.children.length) toc.appendChild(list);
  else toc.parentNode.removeChild(toc);
});
