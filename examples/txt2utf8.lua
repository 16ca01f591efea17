-- Converts every .txt file under a folder from GBK to UTF-8, each into <name>.utf8.txt
-- beside it, with the daxbase module. The folder's convert.conf may hold the line
-- "strict = yes": a file holding bytes that are no GBK character is then reported and
-- left alone; otherwise each such character becomes U+FFFD and is counted.
-- Usage: lua5.3 txt2utf8.lua <folder>
local db = require "daxbase"

if not arg[1] then error("usage: lua5.3 txt2utf8.lua <folder>", 0) end
local folder = assert(db.abspath(arg[1]))

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local data = f:read("a")
  f:close()
  return data
end

local function write(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

local strict = (db.setting(read(folder .. "/convert.conf") or "", "strict") or ""):lower()
strict = strict:match("^(.-)%s*$") == "yes"

-- The files are gathered first and converted after the walk: files written during it
-- could turn up in it.
local files = {}
assert(db.walk(folder, function(event, name, path)
  if event == "file" and db.match("*.txt", name) and not db.match("*.utf8.txt", name) then
    files[#files + 1] = path
  end
end, true))
table.sort(files)

for _, path in ipairs(files) do
  local shown = path:sub(#folder + 2)
  local dir, name = db.splitpath(path)
  local text, replaced, byte = db.convert(assert(read(path)), "gbk", "utf8", strict)
  if text then
    write(dir .. "/" .. name .. ".utf8.txt", text)
    print(string.format("%s: %d bytes of UTF-8, %d replaced", shown, #text, replaced))
  else
    print(string.format("%s: no GBK character at byte %d, left alone", shown, byte))
  end
end
