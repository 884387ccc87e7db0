-- Handlers of the NetGServer connection (the connection itself is a host class of the same name).
NetGServer = NetGServer or {}

-- Set by the hall while it waits for answers.
NetGServer.onAnswer = nil

function NetGServer.HandleData(main, sub, noBody, buffer)
  local text = noBody and "" or buffer:ReadBytes(buffer:getLength())
  Corvid.Util.Log("demo: the hall server says " .. main .. "/" .. sub .. " \"" .. text .. "\"")
  if NetGServer.onAnswer then NetGServer.onAnswer(main, sub, text) end
end

function NetGServer.ConnectReset()
  Corvid.Util.Log("demo: the hall connection broke")
end

Corvid.Util.Log("demo: Logic/NetGServer loaded")
