#include "support/document_fixture.h"

#include <string>

#include "model/app_state.h"
#include "support/fuzz_support.h"

namespace fuzz {
namespace {

const char* StatusName(app::LoadStatus status) {
  switch (status) {
    case app::LoadStatus::kLoaded: return "loaded";
    case app::LoadStatus::kDamaged: return "damaged";
    case app::LoadStatus::kUnreadable: return "unreadable";
    case app::LoadStatus::kForeignTable: return "foreign table";
    case app::LoadStatus::kNoTable: return "no table";
    case app::LoadStatus::kBadModification: return "bad modification";
    case app::LoadStatus::kCancelled: return "cancelled";
  }
  return "?";
}

}  // namespace

DocumentFixture& DocumentFixture::Instance() {
  static DocumentFixture fixture;
  return fixture;
}

DocumentFixture::DocumentFixture() {
  PrepareProgram(model::kModeNoDevice);
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  app::DocumentUi ui;
  // The user who opens a file of a raised level knows its password.
  ui.askPassword = [](const std::function<bool(std::string_view)>&) { return true; };
  m_Doc = std::make_unique<app::CGVZ880Doc>(std::move(ui));
  if (!m_Doc->StructureBuilt() || !m_Doc->m_pMainTree) PropertyFailed("the small data directory builds no structure");
  m_StartFile = m_Doc->StoreToBytes();
}

void DocumentFixture::Restore() {
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  const app::LoadStatus status = m_Doc->Load(m_StartFile);
  if (status != app::LoadStatus::kLoaded) {
    PropertyFailed(std::string("the start file does not load back: ") + StatusName(status) + ", " +
                   m_Doc->LoadFailureText());
  }
  // Otherwise the next input would start elsewhere, and its run could not be repeated.
  CheckAtStart("the start file was loaded again");
}

void DocumentFixture::RebuildFromDataDirectory() {
  m_Doc->StopWorkerThreads();
  m_Doc->DestroyStructure();
  m_Doc->m_Device.FreeParameterTable();
  // The same level and modification again, as the program rebuilds after a job: a loaded file has
  // left the wizard on for the user's next switch.
  model::AppState& state = model::theAppState();
  const bool runWizard = state.m_bRunWizard;
  state.m_bRunWizard = false;
  m_Doc->BuildStructure();
  state.m_bRunWizard = runWizard;
}

void DocumentFixture::CheckAtStart(const char* after) {
  if (Store() != m_StartFile) PropertyFailed(std::string("after ") + after + " the document is not as it was");
}

void DocumentFixture::CheckStoreLoadsBack(const char* after) {
  const std::vector<std::uint8_t> stored = Store();
  const app::LoadStatus status = m_Doc->Load(stored);
  if (status != app::LoadStatus::kLoaded) {
    PropertyFailed(std::string("after ") + after + " the saved file does not load: " + StatusName(status) + ", " +
                   m_Doc->LoadFailureText());
  }
  if (Store() != stored) PropertyFailed(std::string("after ") + after + " a save, open and save changes the file");
}

}  // namespace fuzz
