// One user operation started while another one runs: the program refuses the second one or runs it
// beside the first without mixing the two. With the program's own document host, main window and
// template, on the simulated device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document_framework.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "ui/main_frame.h"
#include "ui/support/frame_fixture.h"

namespace ui::testing {
namespace {

// The scripted answers, and work that the event loop does while a box is up (its timers fire).
class PromptWithEvents : public platform::ScriptedPrompt {
public:
  std::function<void(const platform::PromptRequest&)> whileShown;
  int Show(const platform::PromptRequest& request) override {
    if (whileShown) whileShown(request);
    return ScriptedPrompt::Show(request);
  }
};

class OverlappingOperationsTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    boxes = std::make_shared<PromptWithEvents>();
    prompt = boxes;
    platform::SetPrompt(boxes);
  }
  void TearDown() override {
    docTemplate.reset();
    FrameTest::TearDown();
  }

  // The program's template over its own document host and main window, the first document new, at
  // the full level of the standard device.
  app::CDocument* StartProgram() {
    model::theAppState().m_nAccessLevel = model::kAccessFull;
    docTemplate = std::make_unique<app::CSingleDocTemplate>(
        [] {
          model::AppState& state = model::theAppState();
          state.m_bRunWizard = false;
          std::unique_ptr<app::CDocument> made = app::MakeConfigurationDocumentHost({});
          app::CGVZ880Doc* configuration = app::ConfigurationDocument(made.get());
          if (configuration->m_nModification != app::kStandardDevice || !configuration->StructureBuilt()) {
            EXPECT_TRUE(configuration->SetModification(app::kStandardDevice));
            state.m_nAccessLevel = model::kAccessFull;
            if (configuration->StructureBuilt()) configuration->DestroyStructure();
            configuration->BuildStructure();
          }
          return made;
        },
        MainFrameFactory(), app::FrameContext{});
    app::CDocument* host = docTemplate->OpenDocumentFile(std::string());
    if (!host) return nullptr;
    programFrame = dynamic_cast<CMainFrame*>(docTemplate->GetFrame());
    if (programFrame) {
      programFrame->resize(1200, 800);
      programFrame->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(programFrame));
    }
    return host;
  }

  std::shared_ptr<PromptWithEvents> boxes;
  std::unique_ptr<app::CSingleDocTemplate> docTemplate;
  CMainFrame* programFrame = nullptr;
};

// Automatic reading goes on while a box of the open is up (its timer fires in the box's own event
// loop) and marks the document changed with each value it reads. A file that does not open leaves
// the configuration as it was; taken for one that the open had half overwritten, it was replaced by a
// new document, and the changes the user kept were gone.
TEST_F(OverlappingOperationsTest, AutomaticReadingWhileAFileFailsToOpenLeavesTheConfigurationAsItWas) {
  device = std::make_unique<SimulatedDevice>();
  const std::string saved = home->dir() + "/saved.880";
  const std::string cut = home->dir() + "/cut.880";
  {
    std::unique_ptr<app::CGVZ880Doc> made = MakeDoc(model::kAccessFull);
    ASSERT_TRUE(made->OnSaveDocument(saved));
  }
  const std::vector<std::uint8_t> bytes = platform::ReadWholeFile(saved);
  {
    std::ofstream out(cut, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() * 2 / 3));
  }

  app::CDocument* host = StartProgram();
  ASSERT_NE(host, nullptr);
  ASSERT_NE(programFrame, nullptr);
  app::CGVZ880Doc* configuration = app::ConfigurationDocument(host);
  ASSERT_NE(configuration, nullptr);
  model::Parameter* limit = configuration->m_Device.FindParameter("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  ASSERT_TRUE(limit->SetFromText("100"));
  host->SetModifiedFlag(true);
  const std::string title = host->GetTitle();

  model::theAppState().m_bAutoRead = true;
  int ticksInBoxes = 0;
  boxes->whileShown = [&](const platform::PromptRequest& request) {
    if (request.buttons != platform::PromptButtons::Ok) return;
    for (int i = 0; i < 3; ++i, ++ticksInBoxes) programFrame->OnTimer(kAutoReadTimerId);
  };
  boxes->QueueAnswer(platform::IDNO);  // the changes are given up for the file to open
  EXPECT_EQ(docTemplate->OpenDocumentFile(cut), nullptr);
  boxes->whileShown = nullptr;
  ASSERT_GT(ticksInBoxes, 0) << "the refusal showed no box";

  EXPECT_EQ(limit->Value(), "100.000") << "the configuration was replaced by a new one";
  EXPECT_EQ(host->GetTitle(), title);
  EXPECT_TRUE(host->IsModified()) << "the changes kept would go without the save question";

  // Outside the open the timer reads the values still missing, one a tick.
  const auto valuesRead = [configuration] {
    int count = 0;
    for (const model::Parameter& p : configuration->m_Device.Parameters())
      if (p.Value() != model::texts::kNoData) ++count;
    return count;
  };
  const int before = valuesRead();
  EXPECT_TRUE(WaitFor([&] {
    programFrame->OnTimer(kAutoReadTimerId);
    return valuesRead() > before;
  })) << "automatic reading reads nothing here, so the open was not tested beside it";
}

}  // namespace
}  // namespace ui::testing
