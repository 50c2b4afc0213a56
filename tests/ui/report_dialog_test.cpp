// The structure report dialog: when it reads the structure parameters by itself, and "Перечитать".

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/gvz880_doc.h"
#include "app/structure_report.h"
#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "support/frame_fixture.h"
#include "ui/report_dialog.h"

namespace ui::testing {
namespace {

// Runs the structure read at once on the calling thread and records every exchange asked for.
class ReportExchangeHost : public ExchangeHost {
public:
  ReportExchangeHost() { SetExchangeHost(this); }
  ~ReportExchangeHost() override { SetExchangeHost(nullptr); }
  platform::UiBridge& Bridge() override { return m_Bridge; }
  bool HasMainWindow() const override { return true; }
  void RunExchangeDialog(ExchangeMode mode) override {
    runs.push_back(mode);
    ExchangeOperationScope scope;
    if (mode == ExchangeMode::kReadStructure && g_Device) ReadStructureParameters(*g_Device);
  }
  std::vector<ExchangeMode> runs;

private:
  platform::UiBridge m_Bridge;
};

class ReportDialogTest : public FrameTest {
protected:
  // A document of the minimal level (12 report lines), with a menu, optionally talking to the simulator.
  void MakeReportDoc(bool withDevice) {
    model::theAppState().m_dwModeFlags = withDevice ? 0u : model::kModeNoDevice;
    if (withDevice) device = std::make_unique<SimulatedDevice>();
    doc = MakeDoc(0, 0);
    doc->Ui().hasMenu = [] { return true; };
    if (withDevice) doc->OnConverterAutomatic();
  }

  std::unique_ptr<CReport> ShowDialog() {
    auto dialog = std::make_unique<CReport>(doc.get());
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  std::size_t StructureReads() const {
    return static_cast<std::size_t>(std::count(host_.runs.begin(), host_.runs.end(), ExchangeMode::kReadStructure));
  }

  ReportExchangeHost host_;
};

TEST_F(ReportDialogTest, MissingValuesAreReadOnceWhenAutomaticReadingIsOn) {
  MakeReportDoc(true);
  model::theAppState().m_bAutoRead = true;
  ASSERT_TRUE(app::ReportLacksData(app::BuildStructureReport(*doc)));
  auto dialog = ShowDialog();
  EXPECT_EQ(StructureReads(), 1u);
  EXPECT_TRUE(doc->m_bStructureParamsRead);
  EXPECT_FALSE(dialog->ReportText().contains(QString::fromUtf8("Нет данных")));
  EXPECT_EQ(dialog->ReportText().toStdString(), app::BuildStructureReport(*doc));

  // Now the report is whole: the next dialog opens without any exchange.
  auto second = ShowDialog();
  EXPECT_EQ(StructureReads(), 1u);
  EXPECT_EQ(second->ReportText(), dialog->ReportText());
}

TEST_F(ReportDialogTest, NoReadWithoutAutomaticReadingOrMenuOrAfterAnEarlierRead) {
  struct Case {
    const char* what;
    bool autoRead;
    bool menu;
    bool readBefore;
  };
  for (const Case& c : {Case{"automatic reading off", false, true, false}, Case{"no menu", true, false, false},
                        Case{"read since the new document", true, true, true}}) {
    MakeReportDoc(false);
    model::theAppState().m_bAutoRead = c.autoRead;
    const bool menu = c.menu;
    doc->Ui().hasMenu = [menu] { return menu; };
    doc->m_bStructureParamsRead = c.readBefore;
    host_.runs.clear();
    auto dialog = ShowDialog();
    EXPECT_EQ(StructureReads(), 0u) << c.what;
    // The report keeps its missing values; the angle brackets show as text.
    EXPECT_TRUE(dialog->ReportText().startsWith(QString::fromUtf8("Канал №1 <Нет данных>\n"))) << c.what;
    dialog.reset();
    doc.reset();
  }
}

TEST_F(ReportDialogTest, RereadReadsTheStructureAndShowsTheNewReport) {
  MakeReportDoc(true);
  model::theAppState().m_bAutoRead = false;
  auto dialog = ShowDialog();
  ASSERT_EQ(StructureReads(), 0u);
  ASSERT_TRUE(dialog->ReportText().contains(QString::fromUtf8("Нет данных")));
  auto* reread = dialog->findChild<QPushButton*>(kRereadButtonName);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->text(), QString::fromUtf8("Перечитать"));
  QTest::mouseClick(reread, Qt::LeftButton);
  EXPECT_EQ(StructureReads(), 1u);
  EXPECT_FALSE(dialog->ReportText().contains(QString::fromUtf8("Нет данных")));
  EXPECT_EQ(dialog->ReportText().toStdString(), app::BuildStructureReport(*doc));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone again
}

TEST_F(ReportDialogTest, WithoutDocumentTheTextSaysNoData) {
  CReport dialog(nullptr);
  EXPECT_EQ(dialog.ReportText(), QString::fromUtf8("[нет данных]"));
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Отчет о структуре конфигурации"));
  dialog.show();
  EXPECT_EQ(dialog.ReportText(), QString::fromUtf8("Нет данных"));
  dialog.OnReread();  // nothing to read from
  EXPECT_EQ(dialog.ReportText(), QString::fromUtf8("Нет данных"));
  EXPECT_TRUE(host_.runs.empty());
}

// The report replaces its placeholder as the dialog opens; placed by the placeholder's size, the dialog
// grew downwards from there, off a small screen.
TEST_F(ReportDialogTest, TheDialogIsPlacedOverItsOwnerByTheSizeOfTheWholeReport) {
  MakeReportDoc(false);
  model::theAppState().m_bAutoRead = false;
  frame = MakeFrame(*doc);
  CReport dialog(doc.get(), frame.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QApplication::processEvents();
  EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
  const QPoint owner = frame->frameGeometry().center();
  const QPoint placed = dialog.frameGeometry().center();
  EXPECT_LE(std::abs(placed.x() - owner.x()), 4) << placed.x() << " " << owner.x();
  EXPECT_LE(std::abs(placed.y() - owner.y()), 4) << placed.y() << " " << owner.y();
}

}  // namespace
}  // namespace ui::testing
