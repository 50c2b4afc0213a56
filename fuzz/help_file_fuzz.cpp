// The help file "tooltip.dat" as the F1 popup reads it (every byte stored inverted, entries of a name
// and a comment word), for a parameter whose name, type and range come from the input, with the range
// sentence that follows the program's address length.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/parameter.h"
#include "model/parameter_help.h"
#include "support/fuzz_support.h"

namespace {

constexpr const char* kNames[] = {"bPS", "Addr", "F.tim", "Lo.L", "rEGL"};
constexpr const char* kTypes[] = {"STORED_DOT", "DEC_dot", "CLK_frm", "string", "Отключен:Включен"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  FuzzedDataProvider input(data, size);
  const std::size_t name = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames));
  model::Parameter parameter(name < std::size(kNames) ? std::string(kNames[name]) : input.ConsumeRandomLengthString(9));
  parameter.SetType(kTypes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)]);
  parameter.SetDecimals(input.ConsumeIntegralInRange<int>(0, 3));
  const double lower = input.ConsumeFloatingPoint<double>();
  parameter.SetRange(lower, input.ConsumeBool() ? lower : input.ConsumeFloatingPoint<double>());
  parameter.SetDescription(input.ConsumeRandomLengthString(32));
  const std::string addressLength = input.ConsumeBool() ? "11" : "8";
  const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();
  const std::string path = fuzz::WriteWorkFile("tooltip.dat", file);
  (void)model::BuildParameterHelp(parameter, path, addressLength);
  return 0;
}
