// The user-interface thread appends and archives while the export's worker reads and extracts: the
// locks must make each side either succeed on whole data or fail cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;

ProtocolRecord RecordNumber(int i) {
  return {i, "rEAd", static_cast<std::uint8_t>(i), false,
          Bytes(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i))};
}

TEST(ProtocolThreads, ReadersSeeOnlyWholeRecordsWhileTheWriterAppends) {
  test::TempFolder folder;
  ASSERT_TRUE(CreateProtocolFolders(folder.path()));
  const std::string path = ProtocolFolder(folder.path()) + "07-03-2008.log";
  constexpr std::size_t kRecords = 400;
  std::atomic<bool> writing{true};
  std::atomic<int> bad{0};

  std::thread reader([&] {
    while (writing.load()) {
      ProtocolFile file(path, ProtocolOpen::Read, nullptr, true);
      if (!file.IsOpen()) continue;
      ProtocolReader r(file);
      ProtocolRecord rec;
      RecordParse result;
      for (int expected = 0; (result = r.Next(rec)) == RecordParse::Ok; ++expected) {
        if (!(rec == RecordNumber(static_cast<int>(rec.time))) || rec.time < expected) bad.fetch_add(1);
      }
      if (result != RecordParse::End) bad.fetch_add(1);
      file.Close();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<ProtocolRecord> written;
  ProtocolRecorder recorder;  // keeps the file open: only the per-record lock excludes the reader
  // A record that meets the reader's lock is dropped, not waited for; a reader thread descheduled while
  // it holds the file can refuse any number of records in a row, so the writer goes on until enough
  // of them are in rather than for a fixed number of attempts.
  for (int i = 0; written.size() < kRecords; ++i) {
    if (recorder.Append(folder.path(), "07-03-2008.log", RecordNumber(i))) written.push_back(RecordNumber(i));
  }
  writing.store(false);
  reader.join();

  EXPECT_EQ(bad.load(), 0);
  ProtocolFile file(path, ProtocolOpen::Read, nullptr, true);
  ProtocolReader r(file);
  std::vector<ProtocolRecord> on_disk;
  ProtocolRecord rec;
  while (r.Next(rec) == RecordParse::Ok) on_disk.push_back(rec);
  EXPECT_EQ(on_disk, written) << "exactly the records reported as written are in the file";
}

TEST(ProtocolThreads, ExtractionDuringArchivingGetsAWholeDayOrFails) {
  test::TempFolder folder;
  ASSERT_TRUE(CreateProtocolFolders(folder.path()));
  const std::string protocol = ProtocolFolder(folder.path());
  const std::string archive_path = protocol + "03-2008.var";
  const std::string day = protocol + "07-03-2008.log";
  constexpr int kVersions = 12;
  auto version = [](int v) { return test::PseudoRandomBytes(20'000 + 1'000 * static_cast<std::size_t>(v), v + 1); };
  test::WriteBytes(day, version(0));
  {
    ProtocolArchive archive(archive_path, true);
    ASSERT_TRUE(archive.AddFile("07-03-2008.log", day, false)) << archive.error();
  }

  std::atomic<bool> archiving{true};
  std::atomic<int> bad{0};
  std::atomic<int> extracted{0};
  std::thread worker([&] {
    const std::string target = TempFolder(folder.path());
    while (archiving.load()) {
      bool ok = false;
      {
        ProtocolArchive archive(archive_path, false);
        ok = archive.HasStorage() && archive.ExtractFile("07-03-2008.log", target);
      }
      if (ok) {
        const Bytes got = test::ReadBytes(target + "07-03-2008.log");
        bool known = false;
        for (int v = 0; v < kVersions && !known; ++v) known = got == version(v);
        if (!known) bad.fetch_add(1);
        extracted.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The archiving is refused while the worker holds the archive; like the next date change, it tries
  // again until the day is in.
  // The worker extracts once before the archiving starts, so that its checks cover the whole race.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       extracted.load() == 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int added = 0;
  std::string last_error;
  for (int v = 1; v < kVersions; ++v) {
    test::WriteBytes(day, version(v));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      ProtocolArchive archive(archive_path, true);
      if (archive.AddFile("07-03-2008.log", day, false)) {
        ++added;
        break;
      }
      last_error = archive.error();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  archiving.store(false);
  worker.join();

  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(extracted.load(), 0);
  EXPECT_EQ(added, kVersions - 1) << last_error;
  auto dump = test::ReadWithOlefile(archive_path);
  ASSERT_EQ(dump.error, "");
  ASSERT_EQ(dump.streams.size(), 1u);
}


// Two programs that record into one protocol folder write the same day file, each through a
// descriptor of its own: neither may lose a record to the other's short hold of the file, nor leave
// half of one.
TEST(ProtocolThreads, TwoRecordersOnOneDayFileKeepEveryRecordOfBoth) {
  test::TempFolder folder;
  ASSERT_TRUE(CreateProtocolFolders(folder.path()));
  constexpr int kEach = 400;
  std::vector<ProtocolRecord> written[2];
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      ProtocolRecorder recorder;
      for (int i = 0; i < kEach; ++i) {
        ProtocolRecord record = RecordNumber(i);
        record.name_cp1251 = w == 0 ? "rEAd" : "Set.P";
        EXPECT_TRUE(recorder.Append(folder.path(), "07-03-2008.log", record)) << recorder.error();
        written[w].push_back(record);
      }
    });
  }
  for (auto& t : writers) t.join();

  ProtocolFile file(ProtocolFolder(folder.path()) + "07-03-2008.log", ProtocolOpen::Read, nullptr, true);
  ASSERT_TRUE(file.IsOpen());
  ProtocolReader r(file);
  std::vector<ProtocolRecord> on_disk[2];
  ProtocolRecord rec;
  RecordParse result;
  while ((result = r.Next(rec)) == RecordParse::Ok) on_disk[rec.name_cp1251 == "rEAd" ? 0 : 1].push_back(rec);
  EXPECT_EQ(result, RecordParse::End);
  EXPECT_EQ(on_disk[0], written[0]);
  EXPECT_EQ(on_disk[1], written[1]);
}

}  // namespace
}  // namespace measurement
