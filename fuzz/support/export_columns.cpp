/*
 * Builds the parameter columns for day-file exports from a fixed table, each row giving a name, a
 * type text and a linear index; the caller owns the new objects.
 */
#include "support/export_columns.h"

#include <string>

namespace fuzz {

std::vector<std::unique_ptr<model::Parameter>> ExportColumns() {
  struct Column {
    const char* name;
    const char* type;
    int index;
  };
  // The two rEAd rows differ only in their index, 0 and 1.
  const Column columns[] = {{"rEAd", "STORED_DOT", 0}, {"rEAd", "STORED_DOT", 1},       {"Lo.L", "STORED_DOT", 2},
                            {"F.tim", "DEC_dot", 3},   {"rEGL", "Отключен:Включен", 0}, {"n.nAm", "name", 0},
                            {"t.Stp", "CLK_frm", 0}};
  std::vector<std::unique_ptr<model::Parameter>> made;
  for (const Column& c : columns) {
    auto p = std::make_unique<model::Parameter>(c.name);
    p->SetType(c.type);
    p->SetDescription(std::string(c.name) + " описание");
    p->m_bHasIndex = true;
    p->m_nLinearIndex = c.index;
    made.push_back(std::move(p));
  }
  return made;
}

}  // namespace fuzz
