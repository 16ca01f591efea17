-- Finds the first five primes above 1000, one line each.
local found, n = 0, 1000
while found < 5 do
  n = n + 1
  local prime = true
  for d = 2, math.floor(math.sqrt(n)) do
    if n % d == 0 then prime = false break end
  end
  if prime then
    found = found + 1
    print("prime " .. found .. ": " .. n)
  end
end
