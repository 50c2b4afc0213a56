/*
 * Builds the shared mutex on first use; being recursive, its holders may call locking accessors.
 */
#include "model/model_lock.h"

namespace model {

std::recursive_mutex& ModelMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace model
