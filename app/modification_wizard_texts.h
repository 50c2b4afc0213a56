/*
 * Supplies the wizard's window title, button labels, page captions and messages as constants.
 * Three entries are not plain finished texts: kModificationNumber is a format,
 * kModificationUnknown is an opening that leaves room for a reason, and kModificationNames is an
 * array whose order has to agree with kModificationNumbers in app/modification_wizard.h.
 */
#pragma once
// The texts of the modification wizard, byte for byte as the program shows them.

namespace app::wizard_texts {

inline constexpr const char* kWizardTitle = "Мастер выбора модификации";
inline constexpr const char* kBack = "< Назад";
inline constexpr const char* kNext = "Вперед >";
inline constexpr const char* kCancel = "Выход";
inline constexpr const char* kFinish = "Готово";
inline constexpr const char* kPageLinkCaption = "Связь с прибором";
inline constexpr const char* kLinkTextInitial = "Здесь будут написаны сетевые настройки программы...";
inline constexpr const char* kPageModificationCaption = "Определите модификацию прибора";
inline constexpr const char* kPageLevelCaption = "Определите уровень доступа";
inline constexpr const char* kPageReadyCaption = "Подготовка к загрузке модификации выполнена";
inline constexpr const char* kImmediateWriteCheck = "Включить режим автоматической записи";
inline constexpr const char* kChangeButton = "Изменить";
inline constexpr const char* kCheckButton = "Проверка";
inline constexpr const char* kBasicModification = "У вас прибор базовой (основной) модификации";
// A printf-style format: %i takes one int, the modification number itself and not its list index.
inline constexpr const char* kModificationNumber = "У вас прибор модификации №%i";
// Ends after the colon and space so that the error text can follow directly.
inline constexpr const char* kModificationUnknown = "Не могу опредилить модификацию вашего прибора.\nОшибка: ";
inline constexpr const char* kWrongPassword = "Пароль не верен!";
inline constexpr const char* kAutoReadCheck = "Режим автоматического чтения";
// The list entry of the standard device, of this program's own making after the box's wording.
inline constexpr const char* kStandardDeviceEntry = "Базовая (основная) модификация";
// Runs parallel to kModificationNumbers, eleven entries each. Number 2 does not exist, so index
// and number part from there: index 1 is №1, but index 2 is №3 and index 10 is №11. Insert or
// remove entries in both arrays together.
inline constexpr const char* kModificationNames[] = {
    "Модификация №0",
    "Модификация №1",
    "Модификация №3",
    "Модификация №4",
    "Модификация №5",
    "Модификация №6",
    "Модификация №7",
    "Модификация №8",
    "Модификация №9",
    "Модификация №10",
    "Модификация №11",
};

}  // namespace app::wizard_texts
