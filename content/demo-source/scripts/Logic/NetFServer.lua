-- Handlers of the NetFServer connection (the connection itself is a host class of the same name).
NetFServer = NetFServer or {}

function NetFServer.HandleData(main, sub, noBody, buffer)
  Corvid.Util.Log("demo: NetFServer data " .. main .. "/" .. sub)
end

Corvid.Util.Log("demo: Logic/NetFServer loaded")
