// The value codec of a parameter on outside bytes and texts: reply data decoded by a command name or
// a type string (the names decoded by name, every type word, enumerations from the input), with and
// without the two index bytes; a recorded value of the day log decoded for an export cell; and the
// write form of a value text (fixed point, word, time, network name, enumeration), which the ".880"
// files, DBF tables and the editors hand in.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/protocol_values.h"
#include "model/app_state.h"
#include "model/my_converter.h"
#include "support/fuzz_support.h"

namespace {

constexpr const char* kNames[] = {"APLY", "dev", "ver", "exit", "bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr",
                                  "rEAd", "r.CAL", "Set.P", "rd.rg", "r.OUt", "r.kEY", "r.PrG", "r.StP", "r.St",
                                  "Lo.L"};
constexpr const char* kTypes[] = {"STORED_DOT", "DEC_dot", "CLK_frm", "string", "ASCI", "name",
                                  "Отключен:Включен", "неизвестен"};

std::string PickOrTake(FuzzedDataProvider& input, std::span<const char* const> fixed) {
  const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, fixed.size());
  return choice < fixed.size() ? std::string(fixed[choice]) : input.ConsumeRandomLengthString(40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  FuzzedDataProvider input(data, size);
  model::MyConverter converter(PickOrTake(input, kNames));
  converter.SetType(PickOrTake(input, kTypes));
  converter.SetDecimals(input.ConsumeIntegralInRange<int>(-1, 5));
  const bool hasIndex = input.ConsumeBool();
  model::theAppState().m_nAccessLevel = input.ConsumeIntegralInRange<int>(model::kAccessMinimal, model::kAccessFull);

  const std::vector<std::uint8_t> reply = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 140));
  std::string text;
  converter.DecodeData(reply, hasIndex, text);
  converter.ConvertFromData(reply, hasIndex);

  measurement::ProtocolRecord record;
  record.error = input.ConsumeBool();
  record.data = reply;
  (void)measurement::RecordText(record, converter, hasIndex);

  // A value text as a file or the user gives it, to its write form and its archive form.
  converter.SetValue(input.ConsumeRandomLengthString(64));
  std::vector<std::uint8_t> written;
  converter.ConvertToData(written);
  (void)converter.ItemIndexText();
  (void)converter.ItemTextFromIndex(input.ConsumeRandomLengthString(16));
  (void)model::ParseTimeText(converter.Value());
  (void)model::EncodeFixedPoint(input.ConsumeFloatingPoint<double>(), input.ConsumeIntegralInRange<int>(-1, 5));
  return 0;
}
