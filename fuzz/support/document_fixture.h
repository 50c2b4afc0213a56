#pragma once
// The configuration document as the interactive program has it without a device: built on the small
// data directory at the full access level and modification 0, with the file the program stores right
// after its start. Every input starts from that state and is put back to it afterwards, so that a run
// depends on its input alone.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/gvz880_doc.h"

namespace fuzz {

class DocumentFixture {
public:
  static DocumentFixture& Instance();

  app::CGVZ880Doc& doc() { return *m_Doc; }
  // The document's file right after the start (what a "save" would have written then).
  const std::vector<std::uint8_t>& StartFile() const { return m_StartFile; }

  // Back to the state after the start: level, modification, structure and every value, through the
  // program's own load of the start file.
  void Restore();
  // The structure built again from the data directory, with the parameter table read anew (after a
  // target replaced one of the archives there).
  void RebuildFromDataDirectory();
  // The document must be as it was after the start (what it would save is the start file).
  void CheckAtStart(const char* after);

  // What the program saves of the document now.
  std::vector<std::uint8_t> Store() const { return m_Doc->StoreToBytes(); }
  // A file the program wrote must load again, and store the same bytes once loaded: otherwise a
  // save and an open lose or change what the user had. Checked from the document's current state.
  void CheckStoreLoadsBack(const char* after);

private:
  DocumentFixture();

  std::unique_ptr<app::CGVZ880Doc> m_Doc;
  std::vector<std::uint8_t> m_StartFile;
};

}  // namespace fuzz
