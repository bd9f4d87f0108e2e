-- Links between the Markdown pages lead to the pages rendered from them (.md -> .html,
-- anchors kept). Links to other files of the source tree (headers, JSON, directories) become
-- their text: the site holds the pages, not the tree.
function Link(el)
  local target = el.target
  if target:match("^%a[%w+.-]*:") or target:sub(1, 1) == "#" then
    return nil
  end
  local path, fragment = target:match("^([^#]*)(.*)$")
  if path:match("%.md$") then
    el.target = path:sub(1, -4) .. ".html" .. fragment
    return el
  end
  return el.content
end
