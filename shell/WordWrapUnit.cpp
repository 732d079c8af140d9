/*
 * Lays out text as labels placed at computed positions on a parent widget. The cursor m_x, m_y
 * says where the next label goes: setup() puts it at the top left, addLabel() moves it right by
 * the label's width, and the line methods take it back to the left edge and down. Call setup()
 * first, since addLabel() makes nothing without a parent.
 */
#include "shell/WordWrapUnit.h"

#include "foundation/LngUnitForms.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

TTextArea::~TTextArea()
{
    clear();
}

int TTextArea::setup(QWidget* parent, const QFont& font, int left, int top, int maximumWidth)
{
    m_parent = parent;
    m_font = font;
    m_left = left;
    m_top = top;
    m_maxWidth = maximumWidth;
    m_x = left;
    m_y = top;
    m_widestX = 0;
    // The height a text line takes in the font, whatever its characters.
    m_textHeight = QFontMetrics(font).height();
    m_lineHeight = m_textHeight + m_textHeight / 4;
    return m_lineHeight;
}

int TTextArea::textWidth(const QString& text) const
{
    return QFontMetrics(m_font).horizontalAdvance(text);
}

void TTextArea::addLabel(const QString& text, bool wrap)
{
    if (text.isEmpty() || !m_parent)
        return;
    const int width = textWidth(text);
    if (wrap && m_x - m_left + width > m_maxWidth)
        newLine();
    auto* label = new QLabel(m_parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(m_font);
    label->setText(text);
    label->setGeometry(m_x, m_y, width, m_textHeight);
    label->show();
    m_labels.emplace_back(label);
    m_lastLabel = label;
    m_lastWidth = width;
    m_x += width;
    m_widestX = std::max(m_widestX, m_x);
}

void TTextArea::addWrappedText(const QString& source)
{
    QString text = source;
    for (;;) {
        const int room = m_maxWidth - (m_x - m_left);
        // The first word is taken without comparing it to the room, so each pass uses up some text
        // and the loop ends even when a word is wider than the line.
        QString line = WordWrapUnit::cutFirstWord(text);
        while (!text.isEmpty()) {
            // Cut from a copy, so that a word that does not fit stays in text for the next line.
            QString rest = text;
            const QString piece = QLatin1Char(' ') + WordWrapUnit::cutFirstWord(rest);
            if (textWidth(line) + textWidth(piece) > room)
                break;
            line += piece;
            text = rest;
        }
        if (!line.isEmpty())
            addLabel(line, false);
        if (text.isEmpty())
            return;
        m_x = m_left;
        m_y += m_lineHeight;
    }
}

void TTextArea::addTextOnNewLine(const QString& text)
{
    newLine();
    addWrappedText(text);
}

void TTextArea::addMultiLineText(const QString& text)
{
    if (text.isEmpty())
        return;
    // The pair comes first in the pattern, so "\r\n" counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    addWrappedText(lines.first());
    for (qsizetype i = 1; i < lines.size(); ++i)
        addTextOnNewLine(lines.at(i));
}

void TTextArea::newLine()
{
    m_x = m_left;
    m_y += m_lineHeight;
}

void TTextArea::newParagraph()
{
    m_x = m_left;
    m_y += 2 * m_lineHeight;
}

void TTextArea::newHalfLine()
{
    m_x = m_left;
    m_y += m_lineHeight / 2;
}

void TTextArea::addSpace()
{
    addSpaces(1);
}

void TTextArea::addSpaces(int count)
{
    if (m_spaceWidth == 0)
        m_spaceWidth = textWidth(QStringLiteral(" "));
    m_x += count * m_spaceWidth;
}

void TTextArea::alignLastLabelRight(int margin)
{
    if (m_lastLabel)
        m_lastLabel->move(m_maxWidth - m_lastLabel->width() - margin, m_lastLabel->y());
}

void TTextArea::clear()
{
    m_x = m_left;
    m_y = m_top;
    m_widestX = 0;
    for (const QPointer<QLabel>& label : m_labels) {
        // The parent may have deleted its child labels already; their QPointers are then null.
        if (!label)
            continue;
        LngUnit::forgetComponent(*LngEnv(), label);
        delete label.data();
    }
    m_labels.clear();
    m_lastLabel = nullptr;
    m_lastWidth = 0;
}
