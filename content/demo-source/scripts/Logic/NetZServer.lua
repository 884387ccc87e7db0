-- Handlers of the NetZServer connection (the connection itself is a host class of the same name).
NetZServer = NetZServer or {}

function NetZServer.HandleData(main, sub, noBody, buffer)
  Corvid.Util.Log("demo: NetZServer data " .. main .. "/" .. sub)
end

Corvid.Util.Log("demo: Logic/NetZServer loaded")
