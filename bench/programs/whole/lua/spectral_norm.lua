-- Spectral norm at 250, as spectral_norm.vesk (a new result array per product).
local function squareRoot(value)
  local guess = value * 0.5 + 0.5
  for _ = 1, 20 do guess = 0.5 * (guess + value / guess) end
  return guess
end

local function matrixEntry(i, j)
  return 1.0 / ((i + j) * (i + j + 1.0) / 2.0 + i + 1.0)
end

local function timesVector(v, transposed)
  local n = #v
  local result = {}
  for i = 1, n do
    local sum = 0.0
    local di = i - 1.0
    for j = 1, n do
      local dj = j - 1.0
      if transposed then
        sum = sum + matrixEntry(dj, di) * v[j]
      else
        sum = sum + matrixEntry(di, dj) * v[j]
      end
    end
    result[i] = sum
  end
  return result
end

local function timesTransposedTimes(v)
  return timesVector(timesVector(v, false), true)
end

local n = 250
local u, v = {}, {}
for i = 1, n do u[i] = 1.0; v[i] = 0.0 end
for _ = 1, 10 do
  v = timesTransposedTimes(u)
  u = timesTransposedTimes(v)
end
local vBv, vv = 0.0, 0.0
for i = 1, n do
  vBv = vBv + u[i] * v[i]
  vv = vv + v[i] * v[i]
end
print(squareRoot(vBv / vv))
