#pragma once

#include "shell/PageServices.h"

#include <QString>
#include <array>
#include <functional>

// Whether a display text matches what the user typed into a search box: up to four terms, each of which the
// text must contain. A plain word matches anywhere; a quoted phrase only as a whole word (unless it starts or
// ends with a blank or follows an asterisk); a leading "^" ties the first term to the start of the text.
class TSearchLikeGoogle : public shell::TextMatcher
{
public:
    using Normaliser = std::function<QString(const QString&)>;

    static constexpr int MaxTerms = 4;

    // alternative is unused by every caller of this program.
    void setSearchText(const QString& text, bool alternative = false) override;
    bool isMatch(const QString& text) const override;
    bool searchesLowered() const override { return true; }
    bool isMatchLowered(const QString& lowered) const override;

    // Applied to each stored term and each tested text after lower-casing; none by default.
    void setNormaliser(Normaliser normaliser) { m_normaliser = std::move(normaliser); }

    int termCount() const { return m_termCount; }
    QString term(int i) const { return m_terms.at(static_cast<size_t>(i)); }
    bool wholeWord(int i) const { return m_wholeWord.at(static_cast<size_t>(i)); }
    bool anchored() const { return m_anchored; }

private:
    int m_termCount = 0;
    std::array<QString, MaxTerms> m_terms;
    std::array<bool, MaxTerms> m_wholeWord{};
    bool m_anchored = false;
    Normaliser m_normaliser;
};

namespace SearchLikeGoogleUnit {

// Takes the next term off the front of rest.
QString nextTerm(QString& rest, bool& wholeWord, bool& anchor);
// The first position (from 1) of term in text that qualifies: mode 0 any, 1 a boundary on one side, 2 on both;
// 0 when none. A boundary is the text's edge or a character below "0".
int findWholeWord(int mode, const QString& term, const QString& text);

} // namespace SearchLikeGoogleUnit
