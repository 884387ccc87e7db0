#pragma once

struct lua_State;

namespace Corvid {

using ScriptClassBinder = void (*)(lua_State*);

// The binders of every host class that scripts may see. Each folder's registration adds its own; every
// script state the host opens gets them all, in the order they were first added.
class ScriptClasses {
 public:
  // A binder added again is kept once, so registering the shell twice binds nothing twice.
  static void Add(ScriptClassBinder bind);
  static void BindAll(lua_State* L);
};

}  // namespace Corvid
