/*
 * Turns the device's ownership codes into text, one line per block, numbered from 1. Channels,
 * switches and signal converters come first; the full level goes on with zones, keys and output
 * elements. ReportLacksData searches that finished text instead of asking the device again.
 */
#include "app/structure_report.h"

#include "app/gvz880_doc.h"
#include "app/structure_report_texts.h"
#include "link/device.h"
#include "model/app_state.h"
#include "model/scheme_blocks.h"
#include "platform/text.h"

namespace app {

namespace {

namespace t = report_texts;

constexpr int kChannels = 8;
constexpr int kSwitches = 2;
constexpr int kKeys = 8;
// The structure table of the signal converters' inputs.
constexpr int kConverterInputCode = 100;
constexpr int kFullLevel = 2;

void AppendLine(std::string& report, const char* format, int number, int owner) {
  report += platform::text::Format(format, number, GetOwnerText(owner).c_str());
}

}  // namespace

std::string BuildStructureReport(Device& device, int accessLevel, int modification) {
  std::string report;
  for (int i = 0; i < kChannels; ++i) AppendLine(report, t::kChannelLine, i + 1, device.GetChannelOwner(i));
  for (int i = 0; i < kSwitches; ++i) AppendLine(report, t::kSwitchLine, i + 1, device.GetSwitchOwner(i));
  // A converter's owner is found through its input: the value that structure table 100 holds for
  // it goes to GetInputOwner.
  for (int i = 0; i < static_cast<int>(model::SchemeBlockSet::kConverters); ++i) {
    AppendLine(report, t::kConverterLine, i + 1,
               device.GetInputOwner(device.Structure().Get(kConverterInputCode, i)));
  }
  if (accessLevel != kFullLevel) return report;
  for (int i = 0; i < static_cast<int>(model::SchemeBlockSet::kZones); ++i) {
    AppendLine(report, t::kZoneLine, i + 1, device.GetZoneOwner(i));
  }
  for (int i = 0; i < kKeys; ++i) {
    int owner = device.FindZoneReference(i);
    // Replaced before formatting, so a special modification's key line carries the text of
    // kOwnerMissing, not that of kOwnerNoData.
    if (modification != kStandardDevice && owner == kOwnerNoData) owner = kOwnerMissing;
    AppendLine(report, t::kKeyLine, i + 1, owner);
  }
  for (int i = 0; i < static_cast<int>(model::SchemeBlockSet::kOutputElements); ++i) {
    AppendLine(report, t::kOutputElementLine, i + 1, device.GetOutputElementOwner(i));
  }
  return report;
}

std::string BuildStructureReport(CGVZ880Doc& doc) {
  return BuildStructureReport(doc.m_Device, model::theAppState().m_nAccessLevel, doc.m_nModification);
}

// Relies on GetOwnerText using the wording of kNoData, since none of the line formats contains it.
bool ReportLacksData(const std::string& report) { return report.find(t::kNoData) != std::string::npos; }

}  // namespace app
