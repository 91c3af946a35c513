-- The JSON loop of json_loop.vesk over a small JSON codec written in Lua
-- (objects with their keys in a fixed order, arrays, strings, numbers).
local function encode(value, out)
  local kind = type(value)
  if kind == "table" then
    if value[1] ~= nil or value.keys == nil then
      out[#out + 1] = "["
      for i, element in ipairs(value) do
        if i > 1 then out[#out + 1] = "," end
        encode(element, out)
      end
      out[#out + 1] = "]"
    else
      out[#out + 1] = "{"
      for i, key in ipairs(value.keys) do
        if i > 1 then out[#out + 1] = "," end
        out[#out + 1] = string.format("%q", key)
        out[#out + 1] = ":"
        encode(value.values[key], out)
      end
      out[#out + 1] = "}"
    end
  elseif kind == "string" then
    out[#out + 1] = '"' .. value:gsub('[%c"\\]', function(c) return string.format("\\u%04x", c:byte()) end) .. '"'
  else
    out[#out + 1] = tostring(value)
  end
end

local function object(keys, values) return { keys = keys, values = values } end

local decodeValue

local function skip(text, at)
  return text:find("[^ \t\r\n]", at) or #text + 1
end

local function decodeString(text, at)
  local finish = text:find('"', at + 1, true)
  return text:sub(at + 1, finish - 1), finish + 1
end

decodeValue = function(text, at)
  at = skip(text, at)
  local c = text:sub(at, at)
  if c == "{" then
    local keys, values = {}, {}
    at = skip(text, at + 1)
    if text:sub(at, at) == "}" then return object(keys, values), at + 1 end
    while true do
      local key
      key, at = decodeString(text, skip(text, at))
      at = skip(text, at) + 1
      local value
      value, at = decodeValue(text, at)
      keys[#keys + 1] = key
      values[key] = value
      at = skip(text, at)
      local separator = text:sub(at, at)
      at = at + 1
      if separator == "}" then return object(keys, values), at end
    end
  elseif c == "[" then
    local list = {}
    at = skip(text, at + 1)
    if text:sub(at, at) == "]" then return list, at + 1 end
    while true do
      local value
      value, at = decodeValue(text, at)
      list[#list + 1] = value
      at = skip(text, at)
      local separator = text:sub(at, at)
      at = at + 1
      if separator == "]" then return list, at end
    end
  elseif c == '"' then
    return decodeString(text, at)
  else
    local finish = text:find("[,}%] \t\r\n]", at) or #text + 1
    return tonumber(text:sub(at, finish - 1)), finish
  end
end

local total = 0
for round = 0, 1999 do
  local items = {}
  for k = 0, 9 do
    items[#items + 1] = object({ "id", "name", "price", "tags" },
      { id = k, name = "item " .. k, price = 1.5, tags = { "fresh", "boxed" } })
  end
  local out = {}
  encode(object({ "id", "items" }, { id = round, items = items }), out)
  local text = table.concat(out)
  local back = decodeValue(text, 1)
  total = total + #back.values.items + #text
end
print(total)
