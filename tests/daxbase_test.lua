-- The daxbase module's mapping of the library into Lua: each function's results, its
-- argument errors, NUL bytes inside strings, texts past the library's 4096-byte buffers,
-- and the walk's callback (errors, stopping, the working directory, memory).
-- Run by tests/daxbase_module_test.sh, which sets package.cpath to the module's folder and
-- passes a fresh working folder (the current one, given as its physical path) as arg[1].
-- Prints one line per failure and ends with a non-zero status when any case failed.

local work = assert(arg[1], "usage: daxbase_test.lua <working folder>")
assert(package.loaded.daxsound == nil, "the host loaded daxsound")
local db = require "daxbase"
assert(package.loaded.daxsound == nil, "daxbase loaded daxsound")

local failures = 0
local function fail(name, text)
  failures = failures + 1
  print("FAIL: " .. name .. ": " .. text)
end

-- A value for a failure line: strings quoted (NUL bytes and all), long ones cut.
local function show(v)
  if type(v) ~= "string" then return tostring(v) end
  if #v > 60 then return string.format("%q... (%d bytes)", v:sub(1, 60), #v) end
  return string.format("%q", v)
end

local function show_all(t)
  local parts = {}
  for i = 1, t.n do parts[i] = show(t[i]) end
  return table.concat(parts, ", ")
end

