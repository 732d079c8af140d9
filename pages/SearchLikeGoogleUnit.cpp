/*
 * Splits a search text into at most four terms and tests whether a display text contains all of
 * them. setSearchText calls nextTerm repeatedly, and each call shortens the rest and reports
 * whether the term is a whole-word phrase or anchored at the start. The terms are stored
 * lower-cased and normalised, so a normaliser has to be set before the search text. The match
 * functions then look for each term in turn and stop at the first one missing.
 */
#include "pages/SearchLikeGoogleUnit.h"

#include "printing/MorvekDatasetInfoUnit.h"

namespace SearchLikeGoogleUnit {

namespace {

QString trimmedLeft(const QString& text)
{
    // Everything below code 33 counts as blank, control characters and tabs included.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() < 33)
        ++i;
    return text.mid(i);
}

QString trimmedBoth(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() < 33)
        --end;
    return trimmedLeft(text.left(end));
}

bool isBoundary(const QString& text, qsizetype index)
{
    // The limit 48 is the character 0, so blanks, hyphens, commas and slashes separate words,
    // while a colon or an underscore does not.
    return index < 0 || index >= text.size() || text.at(index).unicode() < 48;
}

} // namespace

QString nextTerm(QString& rest, bool& wholeWord, bool& anchor)
{
    QString text = trimmedBoth(rest);
    wholeWord = true;
    anchor = false;
    if (text.startsWith(QLatin1Char('^'))) {
        wholeWord = false;
        anchor = true;
        text.remove(0, 1);
    }
    // The asterisk goes and the quote stays, so the phrase is still read as quoted below but may
    // match inside a word.
    if (text.startsWith(QLatin1String("*\""))) {
        wholeWord = false;
        text.remove(0, 1);
    }
    QString term;
    if (text.startsWith(QLatin1Char('"'))) {
        text.remove(0, 1);
        MorvekDatasetInfoUnit::takeUntilQuote(term, text);
        rest = text;
        if (term.size() > 1 && (term.front() == QLatin1Char(' ') || term.back() == QLatin1Char(' ')))
            wholeWord = false;
        return term;
    }
    wholeWord = false;
    MorvekDatasetInfoUnit::takeWord(term, text);
    rest = text;
    return term;
}

int findWholeWord(int mode, const QString& term, const QString& text)
{
    if (term.isEmpty())
        return 0;
    qsizetype from = 0;
    // With mode 2 and the term "key" in "keyring key", the hit at 0 fails because an r follows;
    // the search resumes at 1, finds index 8 between a blank and the end, and returns 9.
    while (true) {
        const qsizetype at = text.indexOf(term, from);
        if (at < 0)
            return 0;
        const bool before = isBoundary(text, at - 1);
        const bool after = isBoundary(text, at + term.size());
        if (mode == 0 || (mode == 1 && (before || after)) || (before && after))
            return static_cast<int>(at + 1);
        from = at + 1;
    }
}

} // namespace SearchLikeGoogleUnit

void TSearchLikeGoogle::setSearchText(const QString& text, bool alternative)
{
    Q_UNUSED(alternative);
    m_terms.fill(QString());
    m_wholeWord.fill(false);
    m_anchored = false;
    m_termCount = MaxTerms;
    QString rest = text;
    for (int i = 0; i < MaxTerms; ++i) {
        bool wholeWord = false;
        bool anchor = false;
        const QString term = SearchLikeGoogleUnit::nextTerm(rest, wholeWord, anchor).toLower();
        // The first empty term ends the list, and its index is the number of terms stored before
        // it.
        if (term.isEmpty()) {
            m_termCount = i;
            break;
        }
        if (i == 0 && anchor)
            m_anchored = true;
        m_terms[static_cast<size_t>(i)] = m_normaliser ? m_normaliser(term) : term;
        m_wholeWord[static_cast<size_t>(i)] = wholeWord;
    }
}

bool TSearchLikeGoogle::isMatch(const QString& text) const
{
    if (text.isEmpty())
        return false;
    if (m_termCount == 0)
        return true;
    return isMatchLowered(text.toLower());
}

bool TSearchLikeGoogle::isMatchLowered(const QString& lowered) const
{
    if (lowered.isEmpty())
        return false;
    if (m_termCount == 0)
        return true;
    // Without a normaliser the text is searched as given, with no string made per call: lists call this per row.
    const QString normalised = m_normaliser ? m_normaliser(lowered) : QString();
    const QString& lower = m_normaliser ? normalised : lowered;
    for (int i = 0; i < m_termCount; ++i) {
        const QString& term = m_terms[static_cast<size_t>(i)];
        const int position = m_wholeWord[static_cast<size_t>(i)] ? SearchLikeGoogleUnit::findWholeWord(2, term, lower)
                                                                 : static_cast<int>(lower.indexOf(term) + 1);
        if (position == 0)
            return false;
        // Positions count from 1, so an anchored first term must be found at 1. The first
        // occurrence is enough to tell, since none can lie before the start.
        if (i == 0 && m_anchored && position != 1)
            return false;
    }
    return true;
}
