#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The result codes most routines answer with. The numbers are part of the program's interfaces: callers
// test them and they are stored, so the order never changes.
enum TStandardResult : int32_t
{
    rNoErr = 0,
    rFctCall = 1,
    rNotStarted = 2,
    rRunning = 3,
    rPaused = 4,
    rToTerminate = 5,
    rOk_Terminated = 6,
    rOk_Finished = 7,
    rOk_NotChanged = 8,
    rOk = 9,
    rErr = 10,
    rErr_Handled = 11,
    rParametersErr = 12,
    rObjectNIL = 13,
    rInternalErr = 14,
    rUnknownName = 15,
    rErrorTrackerMissing = 16,
    rOutOfMemoryErr = 17,
    rInvalidLength = 18,
    rDataError = 19,
    rNoData = 20,
    rDataIncomplete = 21,
    rDataContainsZeros = 22,
    rEmptyString = 23,
    rLineTooLong = 24,
    rNoCrLfFound = 25,
    rInvalidEncoding = 26,
    rNotANumber = 27,
    rNumberIsZero = 28,
    rNumberIsZeroOrNegative = 29,
    rNumberIsNegative = 30,
    rNumberTooBig = 31,
    DateErr = 32,
    rNoFilename = 33,
    rInvalidFilename = 34,
    rNoPath = 35,
    rInvalidPath = 36,
    rFileNotFound = 37,
    rCannotOpenFile = 38,
    rCannotCreateFile = 39,
    rFileNotOpen = 40,
    rFileAlreadyOpen = 41,
    rFileEmpty = 42,
    rFileReadErr = 43,
    rFileWriteErr = 44,
    rPosOutsideFileSize = 45,
    rFileTimeChanged = 46,
    rFileTimeUnchanged = 47,
    rCannotDeleteFile = 48,
    rCannotRenameFile = 49,
    rCannotSetFileAttributes = 50,
    rCannotCopyFile = 51,
    rFolderNotFound = 52,
    rCannotCreateFolder = 53,
    rRegistryWriteErr = 54,
    rDuplicateID = 55,
    rDifferentID = 56,
    rDatabaseNotFound = 57,
    rDataTableNotFound = 58,
    rDatasetNotFound = 59,
    rWrongAffiliation = 60,
    rWrongChecksum = 61,
    rDLLNotFound = 62,
    rDLLFunctionNotFound = 63,
    rDLLError = 64,
    rXmlTagMissing = 65,
    rHtmlTagMissing = 66,
    rBodyTagMissing = 67,
    rStartTagMissing = 68,
    rEndTagMissing = 69,
    rStructureErr = 70,
    rForbiddenTag = 71,
    rUnknownStyle = 72,
    rInvalidStyle = 73,
};

constexpr int StandardResultCount = 74;

struct TResultRec
{
    TStandardResult code = rNoErr;
    QString text;
    void clear()
    {
        code = rNoErr;
        text.clear();
    }
};

namespace ErrorUnit {
// The fixed English text of a code; an empty text for a number outside the table.
QString getResultText(int code);
// The text, and when detail is not empty a carriage return and the detail.
QString getResultTextDetail(int code, const QString& detail);
} // namespace ErrorUnit

class TError
{
public:
    explicit TError(TStandardResult code) : code(code) {}
    QString getText() const;

    TStandardResult code;
    QString text;
};

// Collected failures of a longer task: one line per error, each line owning its TError.
class TErrorList
{
public:
    TErrorList() = default;
    TErrorList(const TErrorList&) = delete;
    TErrorList& operator=(const TErrorList&) = delete;

    // A null list shows the error to the user instead and answers nullptr.
    static TError* addError(TErrorList* list, TStandardResult code, const QString& text);
    TError* addError(TStandardResult code, const QString& text) { return addError(this, code, text); }
    // 2147483647 asks for the last error; nullptr outside the list.
    TError* getError(int index) const;

    int count() const { return static_cast<int>(m_errors.size()); }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
    std::vector<std::unique_ptr<TError>> m_errors;
};
