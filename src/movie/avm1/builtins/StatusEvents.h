#pragma once
// The status events the network classes send (NetConnection, SharedObject,
// LocalConnection): target.onStatus({level, code}), the code left out when
// there is none.

#include "movie/avm1/Activation.h"

namespace quorvane::movie::avm1::builtins {

void SendStatus(Activation& act, Object* target, const char* level, const char* code = nullptr);

}  // namespace quorvane::movie::avm1::builtins
