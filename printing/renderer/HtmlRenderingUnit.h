#pragma once

#include "foundation/ErrorUnit.h"
#include "printing/renderer/DOMUnit.h"
#include "printing/renderer/HtmlUnit.h"

#include <chrono>
#include <memory>

// Turns a parsed document into a tree of layout boxes, lays it out for the adapter's client width and draws it
// in three passes: position, page assignment, paint.
class THtmlRenderer
{
public:
    THtmlRenderer() = default;
    ~THtmlRenderer();
    THtmlRenderer(const THtmlRenderer&) = delete;
    THtmlRenderer& operator=(const THtmlRenderer&) = delete;

    void setOutputAdapter(TOutputAdapter* adapter, bool owns);
    void setHtml(THtml* document, bool owns);

    // Blocks nested deeper than this are refused: the layout walks the tree recursively, and receipts and lists
    // nest a few levels, not thousands.
    static constexpr int MaxNestingDepth = 1000;

    // rOk when the tree was built; 13, 66, 69, 71 or 14 otherwise, and 70 for blocks nested too deep.
    TStandardResult transferHtmlToDOM();
    bool calcLayout();
    void placeElements();
    void paginate();
    void paintPages();

    TErrorList* errorList() const { return m_errors; }
    TOutputAdapter* outputAdapter() const { return m_adapter; }
    THtml* document() const { return m_document; }
    TBlockElement* rootBox() const { return m_root.get(); }
    TBlockElement* bodyBox() const { return m_body; }
    bool isReady() const { return m_ready; }
    // Layout, pagination and painting stop once the time is up; 0 or less means no limit.
    void setTimeLimit(std::chrono::milliseconds limit);
    bool timedOut() { return m_budget.exceeded(); }
    // Told the pages painted of all (0 of 0 before the pages are known) now and then; false stops the work.
    void setProgress(std::function<bool(int done, int all)> progress);
    bool stopped() const { return m_budget.stopped; }

private:
    // Adds the box of one element to the container; answers the container for the next element.
    TBlockElement* addBoxFor(TXmlElement* e, TBlockElement* container);
    void drawBody(TDrawOrderRec& order);

    TOutputAdapter* m_adapter = nullptr;
    std::unique_ptr<TOutputAdapter> m_ownedAdapter;
    THtml* m_document = nullptr;
    std::unique_ptr<THtml> m_ownedDocument;
    TErrorList* m_errors = nullptr;
    // The boxes point into it, so it goes after them.
    TBlockStylePool m_blockStyles;
    std::unique_ptr<TBlockElement> m_root;
    TBlockElement* m_body = nullptr;
    bool m_ready = false;
    TRenderBudget m_budget;
    std::function<bool(int, int)> m_progress;
    int m_pagesDone = 0;
    int m_pages = 0;
};
