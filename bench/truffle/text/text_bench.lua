-- The work of text_bench.cpp in Lua 5.4 over the same text (as UTF-8): the
-- best of five runs of each, in milliseconds, one "name ms" line per benchmark.
local parts = {}
for i = 1, 42000 do parts[i] = "alpha,b\u{E9}ta,gamma\u{1F600},delta," end
local text = table.concat(parts)

local function split(s, separator)
  local pieces, n, start = {}, 0, 1
  while true do
    local found = string.find(s, separator, start, true)
    if not found then break end
    n = n + 1
    pieces[n] = string.sub(s, start, found - 1)
    start = found + #separator
  end
  pieces[n + 1] = string.sub(s, start)
  return pieces
end

local function slice(s, first, last)
  local from = utf8.offset(s, first + 1)
  local to = utf8.offset(s, last + 1)
  return string.sub(s, from, to - 1)
end

local function best(run)
  local fastest = math.huge
  for _ = 1, 5 do
    local started = os.clock()
    run()
    fastest = math.min(fastest, os.clock() - started)
  end
  return fastest * 1000
end

local pieces = split(text, ",")
print(string.format("textSplit %.2f", best(function() split(text, ",") end)))
print(string.format("textJoin %.2f", best(function() table.concat(pieces, ";") end)))
print(string.format("textSlice %.2f", best(function()
  for i = 0, 199 do
    local start = i * 5000
    slice(text, start, start + 100)
  end
end)))
