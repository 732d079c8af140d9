/*
 * Parses a text into a flat element list, links each element to the block around it, and collects
 * the style sheets whose rules are later matched against single elements. parseHtml comes first,
 * since loadStyleSheets searches the parsed head and a new parse drops the sheets. The file name
 * and the allowed folders must be set before the sheets are loaded, because they decide where
 * linked files are found and whether they are read. Matching uses the parent links and the sheets
 * in the order they were added.
 */
#include "printing/renderer/HtmlUnit.h"

#include "foundation/FileCtrl2.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

// Converted with fromLatin1, so keep it to Latin-1 characters.
const char* const THtml::DefaultStyleText =
    " td,th { vertical-align:middle; } p { margin-top:0.5em; margin-bottom:0.5em; } hr { width:100%; "
    "border-top:1px solid #808080; border-bottom:1px solid #808080; margin-top:0.3em; margin-bottom:0.3em; } "
    "body { color:black; }";

namespace {

// A tag left out here is inline: it opens no block and never becomes a parent. Only td and th are
// blocks without being listed, as roleOf tests them itself.
bool isBlockTag(THtmlTag tag)
{
    switch (tag) {
    case THtmlTag::xml:
    case THtmlTag::html:
    case THtmlTag::head:
    case THtmlTag::body:
    case THtmlTag::div:
    case THtmlTag::p:
    case THtmlTag::table:
    case THtmlTag::tr:
    case THtmlTag::iframe:
    case THtmlTag::form:
    case THtmlTag::h1:
    case THtmlTag::h2:
    case THtmlTag::h3:
    case THtmlTag::h4:
    case THtmlTag::h5:
    case THtmlTag::h6:
    case THtmlTag::hr:
        return true;
    default:
        return false;
    }
}

// Besides answering the role this may change the element's kind, so it has to run before
// checkStructure.
TElementRole roleOf(TXmlElement* e)
{
    if (e->kind == tText || e->kind == tNoTag)
        return tInline;
    const bool cell = e->tag == THtmlTag::td || e->tag == THtmlTag::th;
    if (!cell && !isBlockTag(e->tag))
        return tInline;
    if (e->kind == tEndTag)
        return tSomeBlockEnd;
    // A p or hr without an end tag turns into an empty block: it gets a box but encloses nothing,
    // and checkStructure, which looks at start tags only, no longer objects to it.
    if (e->kind == tStartTag && !e->endPartner && (e->tag == THtmlTag::p || e->tag == THtmlTag::hr)) {
        e->kind = tEmptyElem;
        return tOpenBlock;
    }
    return cell ? tTableCell : tSomeBlock;
}

} // namespace

bool THtml::parseHtml(const QByteArray& text)
{
    // An empty text counts as success and leaves no element list, so elementList() and errorList()
    // then answer nullptr.
    if (text.isEmpty()) {
        m_elements.reset();
        m_styleFiles.reset();
        return true;
    }
    auto list = std::make_unique<TXmlList>();
    list->setDocument(this);
    list->parse(text, true);
    // The sheets were created with the old list's error list, so they go with it; loadStyleSheets
    // has to run again after each parse.
    m_styleFiles.reset();
    m_elements = std::move(list);
    setParentLinks();
    return checkStructure();
}

void THtml::setParentLinks()
{
    TXmlElement* open = nullptr;
    for (int32_t i = 0; i < m_elements->count(); ++i) {
        TXmlElement* e = m_elements->at(i);
        // Set before open changes, so a block's start tag gets the enclosing block as parent and
        // its end tag the block itself. In <div><p>x</p></div>, p has the div as parent, x and
        // </p> have p, and after </p> the div is open again.
        e->parent = open;
        e->role = roleOf(e);
        // Only a block that holds content opens: a self-closed or empty one has no box of its own to hold
        // the elements that follow, so they must not match selectors as its descendants either.
        if ((e->role == tTableCell || e->role == tSomeBlock) && e->kind == tStartTag)
            open = e;
        else if (e->role == tSomeBlockEnd)
            open = open ? open->parent : nullptr;
    }
}

bool THtml::checkStructure()
{
    bool ok = true;
    for (int32_t i = 0; i < m_elements->count(); ++i) {
        TXmlElement* e = m_elements->at(i);
        if (e->kind != tStartTag || e->endPartner)
            continue;
        // These tags have no content, so without an end tag they become empty elements instead of
        // errors.
        switch (e->tag) {
        case THtmlTag::doctype:
        case THtmlTag::meta:
        case THtmlTag::link:
        case THtmlTag::br:
        case THtmlTag::img:
            e->kind = tEmptyElem;
            break;
        default:
            // Only the first error shows a message, but the loop goes on so that later br, img and
            // similar tags are still marked empty.
            if (ok)
                platform::plainMessage(QStringLiteral("HTML structure error") + QChar(13) + QStringLiteral("Tag: ") +
                                       QString::fromUtf8(e->name) + QChar(13) + QStringLiteral("Line: ") +
                                       QString::number(e->lineNumber));
            ok = false;
        }
    }
    return ok;
}

