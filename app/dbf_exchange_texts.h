/*
 * Holds the strings that the table exchange shows to the user, builds file names from and uses as
 * column names; the column names are part of the file format.
 */
#pragma once
// The texts and field names of the DBF export and import, byte for byte.

namespace app::dbf_texts {

inline constexpr char kDefaultTitle[] = "Параметры";
inline constexpr char kDocumentExtension[] = ".880";
inline constexpr char kDbfExtension[] = ".dbf";
inline constexpr char kDefaultSuffix[] = "dbf";
inline constexpr char kOpenFailed[] = "Проблемы с открытием файла '%s'\n";
inline constexpr char kNotDefined[] = "След. параметры небыли определены:\n";
// Label and pattern alternate, separated by '|', and QtFilter relies on these pairs.
inline constexpr char kFilter[] = "Файлы DBase|*.dbf|Все файлы|*.*||";
// Names are matched exactly. After a rename, the column in tables exported earlier would no longer
// be found.
inline constexpr char kFieldConfId[] = "CONF_ID";
inline constexpr char kFieldName[] = "NAME";
inline constexpr char kFieldDesc[] = "DESC";
inline constexpr char kFieldValue[] = "VALUE";
inline constexpr char kFieldHasLIndex[] = "HASLINDEX";
inline constexpr char kFieldLIndex[] = "LINDEX";
inline constexpr char kFieldDAddress[] = "DADDRESS";
inline constexpr char kFieldCanWrite[] = "CANWRITE";
inline constexpr char kFieldAtrAccess[] = "ATRACCESS";
inline constexpr char kFieldAtrOwner[] = "ATROWNER";
inline constexpr char kFieldError[] = "ERROR";
inline constexpr char kFieldNeedUpdate[] = "NEEDUPDTE";
inline constexpr char kFieldNeedUAcc[] = "NEEDU_ACC";
inline constexpr char kFieldNeedUOwn[] = "NEEDU_OWN";
inline constexpr char kFieldPrivacy[] = "PRIVACY";

}  // namespace app::dbf_texts
