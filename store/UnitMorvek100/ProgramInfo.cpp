/*
 * Leaves traces of the program in the registry and supplies the built-in error text about missing
 * program files. The two registry writers do not depend on each other and may run in either order.
 * The text is chosen by language number in one function, and the message function passes that text
 * on to the error dialog.
 */
#include "store/UnitMorvek100/ProgramInfo.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"

namespace UnitMorvek100 {

void writeRegistryExecAndVersion()
{
    if (!PgmIniUnit::iniBesideProgram())
        return;
    RegistryUnit::writeRegString(false, QStringLiteral("Exec"), PgmSetUnit::getExeName());
    RegistryUnit::writeRegString(false, QStringLiteral("Ver"), ProgramVersion);
}

void writeRegistryLoginDate()
{
    // Set before the write, so the date is known in memory even when the registry refuses it.
    LastLoginDate = ParamsUnit::todayYmd();
    // The ini-file registry keeps an integer value as its decimal digits.
    RegistryUnit::writeRegString(false, QStringLiteral("LoginDate"), QString::number(LastLoginDate));
}

QString missingProgramFilesText(int languageId)
{
    const QString english = QStringLiteral("Some program files were not found. Possibly the program was not installed "
                                           "correctly. Please reinstall the program.");
    // 0 has to be replaced before the switch, as it has no case of its own: with 7 as the current
    // language, a call with 0 gives the German text.
    if (languageId == 0)
        languageId = LngUnit::getCurrentLangId();
    switch (languageId) {
    case 7:
        return QStringLiteral("Einige Programmdateien wurden nicht gefunden. Eventuell wurde das Programm nicht "
                              "richtig installiert. Bitte installieren Sie das Programm erneut.");
    case 12:
        return QStringLiteral("Certains fichiers de programme n'ont pas été trouvés. Peut-être que le programme n'a "
                              "pas été installé correctement. Veuillez réinstaller le programme.");
    case 16:
        return QStringLiteral("Alcuni file di programma non sono stati trovati. Forse il programma non è stato "
                              "installato correttamente. Si prega di installare nuovamente il programma.");
    case 10:
        return QStringLiteral("No se encontraron algunos archivos de programa. Tal vez el programa no se instaló "
                              "correctamente. Por favor, instale el programa de nuevo.");
    case 22:
        return QStringLiteral("Alguns ficheiros de programas não foram encontrados. Talvez o programa não tenha sido "
                              "instalado correctamente. Por favor, instale o programa novamente.");
    // Here and in case 4 the English sentence follows after a carriage return, so the message
    // carries both languages.
    case 25:
        return QStringLiteral("Некоторые программные файлы не были найдены. Возможно, программа была установлена "
                              "некорректно. Пожалуйста, установите программу еще раз.\r") +
               english;
    case 4:
        return QStringLiteral("有些程序文件没有找到。也许是程序安装不正确。请重新安装程序。\r") + english;
    // A language without a case of its own gets the English text alone.
    default:
        return english;
    }
}

void showMissingProgramFilesMessage(int languageId)
{
    MsgDlgUnit::showError(missingProgramFilesText(languageId));
}

} // namespace UnitMorvek100
