#pragma once
// Small devices for the block-owner and scheme-layout tests: structure-table entries filled directly,
// and hand-built branches shaped as the demo trees shape them (a converter's ranges with their zone
// links, a zone's links to output elements), bound to the device's blocks.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/device.h"
#include "link/support/table_archive.h"
#include "model/desc_branch.h"
#include "model/parameter.h"

namespace linktest {

// Enumerations of the demo table that the owner rules read by item or by their last number.
inline constexpr char kOwnershipType[] = "Отключен:Объект_№1:Объект_№2";
inline constexpr char kRegulatorInputType[] =
    "Регулятор_отключен:Регулятор_№1:Регулятор_№2:Регулятор_№3:Регулятор_№4:Регулятор_№5:Регулятор_№6:"
    "Регулятор_№7:Регулятор_№8";
inline constexpr char kZoneLinkType[] = "Нет:Зона_ИМ_№1:Зона_ИМ_№2";
inline constexpr char kOutputLinkType[] = "Не_задействован:Выходн.элемент_№1:Выходн.элемент_№2";
inline constexpr char kDecimal[] = "DEC_dot";

inline constexpr char kZoneName[] = "Зона исполнительного механизма №";
inline constexpr char kOutputElementName[] = "Выходной элемент №";
inline constexpr char kConverterName[] = "Преобразователь сигналов №";

// A device with an empty parameter table (its data directory is a fresh folder) whose structure
// tables and blocks the test fills itself. The parameters and branches live as long as the fixture.
class OwnerDevice {
public:
  OwnerDevice() = default;
  OwnerDevice(const OwnerDevice&) = delete;
  OwnerDevice& operator=(const OwnerDevice&) = delete;

  Device& device() { return *device_; }

  // A parameter in `entry` of the code's structure table (for 101 to 104 the entry is the switch).
  model::Parameter& Entry(int code, int entry, std::string_view value, std::string_view type = kDecimal);
  // A parameter owned here, not placed anywhere.
  model::Parameter& Loose(std::string_view name, std::string_view value, std::string_view type);

  // "Преобразователь сигналов №n" with its set point and two ranges ("nPC" each), each range with the
  // links "Ссылка №k на зону ИМ" whose "PCP.i" start at "Нет"; bound to converter n - 1.
  model::DescBranch& Converter(int n);
  // The range r (1 or 2) of a converter made by Converter: its "nPC" and its link k's "PCP.i".
  model::Parameter& ZoneCount(int converter, int range);
  model::Parameter& ZoneLink(int converter, int range, int link);

  // "Зона исполнительного механизма №" + suffix, with the links "Ссылка №k на вых.элемент" whose "OP"
  // start at "Не задействован"; bound to zone `index`.
  model::DescBranch& Zone(int index, std::string_view suffix);
  model::Parameter& OutputLink(int zone, int link);

  // A plain branch of that name bound to output element `index`.
  model::DescBranch& OutputElement(int index, std::string_view name);

  // A branch owned here, bound to nothing.
  model::DescBranch& Branch(std::string_view name, int number = 1);

private:
  struct ConverterParts {
    model::Parameter* count[2] = {};
    model::Parameter* link[2][2] = {};
  };

  model::DescBranch& Keep(std::unique_ptr<model::DescBranch> branch);

  TableDataDir dir_;  // first: the device loads its table from it
  std::unique_ptr<Device> device_ = std::make_unique<Device>();
  std::deque<model::Parameter> parameters_;
  std::vector<std::unique_ptr<model::DescBranch>> branches_;
  ConverterParts converters_[2];
  model::Parameter* outputLinks_[2][2] = {};
};

}  // namespace linktest
