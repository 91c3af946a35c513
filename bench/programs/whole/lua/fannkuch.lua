-- Fannkuch-redux at 9, as fannkuch.vesk (arrays indexed from 0).
local n = 9
local perm1, perm, count = {}, {}, {}
for i = 0, n - 1 do perm1[i] = i; perm[i] = 0; count[i] = 0 end
local maxFlips, checksum, permCount, r = 0, 0, 0, n
local running = true
while running do
  while r ~= 1 do count[r - 1] = r; r = r - 1 end
  for i = 0, n - 1 do perm[i] = perm1[i] end
  local flips = 0
  local k = perm[0]
  while k ~= 0 do
    local low, high = 0, k
    while low < high do
      local t = perm[low]
      perm[low] = perm[high]
      perm[high] = t
      low = low + 1
      high = high - 1
    end
    flips = flips + 1
    k = perm[0]
  end
  if flips > maxFlips then maxFlips = flips end
  if permCount % 2 == 0 then checksum = checksum + flips else checksum = checksum - flips end
  local advancing = true
  while advancing do
    if r == n then
      advancing = false
      running = false
    else
      local first = perm1[0]
      for i = 0, r - 1 do perm1[i] = perm1[i + 1] end
      perm1[r] = first
      count[r] = count[r] - 1
      if count[r] > 0 then advancing = false else r = r + 1 end
    end
  end
  permCount = permCount + 1
end
print(checksum)
print("Pfannkuchen(" .. n .. ") = " .. maxFlips)
