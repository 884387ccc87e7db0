-- The hall's panels: the hall panel from its bundle, a press on its Tables button opens the tables panel
-- (remembered for going back), its Back button goes back, and closing gives back what the panels held.
local Util = Corvid.Util

HallPanels = {}

-- Called by the panels' node names.
HallPanel = {}
function HallPanel.Start() Util.Log("demo: the hall panel is up") end
TablePanel = {}
function TablePanel.Start() Util.Log("demo: the tables panel is up") end

local pressed = {}
local hall, tables = {}, {}

local function button(node, path)
  return node.transform:Find(path).node
end

function tables.OnBack(self, back)
  Util.Log("demo: " .. back.name .. " pressed, going back")
  pressed.back = true
  Corvid.PanelManager.Instance:OnBackPanel()
end

function hall.OnTables(self, tablesButton)
  Util.Log("demo: " .. tablesButton.name .. " pressed, opening the tables")
  pressed.tables = true
  Corvid.PanelManager.Instance:OnChangePanel("TablePanel", false, true, function(node)
    node:GetComponent("Corvid.LuaBehaviour"):AddClick(button(node, "Bottom/Back"), tables.OnBack, tables)
  end, tables)
end

local function openHall()
  Corvid.PanelManager.Instance:OnChangePanel("HallPanel", false, true, function(node)
    node:GetComponent("Corvid.LuaBehaviour"):AddClick(button(node, "Bottom/Tables"), hall.OnTables, hall)
    -- Loaded while the panel is current, so the panel holds it and gives it back when it closes.
    local avatar = node.transform:Find("Avatar").node:GetComponent("kiln.ui.Texture")
    avatar.mainTexture = GameResManager.Instance:LoadTexture("Assets/UI/Icons/avatar.png")
  end, hall)
end

local function current()
  local panel = Corvid.PanelManager.Instance.CurrentPanel
  return panel and panel:GetPanelName() or ""
end

-- The panel assets the versioning package still holds.
local function held()
  local n = 0
  for path in pairs(Strata.Asset.Cache) do
    if path:find("^Assets/UI/") then n = n + 1 end
  end
  return n
end

-- Waits up to `seconds` of frames for the condition; false when it did not come.
local function waitFor(condition, seconds)
  local waited = 0
  while not condition() do
    if waited >= seconds then return false end
    coroutine.step(1)
    waited = waited + kiln.Time.unscaledDeltaTime
  end
  return true
end

-- Runs inside a frame task: the input timeline presses the buttons.
function HallPanels.Show(patience)
  openHall()
  if not waitFor(function() return current() == "HallPanel" end, patience) then
    Util.Log("demo: the hall panel did not open")
    return
  end
  if not waitFor(function() return pressed.tables and current() == "TablePanel" end, patience) then
    Util.Log("demo: nobody pressed Tables")
  elseif not waitFor(function() return pressed.back and current() == "HallPanel" end, patience) then
    Util.Log("demo: nobody pressed Back")
  else
    Util.Log("demo: back in the hall panel, which holds " .. held() .. " panel assets")
  end
  Corvid.PanelManager.Instance:CloseCurrentPanel()
  coroutine.step(2)
  Util.Log("demo: panels closed, " .. held() .. " panel assets still held")
end
