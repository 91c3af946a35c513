-- The algorithms of interpreter_bench.cpp in Lua 5.4: the best of five runs
-- of each, in milliseconds, one "name ms" line per benchmark.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

-- fib as a method looked up through the receiver's metatable on every call,
-- the counterpart of a call dispatched on the receiver's method table.
local Fib = {}
Fib.__index = Fib
function Fib:fib(n)
  if n < 2 then return n end
  return self:fib(n - 1) + self:fib(n - 2)
end
local fibObject = setmetatable({}, Fib)

local xs = {}
for k = 0, 999999 do xs[k + 1] = k % 1000 end

local function sum(list)
  local s = 0
  local i = 0
  local n = #list
  while i < n do
    s = s + list[i + 1]
    i = i + 1
  end
  return s
end

local function forSum(list)
  local s = 0
  for _, x in ipairs(list) do
    s = s + x
  end
  return s
end

-- A million field reads, then a million read-and-writes, of one table.
local counter = {step = 1, count = 0}

-- The bare loop around the field and list accesses.
local function loop()
  local s = 0
  local i = 0
  while i < 1000000 do
    s = s + i
    i = i + 1
  end
  return s
end

local function fieldSum(o)
  local s = 0
  local i = 0
  while i < 1000000 do
    s = s + o.step
    i = i + 1
  end
  return s
end

local function fieldCount(o)
  local i = 0
  while i < 1000000 do
    o.count = o.count + 1
    i = i + 1
  end
  return 0
end

local function best(run)
  local fastest = math.huge
  for _ = 1, 5 do
    local start = os.clock()
    run()
    fastest = math.min(fastest, (os.clock() - start) * 1000)
  end
  return fastest
end

print(string.format("fib30 %.2f", best(function() return fib(30) end)))
print(string.format("fib30Dispatched %.2f", best(function() return fibObject:fib(30) end)))
print(string.format("listSum %.2f", best(function() return sum(xs) end)))
print(string.format("listForSum %.2f", best(function() return forSum(xs) end)))
print(string.format("loop %.2f", best(loop)))
print(string.format("fieldSum %.2f", best(function() return fieldSum(counter) end)))
print(string.format("fieldCount %.2f", best(function() return fieldCount(counter) end)))

-- The two further algorithms of the compiled benchmarks (bench/programs).
local function stringBuild()
  local parts = {}
  for i = 0, 99999 do parts[#parts + 1] = "x" .. i end
  return #table.concat(parts)
end

local function wordCount()
  local counts = {}
  local distinct = 0
  for i = 0, 199999 do
    local word = "w" .. (i % 1000)
    if counts[word] then counts[word] = counts[word] + 1 else counts[word] = 1; distinct = distinct + 1 end
  end
  return distinct
end

print(string.format("stringBuild %.2f", best(stringBuild)))
print(string.format("wordCount %.2f", best(wordCount)))
