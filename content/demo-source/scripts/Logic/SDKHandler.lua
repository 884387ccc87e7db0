-- Answers of the platform SDK.
SDKHandler = {}

function SDKHandler.HandlerTDStart()
  Corvid.Util.Log("demo: SDKHandler.HandlerTDStart")
end
