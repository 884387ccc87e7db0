-- The script host's start script: per-frame events that the pump drives.
local host_error = ...
local xpcall, traceback, error = xpcall, debug.traceback, error

-- An event keeps its handlers in order; adding or removing during a dispatch takes effect afterwards.
local Event = {}
Event.__index = Event

local function new_event(name)
  return setmetatable({name = name, list = {}, dispatching = false, changes = {}}, Event)
end

local function apply(self, op, fn, obj)
  local list = self.list
  if op == "add" then
    list[#list + 1] = {fn = fn, obj = obj}
  else
    for i = #list, 1, -1 do
      if list[i].fn == fn and list[i].obj == obj then table.remove(list, i) break end
    end
  end
end

function Event:Add(fn, obj)
  if type(fn) ~= "function" then error("event " .. self.name .. ": handler must be a function", 2) end
  if self.dispatching then self.changes[#self.changes + 1] = {"add", fn, obj} else apply(self, "add", fn, obj) end
end

function Event:Remove(fn, obj)
  if self.dispatching then self.changes[#self.changes + 1] = {"remove", fn, obj} else apply(self, "remove", fn, obj) end
end

function Event:Count() return #self.list end

function Event:Clear()
  self.list = {}
  self.changes = {}
end

-- One failing handler is reported and the others still run.
function Event:__call(...)
  self.dispatching = true
  local list = self.list
  for i = 1, #list do
    local h = list[i]
    local ok, err
    if h.obj ~= nil then
      ok, err = xpcall(h.fn, traceback, h.obj, ...)
    else
      ok, err = xpcall(h.fn, traceback, ...)
    end
    if not ok then host_error(self.name .. ": " .. tostring(err)) end
  end
  self.dispatching = false
  local changes = self.changes
  if #changes > 0 then
    self.changes = {}
    for i = 1, #changes do apply(self, changes[i][1], changes[i][2], changes[i][3]) end
  end
end

event = new_event
UpdateBeat = new_event("UpdateBeat")
LateUpdateBeat = new_event("LateUpdateBeat")
FixedUpdateBeat = new_event("FixedUpdateBeat")

local updateBeat, lateBeat, fixedBeat = UpdateBeat, LateUpdateBeat, FixedUpdateBeat
return {
  update = function(dt, unscaled) updateBeat(dt, unscaled) end,
  late = function() lateBeat() end,
  fixed = function(fixedDt) fixedBeat(fixedDt) end,
}
