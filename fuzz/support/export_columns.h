#pragma once
// What the targets that export a day file give the export: the columns of the kinds a day file holds,
// and a feedback that never cancels.

#include <memory>
#include <vector>

#include "measurement/protocol_export.h"
#include "model/parameter.h"

namespace fuzz {

class NeverCancelled : public measurement::ExportFeedback {
public:
  bool Cancelled() override { return false; }
  void FileProgress(int) override {}
  void DayProgress(int) override {}
};

// Measured values, a fixed-point and an indexed integer setting, an enumeration, a network name, a
// time; each with a description.
std::vector<std::unique_ptr<model::Parameter>> ExportColumns();

}  // namespace fuzz