-- Runs a table of cases on one function. A case gives its arguments (args, with n when a
-- trailing argument is nil) and either the exact results (want, with n for trailing nils)
-- or an argument error: the error message must match the Lua pattern err.
local function run_cases(fname, cases)
  local f = db[fname]
  for _, c in ipairs(cases) do
    local name = fname .. " " .. c.name
    local got = table.pack(pcall(f, table.unpack(c.args, 1, c.args.n or #c.args)))
    if c.err then
      if got[1] then
        fail(name, "no error; results " .. show_all(table.pack(table.unpack(got, 2, got.n))))
      elseif type(got[2]) ~= "string" or not got[2]:find(c.err) then
        fail(name, "error " .. show(got[2]) .. " does not match " .. show(c.err))
      end
    elseif not got[1] then
      fail(name, "error " .. show(got[2]))
    else
      local want = c.want
      local n = want.n or #want
      local ok = got.n - 1 == n
      for i = 1, n do
        if got[i + 1] ~= want[i] or math.type(got[i + 1]) ~= math.type(want[i]) then
          ok = false
        end
      end
      if not ok then
        fail(name, "results " .. show_all(table.pack(table.unpack(got, 2, got.n))) ..
          ", wanted " .. show_all(table.pack(table.unpack(want, 1, n))))
      end
    end
  end
end

local function write_file(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

local function read_file(path)
  local f = assert(io.open(path, "rb"))
  local data = f:read("a")
  f:close()
  return data
end

-- The physical working directory, as the walk restores it.
local function cwd()
  local p = assert(io.popen("pwd -P"))
  local dir = p:read("l")
  p:close()
  return dir
end

local function is_dir(path)
  return os.execute("test -d '" .. path .. "'") == true
end

local function shell(command)
  assert(os.execute(command) == true, command)
end

-- ======== version ======================================================================
if type(db.version) ~= "string" or not db.version:find("^%d+%.%d+%.%d+$") then
  fail("version", show(db.version))
end

-- ======== convert ======================================================================
local nihao_gbk, nihao = "\xC4\xE3\xBA\xC3", "你好"
local fffd = "\u{FFFD}"
local function bad_at(byte) return {nil, "cannot convert the character at byte " .. byte, byte, n = 3} end

run_cases("convert", {
  {name = "GBK to UTF-8", args = {nihao_gbk, "gbk", "utf8"}, want = {nihao, 0}},
  {name = "UTF-8 to GBK", args = {nihao, "utf8", "gbk"}, want = {nihao_gbk, 0}},
  {name = "the empty text", args = {"", "gbk", "utf8"}, want = {"", 0}},
  {name = "NUL bytes convert as others", args = {"a\0" .. nihao_gbk .. "\0", "gbk", "utf8"},
   want = {"a\0" .. nihao .. "\0", 0}},
  {name = "NUL bytes back to GBK", args = {"\0\0" .. nihao, "utf8", "gbk"}, want = {"\0\0" .. nihao_gbk, 0}},
  {name = "a byte-order mark is dropped", args = {"\xEF\xBB\xBFa", "utf8", "gbk"}, want = {"a", 0}},
  {name = "lenient: bad GBK bytes replaced", args = {"a\xFF" .. nihao_gbk .. "\xC4", "gbk", "utf8"},
   want = {"a" .. fffd .. nihao .. fffd, 2}},
  {name = "lenient: a character GBK lacks", args = {"a😀b", "utf8", "gbk"}, want = {"a?b", 1}},
  {name = "lenient: bad UTF-8", args = {"\xC3(\xFF", "utf8", "gbk"}, want = {"?(?", 2}},
  {name = "strict and clean", args = {"€" .. nihao, "utf8", "gbk", true}, want = {"\x80" .. nihao_gbk, 0}},
  {name = "strict: bad GBK byte", args = {"ab" .. nihao_gbk .. "\xFFc", "gbk", "utf8", true}, want = bad_at(7)},
  {name = "strict: offset counts NUL bytes", args = {"\0\0\x80\xFF", "gbk", "utf8", true}, want = bad_at(4)},
  {name = "strict: GBK lead byte at the end", args = {nihao_gbk .. "\xC4", "gbk", "utf8", true}, want = bad_at(5)},
  {name = "strict: bad UTF-8", args = {"é\xC3(", "utf8", "gbk", true}, want = bad_at(3)},
  {name = "strict: a character GBK lacks", args = {"x😀", "utf8", "gbk", "yes"}, want = bad_at(2)},
  {name = "strict: the first character", args = {"\xFF", "gbk", "utf8", true}, want = bad_at(1)},
  {name = "strict false is lenient", args = {"\xFF", "gbk", "utf8", false}, want = {fffd, 1}},
  {name = "past 4096 bytes", args = {nihao_gbk:rep(3000), "gbk", "utf8"}, want = {nihao:rep(3000), 0}},
  {name = "past 4096 bytes back", args = {nihao:rep(3000), "utf8", "gbk"}, want = {nihao_gbk:rep(3000), 0}},
  {name = "every byte grows threefold (euro signs)", args = {("\x80"):rep(5000), "gbk", "utf8"},
   want = {("€"):rep(5000), 0}},
  {name = "every byte grows threefold (replacements)", args = {("\xFF"):rep(5000), "gbk", "utf8"},
   want = {fffd:rep(5000), 5000}},
  {name = "strict offset past 4096 bytes", args = {("a"):rep(5000) .. "\xFF", "gbk", "utf8", true},
   want = bad_at(5001)},
  {name = "a number is a text", args = {12, "gbk", "utf8"}, want = {"12", 0}},
  {name = "unknown source charset", args = {"x", "latin1", "gbk"}, err = "#2 .*invalid option 'latin1'"},
  {name = "unknown target charset", args = {"x", "gbk", "UTF-8"}, err = "#3 .*invalid option 'UTF%-8'"},
  {name = "the same charset twice", args = {"x", "gbk", "gbk"}, err = "#3 .*same charset"},
  {name = "no charset", args = {"x", "gbk"}, err = "#3 .*string expected"},
  {name = "no text", args = {nil, "gbk", "utf8", n = 3}, err = "#1 .*string expected"},
  {name = "a table as text", args = {{}, "gbk", "utf8"}, err = "#1 .*string expected"},
})

-- Every GBK code against iconv: a file with each single byte and each two-byte code
-- (a lead byte 0x81..0xFE, a trail byte 0x40..0xFE but 0x7F) on a line of its own,
-- converted by iconv -c, which leaves out what code page 936 does not define: a defined
-- code's line holds one character from U+0080 up, an undefined one's is empty or holds the
-- trail byte's ASCII character alone.
do
  local codes = {}
  for b = 0, 255 do
    if b ~= 10 then codes[#codes + 1] = string.char(b) end
  end
  for lead = 0x81, 0xFE do
    for trail = 0x40, 0xFE do
      if trail ~= 0x7F then codes[#codes + 1] = string.char(lead, trail) end
    end
  end
  write_file("codes.gbk", table.concat(codes, "\n") .. "\n")
  os.execute("iconv -c -f CP936 -t UTF-8 codes.gbk > codes.utf8 2> /dev/null")
  local lines = {}
  for line in (read_file("codes.utf8")):gmatch("([^\n]*)\n") do lines[#lines + 1] = line end
  if #lines ~= #codes then
    fail("convert against iconv", #lines .. " lines from iconv for " .. #codes .. " codes")
  else
    local defined, gbk, utf8 = 0, {}, {}
    for i, code in ipairs(codes) do
      local want = lines[i]
      local is_defined = want ~= "" and (#code == 1 or want:byte(1) >= 0x80)
      if not is_defined then want = fffd end
      local got, replaced = db.convert(code, "gbk", "utf8")
      if got ~= want or replaced ~= (is_defined and 0 or 1) then
        fail("convert against iconv", string.format("code %s: %s, %s replaced; iconv %s",
          show(code), show(got), tostring(replaced), show(lines[i])))
      elseif is_defined then
        defined = defined + 1
        gbk[#gbk + 1], utf8[#utf8 + 1] = code, want
      end
    end
    -- All the defined codes in one text, both ways, strictly.
    local all_gbk, all_utf8 = table.concat(gbk), table.concat(utf8)
    local there, r1 = db.convert(all_gbk, "gbk", "utf8", true)
    local back, r2 = db.convert(all_utf8, "utf8", "gbk", true)
    if there ~= all_utf8 or r1 ~= 0 then fail("convert against iconv", "all codes to UTF-8 differ") end
    if back ~= all_gbk or r2 ~= 0 then fail("convert against iconv", "all codes back to GBK differ") end
    if defined < 21000 then fail("convert against iconv", "only " .. defined .. " defined codes") end
  end
end

-- ======== setting ======================================================================
local long_value = ("v"):rep(5000)
local thousand = {}
for i = 1, 1000 do thousand[i] = "key" .. i .. " = value " .. i end
thousand = table.concat(thousand, "\n")

run_cases("setting", {
  {name = "plain", args = {"a=1\nb=2\n", "b"}, want = {"2"}},
  {name = "case ignored, key and value trimmed", args = {"  Volume :  35 \n", "VOLUME"}, want = {"35 "}},
  {name = "byte-order mark and CR LF", args = {"\xEF\xBB\xBFname=x\r\nport=80\r\n", "name"}, want = {"x"}},
  {name = "CR LF, the last line", args = {"\xEF\xBB\xBFname=x\r\nport=80\r\n", "port"}, want = {"80"}},
  {name = "the first match wins", args = {"k=1\nK=2\n", "k"}, want = {"1"}},
  {name = "an empty value", args = {"k = \n", "k"}, want = {""}},
  {name = "an absent key", args = {"a=1\n", "b"}, want = {nil, n = 1}},
  {name = "a key without separator", args = {"k\n", "k"}, want = {nil, n = 1}},
  {name = "the empty text", args = {"", "k"}, want = {nil, n = 1}},
  {name = "own separators", args = {"a: 1\nb=2\n", "a", ":"}, want = {"1"}},
  {name = "a separator not accepted", args = {"a: 1\nb=2\n", "b", ":"}, want = {nil, n = 1}},
  {name = "NUL bytes: in the value, and a line before", args = {"x\0y=1\nkey=v\0w\n", "key"}, want = {"v\0w"}},
  {name = "a line past 4096 bytes hides not the next", args = {("x"):rep(5000) .. "\nkey=v", "key"}, want = {"v"}},
  {name = "a value past 4096 bytes is cut", args = {"key=" .. long_value, "key"}, want = {long_value:sub(1, 4092)}},
  {name = "the last of 1,000 keys", args = {thousand, "KEY1000"}, want = {"value 1000"}},
  {name = "a number as key", args = {"1=one\n", 1}, want = {"one"}},
  {name = "no key", args = {"a=1"}, err = "#2 .*string expected"},
  {name = "a table as text", args = {{}, "k"}, err = "#1 .*string expected"},
  {name = "a NUL byte in the key", args = {"a=1", "a\0"}, err = "#2 .*NUL"},
  {name = "a NUL byte in the separators", args = {"a=1", "a", "=\0"}, err = "#3 .*NUL"},
  {name = "separators not a string", args = {"a=1", "a", {}}, err = "#3 .*string expected"},
})

-- ======== paths ========================================================================
local path_error = {nil, "path too long, or no working directory", n = 2}
local a4094 = "/" .. ("a"):rep(4094)

run_cases("abspath", {
  {name = "relative", args = {"a/b"}, want = {work .. "/a/b"}},
  {name = "the working directory", args = {""}, want = {work}},
  {name = "dots resolved", args = {"/a/./b/../c"}, want = {"/a/c"}},
  {name = "the root", args = {"/"}, want = {"/"}},
  {name = "above the root", args = {"/x/../.."}, want = {"/"}},
  {name = "backslashes and a trailing separator", args = {"a\\b\\"}, want = {work .. "/a/b"}},
  {name = "against a base", args = {"x/y", "/base"}, want = {"/base/x/y"}},
  {name = "against a relative base", args = {"x", "b/.."}, want = {work .. "/x"}},
  {name = "an absolute path ignores the base", args = {"/x", "/base"}, want = {"/x"}},
  {name = "a nil base", args = {"x", nil, n = 2}, want = {work .. "/x"}},
  {name = "4095 bytes fit", args = {a4094}, want = {a4094}},
  {name = "4096 bytes do not", args = {a4094 .. "a"}, want = path_error},
  {name = "past 4096 bytes with the base", args = {("a"):rep(4090), "/base"}, want = path_error},
  {name = "past 4096 bytes in the base", args = {"x", ("b"):rep(5000)}, want = path_error},
  {name = "a NUL byte", args = {"a\0b"}, err = "#1 .*NUL"},
  {name = "a NUL byte in the base", args = {"a", "/b\0"}, err = "#2 .*NUL"},
  {name = "no path", args = {}, err = "#1 .*string expected"},
  {name = "a table as base", args = {"a", {}}, err = "#2 .*string expected"},
})

run_cases("splitpath", {
  {name = "plain", args = {"/a/b.txt"}, want = {"/a", "b", "txt"}},
  {name = "the last dot", args = {"/a/b.tar.gz"}, want = {"/a", "b.tar", "gz"}},
  {name = "a bare name", args = {"b"}, want = {"", "b", ""}},
  {name = "at the root", args = {"/b.txt"}, want = {"", "b", "txt"}},
  {name = "a backslash", args = {"a\\b.c"}, want = {"a", "b", "c"}},
  {name = "a trailing separator", args = {"dir/"}, want = {"dir", "", ""}},
  {name = "the empty path", args = {""}, want = {"", "", ""}},
  {name = "4096 bytes", args = {"d/" .. ("n"):rep(4090) .. ".ext"}, want = {"d", ("n"):rep(4090), "ext"}},
  {name = "past 4096 bytes", args = {("a"):rep(4097)}, want = {nil, "path too long", n = 2}},
  {name = "a NUL byte", args = {"a\0.b"}, err = "#1 .*NUL"},
  {name = "no path", args = {}, err = "#1 .*string expected"},
})

run_cases("match", {
  {name = "a star", args = {"*.txt", "a.txt"}, want = {true}},
  {name = "a star that fails", args = {"*.txt", "a.txt.bak"}, want = {false}},
  {name = "a question mark", args = {"a?c", "abc"}, want = {true}},
  {name = "a question mark takes one byte", args = {"a?c", "ac"}, want = {false}},
  {name = "case counts", args = {"A*", "abc"}, want = {false}},
  {name = "empty both", args = {"", ""}, want = {true}},
  {name = "a star matches nothing", args = {"*", ""}, want = {true}},
  {name = "past 4096 bytes", args = {("a"):rep(5000) .. "*b", ("a"):rep(6000) .. "b"}, want = {true}},
  {name = "past 4096 bytes, one differs", args = {("a"):rep(5000), ("a"):rep(4999) .. "b"}, want = {false}},
  {name = "a NUL byte in the pattern", args = {"a\0", "a"}, err = "#1 .*NUL"},
  {name = "a NUL byte in the text", args = {"a*", "ab\0c"}, err = "#2 .*NUL"},
  {name = "no text", args = {"a"}, err = "#2 .*string expected"},
})

-- mkdirs: relative paths from the working directory; each case's folder exists afterwards
-- (or, for a failure, does not).
write_file("plain", "a file")
run_cases("mkdirs", {
  {name = "relative", args = {"made/a/b"}, want = {true}},
  {name = "absolute", args = {work .. "/abs/a"}, want = {true}},
  {name = "existing", args = {"made/a"}, want = {true}},
  {name = "dots", args = {"made/../dots/./x"}, want = {true}},
  {name = "past 4096 bytes", args = {("d"):rep(5000)}, want = path_error},
  {name = "a NUL byte", args = {"x\0y"}, err = "#1 .*NUL"},
  {name = "no path", args = {}, err = "#1 .*string expected"},
})
for _, dir in ipairs({"made/a/b", "abs/a", "dots/x"}) do
  if not is_dir(dir) then fail("mkdirs", dir .. " not made") end
end
if is_dir("/made") or is_dir("/dots") then fail("mkdirs", "a relative path made from the root") end
do
  local ok, msg, code = db.mkdirs("plain/sub")
  if ok ~= nil or type(msg) ~= "string" or msg:sub(1, 10) ~= "plain/sub:" or math.type(code) ~= "integer" then
    fail("mkdirs through a file", show_all(table.pack(ok, msg, code)))
  end
end

-- ======== walk =========================================================================
-- tree/a.txt (3 bytes), tree/sub/b.txt (5), tree/sub/deeper/c.txt (0), tree/empty/
shell("mkdir -p tree/sub/deeper tree/empty")
write_file("tree/a.txt", "aaa")
write_file("tree/sub/b.txt", "bbbbb")
write_file("tree/sub/deeper/c.txt", "")
local tree = work .. "/tree"
local start = cwd()

-- The events of a walk, one line each: "event path is_dir size" (the name must be the
-- path's last component); SearchDir's order is the directory's, so they are compared
-- sorted, and each folder's entries must lie between its "dir" and "dir_end".
local function record(dir, recursive)
  local events = {}
  local ok, a, b = db.walk(dir, function(event, name, path, isdir, size)
    if path:sub(-#name - 1) ~= "/" .. name then error("name " .. name .. " of " .. path) end
    if math.type(size) ~= "integer" or type(isdir) ~= "boolean" then error("types") end
    events[#events + 1] = string.format("%s %s %s %d", event, path, tostring(isdir), isdir and 0 or size)
  end, recursive)
  return events, ok, a, b
end

local function check_nesting(name, events)
  local at = {}
  for i, e in ipairs(events) do at[e] = i end
  for i, e in ipairs(events) do
    local parent = e:match("^%S+ (.*)/[^/]* ")
    local open, close = at["dir " .. parent .. " true 0"], at["dir_end " .. parent .. " true 0"]
    if open and not (open < i and i < close) then fail(name, e .. " outside its folder's events") end
  end
end

local function expect_events(name, events, want)
  local sorted = {table.unpack(events)}
  table.sort(sorted)
  local w = {}
  for i, e in ipairs(want) do w[i] = e:gsub("@", tree) end
  table.sort(w)
  if table.concat(sorted, "\n") ~= table.concat(w, "\n") then
    fail(name, "events\n  " .. table.concat(sorted, "\n  ") .. "\nwanted\n  " .. table.concat(w, "\n  "))
  end
  check_nesting(name, events)
end

local all_events = {
  "file @/a.txt false 3",
  "dir @/sub true 0", "file @/sub/b.txt false 5", "dir @/sub/deeper true 0",
  "file @/sub/deeper/c.txt false 0", "dir_end @/sub/deeper true 0", "dir_end @/sub true 0",
  "dir @/empty true 0", "dir_end @/empty true 0",
}
local top_events = {
  "file @/a.txt false 3", "dir @/sub true 0", "dir_end @/sub true 0",
  "dir @/empty true 0", "dir_end @/empty true 0",
}
local base = work:match("[^/]+$")
for _, c in ipairs({
  {name = "absolute, recursive", dir = tree, recursive = true, want = all_events},
  {name = "absolute, one level", dir = tree, recursive = false, want = top_events},
  {name = "absolute, recursive unset", dir = tree, want = top_events},
  {name = "absolute with a trailing separator", dir = tree .. "/", recursive = true, want = all_events},
  {name = "relative", dir = "tree", recursive = true, want = all_events},
  {name = "relative with dots", dir = "./tree/", recursive = true, want = all_events},
  {name = "relative from above", dir = "../" .. base .. "/tree", recursive = false, want = top_events},
}) do
  local name = "walk " .. c.name
  local events, ok, msg = record(c.dir, c.recursive)
  if ok ~= true then fail(name, "result " .. show_all(table.pack(ok, msg))) end
  expect_events(name, events, c.want)
  if cwd() ~= start then fail(name, "the working directory is now " .. cwd()) end
end

-- The callback runs in the listed folder and may walk again itself.
do
  local inner, where = 0, nil
  assert(db.walk(tree, function(event, name, path)
    if name == "a.txt" then
      where = cwd()
      assert(db.walk(tree .. "/sub", function() inner = inner + 1 end, true))
    end
  end, false))
  if where ~= tree then fail("walk inside a walk", "the callback ran in " .. tostring(where)) end
  if inner ~= 4 then fail("walk inside a walk", inner .. " inner events") end
end

-- Returning false stops the walk after that entry; any other result goes on.
for _, c in ipairs({
  {name = "false at the first entry", stop_at = 1, result = false, calls = 1},
  {name = "false at a folder stops its contents too", stop_at = "dir", result = false, calls = nil},
  {name = "nil goes on", stop_at = 1, result = nil, calls = #all_events},
  {name = "0 goes on", stop_at = 1, result = 0, calls = #all_events},
}) do
  local calls, stopped = 0, nil
  local ok = db.walk(tree, function(event)
    calls = calls + 1
    if calls == c.stop_at or (event == c.stop_at and not stopped) then
      stopped = calls
      return c.result
    end
  end, true)
  local want = c.calls or stopped
  if ok ~= true or calls ~= want then
    fail("walk " .. c.name, string.format("result %s after %d calls, wanted %d", tostring(ok), calls, want))
  end
end

-- An error in the callback ends the walk and comes out of walk as raised, once the working
-- directory is back.
for _, c in ipairs({
  {name = "a table", value = {"mine"}},
  {name = "a string", value = "boom"},
  {name = "nil", value = nil},
  {name = "from a nested walk", value = "inner", nested = true},
}) do
  local calls = 0
  local ok, err = pcall(db.walk, tree, function()
    calls = calls + 1
    if calls == 2 then
      if c.nested then db.walk(tree, function() error(c.value, 0) end) end
      error(c.value, 0)
    end
  end, true)
  local name = "walk raising " .. c.name
  if ok or err ~= c.value then fail(name, "pcall gave " .. show_all(table.pack(ok, err))) end
  if calls ~= 2 then fail(name, calls .. " calls") end
  if cwd() ~= start then fail(name, "the working directory is now " .. cwd()) end
end
do
  local ok, err = pcall(db.walk, tree, function(event, name) error("at " .. name) end)
  if ok or not tostring(err):find("daxbase_test.lua:%d+: at ") then
    fail("walk raising a located message", show(err))
  end
end

-- Folders that cannot be walked: a missing one, a file, one that cannot be listed (the
-- driver takes root's right to read anything away), and one inside the tree.
shell("mkdir -p locked/inside tree2/closed/inside && chmod 0311 locked tree2/closed")
if os.execute("ls locked > /dev/null 2>&1") then
  fail("walk", "the folder 'locked' can be listed: run without the right to read any folder")
end
for _, c in ipairs({
  {name = "a missing folder", dir = work .. "/none"},
  {name = "a file", dir = work .. "/plain"},
  {name = "a folder that cannot be listed", dir = work .. "/locked"},
  {name = "a relative one that cannot be listed", dir = "locked"},
  {name = "past 4096 bytes", dir = "/" .. ("d"):rep(4095), message = "path too long"},
}) do
  local calls = 0
  local got = table.pack(db.walk(c.dir, function() calls = calls + 1 end, true))
  local name = "walk " .. c.name
  local ok, msg, code = table.unpack(got, 1, got.n)
  local good
  if c.message then
    good = got.n == 2 and ok == nil and msg == c.message
  else
    good = got.n == 3 and ok == nil and type(msg) == "string" and
      msg:sub(1, #c.dir + 1) == c.dir .. ":" and math.type(code) == "integer"
  end
  if not good then fail(name, "results " .. show_all(got)) end
  if calls ~= 0 then fail(name, calls .. " calls") end
  if cwd() ~= start then fail(name, "the working directory is now " .. cwd()) end
end
do
  write_file("tree2/a", "")
  local events, ok = record(work .. "/tree2", true)
  if ok ~= true then fail("walk past a folder that cannot be listed", "result " .. tostring(ok)) end
  local t2 = work .. "/tree2"
  local want = {"file " .. t2 .. "/a false 0", "dir " .. t2 .. "/closed true 0", "dir_end " .. t2 .. "/closed true 0"}
  table.sort(events)
  table.sort(want)
  if table.concat(events, ",") ~= table.concat(want, ",") then
    fail("walk past a folder that cannot be listed", table.concat(events, ","))
  end
end
shell("chmod 0755 locked tree2/closed")

run_cases("walk", {
  {name = "the empty path", args = {"", print}, err = "#1 .*empty"},
  {name = "a NUL byte", args = {tree .. "\0x", print}, err = "#1 .*NUL"},
  {name = "no callback", args = {tree}, err = "#2 .*function expected"},
  {name = "a string as callback", args = {tree, "print"}, err = "#2 .*function expected"},
  {name = "no folder", args = {nil, print, n = 2}, err = "#1 .*string expected"},
})

-- Memory: 1,000 walks of each kind (to the end, stopped, raising) leave Lua's heap as it
-- was.
do
  local function walks()
    for _ = 1, 1000 do
      db.walk(tree, function(event, name, path) local _ = {event, name, path} end, true)
      db.walk(tree, function() return false end, true)
      pcall(db.walk, tree, function(event, name) error({name}) end, true)
    end
  end
  walks()  -- the first round may grow the string table and the like for good
  collectgarbage("collect")
  local before = collectgarbage("count")
  walks()
  collectgarbage("collect")
  local after = collectgarbage("count")
  if after > before + 1 then
    fail("walk memory", string.format("%.1f KiB before, %.1f KiB after 3,000 walks", before, after))
  end
end

if failures > 0 then
  print(failures .. " failure(s)")
  os.exit(1)
end
print("daxbase module tests passed")
