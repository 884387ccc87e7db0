-- The hall: told when the scripts are ready, and of the back key, pause and resume.
local Util = Corvid.Util
require "Logic/SDKHandler"
require "Logic/HallPanels"

HallManager = {}

local frames = 0
local function countFrames()
  frames = frames + 1
end

-- Connects to the hall server (when one is given), validates, asks, and waits for both answers.
local function talkToTheHall()
  local address, port = Corvid.AppConst.GSocketAddress, Corvid.AppConst.GSocketPort
  if address == "" then
    Util.Log("demo: no hall server given")
    return
  end
  local hall = NetGServer.Instance
  local heard = {}
  NetGServer.onAnswer = function(main, sub, text) heard[text] = true end
  hall.ConnectCompleted = function()
    Util.Log("demo: connected to " .. address .. ":" .. port .. ", validating")
    hall:SendTCP_Validate()
  end
  local question = Corvid.ByteBuffer.New()
  question:WriteString("hello")
  hall:SendMessage(1, 2, question)
  local waited = 0
  while not (heard["validated"] and heard["welcome to the demo hall"]) and waited < 5 do
    coroutine.step(1)
    waited = waited + kiln.Time.unscaledDeltaTime
  end
  NetGServer.onAnswer = nil
  Util.Log(waited < 5 and "demo: the hall answered" or "demo: the hall did not answer")
  hall:CloseServerSocket()
end

-- The start-up scene put the packaged manifests in use (these scripts came out of their bundles).
local function readTheManifests()
  local config = Strata.Asset.Load("Assets/Config/hall.json", "TextAsset")
  Util.Log("demo: manifests at version " .. Strata.Versions.ManifestsVersion .. ", hall config: " ..
           (config.asset and config.asset.text or "missing"))
end

function HallManager.OnInitOK()
  Util.Log("demo: HallManager.OnInitOK")
  UpdateBeat:Add(countFrames)
  coroutine.start(function()
    Util.Log("demo: waiting one second in a frame task")
    coroutine.wait(1)
    Util.Log("demo: " .. frames .. " frames later, at frame " .. kiln.Time.frameCount)
    local host = kiln.Node.Find("GameManager")
    Util.Log("demo: host node " .. host.name .. " in scene " .. host.scene)
    readTheManifests()
    HallPanels.Show(10)
    talkToTheHall()
    coroutine.step(2)
    Util.Log("demo: done, quitting")
    kiln.Application.Quit()
  end)
end

function HallManager.OnInitSkill()
  Util.Log("demo: HallManager.OnInitSkill")
end

function HallManager.EscapeAction()
  Util.Log("demo: back key")
end

function HallManager.OnPause()
  Util.Log("demo: paused")
end

function HallManager.OnResume()
  Util.Log("demo: resumed")
end

Util.Log("demo: Logic/HallManager loaded")
