// Who the connected controller is: four service parameters read one after the other, a short report,
// and two result bits (a device answered, it is of this model).

#include <cstdint>
#include <string>

#include "link/device.h"
#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "model/converter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;

struct CheckRead {
  bool ok = false;
  std::string value;
  std::string status;
};

// A parameter that the table lacks is a failed read with an empty status text.
CheckRead ReadForCheck(Device& device, const char* name) {
  CheckRead r;
  model::Parameter* p = device.FindParameter(name, -1);
  if (!p) return r;
  r.ok = ReadParameter(p, 0) == 0;
  r.value = p->Value();
  r.status = p->Status();
  return r;
}

void AddFailure(std::string& errors, const char* head, const CheckRead& r) {
  errors += head;
  errors += r.status;
  errors += texts::kCheckLineEnd;
}

}  // namespace

void Device::CheckDevice(std::uint8_t* result, std::string& errorText, bool show, std::string* informationText) {
  // The modification wizard checks the link before any structure has named a table.
  EnsureParameterTable();
  std::uint8_t bits = 0;
  std::string errors;
  std::string information;

  const CheckRead lastError = ReadForCheck(*this, texts::kCmdNErr);
  if (!lastError.ok) AddFailure(errors, texts::kCheckErrNErr, lastError);

  const CheckRead name = ReadForCheck(*this, texts::kCmdDev);
  if (name.ok) {
    bits |= kCheckAnswered;
    if (platform::text::EqualsNoCaseRu(name.value, texts::kModelName)) bits |= kCheckThisModel;
    information += texts::kCheckDevice + name.value + texts::kCheckLineEnd;
    const CheckRead modification = ReadForCheck(*this, texts::kCmdModV);
    if (modification.ok) {
      information += texts::kCheckModHead + modification.value + texts::kCheckModTail;
    } else {
      AddFailure(errors, texts::kCheckErrModV, modification);
    }
  } else {
    bits = 0;
    AddFailure(errors, texts::kCheckErrDev, name);
  }

  const CheckRead version = ReadForCheck(*this, texts::kCmdVer);
  if (version.ok) {
    information += texts::kCheckVersion + version.value + texts::kCheckLineEnd;
  } else {
    AddFailure(errors, texts::kCheckErrVer, version);
  }

  // Only a value read now: a failed read leaves the one an earlier check gave the parameter.
  if (lastError.ok && lastError.value != model::texts::kNoData && !lastError.value.empty())
    information += texts::kCheckLastError + lastError.value + texts::kCheckLineEnd;

  if (result) *result = bits;
  errorText = errors;
  if (informationText) *informationText = information;
  if (show) ShowCheckReport(errors, information);
}

void Device::ShowCheckReport(const std::string& errorText, const std::string& informationText) {
  if (!errorText.empty()) {
    platform::PromptRequest box;
    box.text = errorText;
    box.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(box);
  }
  if (!informationText.empty()) {
    platform::PromptRequest box;
    box.caption = texts::kCheckCaption;
    box.text = informationText;
    box.icon = platform::PromptIcon::Info;
    platform::ShowPrompt(box);
  }
}
