-- Spells a word, one letter a line, giving up its slice after each (coroutine.yield).
local word = "slice"
for i = 1, #word do
  print("letter " .. i .. ": " .. word:sub(i, i))
  coroutine.yield()
end
