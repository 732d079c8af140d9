/*
 * Turns result codes into texts and collects errors in a list. A code is the index into one table
 * of texts, which serves wherever an error brings no text of its own. addError records each error
 * twice, as an object and as a line of text, or shows a message when there is no list.
 */
#include "foundation/ErrorUnit.h"

#include "platform/Dialogs.h"

#include <array>
#include <limits>

namespace {
// The position of a text is its code, so "Ok" answers code 9, and a new text must go in at its
// code's place. The repeated "Error" holds a place too. One text too many does not compile, but
// one too few does, leaving a null at the end.
constexpr std::array<const char*, StandardResultCount> ResultTexts = {
    "No error",
    "Function call",
    "Not started",
    "Running",
    "Paused",
    "To terminate",
    "Terminated",
    "Finished",
    "Not changed",
    "Ok",
    "Error",
    "Error",
    "Parameter error",
    "Object undefined",
    "Internal error",
    "Name unknown",
    "Error tracker missing",
    "Out of memory",
    "Invalid length",
    "Data error",
    "No data",
    "Incomplete data",
    "Data contains zeros",
    "Empty string",
    "Line too long",
    "Line end not found",
    "Invalid encoding",
    "Expression is not a number",
    "Number is zero",
    "Number is zero or negative",
    "Number is negative",
    "Number is too big",
    "Invalid date",
    "Filename missing",
    "Invalid filename",
    "Path missing",
    "Invalid file path",
    "File not found",
    "Cannot open file",
    "Cannot create file",
    "File is not open",
    "File is already open",
    "File is empty",
    "File read error",
    "File write error",
    "Position outside file size",
    "File time changed",
    "File time unchanged",
    "Cannot delete file",
    "Cannot rename file",
    "Cannot set file attributes",
    "Cannot copy file",
    "Folder not found",
    "Cannot create folder",
    "Registry write error",
    "Duplicate ID",
    "Different ID",
    "Database not found",
    "Data table not found",
    "Dataset not found",
    "Wrong affiliation",
    "Wrong checksum",
    "DLL not found",
    "DLL function not found",
    "DLL error",
    "XML tag missing",
    "HTML tag missing",
    "BODY tag missing",
    "Start tag missing",
    "End tag missing",
    "Structure error",
    "Forbidden tag",
    "Unknown style",
    "Invalid style",
};
} // namespace

namespace ErrorUnit {

QString getResultText(int code)
{
    // A code outside the table gives an empty string instead of a read past its end.
    if (code < 0 || code >= StandardResultCount)
        return {};
    return QString::fromLatin1(ResultTexts[static_cast<size_t>(code)]);
}

QString getResultTextDetail(int code, const QString& detail)
{
    QString s = getResultText(code);
    if (!detail.isEmpty()) {
        s += QChar(13);
        s += detail;
    }
    return s;
}

} // namespace ErrorUnit

QString TError::getText() const
{
    return text.isEmpty() ? ErrorUnit::getResultText(code) : text;
}

TError* TErrorList::addError(TErrorList* list, TStandardResult code, const QString& text)
{
    if (!list) {
        // Without a list nothing is stored, and the caller gets null back.
        platform::plainMessage(ErrorUnit::getResultText(code) + QChar(13) + text);
        return nullptr;
    }
    auto error = std::make_unique<TError>(code);
    if (!text.isEmpty()) {
        list->m_lines.append(text);
        error->text = text;
    } else {
        // The error's own text stays empty here, and getText looks the standard one up from the
        // code.
        list->m_lines.append(ErrorUnit::getResultText(code));
    }
    list->m_errors.push_back(std::move(error));
    // The list owns the error. The pointer stays good as the list grows, since only the owning
    // pointers move, not the errors.
    return list->m_errors.back().get();
}

TError* TErrorList::getError(int index) const
{
    // The largest 32-bit number asks for the last error: index 2 of three. In an empty list it
    // becomes -1, which the range check turns into null.
    if (index == std::numeric_limits<int32_t>::max())
        index = count() - 1;
    if (index < 0 || index >= count())
        return nullptr;
    return m_errors[static_cast<size_t>(index)].get();
}
