/*
 * Builds Russian messages from errno values and workbook library codes. Two switch tables map a
 * number to a fixed phrase or to null, and the two public functions add the number and a general
 * wording where no phrase exists. WorkbookErrorText appends the result of SystemErrorText when the
 * code stands for a file operation. The errno comes in as an argument and is not read here,
 * because later calls may overwrite it; nothing is kept between calls.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <xlsxwriter/common.h>

namespace platform {
namespace {

// The failures that files, folders, serial devices and threads meet; anything else is rare enough
// for the number alone.
const char* SystemErrorName(int err) {
  switch (err) {
    case EPERM: return "Операция не разрешена";
    case ENOENT: return "Нет такого файла или каталога";
    case EINTR: return "Операция прервана";
    case EIO: return "Ошибка ввода-вывода";
    case ENXIO: return "Нет такого устройства или адреса";
    case E2BIG: return "Слишком длинный список аргументов";
    case EBADF: return "Файл не открыт для этой операции";
    // On Linux EWOULDBLOCK is the same number, so it gets this text too; a label of its own would
    // be a duplicate case and not compile.
    case EAGAIN: return "Ресурс временно недоступен";
    case ENOMEM: return "Недостаточно памяти";
    case EACCES: return "Отказано в доступе";
    case EFAULT: return "Неверный адрес";
    case EBUSY: return "Устройство или ресурс занято";
    case EEXIST: return "Файл уже существует";
    case EXDEV: return "Ссылка между разными файловыми системами";
    case ENODEV: return "Нет такого устройства";
    case ENOTDIR: return "Не является каталогом";
    case EISDIR: return "Является каталогом";
    case EINVAL: return "Недопустимый аргумент";
    case ENFILE: return "Слишком много открытых файлов в системе";
    case EMFILE: return "Слишком много открытых файлов";
    case ENOTTY: return "Неподходящий для устройства вызов";
    case ETXTBSY: return "Текстовый файл занят";
    case EFBIG: return "Файл слишком велик";
    case ENOSPC: return "Нет места на устройстве";
    case ESPIPE: return "Недопустимое перемещение в файле";
    case EROFS: return "Файловая система доступна только для чтения";
    case EMLINK: return "Слишком много ссылок";
    case EPIPE: return "Канал закрыт";
    case EDEADLK: return "Предотвращена взаимная блокировка";
    case ENAMETOOLONG: return "Слишком длинное имя файла";
    case ENOLCK: return "Нет свободных блокировок";
    case ENOSYS: return "Функция не реализована";
    case ENOTEMPTY: return "Каталог не пуст";
    case ELOOP: return "Слишком много уровней символьных ссылок";
    case EOVERFLOW: return "Значение слишком велико для этого типа данных";
    // EOPNOTSUPP shares this number on Linux and needs no case either.
    case ENOTSUP: return "Операция не поддерживается";
    case ETIMEDOUT: return "Время ожидания истекло";
    case ESTALE: return "Устаревший дескриптор файла";
    case EDQUOT: return "Превышена дисковая квота";
    case ENOMEDIUM: return "Носитель не найден";
    case EREMOTEIO: return "Ошибка удаленного ввода-вывода";
    case ECANCELED: return "Операция отменена";
    default: return nullptr;
  }
}

// A failed file operation of the library leaves the system's reason in errno.
bool IsFileOperation(int code) {
  // Decides only whether the cause is appended. The other compression codes report bad parameters
  // or data and the library's inner state, for which errno gives no reason.
  switch (code) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return true;
    default: return false;
  }
}

// These phrases start in lower case because they follow "Ошибка записи книги: "; the system ones
// are capitalised since they can open a message.
const char* WorkbookErrorName(int code) {
  switch (code) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "недостаточно памяти";
    case LXW_ERROR_CREATING_XLSX_FILE: return "не удалось создать файл книги";
    case LXW_ERROR_CREATING_TMPFILE: return "не удалось создать временный файл";
    case LXW_ERROR_READING_TMPFILE: return "не удалось прочитать временный файл";
    case LXW_ERROR_ZIP_FILE_OPERATION: return "не удалось записать сжатый файл книги";
    case LXW_ERROR_ZIP_PARAMETER_ERROR: return "неверный параметр сжатия";
    case LXW_ERROR_ZIP_BAD_ZIP_FILE: return "поврежден сжатый файл книги";
    case LXW_ERROR_ZIP_INTERNAL_ERROR: return "внутренняя ошибка сжатия";
    case LXW_ERROR_ZIP_FILE_ADD: return "не удалось добавить часть в файл книги";
    case LXW_ERROR_ZIP_CLOSE: return "не удалось закрыть файл книги";
    case LXW_ERROR_FEATURE_NOT_SUPPORTED: return "возможность не поддерживается";
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED: return "слишком длинное имя листа";
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER: return "недопустимый символ в имени листа";
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return "имя листа уже занято";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "слишком длинный текст ячейки";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return "ячейка за пределами листа";
    default: return nullptr;
  }
}

}  // namespace

// An errno of 0 has no phrase either and gives "Системная ошибка (код 0)", so callers pass the
// number of a real failure.
std::string SystemErrorText(int err) {
  const std::string number = " (код " + std::to_string(err) + ")";
  if (const char* name = SystemErrorName(err)) return name + number;
  return "Системная ошибка" + number;
}

std::string WorkbookErrorText(int code, int err) {
  const std::string number = " (код " + std::to_string(code) + ")";
  const char* name = WorkbookErrorName(code);
  // A named code is followed by its number in brackets; an unnamed one, say 999, gives "Ошибка
  // записи книги: код 999", without brackets as there is no phrase before it.
  std::string text = "Ошибка записи книги: " + (name ? name + number : "код " + std::to_string(code));
  // A failed file creation with ENOSPC ends in "не удалось создать файл книги (код N): Нет места
  // на устройстве (код 28)". For other codes errno may be left over from an unrelated call, so it
  // is ignored; 0 would only add a cause that says nothing.
  if (err != 0 && IsFileOperation(code)) text += ": " + SystemErrorText(err);
  return text;
}

}  // namespace platform
