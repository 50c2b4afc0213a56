#pragma once
// The one model lock. It guards the parameter fields that a worker thread changes while the
// user-interface thread shows them: value text, raw reply, status text, the three change flags and the
// two attributes. Parameter and MyConverter take it inside the accessors of those fields; a caller that
// needs several of them consistent takes it around the group. It is never held across a frame exchange
// (take a copy, exchange, then store the result), so no thread waits on the line while holding it.

#include <mutex>

namespace model {

std::recursive_mutex& ModelMutex();

}  // namespace model
