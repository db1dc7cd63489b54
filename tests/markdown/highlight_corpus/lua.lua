-- A tiny event emitter
local Emitter = {}
Emitter.__index = Emitter

local unpack = table.unpack or unpack

function Emitter.new()
  return setmetatable({ handlers = {}, count = 0 }, Emitter)
end

function Emitter:on(name, fn)
  local list = self.handlers[name]
  if not list then
    list = {}
    self.handlers[name] = list
  end
  list[#list + 1] = fn
  self.count = self.count + 1
  return self
end

function Emitter:emit(name, ...)
  local args = { ... }
  for i, fn in ipairs(self.handlers[name] or {}) do
    local ok, err = pcall(fn, unpack(args))
    if not ok then
      io.stderr:write(string.format("handler %d failed: %s\n", i, tostring(err)))
    end
  end
end

--[[
  Multi-line comment:
  usage below.
]]
local e = Emitter.new()
e:on("greet", function(who) print("hello, " .. who) end)
e:emit("greet", 'world')

local text = [[
raw text block
]]
local n = 0x1F + 3.5e2 - 10 // 3
while n > 0 do
  n = n - 100
  if n % 2 == 0 and n ~= 4 then break end
end
repeat n = n + 1 until n >= 0
print(#text, n, nil == false, _VERSION)
