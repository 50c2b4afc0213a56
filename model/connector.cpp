#include "model/connector.h"

namespace model {

// Out of line, so that the class's virtual table lives in this one file.
Connector::~Connector() = default;

}  // namespace model
