#pragma once
// The binding layer in one include.
#include "script/lua/Call.h"
#include "script/lua/Callback.h"
#include "script/lua/Class.h"
#include "script/lua/Error.h"
#include "script/lua/Function.h"
#include "script/lua/Ref.h"
#include "script/lua/Stack.h"
#include "script/lua/State.h"
#include "script/lua/StateToken.h"
#include "script/lua/Table.h"
#include "script/lua/Traceback.h"
#include "script/lua/Value.h"
