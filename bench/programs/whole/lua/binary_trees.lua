-- Binary trees at depth 14, as binary_trees.vesk.
local function bottomUp(depth)
  if depth == 0 then return { left = nil, right = nil } end
  return { left = bottomUp(depth - 1), right = bottomUp(depth - 1) }
end

local function check(node)
  local left, right = node.left, node.right
  if left == nil or right == nil then return 1 end
  return 1 + check(left) + check(right)
end

local function power(exponent)
  local result = 1
  for _ = 1, exponent do result = result * 2 end
  return result
end

local maxDepth = 14
local stretch = maxDepth + 1
print("stretch tree of depth " .. stretch .. " check: " .. check(bottomUp(stretch)))
local longLived = bottomUp(maxDepth)
for depth = 4, maxDepth, 2 do
  local iterations = power(maxDepth - depth + 4)
  local sum = 0
  for _ = 1, iterations do sum = sum + check(bottomUp(depth)) end
  print(iterations .. " trees of depth " .. depth .. " check: " .. sum)
end
print("long lived tree of depth " .. maxDepth .. " check: " .. check(longLived))
