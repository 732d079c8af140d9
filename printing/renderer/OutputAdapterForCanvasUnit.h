#pragma once

#include "foundation/ErrorUnit.h"
#include "printing/renderer/CssFilesUnit.h"
#include "printing/renderer/CssTypesUnit.h"
#include "printing/renderer/FontStoreUnit.h"

#include <QString>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class TDrawElementBasis;

// The style that words inherit; copied whole.
struct TTextStyle
{
    TCssDisplay display = TCssDisplay::initial;
    TFontProps* font = nullptr;  // shared through the font store
    double lineHeightFactor = 0; // 0: natural height
    TCssColor textColor;
    TCssColor backgroundColor;
};

enum TBoxSide : int
{
    sideTop = 0,
    sideRight = 1,
    sideBottom = 2,
    sideLeft = 3,
};

// The style of one block box; it starts empty for every block.
struct TBlockStyle
{
    TCssSize width;
    TCssSize minWidth;
    TCssSize maxWidth;
    int height = 0;
    std::array<int, 4> margin{}; // top, right, bottom, left
    std::array<int, 4> border{};
    std::array<int, 4> padding{};
    TCssBorderStyle borderStyle = TCssBorderStyle::initial;
    TCssColor borderColor;
    int textAlign = 0;
    int verticalAlign = 0;
    // Neighbouring cells of a table share one line where their borders meet.
    bool borderCollapse = false;
    bool operator==(const TBlockStyle&) const = default;
};

// Boxes that stand again on later pages, moved down by dy: a table's header rows at the top of each page the
// table runs over.
struct TRepeatedBoxes
{
    std::vector<int> pages; // from 1
    double dy = 0;          // page units from where the boxes stand on their own page
};

// The part of a block that one page shows where the block runs over a page's end: moved down by dy from where the
// block stands on its own page, its lines and fills kept between top and bottom (page units).
struct TBoxPiece
{
    int page = 0; // from 1
    double dy = 0;
    double top = 0;
    double bottom = 0;
};

// What the layout measures and draws through, so that it never touches a device. Lengths are device units
// of the adapter's resolution.
struct TRenderBudget;

class TOutputAdapter
{
public:
    TOutputAdapter();
    virtual ~TOutputAdapter();
    TOutputAdapter(const TOutputAdapter&) = delete;
    TOutputAdapter& operator=(const TOutputAdapter&) = delete;

    virtual bool selectPage(int index, bool create);
    // Makes the font current; with apply also on the current page.
    virtual void setFont(TFontProps* font, bool apply);
    virtual void setTextColor(const TCssColor& color);
    virtual void setFillColor(const TCssColor& color);
    virtual void setLineColor(const TCssColor& color);
    // y is the top of the text.
    // rightToLeft: the text is a stretch that its line puts right to left, shaped as such.
    virtual void drawText(double x, double y, const QString& text, bool rightToLeft = false);
    virtual void drawImage(TImageFile* image, double x, double y, double w, double h);
    virtual void drawLine(double x1, double y1, double x2, double y2);
    // Filled, without outline.
    virtual void drawRect(double x, double y, double w, double h);
    virtual void paginate(TDrawElementBasis* body);

    // Whole millimetres; the client width follows.
    void setMarginsMm(int top, int right, int bottom, int left);
    // -1 without a current font. Virtual so that layout can be checked against metrics of a test's own.
    virtual double textWidth(const QString& text) const;
    // A line of the font's "normal" height (TFontProps::lineHeight).
    virtual double lineHeight() const;

    TFontProps* currentFont() const { return runningStyle.font; }
    TFontStore* fontStore() const { return m_fontStore.get(); }

    int resolution = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    int clientWidth = 0;
    std::array<int, 4> margins{}; // top, right, bottom, left
    int pageCount = 0;
    TTextStyle runningStyle;
    // The renderer's time limit, which pagination keeps too; none when not set.
    TRenderBudget* budget = nullptr;
    // Set by pagination: the boxes painted on further pages too.
    std::vector<std::unique_ptr<TRepeatedBoxes>> repeats;
    std::unordered_map<const TDrawElementBasis*, const TRepeatedBoxes*> repeatedBoxes;
    // Set by pagination: the blocks that run over a page's end, each painted as its pieces instead.
    std::unordered_map<const TDrawElementBasis*, std::vector<TBoxPiece>> cutBoxes;
    // While a piece paints: the band its lines and fills keep to.
    const TBoxPiece* clip = nullptr;
    // Keeps a line's or a fill's extent from y1 down to y2 to the clip's band; a line across outside it is drawn
    // at the band's edge, as the frame of a cut block closes there. False when nothing of it is left.
    bool clipVertically(double& y1, double& y2) const;

private:
    std::unique_ptr<TFontStore> m_fontStore;
};

namespace OutputAdapterForCanvasUnit {
void applyBlockStyle(const TNamedValues* declarations, const TCssContext& context, TErrorList* errors,
                     TBlockStyle& style);
void applyTextStyle(const TNamedValues* declarations, const TCssContext& context, TErrorList* errors,
                    TTextStyle& style);
void setBodyBlockDefaults(TBlockStyle& style);
void setBodyTextDefaults(TTextStyle& style, TFontStore* store);
// A length in whole points; a size of 1 or more that differs makes the font the store's variant of it.
void applyFontSize(const QString& text, const TCssContext& context, TFontProps*& font);
} // namespace OutputAdapterForCanvasUnit
