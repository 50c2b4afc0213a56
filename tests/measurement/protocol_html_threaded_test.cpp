/*
 * Runs html::WriteDayPages on a descriptor of a large generated day and checks that the number of
 * threads does not change the result. The fixture writes the day once per test, and each run puts
 * its pages under its own name prefix. A run with one worker supplies the reference pages, against
 * which a run with four workers and tight buffers is compared, both complete and cancelled. The
 * last test makes one page fail to write.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_html_pages.h"
#include "measurement/support/export_fixture.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::LocalTime;
using test::Record;

// Four clock hours of three columns, a poll every few seconds, some polls failed and some values
// texts: enough records that small blocks and buffers make every thread wait for the others.
class HtmlPagesThreadedTest : public ::testing::Test {
protected:
  void SetUp() override {
    tree_.Add("rEAd", 1, "STORED_DOT", "Канал 1");
    tree_.Add("rEAd", 2, "STORED_DOT", "Канал 2");
    tree_.Add("Name", 0, "STRING", "Имя");
    columns_ = ExportColumnsOf(CollectExportColumns(tree_.root(), ""));
    std::vector<ProtocolRecord> records;
    for (int hour = 8; hour < 12; ++hour) {
      // Seconds 0, 7, up to 3598 give 515 polls an hour; with three records each that is 1545
      // records an hour and 6180 in the day.
      for (int second = 0; second < 3600; second += 7) {
        const std::int64_t time = LocalTime(2008, 3, 7, hour, second / 60, second % 60);
        // Goes into the third byte of the float, so the values move from 12.5 to about 12.562 and
        // the rows differ from one another.
        const auto step = static_cast<std::uint8_t>(second % 256);
        records.push_back(Record(time, "rEAd", 1, {0x41, 0x48, step, 0x00}));
        // Both the step of 7 and the divisor 5 must fit, so a poll fails every 35 seconds.
        records.push_back(Record(time, "read", 2, {}, second % 5 == 0));
        // The '<' has to be escaped, so the text on the page is longer than the stored bytes.
        records.push_back(Record(time, "Name", 0, {'<', static_cast<std::uint8_t>('a' + second % 26)}));
        // Counts the records of 8 and 9 o'clock, 3090 in all, for the test that cancels within the
        // third page.
        if (hour < 10) first_two_hours_ += 3;
      }
    }
    test::WriteDayFile(DayPath(), records);
  }

  std::string DayPath() const { return folder_.path() + "07-03-2008.log"; }
  // The prefix keeps the pages of two runs apart in one folder; k counts from 0.
  std::string PagePath(const std::string& run, std::size_t k) const {
    return folder_.path() + run + std::to_string(k) + ".html";
  }

  // Opens the day, lets the pages be written and closes the descriptor after the call has
  // returned. When failing_page is given, it takes the place of the second page only.
  html::DayPagesResult Write(const std::string& run, const html::DayPagesOptions& options, ExportFeedback& feedback,
                             const std::string& failing_page = {}) {
    const html::PageLayout layout(columns_, false);
    const int fd = ::open(DayPath().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Captures the arguments by reference, which is sound because it is used only while this
    // function runs.
    const std::function<std::string(std::size_t)> path = [&](std::size_t k) {
      return k == 1 && !failing_page.empty() ? failing_page : PagePath(run, k);
    };
    html::DayPagesResult result = html::WriteDayPages(fd, 0, layout, path, feedback, options);
    ::close(fd);
    return result;
  }

  // One worker with blocks larger than the day: the pages as one thread writes them.
  std::vector<std::string> ReferencePages() {
    test::RecordingFeedback feedback;
    const html::DayPagesResult result = Write("reference", {1, 1 << 20, 1 << 20, 4 << 20}, feedback);
    EXPECT_EQ(result.outcome, html::DayPagesResult::Outcome::Complete);
    std::vector<std::string> pages;
    for (std::size_t k = 0; k < result.page_count; ++k) pages.push_back(test::ReadText(PagePath("reference", k)));
    return pages;
  }

  // Four workers, records cut by every block, small pieces, and little room ahead of the writer.
  static constexpr html::DayPagesOptions kTight = {4, 4096, 1024, 2048};

  test::TempFolder folder_;
  test::ExportTree tree_;
  std::vector<ExportColumn> columns_;
  int first_two_hours_ = 0;
};

// Equality is checked byte for byte, so a record lost, doubled or out of order where two blocks
// meet would show.
TEST_F(HtmlPagesThreadedTest, PagesMadeOnSeveralThreadsAreThoseOfOneThread) {
  const std::vector<std::string> reference = ReferencePages();
  ASSERT_EQ(reference.size(), 4u);
  test::RecordingFeedback feedback;
  const html::DayPagesResult result = Write("tight", kTight, feedback);
  ASSERT_EQ(result.outcome, html::DayPagesResult::Outcome::Complete);
  ASSERT_EQ(result.page_count, 4u);
  EXPECT_EQ(result.page_times.size(), 4u);
  for (std::size_t k = 0; k < reference.size(); ++k) {
    EXPECT_EQ(test::ReadText(PagePath("tight", k)), reference[k]) << "page " << k;
  }
  // The progress only grows and ends at the whole file.
  ASSERT_FALSE(feedback.file.empty());
  // Equal neighbours are allowed, as many steps can fall within one percent.
  for (std::size_t i = 1; i < feedback.file.size(); ++i) EXPECT_LE(feedback.file[i - 1], feedback.file[i]);
  EXPECT_EQ(feedback.file.back(), 100);
}

// The pages before the cancel must be whole, the one being made must be an exact beginning of its
// reference, and the next must not exist.
TEST_F(HtmlPagesThreadedTest, ACancelLeavesThePageBeingMadeAsItStandsAndMakesNoLaterPage) {
  const std::vector<std::string> reference = ReferencePages();
  ASSERT_EQ(reference.size(), 4u);
  // Asked once per record: the cancel comes within the page of 10 o'clock.
  test::RecordingFeedback feedback(first_two_hours_ + 100);
  const html::DayPagesResult result = Write("cut", kTight, feedback);
  EXPECT_EQ(result.outcome, html::DayPagesResult::Outcome::Cancelled);
  // The unfinished page counts too: two whole ones and the cut one.
  EXPECT_EQ(result.page_count, 3u);
  EXPECT_EQ(test::ReadText(PagePath("cut", 0)), reference[0]);
  EXPECT_EQ(test::ReadText(PagePath("cut", 1)), reference[1]);
  const std::string cut = test::ReadText(PagePath("cut", 2));
  EXPECT_GT(cut.size(), 1000u);
  EXPECT_LT(cut.size(), reference[2].size());
  EXPECT_EQ(reference[2].compare(0, cut.size(), cut), 0) << "the page holds what it had when the cancel came";
  EXPECT_FALSE(test::Exists(PagePath("cut", 3)));
}

// On Linux /dev/full can be opened but refuses the data, so the error arises while writing and not
// while creating the page.
TEST_F(HtmlPagesThreadedTest, AFailedWriteStopsEveryThreadAndNamesThePage) {
  test::RecordingFeedback feedback;
  // Every write to it fails with "no space left".
  const html::DayPagesResult result = Write("full", kTight, feedback, "/dev/full");
  EXPECT_EQ(result.outcome, html::DayPagesResult::Outcome::WriteFailed);
  EXPECT_EQ(result.failed_path, "/dev/full");
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_TRUE(test::Exists(PagePath("full", 0)));
  // The page after the failed one must not be created, although other threads may already have
  // been working on later records.
  EXPECT_FALSE(test::Exists(PagePath("full", 2)));
}

}  // namespace
}  // namespace measurement
