/*
 * Builds the three read-only service parameters and fills them from the platform layer.
 * CreateParameters drops the old set, adds the new parameters and then sets their values by name,
 * so a repeated call starts afresh.
 */
#include "model/common_params.h"

#include "model/parameter.h"
#include "model/registry_settings.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace model {
namespace {

constexpr const char* kTypeName = "Сервисные параметры программы";
// The three names consist of one, two and three blanks and differ only in length. SetValue is
// given them as keys, so trimming or collapsing blanks would make them collide.
constexpr const char* kVersionName = " ";
constexpr const char* kVersionDescription = "Версия";
constexpr const char* kCopyrightName = "  ";
constexpr const char* kCopyrightDescription = "Копирайт";
constexpr const char* kSystemName = "   ";
constexpr const char* kSystemDescription = "Операционная система";
constexpr const char* kDevicesName = "name";
constexpr const char* kDevicesVersion = "version";
constexpr const char* kDeviceModel = "GVZ880";

// Returns a newly allocated parameter that the caller must hand on; here each goes straight to
// AddParameter.
Parameter* MakeReadOnly(const char* name, const char* description) {
  auto* p = new Parameter(name);
  p->SetDescription(description);
  p->m_bEditableTable = false;
  p->m_nAttrPeriod = 0;
  return p;
}

}  // namespace

const char* CommonParams::VersionName() { return kVersionName; }
const char* CommonParams::CopyrightName() { return kCopyrightName; }
const char* CommonParams::SystemName() { return kSystemName; }

std::string CommonParams::GetTypeName() const { return kTypeName; }

void CommonParams::CreateParameters() {
  DeleteParameters();
  AddParameter(MakeReadOnly(kVersionName, kVersionDescription));
  AddParameter(MakeReadOnly(kCopyrightName, kCopyrightDescription));
  AddParameter(MakeReadOnly(kSystemName, kSystemDescription));

  const std::string& version = platform::system::ProgramVersion().text;
  SetValue(kVersionName, version, true);
  SetValue(kCopyrightName, platform::system::Copyright(), true);
  WriteRegistryStringIfMissing(kDeviceModel, kDevicesName, platform::kDevicesKey);
  WriteRegistryStringIfMissing(version, kDevicesVersion, platform::kDevicesKey);

  SetValue(kSystemName, platform::system::OsDescription(), true);
  // Comes after the last SetValue, so that filling in the values does not leave the parameters
  // marked as changed.
  ClearChangeFlags();
}

}  // namespace model
