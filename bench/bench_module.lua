-- The daxbase module beside what a script would use without it, in the same lua5.3
-- process: db.convert against Debian's lua-iconv binding, db.setting against a line loop
-- of string.find and string.match. Each row is timed in turns with its peer (repetitions,
-- medians, CPU time by os.clock) after both sides were checked to give the same results;
-- it prints the ratio peer time / module time (above 1: the module is faster).
-- Usage, from a build folder:
--   lua5.3 -e "package.cpath='lib/lua/5.3/?.so'" ../bench/bench_module.lua [repetitions]
local db = require "daxbase"
local iconv = require "iconv"
local repetitions = tonumber(arg[1]) or 5

local function median(t)
  table.sort(t)
  return t[(#t + 1) // 2]
end

-- Runs f(n) n times per sample, growing n until a sample takes 0.2 s; then takes the
-- given number of samples of library and peer in turns. Medians in seconds per call.
local function compare(library, peer)
  local n = 1
  while true do
    local t0 = os.clock()
    library(n)
    if os.clock() - t0 > 0.2 then break end
    n = n * 2
  end
  local a, b = {}, {}
  for i = 1, repetitions do
    local t0 = os.clock()
    library(n)
    local t1 = os.clock()
    peer(n)
    a[i], b[i] = (t1 - t0) / n, (os.clock() - t1) / n
  end
  return median(a), median(b)
end

local function report(name, peer_name, library_time, peer_time)
  print(string.format("%-48s %10.3f ms %-28s %10.3f ms  ratio %.2f", name, library_time * 1e3,
    peer_name, peer_time * 1e3, peer_time / library_time))
end

-- ======== convert: 1 MiB of GBK text to UTF-8 ==========================================
-- The text of bench_convert, byte for byte (the same generator and seed): runs of 2 to 17
-- characters of the first-level block (B0A1..D7F9) drawn with a bias towards its start,
-- each run closed by a full-width comma or stop, and now and then an ASCII word, a number
-- or a line end between them.
local seed = 2024
local function next_draw(n)
  seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
  return (seed >> 8) % n
end
local parts, size = {}, 0
local function add(s)
  parts[#parts + 1] = s
  size = size + #s
end
while size < 1024 * 1024 do
  for _ = 1, 2 + next_draw(16) do
    -- The smaller of two draws: low rows (the common characters) come up more often.
    local a, b = next_draw(39), next_draw(39)
    local row = a < b and a or b
    add(string.char(0xB0 + row, 0xA1 + next_draw(94 - (row == 38 and 5 or 0))))
  end
  add(next_draw(3) ~= 0 and "\xA3\xAC" or "\xA1\xA3")
  local extra = next_draw(8)
  if extra == 0 then
    add(" daxbase ")
  elseif extra == 1 then
    add(tostring(next_draw(100000)))
  elseif extra == 2 then
    add("\r\n")
  end
end
local gbk = table.concat(parts)
local converter = iconv.new("UTF-8", "GBK")
local ours, replaced = db.convert(gbk, "gbk", "utf8")
assert(replaced == 0 and ours == converter:iconv(gbk), "db.convert differs from iconv")
report(string.format("db.convert GBK -> UTF-8, %d bytes", #gbk), "iconv:iconv",
  compare(function(n) for _ = 1, n do db.convert(gbk, "gbk", "utf8") end end,
          function(n) for _ = 1, n do converter:iconv(gbk) end end))

-- ======== setting: 1,000 keys, each looked up ==========================================
-- A settings file with a byte-order mark and CR LF line ends; every key is looked up in
-- turn, in another letter case than written.
local lines, keys = {}, {}
for i = 1, 1000 do
  lines[i] = string.format("setting_%04d = value number %d\r\n", i, i)
  keys[i] = string.format("SETTING_%04d", i)
end
local text = "\xEF\xBB\xBF" .. table.concat(lines)

-- The same rules in Lua: the mark skipped, lines cut at line feeds with the CR dropped,
-- the key up to the first ':', ',' or '=' with blanks trimmed, compared ignoring case, a
-- ':' or '=' after it, the value from the first non-blank on, the first match winning.
local function lua_setting(s, key)
  local want = key:lower()
  local pos = s:sub(1, 3) == "\xEF\xBB\xBF" and 4 or 1
  while pos do
    local k, v = s:match("^[ \t]*([^:,=\r\n]-)[ \t]*[:=][ \t]*([^\r\n]*)", pos)
    if k and k:lower() == want then return v end
    pos = s:find("\n", pos, true)
    if pos then pos = pos + 1 end
  end
  return nil
end

for _, key in ipairs(keys) do
  assert(db.setting(text, key) == lua_setting(text, key), "db.setting differs for " .. key)
end
report("db.setting, 1,000 keys, each looked up", "string.match line loop",
  compare(function(n) for _ = 1, n do for _, key in ipairs(keys) do db.setting(text, key) end end end,
          function(n) for _ = 1, n do for _, key in ipairs(keys) do lua_setting(text, key) end end end))
