/*
 * Checks how network settings taken from the command line reach the program's port settings and
 * the device element. Each test fills the job and mode flags and the setting fields of one state,
 * runs the apply step, then compares both parameter sets and the count of port reopenings. The
 * flags pick the target: a plain job changes the program only, "aply" changes the device too, and
 * the new-parameter mode changes the device alone.
 */
#include "app/command_line_net_settings.h"

#include <gtest/gtest.h>

#include "app/support/temp_settings.h"
#include "model/app_state.h"
#include "model/net_rs485.h"
#include "model/parameter.h"
#include "model/registry_settings.h"

namespace app {
namespace {

using namespace model;

// Expected in a device setting that the new-parameter mode rewrites without a given value.
const char* const kNoData = "Нет данных";

class CommandLineNetSettingsTest : public testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    // The fixed port list keeps the tests independent of the machine's own ports; port number 3
    // must come out as "COM3".
    program_ = std::make_unique<NetRS485prg>([] { return std::vector<std::string>{"COM1", "COM3"}; });
    program_->CreateParameters();  // the defaults: COM1, 9600, 8, 1, no parity, 8, 16
    device_.CreateParameters();
    // "old" is no real setting, so a value that still reads "old" was not written. The change flag
    // stays clear, which lets the tests check that applying doesn't raise it.
    for (const char* name : {"Addr", "A.Len", "bPS", "LEn", "Sbit", "PrtY"}) device_.SetValue(name, "old", false);
    state_.m_dwJobFlags = kJobCommandLine;
  }
  void Apply() {
    ApplyCommandLineNetSettings(state_, *program_, &device_, [this] { ++reopened_; });
  }
  bool Changed(ObjectWithParameters& e, const char* name) { return e.FindParameter(name)->ChangedByUser(); }

  AppState state_;
  std::unique_ptr<NetRS485prg> program_;
  NetRS485 device_;
  // Adds up over all Apply() calls of one test, so a second reopening reads 2.
  int reopened_ = 0;
};

TEST_F(CommandLineNetSettingsTest, GivenSettingsGoIntoTheProgramSettingsForThisRunOnly) {
  state_.m_dwJobFlags = kJobCommandLine | kJobNetSettings;
  state_.m_nBaud = 19200;
  state_.m_nParity = 1;
  state_.m_szAddr = "5";
  state_.m_nComPort = 3;
  Apply();
  EXPECT_EQ(program_->GetValue("bPS"), "19200");
  EXPECT_EQ(program_->GetValue("PrtY"), "Четность");
  EXPECT_EQ(program_->GetValue("Addr"), "5");
  EXPECT_EQ(program_->GetValue("Port"), "COM3");
  EXPECT_EQ(program_->GetValue("LEn"), "8");  // not given: unchanged
  EXPECT_TRUE(Changed(*program_, "bPS"));
  EXPECT_FALSE(Changed(*program_, "LEn"));
  EXPECT_EQ(reopened_, 1);
  EXPECT_EQ(device_.GetValue("bPS"), "old");  // no "aply": the device element stays

  program_.reset();  // the settings get back what they held before the run
  // The fallback 0 differs from the expected value, so a missing entry fails too.
  EXPECT_EQ(ReadRegistryDword("baud_rate", 0), 9600u);
  EXPECT_EQ(ReadRegistryDword("port_number", 0), 1u);
}

TEST_F(CommandLineNetSettingsTest, AplyJobAlsoSetsTheDeviceElementWithoutTheChangeFlag) {
  state_.m_dwJobFlags = kJobCommandLine | kJobNetSettings | kJobAply;
  state_.m_nDataBits = 7;
  state_.m_szStopBits = "2";
  Apply();
  EXPECT_EQ(device_.GetValue("LEn"), "7");
  EXPECT_EQ(device_.GetValue("Sbit"), "2");
  EXPECT_FALSE(Changed(device_, "LEn"));
  // With "aply" a setting not given keeps its device value, whereas the new-parameter mode resets
  // it to kNoData.
  EXPECT_EQ(device_.GetValue("bPS"), "old");
  EXPECT_EQ(program_->GetValue("LEn"), "7");
  EXPECT_EQ(reopened_, 1);
}

TEST_F(CommandLineNetSettingsTest, NewNetParamRewritesAllSixDeviceSettingsAndLeavesTheProgram) {
  state_.m_dwModeFlags = kModeNewNetParam;
  state_.m_dwJobFlags = kJobCommandLine | kJobNetSettings;  // "bps" after "newnetparam"
  state_.m_nBaud = 38400;
  state_.m_nAddrLen = 11;
  state_.m_nParity = 2;
  Apply();
  EXPECT_EQ(device_.GetValue("bPS"), "38400");
  EXPECT_EQ(device_.GetValue("A.Len"), "11");
  EXPECT_EQ(device_.GetValue("PrtY"), "Нечетность");
  EXPECT_EQ(device_.GetValue("Addr"), kNoData);  // not given
  EXPECT_EQ(device_.GetValue("LEn"), kNoData);
  EXPECT_EQ(device_.GetValue("Sbit"), kNoData);
  EXPECT_FALSE(Changed(device_, "bPS"));
  EXPECT_EQ(program_->GetValue("bPS"), "9600");
  // The port stays as it is although kJobNetSettings is set, since the program's settings did not
  // change.
  EXPECT_EQ(reopened_, 0);
}

TEST_F(CommandLineNetSettingsTest, PortIsReopenedOnlyWhenSomethingWasGiven) {
  Apply();  // a job without network settings
  EXPECT_EQ(reopened_, 0);
  EXPECT_EQ(program_->GetValue("Port"), "COM1");

  state_.m_dwJobFlags = kJobCommandLine | kJobNetSettings;
  state_.m_nComPort = 3;
  Apply();  // only a port
  EXPECT_EQ(program_->GetValue("Port"), "COM3");
  EXPECT_EQ(program_->GetValue("bPS"), "9600");
  EXPECT_EQ(reopened_, 1);

  // 0 stands for no port given; COM3 remains from the previous Apply() on the same program
  // settings.
  state_.m_nComPort = 0;
  state_.m_nBaud = 4800;
  Apply();  // a setting without a port
  EXPECT_EQ(program_->GetValue("Port"), "COM3");
  EXPECT_EQ(reopened_, 2);

  // The settings flag is still set here, so the empty callback is passed in a run that has
  // settings to apply.
  ApplyCommandLineNetSettings(state_, *program_, nullptr, nullptr);  // no structure built: no crash
  EXPECT_EQ(program_->GetValue("bPS"), "4800");
}

}  // namespace
}  // namespace app
