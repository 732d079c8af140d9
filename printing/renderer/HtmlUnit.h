#pragma once

#include "printing/renderer/CssFilesUnit.h"
#include "printing/renderer/XmlAsListUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The parsed document: the element list of its text and its style sheets.
class THtml
{
public:
    THtml() = default;
    THtml(const THtml&) = delete;
    THtml& operator=(const THtml&) = delete;

    // Tokenizes the text, links every element to its enclosing block and checks that every start tag that
    // needs an end tag has one. False after a structure error (the list stays attached).
    bool parseHtml(const QByteArray& text);
    // The built-in default sheet, then the sheets that the head links or holds.
    void loadStyleSheets();
    // Rebuilds the element's declarations from every rule that matches it, in sheet and rule order.
    void computeMatchedStyles(TXmlElement* element) const;
    // The text the sheets put before or after the element's content ("before", "after"); the last rule that
    // matches and has one decides.
    QString generatedContent(const TXmlElement* element, const QByteArray& pseudoElement) const;

    TXmlList* elementList() const { return m_elements.get(); }
    TStyleFiles* styleFiles() const { return m_styleFiles.get(); }
    TErrorList* errorList() const { return m_elements ? m_elements->errorList() : nullptr; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // Templates come from a shared data file, so a damaged or hostile one must not read the user's files: a
    // picture or style sheet is read only from the document's own folder and these folders.
    void setAllowedFolders(const QStringList& folders) { m_allowedFolders = folders; }
    const QStringList& allowedFolders() const { return m_allowedFolders; }
    // True when the file lies inside an allowed folder, links resolved; otherwise a line in the error list.
    bool mayRead(const QString& fileName) const;

    static const char* const DefaultStyleText;

private:
    void setParentLinks();
    bool checkStructure();

    std::unique_ptr<TXmlList> m_elements;
    std::unique_ptr<TStyleFiles> m_styleFiles;
    QString m_fileName;
    QStringList m_allowedFolders;
};
