-- Entry script of the demo: the shell runs this file, then calls Main().
local Util = Corvid.Util

function Main()
  Util.Log("demo: Main() entry")
  Util.Log("demo: data path " .. Util.DataPath)
end
