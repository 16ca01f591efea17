-- Counts to four; between two lines it sums a few hundred numbers (several slices).
for step = 1, 4 do
  local sum = 0
  for i = 1, 300 do sum = sum + i end
  print("count " .. step .. " (sum " .. sum .. ")")
end
