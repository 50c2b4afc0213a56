/*
 * Checks the Russian texts for failures, from a bare errno value through the codes of
 * libxlsxwriter up to the complete messages of whole-file reads and saves. The first two tests
 * compare tables of codes with exact texts. The last one provokes real failures on the file system
 * and compares what the exception says, so it also shows that errno survives from the failing call
 * to the message.
 */
#include "platform/error_text.h"

#include "platform/archive.h"
#include "platform/support/file_size_limit.h"
#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <xlsxwriter/common.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// The system's English text must not be what the user reads.
void ExpectNoEnglishText(const std::string& text, int err) {
  // strerror answers in the language of the current locale, which is English as long as the
  // program sets none.
  EXPECT_EQ(text.find(std::strerror(err)), std::string::npos) << text;
}

TEST(SystemErrorText, IsRussianAndKeepsTheNumber) {
  const struct {
    int err;
    const char* text;
  } cases[] = {
      {ENOSPC, "Нет места на устройстве (код 28)"},
      {EACCES, "Отказано в доступе (код 13)"},
      {ENOENT, "Нет такого файла или каталога (код 2)"},
      {ENOTDIR, "Не является каталогом (код 20)"},
      {EROFS, "Файловая система доступна только для чтения (код 30)"},
      {EFBIG, "Файл слишком велик (код 27)"},
      {EDQUOT, "Превышена дисковая квота (код 122)"},
      {EIO, "Ошибка ввода-вывода (код 5)"},
      {EBUSY, "Устройство или ресурс занято (код 16)"},
      {4000, "Системная ошибка (код 4000)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemErrorText(c.err), c.text);
    // 4000 is no errno value of the system, so strerror has just a generic phrase for it and there
    // is no proper text to look for.
    if (c.err < 4000) ExpectNoEnglishText(SystemErrorText(c.err), c.err);
  }
}

// The system cause is appended for failures of file operations that come with an errno. With errno
// 0 the text ends after the library's code, and for a sheet name already in use a leftover ENOENT
// is ignored. A library code without a text of its own, such as 26, is shown as the bare number.
TEST(WorkbookErrorText, NamesTheLibraryFailureAndTheSystemCauseOfAFileOperation) {
  const struct {
    int code;
    int err;
    const char* text;
  } cases[] = {
      // The library's "Zip generic error" after a full disk.
      {LXW_ERROR_ZIP_FILE_OPERATION, ENOSPC,
       "Ошибка записи книги: не удалось записать сжатый файл книги (код 5): Нет места на устройстве (код 28)"},
      {LXW_ERROR_CREATING_XLSX_FILE, EACCES,
       "Ошибка записи книги: не удалось создать файл книги (код 2): Отказано в доступе (код 13)"},
      {LXW_ERROR_ZIP_CLOSE, 0, "Ошибка записи книги: не удалось закрыть файл книги (код 10)"},
      // errno says nothing about a failure that is not one of a file.
      {LXW_ERROR_SHEETNAME_ALREADY_USED, ENOENT, "Ошибка записи книги: имя листа уже занято (код 17)"},
      {LXW_ERROR_IMAGE_DIMENSIONS, 0, "Ошибка записи книги: код 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkbookErrorText(c.code, c.err), c.text) << c.code;
}

// What a failed open, read or save of a whole file tells, made to happen on the file system.
TEST(WholeFileFailure, TellsTheSystemCauseInRussian) {
  testing::TempDir dir;
  const std::string plain = dir.File("plain");
  testing::WriteTextFile(plain, "x");
  // Runs the action and returns the text of its exception. An action that wrongly succeeds gives
  // "no failure", which then shows up as an ordinary mismatch.
  auto messageOf = [](auto&& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  // A path below a regular file fails with ENOTDIR for every user, root included, which a test
  // built on access rights could not promise.
  const std::string underFile = plain + "/doc.880";
  EXPECT_EQ(messageOf([&] { ReadWholeFile(underFile); }),
            "Не удалось открыть \"" + underFile + "\": Не является каталогом (код 20)");
  EXPECT_EQ(messageOf([&] { ReadWholeFile(dir.File("missing.880")); }),
            "Не удалось открыть \"" + dir.File("missing.880") + "\": Нет такого файла или каталога (код 2)");
  // Linux lets a directory be opened for reading and fails the read itself, so the message is the
  // one for reading and not the one for opening.
  EXPECT_EQ(messageOf([&] { ReadWholeFile(dir.path()); }),
            "Не удалось прочитать \"" + dir.path() + "\": Является каталогом (код 21)");
  const std::vector<std::uint8_t> bytes(8, 1);
  EXPECT_EQ(messageOf([&] { WriteFileAtomically(underFile, bytes); }),
            "Не удалось создать временный файл для \"" + underFile + "\": Не является каталогом (код 20)");
  // A disk that fills up during the save: the write passes the file-size limit.
  const std::string doc = dir.File("doc.880");
  // 65536 bytes against a limit of 4096, so the save is bound to fail partway through its data.
  const std::vector<std::uint8_t> big(64 * 1024, 0x5A);
  std::string full;
  {
    // The limit is held to this block so that the comparison and its output come after it.
    testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    full = messageOf([&] { WriteFileAtomically(doc, big); });
  }
  EXPECT_EQ(full, "Не удалось записать \"" + doc + "\": Файл слишком велик (код 27)");
}

}  // namespace
}  // namespace platform