void THtml::loadStyleSheets()
{
    m_styleFiles = std::make_unique<TStyleFiles>(errorList());
    m_styleFiles->addStyleFile()->parseCssText(QString::fromLatin1(DefaultStyleText));
    // Without a parsed text the default sheet alone stays loaded.
    if (!m_elements)
        return;
    int32_t i = 0;
    while (i < m_elements->count() && m_elements->at(i)->tag != THtmlTag::head)
        ++i;
    // Steps past the head's start tag; the next head tag met is its end and stops the loop.
    // Without a head, i is already at the count and nothing is read.
    for (++i; i < m_elements->count(); ++i) {
        TXmlElement* e = m_elements->at(i);
        if (e->tag == THtmlTag::head)
            break;
        if (e->tag == THtmlTag::style && e->kind == tStartTag) {
            if (TXmlElement* css = m_elements->textAfterStartTag(e))
                m_styleFiles->addStyleFile()->parseCssText(QString::fromUtf8(css->text));
        } else if (e->tag == THtmlTag::link && e->kind != tEndTag) {
            const QString href = QString::fromUtf8(e->getAttribute("href", true));
            if (href.isEmpty())
                continue;
            QString name = href;
            // A relative href counts from the document's folder, so without a file name it cannot
            // be resolved and is skipped.
            if (!FileCtrl2::hasRootPrefix(href)) {
                if (m_fileName.isEmpty())
                    continue;
                name = QFileInfo(m_fileName).absoluteDir().filePath(href);
            }
            if (!mayRead(name))
                continue;
            AnsiString css;
            TStandardResult result = rNoErr;
            FileCtrl2::readTextFileUtf8(css, name, result);
            if (result == rOk)
                m_styleFiles->addStyleFile()->parseCssText(QString::fromUtf8(css.bytes));
        }
    }
}

bool THtml::mayRead(const QString& fileName) const
{
    // The canonical path has links and ".." resolved, so the file's real place is judged: from the
    // folder /a/b, ../c.css becomes /a/c.css and is refused.
    const QString file = QFileInfo(fileName).canonicalFilePath();
    // A file that does not exist is skipped without a word, as an unreadable one is.
    if (file.isEmpty())
        return false;
    QStringList folders = m_allowedFolders;
    if (!m_fileName.isEmpty())
        folders.append(QFileInfo(m_fileName).absolutePath());
    for (const QString& folder : folders) {
        // An empty entry must not reach QDir, which would take it for the current folder.
        const QString root = folder.isEmpty() ? QString() : QDir(folder).canonicalPath();
        // The closing slash keeps the folder /data/tpl from matching /data/tpl2/x.css; a root such
        // as / already ends with one.
        if (!root.isEmpty() && file.startsWith(root.endsWith(u'/') ? root : root + u'/'))
            return true;
    }
    TErrorList::addError(errorList(), rInvalidPath,
                         QStringLiteral("Not read, outside the template's, the System and the data folder: ") + file);
    return false;
}

void THtml::computeMatchedStyles(TXmlElement* element) const
{
    element->matchedStyles.reset();
    // Without sheets or matching rules matchedStyles stays null, so readers must test it.
    if (!m_styleFiles)
        return;
    // The matching rules first, so that the element's list is allocated once.
    std::vector<const TStyleRule*> matching;
    int declarations = 0;
    for (const auto& sheet : m_styleFiles->files())
        for (const auto& rule : sheet->rules())
            if (rule->selectors.matches(element)) {
                matching.push_back(rule.get());
                // The sum sizes the list below: rules with three and two declarations reserve five
                // places. A property set by both rules is appended twice, in rule order.
                declarations += rule->declarations ? rule->declarations->count() : 0;
            }
    if (matching.empty())
        return;
    element->matchedStyles = std::make_unique<TNamedValues>(errorList());
    element->matchedStyles->reserve(declarations);
    for (const TStyleRule* rule : matching)
        if (rule->declarations)
            for (const TNamedValue& value : rule->declarations->values())
                element->matchedStyles->append(value);
}

QString THtml::generatedContent(const TXmlElement* element, const QByteArray& pseudoElement) const
{
    QString content;
    if (!m_styleFiles || !element)
        return content;
    for (const auto& sheet : m_styleFiles->files())
        for (const auto& rule : sheet->rules())
            if (rule->declarations && rule->selectors.matches(element, pseudoElement))
                for (const TNamedValue& value : rule->declarations->values())
                    if (value.code == cssContent)
                        content = CssFilesUnit::contentText(value.value);
    return content;
}
